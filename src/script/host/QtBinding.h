#pragma once
// Project controls and forms seen from scripts: QObjects travel as engine handles, their
// Q_PROPERTYs are script properties of the same names (any letter case), their invokable
// methods and slots are script methods, and a form's components are members by name.
#include "script/engine/engine.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>

class TAForm;

// Text between Qt and the engine (both UTF-16).
inline orvanta::script::Value str(const QString &s) { return orvanta::script::Value::string(s.toStdU16String()); }
inline QString qstr(const orvanta::script::Value &v) { return QString::fromStdU16String(v.toStr()); }

namespace orvanta::script {
class Engine;
}

// Runs the procedure a script gave an event, with `args` (the sender first); the final values
// of its var parameters come back in args. Its errors end here and are shown ("... in
// <procedure>"): nothing may be thrown back through Qt's signal delivery, even when the
// script's own call raised the event. False when it did not run to its end (an error, or
// Halt), so that no half-finished answer is taken.
bool RunScriptEvent(orvanta::script::Engine &engine, const std::string &handler,
                    std::vector<orvanta::script::Value> &args);

class HostObjects {
public:
    explicit HostObjects(orvanta::script::Engine &engine);
    ~HostObjects();
    // The registry of an engine's Qt objects, for the member handlers of a class's table
    // (which are plain functions of the call); an engine without one is a host error.
    static HostObjects &of(const orvanta::script::Engine &engine);
    // Expires when this registry (and so the engine's host side) goes: what outlives a run,
    // such as an event adapter on a control, checks it before it calls the engine.
    std::weak_ptr<int> alive() const { return m_alive; }
    // The handle of a QObject, registered on first use under the script class of its type;
    // the handle dies with the object.
    uint32_t handleOf(QObject *object);
    QObject *objectOf(uint32_t handle) const;

    orvanta::script::Value toValue(const QVariant &v);
    QVariant toVariant(const orvanta::script::Value &v, int metaType = QMetaType::UnknownType) const;

    // The script class name of an object: its own class when registered, else the nearest
    // registered ancestor.
    std::string scriptClassOf(const QObject *object) const;

    // Registers a script class for a Qt class (properties and methods).
    void bindClass(const QMetaObject *meta, const char *scriptName, const char *ancestor);
    // A class of its own for one form, whose members are also the form's components by name.
    void bindForm(TAForm *form);

private:
    std::optional<orvanta::script::DynamicMember> vclAlias(std::string_view upperName);
    orvanta::script::Engine &m_engine;
    QHash<const QObject *, uint32_t> m_handles;
    QHash<QByteArray, std::string> m_classes;  // Qt class name -> script class
    QHash<const QObject *, std::string> m_own; // objects with a class of their own (forms)
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    QList<QMetaObject::Connection> m_watches; // ended with this registry
};
