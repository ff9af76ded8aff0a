/*
 * EventRouter is a control's event sink. For each event it reads the procedure name from the
 * matching dbOn... property, calls it through ScriptHost with the control as the first argument,
 * and for write-back events copies changed keys, characters, Accept flags and text back into the
 * by-reference parameters. Follow-up live searches click the Search or SQL button that
 * dbIncremSearch names. AttachRouters puts a router on each component of a form that has a kind
 * with a route, and it connects the form's show and close signals.
 */
#include "app/EventRouters.h"

#include "app/TfrmMainVorn.h"
#include "controls/ControlEvents.h"
#include "controls/DataField.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbEdit.h"
#include "controls/TdbStringGridEx.h"
#include "core/ScriptSeam.h"
#include "loader/ComponentLoader.h"
#include "settings/AppContext.h"
#include "util/VclColor.h"

#include <QMetaProperty>
#include <QWidget>

namespace {

QVariant objectArg(QObject *o) { return QVariant::fromValue(o); }

} // namespace

EventRouter::EventRouter(QWidget *control) : ControlEventSink(control), m_control(control) { }

// The handler's name, read through the property's index, found once per class and event.
QString EventRouter::handlerName(const char *property) const
{
    const QMetaObject *meta = m_control->metaObject();
    // The cache belongs to one meta-object and is cleared whenever the control reports a different
    // one.
    if (meta != m_nameMeta) {
        m_nameMeta = meta;
        m_nameIndex.clear();
    }
    // The key is the literal's address, so lookups compare pointers, not text.
    auto it = m_nameIndex.constFind(property);
    if (it == m_nameIndex.constEnd())
        it = m_nameIndex.insert(property, PropertyReader(meta->property(meta->indexOfProperty(property))));
    if (!it->isValid())
        return m_control->property(property).toString(); // a dynamic property
    if (it->typeId() != QMetaType::QString)
        return meta->property(it->index()).read(m_control).toString();
    // Straight into a QString: an event should not build and destroy a variant for its name.
    return it->readString(m_control);
}

bool EventRouter::call(const char *property, QVariantList args, bool writeBack, QVariantList *back)
{
    // The control may already have been destroyed, and then no procedure runs.
    if (!m_control)
        return false;
    const QString name = handlerName(property);
    if (name.isEmpty())
        return false;
    // With no arguments and no write-back, the procedure is called as a plain event and its result
    // is returned directly.
    if (args.isEmpty() && !writeBack)
        return ScriptHost().CallEvent(name, m_control.data());
    // The sender becomes argument 0, so the event's own arguments start at index 1 in `back`. For
    // example, in a row move, [control, from, to, accept] puts Accept at index 3.
    args.prepend(objectArg(m_control.data()));
    if (writeBack) {
        ScriptHost().CallFunctionVar(name, args);
        if (back)
            *back = args;
    } else {
        ScriptHost().CallFunction(name, args);
    }
    // Reports false only when the script host flagged the last call as failed.
    return !ScriptHost().LastCallFailed();
}

void EventRouter::liveSearch(int event)
{
    const DataField *field = dataFieldOf(m_control.data());
    if (field && (field->liveSearchOn() & event))
        RunLiveSearch(m_control);
}

void EventRouter::onClick()
{
    // An action button's click is the dispatcher's (its dbOnClick is the dispatcher's hook).
    if (qobject_cast<TdbButton *>(m_control))
        return;
    const bool ran = call("dbOnClick");
    // An event with no handler still runs the live search. Only a handler that failed stops it.
    if (!ran && ScriptHost().LastCallFailed())
        return;
    liveSearch(DataField::SearchOnClick);
}

void EventRouter::onDblClick() { call("dbOnDoubleClick"); }
void EventRouter::onEnter() { call("dbOnEnter"); }
void EventRouter::onExit() { call("dbOnExit"); }
void EventRouter::onMouseEnter() { call("dbOnMouseEnter"); }
void EventRouter::onMouseLeave() { call("dbOnMouseLeave"); }
void EventRouter::onResize() { call("dbOnResize"); }
void EventRouter::onDropDown() { call("dbOnDropDown"); }

// An edit's change: the procedure (what it sets of cursor and font becomes the edit's own),
// the look of a web address, then the live search.
void EventRouter::editChanged(TdbEdit *e)
{
    const TdbEdit::Look before = e->look();
    call("dbOnChange");
    // The procedure may destroy the control, so the edit is not touched after that.
    if (ScriptHost().LastCallFailed() || !m_control)
        return;
    e->keepScriptLook(before);
    e->setModified(false);
    e->applyLinkLook();
    liveSearch(DataField::SearchOnChange);
}

void EventRouter::onCloseUp()
{
    call("dbOnCloseUp");
    if (ScriptHost().LastCallFailed())
        return;
    liveSearch(DataField::SearchOnCloseUp);
}

void EventRouter::onChange()
{
    // A combo box's change runs the combo handling, which calls its procedure itself.
    if (qobject_cast<TdbComboBox *>(m_control))
        return;
    if (auto *e = qobject_cast<TdbEdit *>(m_control)) {
        editChanged(e);
        return;
    }
    call("dbOnChange");
    if (ScriptHost().LastCallFailed())
        return;
    liveSearch(DataField::SearchOnChange);
}

namespace {
QVariantList keyArgs(int key, int shift)
{
    // With the sender prepended, the key sits at index 1 of the returned list, which is where
    // onKeyDown and onKeyUp read it back.
    return {key, bool(shift & ssShift), bool(shift & ssAlt), bool(shift & ssCtrl)};
}
QVariantList mouseArgs(int button, int shift, int x, int y)
{
    // The order is: three button flags for buttons 0, 1 and 2, then Shift, Alt, Ctrl, then x and
    // y.
    return {button == 0,         button == 1,          button == 2, bool(shift & ssShift),
            bool(shift & ssAlt), bool(shift & ssCtrl), x,           y};
}
} // namespace

void EventRouter::onKeyDown(int &key, int shift)
{
    QVariantList back;
    // The key is replaced only when the call succeeded, returned the key slot, and changed its
    // value.
    if (call("dbOnKeyDown", keyArgs(key, shift), true, &back) && back.size() > 1 && back[1].toInt() != key)
        key = back[1].toInt();
}

void EventRouter::onKeyUp(int &key, int shift)
{
    QVariantList back;
    if (call("dbOnKeyUp", keyArgs(key, shift), true, &back) && back.size() > 1 && back[1].toInt() != key)
        key = back[1].toInt();
    // This is checked even when no handler ran, so only a failed procedure stops the arrow-key
    // search.
    if (ScriptHost().LastCallFailed())
        return;
    // Moving through a grid with the arrow keys searches like a click does.
    if (TdbStringGridEx::isRecordGrid(m_control) && (key == 0x26 || key == 0x28))
        liveSearch(DataField::SearchOnClick);
}

void EventRouter::onKeyPress(QChar &key)
{
    // A numbers-only edit takes control characters, digits, ",", "-" and "." only.
    if (auto *e = qobject_cast<TdbEdit *>(m_control); e && e->NumbersOnly) {
        // A rejected character becomes a null QChar before the script sees it. For example, 'a' is
        // dropped, while '5', '-' and Backspace are kept.
        const ushort c = key.unicode();
        if (!(c >= 1 && c <= 31) && !key.isDigit() && key != QLatin1Char(',') && key != QLatin1Char('-')
            && key != QLatin1Char('.'))
            key = QChar();
    }
    QVariantList back;
    // The key is passed as a one-character string. The first character of the returned string
    // becomes the key, and an empty string cancels the key.
    if (call("dbOnKeyPress", {QString(key)}, true, &back) && back.size() > 1) {
        const QString now = back[1].toString();
        if (now != QString(key))
            key = now.isEmpty() ? QChar() : now.at(0);
    }
}

void EventRouter::onMouseDown(int button, int shift, int x, int y)
{
    call("dbOnMouseDown", mouseArgs(button, shift, x, y));
}
void EventRouter::onMouseUp(int button, int shift, int x, int y)
{
    call("dbOnMouseUp", mouseArgs(button, shift, x, y));
}
void EventRouter::onMouseMove(int shift, int x, int y)
{
    call("dbOnMouseMove", {bool(shift & ssShift), bool(shift & ssAlt), bool(shift & ssCtrl), x, y});
}

void EventRouter::onCellClick(int column, int row) { call("dbOnCellClick", {column, row}); }
void EventRouter::onCellDoubleClick(int column, int row) { call("dbOnCellDoubleClick", {column, row}); }
void EventRouter::onHeaderClick(int column) { call("dbOnHeaderClick", {column}); }
void EventRouter::onHeaderDoubleClick(int column) { call("dbOnHeaderDoubleClick", {column}); }
void EventRouter::onFooterClick(int column) { call("dbOnFooterClick", {column}); }
void EventRouter::onColumnResize(int column) { call("dbOnColumnResize", {column}); }
void EventRouter::onSortColumn(int column, bool ascending) { call("dbOnSortColumn", {column, ascending}); }
void EventRouter::onAfterSort(int column) { call("dbOnAfterSort", {column}); }
// A grid's dbOnChange follows each fill (the grid's own OnChange); a single cell's change is
// an event of scripts only.
void EventRouter::onCellChange(int, int) { }

// Row moves, folding and the grid's editing: the procedures' Accept and value text come back.
namespace {
// `accept` is overwritten only when the returned list reaches `index`. Otherwise the caller's
// value stays.
void readAccept(const QVariantList &back, int index, bool &accept)
{
    if (back.size() > index)
        accept = back[index].toBool();
}
} // namespace

void EventRouter::onRowMove(int fromPos, int toPos, bool &accept)
{
    QVariantList back;
    if (call("dbOnRowMove", {fromPos, toPos, accept}, true, &back))
        readAccept(back, 3, accept);
}
void EventRouter::onAfterRowMove(int fromPos, int toPos) { call("dbOnAfterRowMove", {fromPos, toPos}); }
void EventRouter::onExpand(int row) { call("dbOnExpand", {row}); }
void EventRouter::onBeforeEdit(int column, int row, bool &accept)
{
    QVariantList back;
    if (call("dbOnBeforeEdit", {column, row, accept}, true, &back))
        readAccept(back, 3, accept);
}
void EventRouter::onApplyEditText(int column, int row, QString &value)
{
    QVariantList back;
    // The list is [control, column, row, value], so the edited text is at index 3.
    if (call("dbOnApplyEditText", {column, row, value}, true, &back) && back.size() > 3)
        value = back[3].toString();
}
void EventRouter::onEditAccept(int column, int row, const QString &value, bool &accept)
{
    QVariantList back;
    // The list is [control, column, row, value, accept], so Accept is at index 4.
    if (call("dbOnEditAccept", {column, row, value, accept}, true, &back))
        readAccept(back, 4, accept);
}
void EventRouter::onInputAccept(bool &accept)
{
    QVariantList back;
    // The list is [control, accept], so Accept is at index 1.
    if (call("dbOnInputAccept", {accept}, true, &back))
        readAccept(back, 1, accept);
}
void EventRouter::onInputSelectCell(int column) { call("dbOnInputSelectCell", {column}); }

void RunLiveSearch(QWidget *control)
{
    const QString name = control->property("dbIncremSearch").toString();
    if (name.isEmpty())
        return;
    TAForm *form = TAForm::ownerForm(control);
    auto *b = qobject_cast<TdbButton *>(form ? form->findComponent(name) : nullptr);
    // Only a Search or SQL button is clicked. A missing name or a button of another type does
    // nothing.
    if (b && (b->dbActionType == adbSearch || b->dbActionType == adbSQL))
        b->click();
}

void AttachRouters(TAForm *form)
{
    if (!form)
        return;
    // The form's components as components() finds them, each kind read once.
    for (QWidget *w : form->findChildren<QWidget *>()) {
        const QVariant kindName = w->property("_orvKind");
        // Components of a form nested inside this one belong to that form and are left to it.
        if (!kindName.isValid() || TAForm::ownerForm(w) != form)
            continue;
        // A control that already has a router among its direct children is skipped, so calling
        // this again adds no second router.
        if (w->findChild<EventRouter *>(QString(), Qt::FindDirectChildrenOnly))
            continue;
        // Each kind connects the events it raises.
        if (const ComponentKind *kind = FindComponentKind(kindName.toString()); kind && kind->route)
            kind->route(w, new EventRouter(w));
    }
    // Showing a form: the first control of its tab order takes the focus; the main form also
    // fills its self-filling grids (once per show); then the show procedure learns the action.
    QObject::connect(form, &TAForm::OnShow, form, [form] {
        // The walk starts after the client area and stops when the focus chain wraps back to it.
        // The first widget that is in tabOrders, enabled, visible and tab-focusable gets the
        // focus.
        for (QWidget *w = form->clientArea()->nextInFocusChain(); w && w != form->clientArea();
             w = w->nextInFocusChain())
            if (form->isAncestorOf(w) && form->tabOrders.contains(w) && w->isEnabled() && w->isVisibleTo(form)
                && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        // Only the main form does this, and only when its database is ready. Each grid with
        // dbAutoExecute reloads on every show.
        if (form == TfrmMainVorn::instance() && form->context() && form->context()->DatabaseReady)
            for (QWidget *w : form->components())
                if (TdbStringGridEx::isRecordGrid(w) && static_cast<TdbStringGridEx *>(w)->dbAutoExecute)
                    static_cast<TdbStringGridEx *>(w)->dbExecute();
        if (!form->dbOnShow.isEmpty())
            ScriptHost().CallFunction(form->dbOnShow, {QVariant::fromValue<QObject *>(form), form->dbAction});
    });
    // The main form gets no close procedure call.
    if (form != TfrmMainVorn::instance())
        QObject::connect(form, &TAForm::OnClose, form, [form] {
            if (form->dbOnClose.isEmpty())
                return;
            ScriptHost().CallFunction(form->dbOnClose, {QVariant::fromValue<QObject *>(form), form->dbAction});
            // The action is cleared after the close procedure, so the next show passes only the
            // action set for that show.
            form->dbAction.clear();
        });
}
