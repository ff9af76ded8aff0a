/*
 * Writes the record grid's edits back to its table: an insert from the input row, a single-cell
 * update and a delete of the selected record. Insert and update first check required fields and
 * convert each cell through GridCellValue, then run a statement with bound parameters. After a
 * write, FillDictionaries reloads every list that shows the table, and the grid refreshes itself
 * when that reload did not reach it. A QPointer guard is checked after the reload, since scripts
 * it runs can close the form.
 */
#include "actions/GridEdit.h"

#include "actions/FillDictionaries.h"
#include "actions/SqlRun.h"
#include "controls/GridEditSql.h"
#include "controls/GridSearchSql.h"
#include "controls/TAForm.h"
#include "controls/TdbStringGridEx.h"
#include "core/Dialogs.h"
#include "core/SqlErrorPolicy.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include <QPointer>

namespace {

bool is(const GridModel::Column &col, const char *type) { return col.FieldType == QLatin1String(type); }

// A value the user must give and did not: the balloon points at the grid, and nothing is
// written.
bool missingRequired(const Schema &schema, const GridModel::Column &col, const QString &v)
{
    QString table, field;
    GridRequiredField(col, &table, &field);
    // For a foreign-key column the text "0" means nothing was chosen, so it counts as empty too.
    const bool empty = v.isEmpty() || (is(col, "FK") && v == QLatin1String("0"));
    // A value blocks the write only when GridRequiredField names a table and the schema marks that
    // field required; an empty table name never blocks.
    return empty && !table.isEmpty() && schema.IsRequiredField(table, field);
}

void pointAtRequired(TdbStringGridEx &grid)
{
    grid.setFocus();
    Dialogs::instance().balloonHint(&grid, QString(), Lang().This_Field_is_required);
}

void tellRefused(TdbStringGridEx &grid, const GridEditValue &v)
{
    Dialogs::instance().messageBox(TAForm::ownerForm(&grid), v.error, Lang().Error, Dialogs::Error, Dialogs::Ok);
}

} // namespace

bool GridInsertInputRow(TdbStringGridEx &grid)
{
    TAForm *form = TAForm::ownerForm(&grid);
    const AppContext &ctx = TAForm::contextOf(&grid);
    const GridModel &m = grid.model();
    const int n = m.columnCountTotal();
    const QString table = GridTableOf(grid.dbGeneralTable);
    if (table.isEmpty())
        return false;
    // This first pass only validates, so a missing required value stops the insert before any
    // counter value is drawn or any statement runs.
    for (int c = 0; c < n; ++c) {
        const GridModel::Column &col = m.column(c);
        if (is(col, "AUTOINC") || is(col, "CALC") || !col.visible)
            continue;
        if (missingRequired(ctx.schema, col, grid.inputValue(c))) {
            pointAtRequired(grid);
            return false;
        }
    }
    QStringList names;
    QList<QVariant> values;
    bool filled = false;
    for (int c = 0; c < n; ++c) {
        const GridModel::Column &col = m.column(c);
        // Columns the insert does not write are skipped: hidden or unnamed ones, auto-increment,
        // calculated and image columns.
        if (!col.visible || col.FieldName.isEmpty() || col.FieldType.isEmpty() || is(col, "AUTOINC") || is(col, "CALC")
            || is(col, "IMAGE"))
            continue;
        qint64 counter = 0;
        // A counter column draws its next value from the table's counter, starting at the schema's
        // configured start; a failure shows the SQL error and nothing is inserted.
        if (is(col, "COUNTER")) {
            try {
                counter = NextCounterValue(ctx.db(), col.TableName, ctx.schema.CounterStart(col.TableName));
            } catch (const SqlError &e) {
                ReportSQLError(&grid, e.message(), QString(), ComponentLocation(form, &grid), form);
                return false;
            }
        }
        const GridEditValue v = GridCellValue(col, grid.inputValue(c), true, counter);
        if (!v.ok) {
            tellRefused(grid, v);
            return false;
        }
        names << GridEditColumnName(col);
        values << v.value;
        filled = filled || v.filled;
    }
    // An input row with no filled value is written only when the grid allows empty records.
    if (!filled && !grid.AllowCreateEmpty)
        return false;
    // With dbParentTable "orders" the key is "id_orders". It is added only for a grid that does
    // not auto-execute and whose table has that field, and a parent id of -1 binds as NULL.
    const QString parentKey = QStringLiteral("id_") + grid.dbParentTable;
    if (!grid.dbAutoExecute && !grid.dbParentTable.isEmpty() && ctx.schema.FieldExists(table, parentKey)) {
        names << parentKey;
        values << (grid.dbParentTableId == -1 ? QVariant() : QVariant(qint64(grid.dbParentTableId)));
    }
    if (names.isEmpty())
        return false;
    const GridEditStatement st = GridInsertSql(ctx.dialect(), table, names, values);
    const QPointer<TdbStringGridEx> guard(&grid);
    if (!ExecSQL(ctx.db(), st.sql, form, &grid, st.params))
        return false;
    // A failing last-id query leaves id at -1: the insert still counts as done, but no row is
    // selected afterwards.
    qint64 id = -1;
    try {
        id = LastInsertId(ctx.db());
    } catch (const SqlError &) {
        id = -1;
    }
    // The refresh reaches grids on visible forms; a grid on a form not shown yet refills here.
    const bool refreshed = form && form->isVisible();
    FillDictionaries(grid.dbGeneralTable);
    if (!guard)
        return true;
    // A second refill is skipped only for an auto-executing grid on a form that was already
    // visible.
    if (!grid.dbAutoExecute || !refreshed)
        grid.refresh();
    if (guard && id != -1) {
        // Selects the new record by its id, and scrolls to it only when that selection lands on a
        // row.
        grid.setItemId(int(id));
        if (grid.selectedRow() >= 0)
            grid.scrollTo(grid.model().index(grid.selectedRow(), 0));
    }
    return true;
}

bool GridUpdateCell(TdbStringGridEx &grid, int column, int row, const QString &value)
{
    TAForm *form = TAForm::ownerForm(&grid);
    const AppContext &ctx = TAForm::contextOf(&grid);
    const GridModel::Column &col = grid.model().column(column);
    if (missingRequired(ctx.schema, col, value)) {
        pointAtRequired(grid);
        return false;
    }
    const GridEditValue v = GridCellValue(col, value, false);
    if (!v.ok) {
        tellRefused(grid, v);
        return false;
    }
    // The row index maps to its record id. When either the id or the table cannot be found, an
    // information box is shown instead of writing.
    const int id = grid.dbIndexToID(row);
    const QString table = GridTableOf(grid.dbGeneralTable);
    if (id == -1 || table.isEmpty()) {
        Dialogs::instance().messageBox(form, Lang().Unable_to_determine_the_record_ID, Lang().Error,
                                       Dialogs::Information, Dialogs::Ok);
        return false;
    }
    // Only the edited column is written, with its converted value bound as a parameter.
    const GridEditStatement st = GridUpdateSql(ctx.dialect(), table, GridEditColumnName(col), v.value, id);
    if (!ExecSQL(ctx.db(), st.sql, form, &grid, st.params))
        return false;
    FillDictionaries(grid.dbGeneralTable);
    return true;
}

void GridDeleteRecord(TdbStringGridEx &grid)
{
    TAForm *form = TAForm::ownerForm(&grid);
    const AppContext &ctx = TAForm::contextOf(&grid);
    const int id = grid.itemId();
    const QString table = GridTableOf(grid.dbGeneralTable);
    // Without a selected record id or a resolvable table, nothing is deleted or refreshed.
    if (id == -1 || table.isEmpty())
        return;
    const GridEditStatement st = GridDeleteSql(ctx.dialect(), table, id);
    try {
        ctx.db().exec(st.sql, st.params);
    } catch (const SqlError &e) {
        // The delete's own box, without the script's error handler; the refresh still runs.
        ShowSQLErrorBox(e.message(), st.sql, ComponentLocation(form, &grid), form);
    }
    const QPointer<TdbStringGridEx> guard(&grid);
    // A delete that FillDictionaries reloaded into this grid lowers its row count. An unchanged
    // count means this grid was not refilled, or the delete failed, so the grid refreshes itself.
    const int before = grid.rowCount();
    FillDictionaries(grid.dbGeneralTable);
    if (guard && grid.rowCount() == before)
        grid.refresh();
}
