#pragma once
// The one list of the events a project control raises and what receives them. A control
// kind names its events once, when it is registered (routeEvents<Class, its own events...>);
// the application's event routers implement ControlEventSink. Connections are direct (a
// receiver writes back what a procedure changed of a by-reference argument) and typed, so the
// compiler checks every signal against its receiver.
#include "controls/ControlEvents.h"

#include <QChar>
#include <QObject>
#include <QString>

class QWidget;
class TdbStringGridEx;

class ControlEventSink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Every control.
    virtual void onClick() = 0;
    virtual void onDblClick() = 0;
    virtual void onEnter() = 0;
    virtual void onExit() = 0;
    virtual void onKeyDown(int &key, int shift) = 0;
    virtual void onKeyPress(QChar &key) = 0;
    virtual void onKeyUp(int &key, int shift) = 0;
    virtual void onMouseDown(int button, int shift, int x, int y) = 0;
    virtual void onMouseUp(int button, int shift, int x, int y) = 0;
    virtual void onMouseMove(int shift, int x, int y) = 0;
    virtual void onMouseEnter() = 0;
    virtual void onMouseLeave() = 0;
    virtual void onResize() = 0;
    // Edits, lists, pickers, page controls, grids.
    virtual void onChange() = 0;
    // Drop-down lists and pickers.
    virtual void onCloseUp() = 0;
    virtual void onDropDown() = 0;
    // The record grid.
    virtual void onCellClick(int column, int row) = 0;
    virtual void onCellDoubleClick(int column, int row) = 0;
    virtual void onHeaderClick(int column) = 0;
    virtual void onHeaderDoubleClick(int column) = 0;
    virtual void onFooterClick(int column) = 0;
    virtual void onColumnResize(int column) = 0;
    virtual void onSortColumn(int column, bool ascending) = 0;
    virtual void onAfterSort(int column) = 0;
    virtual void onCellChange(int column, int row) = 0; // a cell the user changed
    virtual void onRowMove(int fromPos, int toPos, bool &accept) = 0;
    virtual void onAfterRowMove(int fromPos, int toPos) = 0;
    virtual void onExpand(int row) = 0;
    virtual void onBeforeEdit(int column, int row, bool &accept) = 0;
    virtual void onApplyEditText(int column, int row, QString &value) = 0;
    virtual void onEditAccept(int column, int row, const QString &value, bool &accept) = 0;
    virtual void onInputAccept(bool &accept) = 0;
    virtual void onInputSelectCell(int column) = 0;
};

// Connects a control's events to a sink.
using EventRoute = void (*)(QWidget *control, ControlEventSink *sink);

namespace EventRouting {

constexpr auto Direct = Qt::DirectConnection;
using S = ControlEventSink;

template<class C> void common(C *w, S *s)
{
    QObject::connect(w, &C::OnClick, s, &S::onClick, Direct);
    QObject::connect(w, &C::OnDblClick, s, &S::onDblClick, Direct);
    QObject::connect(w, &C::OnEnter, s, &S::onEnter, Direct);
    QObject::connect(w, &C::OnExit, s, &S::onExit, Direct);
    QObject::connect(w, &C::OnKeyDown, s, &S::onKeyDown, Direct);
    QObject::connect(w, &C::OnKeyPress, s, &S::onKeyPress, Direct);
    QObject::connect(w, &C::OnKeyUp, s, &S::onKeyUp, Direct);
    QObject::connect(w, &C::OnMouseDown, s, &S::onMouseDown, Direct);
    QObject::connect(w, &C::OnMouseUp, s, &S::onMouseUp, Direct);
    QObject::connect(w, &C::OnMouseMove, s, &S::onMouseMove, Direct);
    QObject::connect(w, &C::OnMouseEnter, s, &S::onMouseEnter, Direct);
    QObject::connect(w, &C::OnMouseLeave, s, &S::onMouseLeave, Direct);
    QObject::connect(w, &C::OnResize, s, &S::onResize, Direct);
}

} // namespace EventRouting

// A control's own events besides the common ones.
template<class C> void ChangeEvent(C *w, ControlEventSink *s)
{
    QObject::connect(w, &C::OnChange, s, &ControlEventSink::onChange, EventRouting::Direct);
}
template<class C> void DropDownEvents(C *w, ControlEventSink *s)
{
    QObject::connect(w, &C::OnCloseUp, s, &ControlEventSink::onCloseUp, EventRouting::Direct);
    QObject::connect(w, &C::OnDropDown, s, &ControlEventSink::onDropDown, EventRouting::Direct);
}
void GridEvents(TdbStringGridEx *grid, ControlEventSink *s);

// The route of class C: the common events, then C's own.
template<class C, void (*...Own)(C *, ControlEventSink *)> void RouteEvents(QWidget *w, ControlEventSink *s)
{
    C *c = static_cast<C *>(w);
    EventRouting::common(c, s);
    (Own(c, s), ...);
}
