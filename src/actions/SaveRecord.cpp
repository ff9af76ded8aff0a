/*
 * Writes a record form's controls into the button's table. SaveRecordAction checks required
 * fields, then inserts when dbGeneralTableId is -1 and updates otherwise. Both paths collect
 * column/value pairs and bound parameters from each listed control's DataField into a SaveContext.
 * They run the statement through ExecSQL, save child map markers and reload the table's
 * dictionaries. Afterwards the form may close, and dbDoCloseForm goes back to true, so a request
 * to keep the form open lasts one save.
 */
#include "actions/SaveRecord.h"

#include "actions/FillDictionaries.h"
#include "actions/MapActions.h"
#include "actions/SqlRun.h"
#include "controls/DataField.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "core/Dialogs.h"
#include "core/SqlErrorPolicy.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include <QPointer>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

namespace {

const QString Null = QStringLiteral("NULL");

// The listed controls found on the form, in the order of the list.
QList<QWidget *> listedControls(TAForm *form, const QString &list)
{
    QList<QWidget *> out;
    // Names are trimmed and empty entries skipped, so "Name, City,,Phone" looks up three controls;
    // a name with no component is left out without a message.
    for (const QString &name : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (QWidget *w = form->findComponent(name.trimmed()))
            out << w;
    return out;
}

// The columns and values of the button's listed controls; false (after the error box) when
// one of them could not give its value.
bool collectColumns(TAForm *form, TdbButton *b, SaveContext &ctx)
{
    const FieldScope scope{form, TAForm::contextOf(form)};
    for (QWidget *w : listedControls(form, b->dbListControls)) {
        DataField *field = dataFieldOf(w);
        QString error;
        if (field)
            field->saveValue(ctx, scope, &error);
        // A refusal ends the save at once, without the error box below.
        if (ctx.refused)
            return false;
        if (!error.isEmpty()) {
            ReportSQLError(b, error, QString(), ComponentLocation(form, w), form);
            return false;
        }
    }
    return true;
}

void closeAfterSave(TAForm *form)
{
    form->dbAction = QStringLiteral("SaveRecord");
    form->close();
}

bool insertRecord(TAForm *form, TdbButton *b)
{
    const AppContext &app = TAForm::contextOf(form);
    const SqlDialect &dialect = app.dialect();
    const QString table = b->dbGeneralTable;
    SaveContext ctx;
    ctx.insert = true;
    if (!collectColumns(form, b, ctx))
        return false;
    // A tree form also stores the parent node; a parent of -1 is written as NULL, making the
    // record a root node.
    if (form->IsTreeViewForm && !form->ParentIDFieldTreeView.isEmpty())
        ctx.columns.append({dialect.quote(form->ParentIDFieldTreeView),
                            form->ParentIDTreeView == -1 ? Null : QString::number(form->ParentIDTreeView)});
    // Checked before the parent link is added, so a form whose listed controls give no columns
    // never inserts a row holding only the parent id.
    if (ctx.columns.isEmpty()) {
        Dialogs::instance().messageBox(form, Lang().No_data_to_add, QStringLiteral("Error"), Dialogs::Information,
                                       Dialogs::Ok);
        return false;
    }
    // Added only when the table has a column named "id_" plus the parent table; e.g. parent
    // "clients" with id 7 adds id_clients = 7.
    if (b->dbParentTableId > -1 && app.schema.FieldExists(table, QStringLiteral("id_") + b->dbParentTable))
        ctx.columns.append({QStringLiteral("id_") + b->dbParentTable, QString::number(b->dbParentTableId)});
    QStringList cols, vals;
    for (const SaveColumn &c : ctx.columns) {
        cols << c.column;
        vals << c.value;
    }
    const QString sql = QStringLiteral("INSERT INTO ") + dialect.quote(table) + QStringLiteral(" (")
        + cols.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") + vals.join(QLatin1Char(','))
        + QStringLiteral(");");
    QPointer<TAForm> f(form);
    QPointer<TdbButton> button(b);
    if (!ExecSQL(app.db(), sql, form, b, ctx.params))
        return false;
    qint64 id = -1;
    // A failure to read the new id is reported but does not stop the save; the button and form
    // then get -1.
    try {
        id = LastInsertId(app.db());
    } catch (const SqlError &e) {
        ReportSQLError(b, e.message(), sql, ComponentLocation(form, b), form);
    }
    if (!button || !f)
        return false;
    // The button keeps the id as an int, while the form's InsertedId keeps the full qint64 value.
    b->dbGeneralTableId = int(id);
    b->dbGetSqlStatement = sql;
    form->InsertedTable = table;
    form->InsertedId = id;
    FillDictionaries(table);
    if (!button || !f)
        return false;
    form->SavedTable = table;
    // The record exists now: its child markers follow. When they fail the form stays open
    // with the new id, so that saving again updates the record and retries the markers.
    if (!SaveListedMapMarkers(form, b, table, id))
        return false;
    if (!button || !f)
        return false;
    // With dbDoCloseForm false, as set by saveRecordFirst, the parent link and the form stay. With
    // true, the parent link is cleared and the form closes if dbCloseFormAfterSave is also set.
    if (b->dbDoCloseForm) {
        b->dbParentTable.clear();
        b->dbParentTableId = -1;
        if (b->dbCloseFormAfterSave)
            closeAfterSave(form);
    }
    if (button)
        b->dbDoCloseForm = true;
    return bool(button);
}

bool updateRecord(TAForm *form, TdbButton *b)
{
    const AppContext &app = TAForm::contextOf(form);
    const QString table = b->dbGeneralTable;
    SaveContext ctx;
    ctx.insert = false;
    if (!collectColumns(form, b, ctx))
        return false;
    QPointer<TAForm> f(form);
    QPointer<TdbButton> button(b);
    // In an update the markers are saved before the UPDATE, so a marker failure leaves the columns
    // unwritten.
    if (!SaveListedMapMarkers(form, b, table, b->dbGeneralTableId) || !button || !f)
        return false;
    // With no columns no statement runs: only dictionaries are reloaded, and dbGetSqlStatement
    // keeps its earlier value.
    if (!ctx.columns.isEmpty()) {
        QStringList sets;
        for (const SaveColumn &c : ctx.columns)
            sets << c.column + QLatin1Char('=') + c.value;
        const QString sql = QStringLiteral("UPDATE ") + app.dialect().quote(table) + QStringLiteral(" SET ")
            + sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE id = ") + QString::number(b->dbGeneralTableId);
        if (!ExecSQL(app.db(), sql, form, b, ctx.params))
            return false;
        if (button)
            b->dbGetSqlStatement = sql;
    }
    if (!button || !f)
        return false;
    form->SavedTable = table;
    FillDictionaries(table);
    if (!button || !f)
        return false;
    if (b->dbDoCloseForm && b->dbCloseFormAfterSave)
        closeAfterSave(form);
    if (button)
        b->dbDoCloseForm = true;
    return bool(button);
}

// Brings the pages that hold the control to the front, so that the user sees it.
void revealControl(QWidget *w)
{
    // A page sits in its tab widget's stack, two levels below the tab widget.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr)) {
            // Every ancestor page found in a tab widget is selected, so nested tabs open from the
            // inside out.
            const int i = tabs->indexOf(p);
            if (i >= 0)
                tabs->setCurrentIndex(i);
        }
}

} // namespace

bool CheckNotNull(TAForm *form, const QStringList &names)
{
    if (!form)
        return true;
    // Each listed name is trimmed and compared in any letter case, so " name" matches the
    // component Name.
    auto listed = [&](const QWidget *w) {
        for (const QString &n : names)
            if (n.trimmed().compare(w->objectName(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    const FieldScope scope{form, TAForm::contextOf(form)};
    for (QWidget *w : form->components()) {
        if (!listed(w))
            continue;
        DataField *field = dataFieldOf(w);
        if (!field)
            continue;
        const DataField::Required required = field->checkRequired(scope);
        // A Refused result stops the save with no balloon from this check.
        if (required == DataField::Required::Refused)
            return false;
        if (required == DataField::Required::Missing) {
            revealControl(w);
            w->setFocus();
            Dialogs::instance().balloonHint(w, QString(), Lang().This_Field_is_required);
            return false;
        }
    }
    return true;
}

bool SaveRecordAction(TdbButton *button)
{
    TAForm *form = TAForm::ownerForm(button);
    if (!form)
        return false;
    // The required-field list is the save list split on commas; CheckNotNull trims each name.
    if (button->dbCheckNotNull && !CheckNotNull(form, button->dbListControls.split(QLatin1Char(','))))
        return false;
    // A marker form writes nothing to the database: the flag is cleared, the form closes and false
    // skips dbOnAfterClick.
    if (form->IsMarkerForm) {
        // The map reads the marker form's controls itself.
        form->IsMarkerForm = false;
        form->close();
        return false;
    }
    return button->dbGeneralTableId == -1 ? insertRecord(form, button) : updateRecord(form, button);
}
