/*
 * Implements the delete, SQL, show-form and close-form button actions; each finds the button's
 * form with TAForm::ownerForm and its target control by dbResultControl. FillSqlPlaceholders puts
 * form values into the button's SQL and is shared with the report action. QPointers guard the
 * button, and the form where it is used afterwards, because dialogs, SQL errors and modal forms
 * can destroy them. A false return stops the click before dbOnAfterClick.
 */
#include "actions/RecordActions.h"

#include "actions/FillDictionaries.h"
#include "actions/SqlRun.h"
#include "controls/DataField.h"
#include "controls/GridSearchSql.h"
#include "controls/ModalForms.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbStringGridEx.h"
#include "controls/TdbTreeView.h"
#include "core/Dialogs.h"
#include "db/Schema.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include <QPointer>
#include <cmath>

namespace {

// The text that stands for a control in the button's SQL. Values are escaped for a string
// literal; the SQL text supplies the quotes around them.
bool placeholderValue(TAForm *form, QWidget *w, QString *out)
{
    DataField *field = dataFieldOf(w);
    return field && field->sqlPlaceholder(out, FieldScope{form, TAForm::contextOf(form)});
}

} // namespace

QString FillSqlPlaceholders(TAForm *form, QString sql, qint64 generalTableId)
{
    for (QWidget *w : form->components()) {
        // The "{Name}" key matches in any letter case, and a control with no DataField or no
        // placeholder text leaves its key in the SQL as written.
        const QString key = QLatin1Char('{') + w->objectName() + QLatin1Char('}');
        if (!sql.contains(key, Qt::CaseInsensitive))
            continue;
        QString value;
        if (placeholderValue(form, w, &value))
            sql.replace(key, value, Qt::CaseInsensitive);
    }
    // Example: id 42 turns "WHERE id=$ID" into "WHERE id=42"; with -1 the "$id" text stays in the
    // SQL unchanged.
    if (generalTableId != -1)
        sql.replace(QStringLiteral("$id"), QString::number(generalTableId), Qt::CaseInsensitive);
    return sql;
}

bool DeleteAction(TdbButton *button)
{
    TAForm *form = TAForm::ownerForm(button);
    // Cleared before the lookup so that a failed selection leaves no earlier id on the button.
    button->dbGeneralTableId = -1;
    QWidget *target = form ? form->findComponent(button->dbResultControl) : nullptr;
    int id = -1;
    QString table;
    if (TdbStringGridEx::isRecordGrid(target)) {
        auto *g = static_cast<TdbStringGridEx *>(target);
        id = g->itemId();
        // The rows are records of the grid's table, also when dbGeneralTable names it through
        // a link ("orders.id_clients" lists clients).
        table = GridTableOf(g->dbGeneralTable);
    } else if (auto *t = qobject_cast<TdbTreeView *>(target)) {
        id = t->itemId();
        table = t->dbGetTableName();
    }
    // Also reached when dbResultControl names neither a record grid nor a tree, since id then
    // stays -1.
    if (id == -1) {
        Dialogs::instance().messageBox(form, Lang().Entry_to_be_deleted_is_not_selected, Lang().Info,
                                       Dialogs::Information, Dialogs::Ok);
        return false;
    }
    button->dbGeneralTableId = id;
    if (button->dbConfirmDelete
        && Dialogs::instance().messageBox(form, Lang().Are_you_sure_you_want_to_delete_the_record, Lang().Confirm,
                                          Dialogs::Question, Dialogs::Yes | Dialogs::No, Dialogs::Yes)
            != Dialogs::Yes)
        return false;
    const AppContext &app = TAForm::contextOf(form);
    QPointer<TdbButton> guard(button);
    QPointer<TAForm> f(form);
    if (auto *t = qobject_cast<TdbTreeView *>(target)) {
        // A tree deletes the node with its subtree, in its own transaction.
        t->DeleteRecord(id);
    } else if (!ExecSQL(app.db(),
                        QStringLiteral("DELETE FROM ") + app.dialect().quote(table) + QStringLiteral(" WHERE id=")
                            + QString::number(id),
                        form, button)) {
        return false;
    }
    // The delete or its error box may close the form or free the button, so both are checked
    // before the grid is refreshed.
    if (!guard || !f)
        return false;
    for (QWidget *w : form->components())
        if (TdbStringGridEx::isRecordGrid(w) && w->objectName() == button->dbResultControl)
            static_cast<TdbStringGridEx *>(w)->refresh();
    FillDictionaries(table);
    return bool(guard);
}

bool SQLAction(TdbButton *button)
{
    TAForm *form = TAForm::ownerForm(button);
    if (!form)
        return false;
    const QString sql = FillSqlPlaceholders(form, button->dbSQL, button->dbGeneralTableId);
    QWidget *target = form->findComponent(button->dbResultControl);
    // A record grid does not run the SQL here: it takes the filled SQL with the button's table and
    // field names and runs it through dbSQLExecute. Any other target, or none, executes the SQL
    // directly.
    if (TdbStringGridEx::isRecordGrid(target)) {
        auto *g = static_cast<TdbStringGridEx *>(target);
        g->dbListFieldsNames = button->dbListFieldsNames;
        g->dbGeneralTable = button->dbGeneralTable;
        g->dbSQL = sql;
        g->dbGetSqlStatement = g->dbSQLExecute();
        return true;
    }
    return ExecSQL(TAForm::contextOf(form).db(), sql, form, button);
}

bool ShowFormAction(TdbButton *button)
{
    TAForm *target = TAForm::findForm(button->dbFormName);
    // A target form that cannot be found is not an error: the click goes on to dbOnAfterClick.
    if (!target)
        return true;
    // Before showing, auto-executing grids of the target are filled, and its save buttons are set
    // to -1 so the next save inserts.
    for (QWidget *w : target->components()) {
        if (TdbStringGridEx::isRecordGrid(w) && static_cast<TdbStringGridEx *>(w)->dbAutoExecute)
            static_cast<TdbStringGridEx *>(w)->dbExecute();
        else if (auto *b = qobject_cast<TdbButton *>(w); b && b->dbActionType == adbSaveRecord)
            b->dbGeneralTableId = -1;
    }
    QPointer<TdbButton> guard(button);
    target->dbAction = QStringLiteral("ShowForm");
    target->setCalledForm(TAForm::ownerForm(button));
    ShowModalForm(target);
    return bool(guard);
}

bool CloseFormAction(TdbButton *button)
{
    TAForm *form = TAForm::ownerForm(button);
    if (!form)
        return false;
    QPointer<TdbButton> guard(button);
    form->dbAction = QStringLiteral("CloseForm");
    form->close();
    return bool(guard);
}
