#pragma once
#include <QHash>
// The project's script: registers the vocabulary (enumerations, constants, the player's
// classes, the function library, every form and its components), compiles Script/script.pas
// (or runs the cached Script/script.dcu), runs the main block, and answers the rest of the
// player's calls of script procedures.
#include "core/ScriptSeam.h"
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

#include <functional>
#include <memory>

// Where a compile error goes in debug mode besides the message box: to the builder that
// started the player. The builder's channel is installed by whoever speaks to it; without
// one, nothing is sent.
using ScriptErrorTransfer = std::function<void(const QString &message, int line, int column)>;
void SetScriptErrorTransfer(ScriptErrorTransfer transfer);

class TScript : public ScriptSeam {
public:
    TScript();
    ~TScript() override;

    bool RunScript() override;
    QVariant CallFunction(const QString &name, const QVariantList &args) override;
    QVariant CallFunctionVar(const QString &name, QVariantList &args) override;
    bool FunctionExists(const QString &name) const override;
    bool LastCallFailed() const override { return m_lastCallFailed; }
    bool CallEvent(const QString &name, QObject *sender) override;

    // Batch mode: compiles FILE with the same vocabulary and runs its main block; the exit
    // code is what Halt set (0 by default), 1 for a compile or run-time error.
    int RunBatchScript(const QString &path);

    // What the interactive player does every quarter second of a long call into the script:
    // paints pending updates and shows a busy cursor, and nothing else (see the .cpp).
    static void PaintWhileBusy();

    orvanta::script::Engine &engine() { return *m_engine; }
    HostObjects &objects() { return *m_objects; }

private:
    void registerVocabulary(orvanta::script::Engine &e, HostObjects &objects);
    QVariant call(const QString &name, QVariantList &args, bool writeBack);
    void showRunError(const QString &procedure);

    std::unique_ptr<orvanta::script::Engine> m_engine;
    std::unique_ptr<HostObjects> m_objects;
    std::unique_ptr<orvanta::script::Dialogs> m_dialogs;
    bool m_lastCallFailed = false;
    // Event handlers found by name, for the program they were found in; and the argument
    // lists of events in progress (an event handler may cause another), reused.
    QHash<QString, orvanta::script::Engine::RoutineRef> m_eventRoutines;
    // The last event's handler and sender: an event raised again (a key held down, a timer, a
    // loop in a script) finds both without hashing the name or looking up the object.
    QString m_lastEventName;
    orvanta::script::Engine::RoutineRef m_lastEventRoutine;
    const QObject *m_lastSender = nullptr;
    uint32_t m_lastSenderHandle = 0;
    std::vector<std::vector<orvanta::script::Value>> m_eventArgs;
    size_t m_eventDepth = 0;
};
