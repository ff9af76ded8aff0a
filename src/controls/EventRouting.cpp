/*
 * Connects the record grid's own events to a sink; RouteEvents adds the common events beside them.
 * Every connection is direct, so the receiver runs inside the grid's emit, and what it writes to
 * the by-reference accept flags and edit value is already there when the signal returns.
 */
#include "controls/EventRouting.h"

#include "controls/TdbStringGridEx.h"

void GridEvents(TdbStringGridEx *g, ControlEventSink *s)
{
    using G = TdbStringGridEx;
    using S = ControlEventSink;
    const auto direct = EventRouting::Direct;
    QObject::connect(g, &G::OnCellClick, s, &S::onCellClick, direct);
    QObject::connect(g, &G::OnCellDoubleClick, s, &S::onCellDoubleClick, direct);
    QObject::connect(g, &G::OnHeaderClick, s, &S::onHeaderClick, direct);
    QObject::connect(g, &G::OnHeaderDoubleClick, s, &S::onHeaderDoubleClick, direct);
    QObject::connect(g, &G::OnFooterClick, s, &S::onFooterClick, direct);
    QObject::connect(g, &G::OnColumnResize, s, &S::onColumnResize, direct);
    QObject::connect(g, &G::OnSortColumn, s, &S::onSortColumn, direct);
    QObject::connect(g, &G::OnAfterSort, s, &S::onAfterSort, direct);
    QObject::connect(g, &G::OnCellChange, s, &S::onCellChange, direct);
    // onRowMove can refuse the move through its accept argument, which is written back before the
    // grid goes on.
    QObject::connect(g, &G::OnRowMove, s, &S::onRowMove, direct);
    QObject::connect(g, &G::OnAfterRowMove, s, &S::onAfterRowMove, direct);
    QObject::connect(g, &G::OnExpand, s, &S::onExpand, direct);
    QObject::connect(g, &G::OnBeforeEdit, s, &S::onBeforeEdit, direct);
    QObject::connect(g, &G::OnApplyEditText, s, &S::onApplyEditText, direct);
    QObject::connect(g, &G::OnEditAccept, s, &S::onEditAccept, direct);
    QObject::connect(g, &G::OnInputAccept, s, &S::onInputAccept, direct);
    QObject::connect(g, &G::OnInputSelectCell, s, &S::onInputSelectCell, direct);
}
