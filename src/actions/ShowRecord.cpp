/*
 * Opens a record form filled with one record. FillForm selects the table's columns, plus columns
 * of linked tables that the form's controls show, and clears the controls. It fills them through
 * each DataField, passes the id to the form's buttons and shows the form modally. It returns the
 * table saved on the form, or an empty string. ShowRecordAction takes the record from a grid, tree
 * or combo box, ShowRecord does the same from code, and FillForm2 spreads a saved record's id over
 * a form's buttons.
 */
#include "actions/ShowRecord.h"

#include "actions/FillDictionaries.h"
#include "controls/DataField.h"
#include "controls/ModalForms.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbStringGridEx.h"
#include "controls/TdbTreeView.h"
#include "controls/VclTypes.h"
#include "core/Dialogs.h"
#include "core/SqlErrorPolicy.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include <QPointer>
#include <QSet>

namespace {

const QString CR = QStringLiteral("\r");

// Empties the form's fields before a record is shown.
void resetControls(TAForm *form)
{
    for (QWidget *w : form->components())
        if (DataField *f = dataFieldOf(w))
            f->clearValue();
}

// Puts the record's values into the form's controls, in component order.
void fillControls(TAForm *form, ResultSet &rs, const QString &table, qint64 id, TdbButton *caller,
                  const QString &ownTable)
{
    const ShownRecord record{rs, table, id, caller->dbParentTable, caller->dbParentTableId};
    const FieldScope scope{form, TAForm::contextOf(form)};
    for (QWidget *w : form->components()) {
        if (DataField *f = dataFieldOf(w)) {
            f->showValue(record, scope);
        } else if (auto *b = qobject_cast<TdbButton *>(w)) {
            const int a = b->dbActionType;
            // Only save buttons of the edited table (ownTable, any letter case) take the id and so
            // update this record; save buttons of other tables keep theirs.
            if (a == adbSaveRecord && b->dbGeneralTable.compare(ownTable, Qt::CaseInsensitive) == 0)
                b->dbGeneralTableId = int(id);
            else if (a == adbSQL || a == adbReport || a == adbReportNoSQL)
                b->dbGeneralTableId = int(id);
            else if (a == adbNewRecord) {
                // New-record buttons get the caller's parent link; from ShowRecordAction that is
                // the shown table and id, so a new record there becomes its child.
                b->dbParentTable = caller->dbParentTable;
                b->dbParentTableId = caller->dbParentTableId;
            }
        }
    }
}

} // namespace

QString FillForm(qint64 id, TdbButton *button, const QString &ownTable)
{
    TAForm *target = TAForm::findForm(button->dbFormName);
    if (!target)
        return QString();
    const QString table = button->dbGeneralTable;
    const AppContext &app = TAForm::contextOf(target);
    const SqlDialect &dialect = app.dialect();

    // Columns of other tables that the form's controls show, through table's links to them.
    QStringList linkedTables, linkedColumns, linkedAliases;
    for (QWidget *w : target->components()) {
        const DataField *field = dataFieldOf(w);
        QString t, f;
        // A control counts as linked when its column belongs to another table and the shown table
        // has a matching "id_" column, e.g. clients.name on an orders form with orders.id_clients.
        if (!field || !field->boundColumn(&t, &f) || t.compare(table, Qt::CaseInsensitive) == 0
            || !app.schema.FieldExists(table, QStringLiteral("id_") + t))
            continue;
        if (!linkedTables.contains(t, Qt::CaseInsensitive))
            linkedTables << t;
        const QString col = dialect.quote(t) + QLatin1Char('.') + dialect.quote(f);
        if (!linkedColumns.contains(col)) {
            linkedColumns << col;
            linkedAliases << t + QLatin1Char('.') + f;
        }
    }
    // Example: that control adds clients.name under the alias 'clients.name' and a LEFT OUTER JOIN
    // of clients on orders.id_clients = clients.id; the outer join keeps the record when the link
    // is empty.
    QString extra, joins;
    if (!linkedTables.isEmpty() && !linkedColumns.isEmpty()) {
        for (qsizetype i = 0; i < linkedColumns.size(); ++i)
            extra +=
                QLatin1Char(',') + linkedColumns[i] + QStringLiteral(" AS '") + linkedAliases[i] + QLatin1Char('\'');
        for (const QString &L : linkedTables)
            joins += QStringLiteral(" LEFT OUTER JOIN ") + dialect.quote(L) + QStringLiteral(" ON ")
                + dialect.quote(table) + QLatin1Char('.') + dialect.quote(QStringLiteral("id_") + L)
                + QStringLiteral(" = ") + dialect.quote(L) + QStringLiteral(".id");
    }
    const QString sql = QStringLiteral("SELECT ")
        + app.schema.ExpandCalculatedFields(app.schema.QualifiedFieldList(table, dialect, false), true, dialect) + extra
        + QStringLiteral(" FROM ") + dialect.quote(table) + joins + QStringLiteral(" WHERE ") + dialect.quote(table)
        + QStringLiteral(".id=") + QString::number(id);

    QPointer<TAForm> form(target);
    QPointer<TdbButton> caller(button);
    try {
        std::unique_ptr<ResultSet> rs = app.db().query(sql);
        // Controls are cleared only after the query succeeds; an id with no row opens the form
        // empty, with its buttons unchanged.
        resetControls(target);
        if (!rs->eof())
            fillControls(target, *rs, table, id, button, ownTable);
    } catch (const SqlError &e) {
        if (form)
            ReportSQLError(form, e.message(), sql, QStringLiteral("Action (Show Record): ") + CR + form->objectName(),
                           form);
        return QString();
    }
    if (!form)
        return QString();
    // Cleared before the form is shown, so a non-empty result means something was saved on the
    // form during this call.
    form->SavedTable.clear();
    form->dbAction = QStringLiteral("ShowRecord");
    form->setCalledForm(caller ? TAForm::ownerForm(caller) : nullptr);
    // A form already visible is only refilled, not shown again, and the call then returns an empty
    // string.
    if (!form->isVisible())
        ShowModalForm(form);
    return form ? form->SavedTable : QString();
}

bool ShowRecordAction(TdbButton *button)
{
    TAForm *form = TAForm::ownerForm(button);
    QWidget *target = form ? form->findComponent(button->dbResultControl) : nullptr;
    QPointer<TdbButton> guard(button);
    if (TdbStringGridEx::isRecordGrid(target)) {
        auto *grid = static_cast<TdbStringGridEx *>(target);
        const int id = grid->itemId();
        if (id == -1) {
            Dialogs::instance().messageBox(form, Lang().Entry_to_edit_is_no_selected, QStringLiteral("Error"),
                                           Dialogs::Information, Dialogs::Ok);
            return false;
        }
        // The grid's table becomes both the button's table and its parent, so new-record buttons
        // on the shown form create children of this record.
        button->dbGeneralTable = grid->dbGeneralTable;
        button->dbParentTable = grid->dbGeneralTable;
        button->dbParentTableId = id;
        // A non-empty result names the table saved on the shown form; grids of that table here are
        // re-run when they auto-execute and refreshed otherwise.
        const QString saved = FillForm(id, button, grid->dbGeneralTable);
        // Without a save the click simply continues; false comes only when the button itself is
        // gone.
        if (!guard || saved.isEmpty() || !form)
            return bool(guard);
        for (QWidget *w : form->components()) {
            if (!TdbStringGridEx::isRecordGrid(w))
                continue;
            auto *g = static_cast<TdbStringGridEx *>(w);
            if (g->dbGeneralTable != saved)
                continue;
            if (g->dbAutoExecute)
                g->dbExecute();
            else
                g->refresh();
        }
        return true;
    }
    if (auto *tree = qobject_cast<TdbTreeView *>(target)) {
        const qint64 id = tree->itemId();
        if (id == -1) {
            Dialogs::instance().messageBox(TAForm::ownerForm(tree), Lang().Entry_to_edit_is_no_selected,
                                           QStringLiteral("Error"), Dialogs::Information, Dialogs::Ok);
            return false;
        }
        const QString table = tree->dbGetTableName();
        button->dbGeneralTable = table;
        button->dbParentTable = table;
        button->dbParentTableId = int(id);
        QPointer<TdbTreeView> t(tree);
        const QString saved = FillForm(id, button, table);
        if (saved.isEmpty())
            return bool(guard);
        FillDictionaries(saved);
        // After the dictionaries reload, the tree's selection is set again to the shown record.
        if (t)
            t->setItemId(int(id));
        return bool(guard);
    }
    if (auto *combo = qobject_cast<TdbComboBox *>(target)) {
        const qint64 id = combo->dbItemID();
        if (id == -1) {
            Dialogs::instance().messageBox(TAForm::ownerForm(combo), Lang().Entry_to_edit_is_no_selected,
                                           QStringLiteral("Error"), Dialogs::Information, Dialogs::Ok);
            return false;
        }
        const QString table = combo->dbGetTableName();
        button->dbGeneralTable = table;
        button->dbParentTable = table;
        button->dbParentTableId = int(id);
        QPointer<TdbComboBox> c(combo);
        const QString saved = FillForm(id, button, table);
        if (saved.isEmpty())
            return bool(guard);
        FillDictionaries(saved);
        if (c)
            c->setDbItemID(id);
        return bool(guard);
    }
    // A target of none of the three kinds does nothing, and the click continues.
    return true;
}

void ShowRecord(TAForm *form, const QString &table, qint64 id)
{
    if (!form)
        return;
    // A hidden button owned by the main form carries the form name and record for FillForm; it
    // lives on the stack and is destroyed on return.
    TdbButton button(TAForm::mainForm());
    button.hide();
    button.dbFormName = form->objectName();
    button.dbGeneralTable = table;
    button.dbParentTable = table;
    button.dbParentTableId = int(id);
    const QString saved = FillForm(id, &button, table);
    if (!saved.isEmpty())
        FillDictionaries(saved);
}

void FillForm2(qint64 id, TAForm *form, const QString &table)
{
    if (!form)
        return;
    for (QWidget *w : form->components()) {
        auto *b = qobject_cast<TdbButton *>(w);
        if (!b)
            continue;
        // Save buttons take the id whatever their table. New-record buttons also take it as their
        // own id, while SQL and report buttons get only the parent link.
        switch (b->dbActionType) {
        case adbSaveRecord: b->dbGeneralTableId = int(id); break;
        case adbNewRecord:
            b->dbParentTable = table;
            b->dbParentTableId = int(id);
            b->dbGeneralTableId = int(id);
            break;
        case adbSQL:
        case adbReport:
        case adbReportNoSQL:
            b->dbParentTable = table;
            b->dbParentTableId = int(id);
            break;
        default: break;
        }
    }
}
