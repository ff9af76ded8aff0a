/*
 * Points a record grid at the button's search: the grid named by dbResultControl takes the
 * button's table, lists and sort order, runs dbExecute, and its statement is copied back to the
 * button.
 */
#include "actions/SearchAction.h"

#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbStringGridEx.h"
#include "core/Dialogs.h"

bool SearchAction(TdbButton *button)
{
    TAForm *form = TAForm::ownerForm(button);
    QWidget *target = form ? form->findComponent(button->dbResultControl) : nullptr;
    auto *grid = qobject_cast<TdbStringGridEx *>(target);
    // A component whose "_orvKind" property is set to anything but "TdbStringGrid" is refused even
    // when it is a TdbStringGridEx; one without the property passes.
    const QString kind = target ? target->property("_orvKind").toString() : QString();
    if (!grid || (!kind.isEmpty() && kind != QLatin1String("TdbStringGrid"))) {
        Dialogs::instance().messageBox(
            form,
            QStringLiteral("The button \"%1\" searches into \"%2\", which is not a record grid on the form \"%3\".")
                .arg(button->objectName(), button->dbResultControl, form ? form->objectName() : QString()),
            QStringLiteral("Error"), Dialogs::Error, Dialogs::Ok);
        return false;
    }
    // A search never shows the children of a parent record.
    grid->dbParentTable.clear();
    grid->dbParentTableId = -1;
    grid->dbGeneralTable = button->dbGeneralTable;
    grid->dbListFields = button->dbListFields;
    grid->dbListFieldsNames = button->dbListFieldsNames;
    grid->dbListFooters = button->dbListFooters;
    grid->dbListControls = button->dbListControls;
    grid->dbSortField = button->dbSortField;
    grid->dbSortAsc = button->dbSortAsc;
    grid->dbCustomOrderBy = button->dbCustomOrderBy;
    grid->dbExecute();
    button->dbGetSqlStatement = grid->dbGetSqlStatement;
    return true;
}
