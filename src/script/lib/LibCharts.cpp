// ChartPreview: the print preview of a chart a script made. The chart classes live above this
// library, so the chart is reached through its class name and its invokable showPreview.
#include "script/lib/LibCommon.h"

#include <QMetaObject>
#include <QWidget>

namespace orvanta::lib {

void ChartPreview(HostCall &c)
{
    const Value &chartArg = c.args.at(1);
    const uint32_t chart = chartArg.isObject() ? chartArg.toHandle() : 0;
    if (!chart || !c.engine.isValid(chart))
        fail(QStringLiteral("ChartPreview needs a chart"), "EAccessViolation");
    if (!c.engine.inherits(c.engine.classOf(chart), "TCustomTeePanel"))
        fail(QStringLiteral("ChartPreview needs a chart"), "EInvalidCast");
    // Objects of the control classes are the player's widgets.
    QWidget *owner = nullptr;
    const Value &ownerArg = c.args.at(0);
    const uint32_t o = ownerArg.isObject() ? ownerArg.toHandle() : 0;
    if (o && c.engine.isValid(o) && c.engine.inherits(c.engine.classOf(o), "TControl"))
        owner = qobject_cast<QWidget *>(static_cast<QObject *>(c.engine.resolve(o)));
    auto *target = static_cast<QObject *>(c.engine.resolve(chart));
    if (!QMetaObject::invokeMethod(target, "showPreview", Qt::DirectConnection, Q_ARG(QWidget *, owner)))
        fail(QStringLiteral("ChartPreview needs a chart"), "EInvalidCast");
}

} // namespace orvanta::lib
