#include "script/host/ScriptObjects.h"

#include "script/host/ScriptEvents.h"
#include "script/host/ScriptGraphics.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

using orvanta::script::Engine;
using orvanta::script::EventFn;
using orvanta::script::EventSet;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace scriptobj {

void releaseScriptObject(void *p)
{
    auto *o = static_cast<QObject *>(p);
    SilenceEventAdapters(o);
    if (auto *t = qobject_cast<QTimer *>(o))
        t->stop();
    // Key and mouse events stop too, and the canvas and picture go at once, so that their
    // handles fail from now on.
    o->setProperty("_orvReleased", true);
    ReleaseGraphicsOf(o);
    if (auto *w = qobject_cast<QWidget *>(o))
        w->hide();
    o->deleteLater();
}

uint32_t adopt(HostCall &c, QObject *o, const char *cls)
{
    o->setProperty("_orvScript", true);
    c.engine.registerObject(o, cls, releaseScriptObject);
    return HostObjects::of(c.engine).handleOf(o);
}

QObject *ownerArg(HostCall &c)
{
    if (c.args.empty() || !c.args[0].isObject() || c.args[0].toHandle() == 0)
        return nullptr;
    QObject *o = HostObjects::of(c.engine).objectOf(c.args[0].toHandle());
    if (!o)
        throw ScriptError("The owner no longer exists", "EAccessViolation");
    return o;
}

EventFn signalEventWith(HostObjects &objects, std::weak_ptr<int> alive, ConnectWith connect)
{
    return [&objects, alive, connect](EventSet &ev) {
        QObject *o = objects.objectOf(ev.self);
        if (!o)
            throw ScriptError("The object no longer exists", "EAccessViolation");
        const QString key = EventAdapterName(ev.eventName);
        RetireEventAdapters(o, o, key);
        o->setProperty(key.toUtf8().constData(), QString::fromStdString(ev.handler));
        if (ev.handler.empty())
            return;
        auto *adapter = new QObject(o);
        adapter->setObjectName(key);
        Engine *engine = &ev.engine;
        QPointer<QObject> self(o);
        connect(o, adapter, [engine, &objects, alive, self, handler = ev.handler](std::vector<Value> extra) {
            if (alive.expired() || !self)
                return;
            std::vector<Value> args{Value::object(objects.handleOf(self))};
            args.insert(args.end(), extra.begin(), extra.end());
            RunScriptEvent(*engine, handler, args);
        });
    };
}

EventFn signalEvent(HostObjects &objects, std::weak_ptr<int> alive, Connect connect,
                    std::function<void(QObject *)> changed)
{
    EventFn inner = signalEventWith(objects, alive, [connect](QObject *o, QObject *adapter, FireWith fire) {
        connect(o, adapter, [fire] { fire({}); });
    });
    return [&objects, inner, changed](EventSet &ev) {
        inner(ev);
        if (changed)
            if (QObject *o = objects.objectOf(ev.self))
                changed(o);
    };
}

} // namespace scriptobj
