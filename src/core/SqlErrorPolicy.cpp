/*
 * Builds the texts of SQL error reports and sends each failure to the script's OnSQLException
 * before any box is shown. Lines in these texts are separated by CR alone.
 */
#include "core/SqlErrorPolicy.h"

#include "core/Dialogs.h"
#include "core/ScriptSeam.h"

#include <QVariant>
#include <QWidget>

namespace {
const QString CR = QStringLiteral("\r");
}

QString ComponentLocation(QWidget *ownerForm, QObject *sender)
{
    // A null form or control leaves its part empty, e.g. a null form gives "Component: ", CR, then
    // "." followed by the control's name.
    return QStringLiteral("Component: ") + CR + (ownerForm ? ownerForm->objectName() : QString()) + QStringLiteral(".")
        + (sender ? sender->objectName() : QString());
}

void ReportSQLError(QObject *sender, const QString &errorText, const QString &sqlText, const QString &location,
                    QWidget *owner)
{
    // The handler receives the sender, the error text and the statement. It suppresses the box
    // only by returning a value that converts to true; a missing function yields null, so the box
    // shows.
    const QVariant handled = ScriptHost().CallFunction(
        QStringLiteral("OnSQLException"), {QVariant::fromValue(sender), QVariant(errorText), QVariant(sqlText)});
    if (!handled.isNull() && handled.isValid() && handled.toBool())
        return;
    ShowSQLErrorBox(errorText, sqlText, location, owner);
}

void ShowSQLErrorBox(const QString &errorText, const QString &sqlText, const QString &location, QWidget *owner)
{
    // Example: error E and location L give E, a blank line, L, a blank line, then the question.
    const QString text = QStringLiteral("Error message: ") + CR + errorText + CR + CR + location + CR + CR
        + QStringLiteral("Display the SQL query for debugging?");
    const int answer = Dialogs::instance().messageBox(owner, text, QStringLiteral("Error"), Dialogs::Error,
                                                      Dialogs::Yes | Dialogs::No, Dialogs::Yes);
    // On Yes the statement follows in a second, plain box. Batch dialogs take the default Yes, so
    // in batch mode the statement is printed too.
    if (answer == Dialogs::Yes)
        Dialogs::instance().showMessage(sqlText, owner);
}
