/*
 * Runs the record grid's two kinds of query and makes them the grid's hooks. RunGridSearch builds
 * a statement from the grid's keys, plus the form's search controls when no parent id is set. It
 * remembers the view, clears the grid, runs the statement on the context's connection and fills
 * the model through FillSearchResult. RunGridSql does the same for the free statement in dbSQL
 * through FillFreeSqlResult. On an SqlError both empty the grid again, report the error and return
 * without finishFill; on success finishFill gets the remembered view back.
 */
#include "actions/GridSearch.h"

#include "actions/GridEdit.h"
#include "actions/GridFill.h"
#include "actions/MapActions.h"
#include "actions/TreeViewActions.h"
#include "controls/GridFooters.h"
#include "controls/GridSearchControls.h"
#include "controls/GridSearchSql.h"
#include "controls/TAForm.h"
#include "controls/TdbStringGridEx.h"
#include "core/BusyCursor.h"
#include "core/SqlErrorPolicy.h"
#include "db/Connection.h"
#include "db/SqlDialect.h"
#include "settings/AppContext.h"

#include <optional>

namespace {
const QString CR = QStringLiteral("\r");
} // namespace

void RunGridSearch(TdbStringGridEx &grid)
{
    // Without a table or a field list there is nothing to search, so the grid keeps its rows and
    // dbSQL untouched.
    if (grid.dbGeneralTable.isEmpty() || grid.dbListFields.isEmpty())
        return;
    grid.dbSQL.clear();
    TAForm *form = TAForm::ownerForm(&grid);
    const AppContext &ctx = TAForm::contextOf(&grid);
    const SqlDialect &dialect = ctx.dialect();
    GridSearchInput in;
    in.generalTable = grid.dbGeneralTable;
    in.listFields = grid.dbListFields;
    in.parentTable = grid.dbParentTable;
    in.parentTableId = grid.dbParentTableId;
    in.filter = grid.dbFilter;
    in.customOrderBy = grid.dbCustomOrderBy;
    in.sortField = grid.dbSortField;
    in.sortAsc = grid.dbSortAsc;
    in.limit = grid.dbLimit;
    const QString table = GridTableOf(grid.dbGeneralTable);
    // The search controls are read only when dbParentTableId is -1; with a parent id set, the
    // input's control entries and conditions stay empty.
    if (grid.dbParentTableId == -1) {
        const SearchControls sc = ReadSearchControls(form, grid.dbListControls, table, dialect, ctx.schema, form);
        in.controlEntries = sc.entries;
        in.conditions = sc.conditions;
    }
    const GridSearchSql q = BuildGridSearchSql(in, dialect, ctx.schema);

    // The view is taken before dbClear so that finishFill can restore it once the new rows are in.
    const TdbStringGridEx::View view = grid.rememberView();
    grid.dbClear();
    const QString location = dialect.searchErrorNamesAction()
        ? QStringLiteral("Action (Search): ") + CR + (form ? form->objectName() : QString())
        : ComponentLocation(form, &grid);
    // The cursor lives in an optional so it can be dropped before the error report, not only at
    // the end of the scope.
    std::optional<BusyCursor> busy;
    busy.emplace(dialect.showsWaitWhileQuerying(), Qt::WaitCursor);
    try {
        std::unique_ptr<ResultSet> rs = ctx.db().query(q.sql);
        SearchFillInput fill;
        fill.table = q.table;
        // The entries are split again here from the same dbListFields the statement was built
        // from, so they line up with q.fieldTypes.
        fill.entries = grid.dbListFields.split(QLatin1Char(','));
        fill.fieldTypes = q.fieldTypes;
        fill.listFieldsNames = grid.dbListFieldsNames;
        fill.allowEdit = grid.AllowEdit;
        fill.rightToLeft = grid.layoutDirection() == Qt::RightToLeft;
        FillSearchResult(grid.model(), *rs, fill, ctx.db(), ctx.schema);
    } catch (const SqlError &e) {
        // The wait cursor is restored before the report, which may open a dialog.
        busy.reset();
        grid.dbClear(); // rows read before the failure are not a result
        ReportSQLError(&grid, e.message(), q.sql, location, form);
        return;
    }
    busy.reset();
    // dbGetSqlStatement changes only when the whole fill succeeded.
    grid.dbGetSqlStatement = q.sql;
    grid.finishFill(view, true);
}

QString RunGridSql(TdbStringGridEx &grid)
{
    // The text is copied first, so the function returns exactly what it ran, even on failure.
    const QString sql = grid.dbSQL;
    // A grid without a table takes the one GeneralTableOfSql finds in the statement; it keeps that
    // table even if the query then fails.
    if (grid.dbGeneralTable.isEmpty())
        grid.dbGeneralTable = GeneralTableOfSql(sql);
    TAForm *form = TAForm::ownerForm(&grid);
    const AppContext &ctx = TAForm::contextOf(&grid);
    const TdbStringGridEx::View view = grid.rememberView();
    grid.dbClear();
    try {
        std::unique_ptr<ResultSet> rs = ctx.db().query(sql);
        FillFreeSqlResult(grid.model(), *rs, grid.dbListFieldsNames, ctx.dialect(),
                          grid.layoutDirection() == Qt::RightToLeft);
    } catch (const SqlError &e) {
        grid.dbClear();
        // The error box has no parent, and the failed text is still returned to the caller.
        ShowSQLErrorBox(e.message(), sql, ComponentLocation(form, &grid), nullptr);
        return sql;
    }
    grid.finishFill(view, false);
    return sql;
}

void InstallGridSearch()
{
    TdbStringGridEx::setQueries({RunGridSearch, RunGridSql, GridInsertInputRow, GridUpdateCell, GridDeleteRecord});
    InstallTreeViewActions();
    InstallMapActions();
}
