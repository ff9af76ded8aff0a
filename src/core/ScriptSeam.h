#pragma once
// What the rest of the player asks of the project's script. Until the script host is in
// place the default answers "nothing": no script, functions missing (null result).
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

class ScriptSeam {
public:
    virtual ~ScriptSeam() = default;
    // Compiles the project's script and runs its main block (start-up). False after an error.
    virtual bool RunScript() { return true; }
    // Calls a script procedure or function; a missing name does nothing and yields null.
    virtual QVariant CallFunction(const QString &name, const QVariantList &args) { return QVariant(); }
    virtual bool FunctionExists(const QString &name) const { return false; }
    // The same, with arguments passed by reference: what the procedure leaves in them is
    // written back into `args`.
    virtual QVariant CallFunctionVar(const QString &name, QVariantList &args) { return CallFunction(name, args); }
    // An event handler: the procedure `name` with the control as its only argument. The
    // host may keep the procedure it found for the next event of that name. True when the
    // procedure ran.
    virtual bool CallEvent(const QString &name, QObject *sender)
    {
        CallFunction(name, {QVariant::fromValue(sender)});
        return !LastCallFailed();
    }
    // True when the last call stopped on a run-time error (already shown to the user); the
    // caller then skips what would have followed the procedure.
    virtual bool LastCallFailed() const { return false; }
};

ScriptSeam &ScriptHost();
// Takes ownership; null restores the empty seam.
void InstallScriptHost(std::unique_ptr<ScriptSeam> host);
