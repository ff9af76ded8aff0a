/*
 * Runs a button click in three stages. First the dbOnClick procedure runs; it gets the button and
 * a cancel flag it may set. Then the action chosen by dbActionType runs, and a false return from
 * it ends the click. Last comes dbOnAfterClick. A QPointer is checked after each stage that can
 * run scripts or close forms, because the button may be destroyed by then.
 */
#include "actions/OnButtonClick.h"

#include "actions/GridToExcelAction.h"
#include "actions/NewRecord.h"
#include "actions/RecordActions.h"
#include "actions/ReportActions.h"
#include "actions/SaveRecord.h"
#include "actions/SearchAction.h"
#include "actions/ShowRecord.h"
#include "controls/TdbButton.h"
#include "core/ScriptSeam.h"

#include <QPointer>

namespace {

// The script's cancel flag: true when the procedure left it true.
bool cancelled(const QVariant &flag)
{
    // A flag the script set to a string counts as cancelled only when it reads exactly "True";
    // "true" or any other text does not cancel.
    if (flag.typeId() == QMetaType::Bool)
        return flag.toBool();
    return flag.toString() == QLatin1String("True");
}

} // namespace

void OnButtonClick(TdbButton *button)
{
    if (!button)
        return;
    QPointer<TdbButton> guard(button);
    if (!button->dbOnClick.isEmpty()) {
        // The second argument starts false; the procedure may change it inside the list, which is
        // read back below as the cancel flag.
        QVariantList args{QVariant::fromValue<QObject *>(button), QVariant(false)};
        ScriptHost().CallFunctionVar(button->dbOnClick, args);
        if (!guard)
            return; // the script freed the button
        if (args.size() > 1 && cancelled(args[1]))
            return;
    }
    const int action = button->dbActionType;
    if (action == adbNone)
        return;
    // One test per action, in this fixed order; exactly one matches.
    bool goOn = true;
    if (action == adbGridToExcel)
        goOn = GridToExcelAction(button);
    if (action == adbShowForm)
        goOn = ShowFormAction(button);
    if (action == adbCloseForm)
        goOn = CloseFormAction(button);
    if (action == adbNewRecord)
        goOn = NewRecordAction(button);
    if (action == adbSaveRecord)
        goOn = SaveRecordAction(button);
    if (action == adbShowRecord)
        goOn = ShowRecordAction(button);
    if (action == adbSearch)
        goOn = SearchAction(button);
    if (action == adbReportNoSQL)
        goOn = ReportNoSQLAction(button);
    if (action == adbSQL)
        goOn = SQLAction(button);
    if (action == adbReport)
        goOn = ReportAction(button);
    if (action == adbDelete)
        goOn = DeleteAction(button);
    if (!goOn || !guard)
        return;
    if (!button->dbOnAfterClick.isEmpty())
        ScriptHost().CallFunction(button->dbOnAfterClick, {QVariant::fromValue<QObject *>(button)});
    // Reached only after a save that returned true. The id goes back to -1, so the next save
    // inserts, unless dbDontResetID asked to keep it; that flag is cleared each time, so keeping
    // the id lasts one click.
    if (guard && action == adbSaveRecord) {
        if (!button->dbDontResetID)
            button->dbGeneralTableId = -1;
        button->dbDontResetID = false;
    }
}
