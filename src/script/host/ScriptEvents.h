#pragma once
// The events scripts assign to project controls at run time (`Edit1.OnKeyDown := @KeyDown`).
// They come from the controls' one event list (ControlEventSink): an assignment attaches a
// sink to the control through its kind's route, and the sink passes on only its own event,
// with the arguments scripts declare for it, and writes back what the procedure changed of
// its var parameters. A new assignment replaces the previous one; nil removes it.
#include "script/engine/engine.h"

#include <QString>
#include <initializer_list>
#include <string_view>

struct ComponentKind;
struct QMetaObject;
class QObject;

enum class ControlEventId {
    Click,
    DblClick,
    Enter,
    Exit,
    KeyDown,
    KeyPress,
    KeyUp,
    MouseDown,
    MouseUp,
    MouseMove,
    MouseEnter,
    MouseLeave,
    Resize,
    Change,
    CloseUp,
    DropDown,
    CellClick,
    CellDoubleClick,
    HeaderClick,
    HeaderDoubleClick,
    FooterClick,
    ColumnResize,
    SortColumn,
    AfterSort,
    CellChange,
    RowMove,
    AfterRowMove,
    Expand,
    BeforeEdit,
    ApplyEditText,
    EditAccept,
    InputAccept,
    InputSelectCell,
};

// Adds the events to the script class of the kind's controls under their usual names
// ("OnKeyDown" for KeyDown).
void AddControlEvents(orvanta::script::ClassBuilder b, const ComponentKind &kind,
                      std::initializer_list<ControlEventId> events);
// Adds one event under a name of the class's own (a grid's OnChange is a changed cell).
void AddControlEventAs(orvanta::script::ClassBuilder b, const ComponentKind &kind, const char *name,
                       ControlEventId event);
// Adapters of script-assigned events are children of the object they serve, named after
// their event, so that a new assignment finds and replaces the previous one.
QString EventAdapterName(std::string_view eventName);
// Retires the adapters called `name` under `owner`: signals of `sender` no longer reach
// them, and they go once the current event is over (it may be one of theirs).
void RetireEventAdapters(QObject *owner, QObject *sender, const QString &name);
// Silences every adapter under an object that is being freed, at once: signals of `sender`
// (by default each adapter's parent) no longer reach it.
void SilenceEventAdapters(QObject *object, QObject *sender = nullptr);

// The kind whose controls are of `meta`'s class; null when none is registered.
const ComponentKind *KindOfClass(const QMetaObject *meta);
