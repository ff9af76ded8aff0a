#include "actions/PendingActions.h"

#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "core/Dialogs.h"

// The actions below are not part of this version yet. A click says so plainly instead of
// doing half of the work; each is replaced by its own file as it is built.
namespace {
bool notAvailable(TdbButton *button, const char *action)
{
    Dialogs::instance().messageBox(
        TAForm::ownerForm(button),
        QStringLiteral("The action \"%1\" of the button \"%2\" is not available in this version.")
            .arg(QString::fromLatin1(action), button->objectName()),
        QStringLiteral("Information"), Dialogs::Information, Dialogs::Ok);
    return false;
}
} // namespace

bool ReportNoSQLAction(TdbButton *b) { return notAvailable(b, "Report"); }
bool ReportAction(TdbButton *b) { return notAvailable(b, "Report"); }
