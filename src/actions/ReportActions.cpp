/*
 * Runs the two report actions. Both first save the record of a non-main form through
 * saveRecordFirst and pass its id to the report button. ReportNoSQLAction builds a search query
 * from the button's lists and the form's search controls, while ReportAction fills placeholders in
 * the button's own SQL. runReport executes that query into the shared ReportDataSet, hands a
 * ReportJob to RunReportJob and then clears the dataset.
 */
#include "actions/ReportActions.h"

#include "actions/OnButtonClick.h"
#include "actions/RecordActions.h"
#include "actions/ShowRecord.h"
#include "actions/SqlRun.h"
#include "controls/GridSearchControls.h"
#include "controls/ReportSearchSql.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbStringGridEx.h"
#include "core/Dialogs.h"
#include "db/SqlLiterals.h"
#include "reports/preview/ReportOutput.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include <QLocale>
#include <QPointer>

namespace {

// On a record form the record is saved first, so that the report sees it: through the form's
// first save button (of the report's table, for a report without SQL), kept open and with its
// id, which the report button takes over.
void saveRecordFirst(TdbButton *button, TAForm *form, bool ofTheReportsTable)
{
    // The main form holds no record to save, so its reports run without this step.
    if (!form || form == TAForm::mainForm())
        return;
    TdbButton *save = nullptr;
    for (QWidget *w : form->components()) {
        auto *b = qobject_cast<TdbButton *>(w);
        if (!b || b->dbActionType != adbSaveRecord)
            continue;
        // For a report without SQL the save button must name the same table, in any letter case;
        // otherwise the first save button on the form is taken.
        if (ofTheReportsTable && b->dbGeneralTable.compare(button->dbGeneralTable, Qt::CaseInsensitive) != 0)
            continue;
        save = b;
        break;
    }
    if (!save)
        return;
    QPointer<TdbButton> guard(button);
    QPointer<TdbButton> saveGuard(save);
    // dbDoCloseForm false keeps the record form open and its parent link set. dbDontResetID makes
    // OnButtonClick keep the save button's id after the save, so it can be copied below.
    save->dbDoCloseForm = false;
    save->dbDontResetID = true;
    OnButtonClick(save);
    if (!guard || !saveGuard)
        return;
    button->dbGeneralTableId = save->dbGeneralTableId;
    // FillForm2 hands the id to the form's other buttons: save buttons update this record from now
    // on, and new-record buttons make it the parent.
    FillForm2(save->dbGeneralTableId, form, save->dbGeneralTable);
}

bool runReport(TdbButton *button, const QString &sql, TAForm *form, const ReportVariables &components,
               bool withComponents)
{
    QPointer<TdbButton> guard(button);
    const AppContext &app = TAForm::contextOf(form);
    // An empty SQL opens no query, and ReportDataSet is used as it stands.
    if (!sql.isEmpty() && !OpenReportSQL(app.db(), sql, form, button))
        return false;
    if (!guard)
        return false;
    ReportJob job;
    job.projectFolder = app.ProjectFolder;
    job.reportFile = button->dbReportFile;
    job.openIn = button->dbReportOpenIn;
    job.data = ReportDataSet().get();
    job.withComponents = withComponents;
    job.components = components;
    job.owner = form;
    RunReportJob(job);
    // The report keeps its own copy of the rows: the result is not needed any more.
    ReportDataSet().reset();
    return bool(guard);
}

} // namespace

bool ReportNoSQLAction(TdbButton *button)
{
    TAForm *form = TAForm::ownerForm(button);
    if (!form)
        return false;
    QPointer<TdbButton> guard(button);
    saveRecordFirst(button, form, true);
    if (!guard)
        return false;
    const AppContext &app = TAForm::contextOf(form);
    const ReportSearchControls controls =
        ReadReportSearchControls(form, button->dbListControls, app.dialect(), app.schema, form);
    ReportSearchInput in;
    in.generalTable = button->dbGeneralTable;
    in.listFields = button->dbListFields;
    in.controlEntries = controls.search.entries;
    in.conditions = controls.search.conditions;
    in.parentTable = button->dbParentTable;
    in.generalTableId = button->dbGeneralTableId;
    in.filter = button->dbFilter;
    in.customOrderBy = button->dbCustomOrderBy;
    in.sortField = button->dbSortField;
    in.sortAsc = button->dbSortAsc;
    in.shortDateFormat = VclShortDateFormat(QLocale());
    in.longTimeFormat = VclLongTimeFormat(QLocale());
    in.yes = Lang().Yes;
    in.no = Lang().No;
    const QString sql = BuildReportSearchSql(in, app.dialect(), app.schema);
    // The statement is kept on the button before the query runs, so it is there even when the
    // query fails.
    button->dbGetSqlStatement = sql;
    return runReport(button, sql, form, controls.variables, true);
}

bool ReportAction(TdbButton *button)
{
    TAForm *form = TAForm::ownerForm(button);
    if (!form)
        return false;
    QPointer<TdbButton> guard(button);
    saveRecordFirst(button, form, false);
    if (!guard)
        return false;
    // A report of the record chosen in a grid.
    if (!button->dbResultControl.isEmpty()) {
        QWidget *target = form->findComponent(button->dbResultControl);
        if (TdbStringGridEx::isRecordGrid(target)) {
            auto *grid = static_cast<TdbStringGridEx *>(target);
            // An empty grid and a grid with no chosen row show the same text, under the captions
            // Info and Error.
            if (grid->rowCount() == 0) {
                Dialogs::instance().messageBox(form, Lang().Please_select_record_in_grid, Lang().Info,
                                               Dialogs::Information, Dialogs::Ok);
                return false;
            }
            if (grid->itemId() == -1) {
                Dialogs::instance().messageBox(form, Lang().Please_select_record_in_grid, Lang().Error,
                                               Dialogs::Information, Dialogs::Ok);
                return false;
            }
            // The chosen row's id replaces the saved record's id, so "$id" in the SQL refers to
            // that row.
            button->dbGeneralTableId = grid->itemId();
        }
    }
    // The values are escaped like the SQL action's: a search text never changes the statement.
    const QString sql = FillSqlPlaceholders(form, button->dbSQL, button->dbGeneralTableId);
    return runReport(button, sql, form, {}, false);
}
