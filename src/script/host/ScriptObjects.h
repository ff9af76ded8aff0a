#pragma once
// What every class of objects that scripts create themselves shares: the object behind the
// call, the owner argument, registering a new object so that Free (or the engine going away)
// releases it safely, and events served by a Qt signal.
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

#include <QObject>
#include <functional>
#include <memory>

namespace scriptobj {

template<typename T> T *objectAs(orvanta::script::HostCall &c)
{
    auto *o = qobject_cast<T *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!o)
        throw orvanta::script::ScriptError("The object no longer exists", "EAccessViolation");
    return o;
}

// Freeing a script-made object stops what it would still send to the script at once, then
// lets Qt delete it once the current event is over, since Free may come from its own event.
void releaseScriptObject(void *p);
// Registers a new script-made object under its class; answers its handle.
uint32_t adopt(orvanta::script::HostCall &c, QObject *o, const char *cls);
// The AOwner argument of a constructor (first argument); null for nil.
QObject *ownerArg(orvanta::script::HostCall &c);

// An event served by a Qt signal. Each assignment replaces the adapter of that event; the
// adapter is a child of the object, so it dies with it. `fire` calls the script's handler
// with the sender; FireWith adds the event's own arguments after the sender.
using Connect = std::function<void(QObject *sender, QObject *adapter, std::function<void()> fire)>;
orvanta::script::EventFn signalEvent(HostObjects &objects, std::weak_ptr<int> alive, Connect connect,
                                     std::function<void(QObject *)> changed = {});
using FireWith = std::function<void(std::vector<orvanta::script::Value> args)>;
using ConnectWith = std::function<void(QObject *sender, QObject *adapter, FireWith fire)>;
orvanta::script::EventFn signalEventWith(HostObjects &objects, std::weak_ptr<int> alive, ConnectWith connect);

} // namespace scriptobj
