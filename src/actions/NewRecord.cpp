/*
 * Opens a form for a new record, first saving the calling form's own unsaved record when the new
 * one is to be its child. NewRecordPrepare resets each data field to its default and the buttons'
 * record keys, so the next save inserts under the given parent. NewRecordAction prepares the
 * target, shows it modally unless it is already visible, and then refreshes or re-runs the
 * caller's grids on the table the target saved. QPointer guards are checked after every step that
 * runs other code, since a click or a modal form may destroy the button or the forms.
 */
#include "actions/NewRecord.h"

#include "actions/ShowRecord.h"
#include "controls/DataField.h"
#include "controls/ModalForms.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbStringGridEx.h"
#include "db/Connection.h"
#include "db/SqlExec.h"
#include "settings/AppContext.h"

#include <QPointer>

namespace {

// Saves the calling form's unsaved new record so that the new record can be its child.
// False when nothing was saved (refused, failed, or nothing new).
bool saveParentFirst(TAForm *caller, TdbButton *button)
{
    TdbButton *save = nullptr;
    for (QWidget *w : caller->components())
        if (auto *b = qobject_cast<TdbButton *>(w); b && b->dbActionType == adbSaveRecord) {
            save = b;
            break;
        }
    if (!save || save->dbGeneralTableId != -1)
        return true; // no save button, or the form shows a saved record already
    // The save must not close the calling form, because the new record is opened from it.
    save->dbDoCloseForm = false;
    qint64 before = -1;
    // The last insert id before the click lets a save that inserted nothing be told apart; if
    // reading it fails, before stays -1.
    try {
        before = LastInsertId(TAForm::contextOf(caller).db());
    } catch (const SqlError &) { }
    const QString previousTable = caller->InsertedTable;
    // InsertedId is reset so that only this click can set it.
    caller->InsertedId = -1;
    QPointer<TdbButton> guard(button);
    QPointer<TAForm> form(caller);
    save->click();
    if (!guard || !form)
        return false;
    const qint64 saved = caller->InsertedId;
    if (saved == -1)
        return false;
    // The same last insert id as before, with an unchanged or empty inserted table, is taken as
    // nothing new having been saved.
    if (saved == before && (previousTable == save->dbGeneralTable || caller->InsertedTable.isEmpty()))
        return false;
    FillForm2(saved, caller, save->dbGeneralTable);
    return true;
}

} // namespace

void NewRecordPrepare(TAForm *form, const QString &parentTable, int parentId)
{
    if (!form)
        return;
    const FieldScope scope{form, TAForm::contextOf(form)};
    for (QWidget *w : form->components()) {
        if (DataField *f = dataFieldOf(w)) {
            f->setDefault(scope);
        } else if (auto *b = qobject_cast<TdbButton *>(w)) {
            switch (b->dbActionType) {
            case adbNewRecord: b->dbParentTable.clear(); break;
            case adbReport:
            case adbReportNoSQL: b->dbGeneralTableId = -1; break;
            case adbSaveRecord:
                b->dbGeneralTableId = -1;
                b->dbParentTable = parentTable;
                b->dbParentTableId = parentId;
                break;
            default: break;
            }
        }
    }
}

bool NewRecordAction(TdbButton *button)
{
    TAForm *caller = TAForm::ownerForm(button);
    if (!caller)
        return false;
    QPointer<TdbButton> guard(button);
    // The parent is saved first only on a form other than the main one, when the button names no
    // parent table and opens a different form.
    if (caller != TAForm::mainForm() && button->dbParentTable.isEmpty() && button->dbFormName != caller->objectName()) {
        if (!saveParentFirst(caller, button))
            return false;
        if (!guard)
            return false;
    }
    TAForm *target = TAForm::findForm(button->dbFormName);
    // A target form that cannot be found ends the click as handled.
    if (!target)
        return true;
    NewRecordPrepare(target, button->dbParentTable, button->dbParentTableId);
    QPointer<TAForm> targetAlive(target);
    // SavedTable is cleared so that afterwards it names only what the target saved.
    target->SavedTable.clear();
    target->dbAction = QStringLiteral("NewRecord");
    target->setCalledForm(caller);
    if (!target->isVisible())
        ShowModalForm(target);
    if (!targetAlive || !guard)
        return false;
    const QString saved = target->SavedTable;
    if (saved.isEmpty())
        return true;
    for (QWidget *w : caller->components()) {
        if (!TdbStringGridEx::isRecordGrid(w))
            continue;
        auto *g = static_cast<TdbStringGridEx *>(w);
        if (g->dbGeneralTable != saved)
            continue;
        // Grids that do not execute by themselves get the button's parent keys and a refresh; the
        // others run dbExecute.
        if (!g->dbAutoExecute) {
            g->dbParentTable = button->dbParentTable;
            g->dbParentTableId = button->dbParentTableId;
            g->refresh();
        } else {
            g->dbExecute();
        }
    }
    return true;
}
