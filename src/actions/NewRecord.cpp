#include "actions/NewRecord.h"

#include "actions/ModalForms.h"
#include "actions/ShowRecord.h"
#include "app/Globals.h"
#include "app/TAForm.h"
#include "app/TfrmMainVorn.h"
#include "controls/TdbButton.h"
#include "controls/TdbCheckBox.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbDateTimePicker.h"
#include "controls/TdbEdit.h"
#include "controls/TdbEditCount.h"
#include "controls/TdbMemo.h"
#include "controls/TdbMonthCalendar.h"
#include "controls/TdbStringGridEx.h"
#include "db/Connection.h"
#include "db/SqlExec.h"

#include <QPointer>

namespace {

// Saves the calling form's unsaved new record so that the new record can be its child.
// False when nothing was saved (refused, failed, or nothing new).
bool saveParentFirst(TAForm *F0, TdbButton *button)
{
    TdbButton *save = nullptr;
    for (QWidget *w : F0->components())
        if (auto *b = qobject_cast<TdbButton *>(w); b && b->dbActionType == adbSaveRecord) {
            save = b;
            break;
        }
    if (!save || save->dbGeneralTableId != -1)
        return true; // no save button, or the form shows a saved record already
    save->dbDoCloseForm = false;
    qint64 before = -1;
    try {
        before = LastInsertId();
    } catch (const SqlError &) {
    }
    const QString previousTable = G().LastSavedTable;
    G().LastSavedId = -1;
    QPointer<TdbButton> guard(button);
    save->click();
    if (!guard)
        return false;
    if (G().LastSavedId == -1)
        return false;
    if (G().LastSavedId == before
        && (previousTable == save->dbGeneralTable || G().LastSavedTable.isEmpty()))
        return false;
    FillForm2(G().LastSavedId, F0, save->dbGeneralTable);
    return true;
}

} // namespace

void NewRecordPrepare(TAForm *form, const QString &parentTable, int parentId)
{
    if (!form)
        return;
    for (QWidget *w : form->components()) {
        if (auto *e = qobject_cast<TdbEdit *>(w)) {
            if (e->currency()) {
                bool ok = false;
                const double v = e->dbDefaultValue.toDouble(&ok); // a point as the separator
                e->setValue(ok ? v : 0);
            } else {
                e->setText(e->dbDefaultValue);
            }
        } else if (auto *m = qobject_cast<TdbMemo *>(w)) {
            m->setPlainText(m->dbDefaultValue);
        } else if (auto *c = qobject_cast<TdbComboBox *>(w)) {
            if (!c->dbParentCombo.isEmpty())
                c->Clear();
            else
                c->setCurrentIndex(c->dbDefaultID > 0 && c->dbDefaultID < c->count() ? c->dbDefaultID : -1);
        } else if (TdbStringGridEx::isRecordGrid(w)) {
            auto *g = static_cast<TdbStringGridEx *>(w);
            g->dbFillColumnsName();
            if (g->dbAutoExecute)
                g->dbExecute();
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
        } else if (auto *cb = qobject_cast<TdbCheckBox *>(w)) {
            cb->setVclState(cb->defaultState());
        } else if (auto *p = qobject_cast<TdbDateTimePicker *>(w)) {
            p->Now();
            p->setChecked(p->defaultChecked());
        } else if (auto *cal = qobject_cast<TdbMonthCalendar *>(w)) {
            cal->setSelectedDate(QDate::currentDate());
        } else if (auto *n = qobject_cast<TdbEditCount *>(w)) {
            if (n->dbTable.isEmpty())
                continue;
            try {
                n->setText(QString::number(NextCounterValue(n->dbTable, n->dbBeginValue)));
            } catch (const SqlError &e) {
                ReportSQLError(n, e.message(), QString(), ComponentLocation(form, n), form);
            }
        }
    }
}

bool NewRecordAction(TdbButton *button)
{
    TAForm *F0 = TAForm::ownerForm(button);
    if (!F0)
        return false;
    QPointer<TdbButton> guard(button);
    if (F0 != TfrmMainVorn::instance() && button->dbParentTable.isEmpty() && button->dbFormName != F0->objectName()) {
        if (!saveParentFirst(F0, button))
            return false;
        if (!guard)
            return false;
    }
    TAForm *F = TAForm::findForm(button->dbFormName);
    if (!F)
        return true;
    NewRecordPrepare(F, button->dbParentTable, button->dbParentTableId);
    QPointer<TAForm> f(F);
    F->SavedTable.clear();
    F->dbAction = QStringLiteral("NewRecord");
    F->setCalledForm(F0);
    if (!F->isVisible())
        ShowModalForm(F);
    if (!f || !guard)
        return false;
    const QString saved = F->SavedTable;
    if (saved.isEmpty())
        return true;
    for (QWidget *w : F0->components()) {
        if (!TdbStringGridEx::isRecordGrid(w))
            continue;
        auto *g = static_cast<TdbStringGridEx *>(w);
        if (g->dbGeneralTable != saved)
            continue;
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
