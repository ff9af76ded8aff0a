#pragma once
// The events scripts assign to project controls at run time (`Edit1.OnKeyDown := @KeyDown`).
// They come from the controls' one event list (ControlEventSink): an assignment attaches a
// sink to the control through its kind's route, and the sink passes on only its own event,
// with the arguments scripts declare for it, and writes back what the procedure changed of
// its var parameters. A new assignment replaces the previous one; nil removes it.
#include "script/engine/engine.h"

#include <initializer_list>

struct ComponentKind;
struct QMetaObject;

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
// The kind whose controls are of `meta`'s class; null when none is registered.
const ComponentKind *KindOfClass(const QMetaObject *meta);
