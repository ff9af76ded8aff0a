#include "script/host/ScriptEvents.h"

#include "controls/EventRouting.h"
#include "loader/ComponentLoader.h"
#include "script/host/QtBinding.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <memory>

using orvanta::script::ClassBuilder;
using orvanta::script::Engine;
using orvanta::script::EventFn;
using orvanta::script::EventSet;
using orvanta::script::ScriptError;
using orvanta::script::Value;
using Ev = ControlEventId;

namespace {

// The script name of each event.
struct EventName {
    Ev id;
    const char *name;
};
constexpr EventName kEventNames[] = {
    {Ev::Click, "OnClick"},
    {Ev::DblClick, "OnDblClick"},
    {Ev::Enter, "OnEnter"},
    {Ev::Exit, "OnExit"},
    {Ev::KeyDown, "OnKeyDown"},
    {Ev::KeyPress, "OnKeyPress"},
    {Ev::KeyUp, "OnKeyUp"},
    {Ev::MouseDown, "OnMouseDown"},
    {Ev::MouseUp, "OnMouseUp"},
    {Ev::MouseMove, "OnMouseMove"},
    {Ev::MouseEnter, "OnMouseEnter"},
    {Ev::MouseLeave, "OnMouseLeave"},
    {Ev::Resize, "OnResize"},
    {Ev::Change, "OnChange"},
    {Ev::CloseUp, "OnCloseUp"},
    {Ev::DropDown, "OnDropDown"},
    {Ev::CellClick, "OnCellClick"},
    {Ev::CellDoubleClick, "OnCellDblClick"},
    {Ev::HeaderClick, "OnHeaderClick"},
    {Ev::HeaderDoubleClick, "OnHeaderDblClick"},
    {Ev::FooterClick, "OnFooterClick"},
    {Ev::ColumnResize, "OnColumnResize"},
    {Ev::SortColumn, "OnSortColumn"},
    {Ev::AfterSort, "OnAfterSort"},
    {Ev::CellChange, "OnCellChange"},
    {Ev::RowMove, "OnRowMove"},
    {Ev::AfterRowMove, "OnAfterRowMove"},
    {Ev::Expand, "OnExpand"},
    {Ev::BeforeEdit, "OnBeforeEdit"},
    {Ev::ApplyEditText, "OnApplyEditText"},
    {Ev::EditAccept, "OnEditAccept"},
    {Ev::InputAccept, "OnInputAccept"},
    {Ev::InputSelectCell, "OnInputSelectCell"},
};

const char *nameOf(Ev id)
{
    for (const EventName &e : kEventNames)
        if (e.id == id)
            return e.name;
    return "";
}

// Reads a var parameter back without letting a script's odd value escape as an exception.
template<typename T, typename F> void readBack(const Value &v, T &target, F convert)
{
    try {
        target = convert(v);
    } catch (const ScriptError &) { }
}

int keyCode(const Value &v) { return int(std::clamp<int64_t>(v.toInt(), 0, 0xFFFF)); }

// Passes one event of a control on to the procedure a script gave it.
class ScriptEventSink final : public ControlEventSink {
public:
    ScriptEventSink(QObject *control, Ev event, Engine &engine, std::weak_ptr<int> alive, std::string handler)
        : ControlEventSink(control), m_event(event), m_engine(&engine), m_alive(std::move(alive)),
          m_handler(std::move(handler)), m_control(control)
    { }

    void onClick() override { plain(Ev::Click); }
    void onDblClick() override { plain(Ev::DblClick); }
    void onEnter() override { plain(Ev::Enter); }
    void onExit() override { plain(Ev::Exit); }
    void onMouseEnter() override { plain(Ev::MouseEnter); }
    void onMouseLeave() override { plain(Ev::MouseLeave); }
    void onResize() override { plain(Ev::Resize); }
    void onChange() override { plain(Ev::Change); }
    void onCloseUp() override { plain(Ev::CloseUp); }
    void onDropDown() override { plain(Ev::DropDown); }

    void onKeyDown(int &key, int shift) override { keyEvent(Ev::KeyDown, key, shift); }
    void onKeyUp(int &key, int shift) override { keyEvent(Ev::KeyUp, key, shift); }
    void onKeyPress(QChar &key) override
    {
        std::vector<Value> args{Value::string(std::u16string(1, char16_t(key.unicode())))};
        if (!fire(Ev::KeyPress, args))
            return;
        readBack(args[0], key, [](const Value &v) {
            const std::u16string s = v.isInt() ? std::u16string(1, char16_t(v.rawInt())) : v.toStr();
            return s.empty() || s[0] == 0 ? QChar() : QChar(s[0]);
        });
    }
    // Button is the TMouseButton (0 left, 1 right, 2 middle), Shift the TShiftState bits.
    void onMouseDown(int button, int shift, int x, int y) override { mouse(Ev::MouseDown, button, shift, x, y); }
    void onMouseUp(int button, int shift, int x, int y) override { mouse(Ev::MouseUp, button, shift, x, y); }
    void onMouseMove(int shift, int x, int y) override
    {
        std::vector<Value> args{Value::integer(shift), Value::integer(x), Value::integer(y)};
        fire(Ev::MouseMove, args);
    }

    void onCellClick(int column, int row) override { ints(Ev::CellClick, {column, row}); }
    void onCellDoubleClick(int column, int row) override { ints(Ev::CellDoubleClick, {column, row}); }
    void onHeaderClick(int column) override { ints(Ev::HeaderClick, {column}); }
    void onHeaderDoubleClick(int column) override { ints(Ev::HeaderDoubleClick, {column}); }
    void onFooterClick(int column) override { ints(Ev::FooterClick, {column}); }
    void onColumnResize(int column) override { ints(Ev::ColumnResize, {column}); }
    void onSortColumn(int column, bool ascending) override
    {
        std::vector<Value> args{Value::integer(column), Value::boolean(ascending)};
        fire(Ev::SortColumn, args);
    }
    void onAfterSort(int column) override { ints(Ev::AfterSort, {column}); }
    void onCellChange(int column, int row) override { ints(Ev::CellChange, {column, row}); }
    void onRowMove(int fromPos, int toPos, bool &accept) override
    {
        std::vector<Value> args{Value::integer(fromPos), Value::integer(toPos), Value::boolean(accept)};
        if (fire(Ev::RowMove, args))
            readBack(args[2], accept, [](const Value &v) { return v.toBool(); });
    }
    void onAfterRowMove(int fromPos, int toPos) override { ints(Ev::AfterRowMove, {fromPos, toPos}); }
    void onExpand(int row) override { ints(Ev::Expand, {row}); }
    void onBeforeEdit(int column, int row, bool &accept) override
    {
        std::vector<Value> args{Value::integer(column), Value::integer(row), Value::boolean(accept)};
        if (fire(Ev::BeforeEdit, args))
            readBack(args[2], accept, [](const Value &v) { return v.toBool(); });
    }
    void onApplyEditText(int column, int row, QString &value) override
    {
        std::vector<Value> args{Value::integer(column), Value::integer(row), str(value)};
        if (fire(Ev::ApplyEditText, args))
            readBack(args[2], value, [](const Value &v) { return qstr(v); });
    }
    void onEditAccept(int column, int row, const QString &value, bool &accept) override
    {
        std::vector<Value> args{Value::integer(column), Value::integer(row), str(value), Value::boolean(accept)};
        if (fire(Ev::EditAccept, args))
            readBack(args[3], accept, [](const Value &v) { return v.toBool(); });
    }
    void onInputAccept(bool &accept) override
    {
        std::vector<Value> args{Value::boolean(accept)};
        if (fire(Ev::InputAccept, args))
            readBack(args[0], accept, [](const Value &v) { return v.toBool(); });
    }
    void onInputSelectCell(int column) override { ints(Ev::InputSelectCell, {column}); }

private:
    // Runs the procedure with the sender before `args`; true when it ran to its end, and then
    // args hold the final values of its var parameters.
    bool fire(Ev event, std::vector<Value> &args)
    {
        // A replaced sink may still be on its way out when its signal comes.
        if (event != m_event || m_alive.expired() || !m_control || objectName().isEmpty())
            return false;
        args.insert(args.begin(), Value::object(HostObjects::of(*m_engine).handleOf(m_control)));
        const bool ran = RunScriptEvent(*m_engine, m_handler, args);
        args.erase(args.begin());
        return ran;
    }
    void plain(Ev event)
    {
        std::vector<Value> args;
        fire(event, args);
    }
    void ints(Ev event, std::initializer_list<int> values)
    {
        if (event != m_event)
            return;
        std::vector<Value> args;
        for (int v : values)
            args.push_back(Value::integer(v));
        fire(event, args);
    }
    void keyEvent(Ev event, int &key, int shift)
    {
        std::vector<Value> args{Value::integer(key), Value::integer(shift)};
        if (fire(event, args))
            readBack(args[0], key, keyCode);
    }
    void mouse(Ev event, int button, int shift, int x, int y)
    {
        std::vector<Value> args{Value::integer(button), Value::integer(shift), Value::integer(x), Value::integer(y)};
        fire(event, args);
    }

    const Ev m_event;
    Engine *m_engine;
    std::weak_ptr<int> m_alive;
    const std::string m_handler;
    QPointer<QObject> m_control;
};

EventFn assignEvent(const ComponentKind &kind, Ev event)
{
    const QMetaObject *meta = kind.meta;
    const EventRoute route = kind.route;
    return [meta, route, event](EventSet &ev) {
        HostObjects &objects = HostObjects::of(ev.engine);
        QObject *o = objects.objectOf(ev.self);
        if (!o || !meta->cast(o) || !o->isWidgetType())
            throw ScriptError("The object no longer exists", "EAccessViolation");
        const QString key = EventAdapterName(ev.eventName);
        RetireEventAdapters(o, o, key);
        if (ev.handler.empty())
            return;
        auto *sink = new ScriptEventSink(o, event, ev.engine, objects.alive(), ev.handler);
        sink->setObjectName(key);
        route(static_cast<QWidget *>(o), sink);
    };
}

} // namespace

QString EventAdapterName(std::string_view eventName)
{
    return QStringLiteral("__orvEvent_") + QString::fromUtf8(eventName.data(), qsizetype(eventName.size()));
}

void RetireEventAdapters(QObject *owner, QObject *sender, const QString &name)
{
    for (QObject *old : owner->findChildren<QObject *>(name, Qt::FindDirectChildrenOnly)) {
        QObject::disconnect(old, nullptr, nullptr, nullptr);
        QObject::disconnect(sender, nullptr, old, nullptr);
        old->setObjectName(QString()); // marks it retired for a signal already on its way
        old->deleteLater();
    }
}

void SilenceEventAdapters(QObject *object, QObject *sender)
{
    for (QObject *child : object->findChildren<QObject *>())
        if (child->objectName().startsWith(QLatin1String("__orvEvent_"))) {
            QObject::disconnect(sender ? sender : child->parent(), nullptr, child, nullptr);
            child->setObjectName(QString());
        }
}

const ComponentKind *KindOfClass(const QMetaObject *meta)
{
    for (const ComponentKind *kind : ComponentKinds())
        if (kind->meta == meta && kind->route)
            return kind;
    return nullptr;
}

void AddControlEventAs(ClassBuilder b, const ComponentKind &kind, const char *name, ControlEventId event)
{
    b.event(name, assignEvent(kind, event));
}

void AddControlEvents(ClassBuilder b, const ComponentKind &kind, std::initializer_list<ControlEventId> events)
{
    for (ControlEventId event : events)
        AddControlEventAs(b, kind, nameOf(event), event);
}
