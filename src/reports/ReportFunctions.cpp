#include "reports/ReportFunctions.h"

#include "core/Dialogs.h"

// The report engine is not part of the player yet: nothing to register.
void RegisterReportFunctions() { }

void OpenReportDesigner(QWidget *owner)
{
    Dialogs::instance().messageBox(owner, QStringLiteral("The report designer is not available in this version."),
                                   QStringLiteral("Report designer"), Dialogs::Information, Dialogs::Ok);
}
