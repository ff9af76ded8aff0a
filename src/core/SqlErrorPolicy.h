#pragma once
// What happens when a statement fails: the project's script hears of it first
// (OnSQLException may answer True to handle it), then the user gets the error box, which
// offers to show the statement. The database layer only reports errors to its caller; the
// callers that act for the user hand them here.
#include <QString>

class QObject;
class QWidget;

// "Component: " CR form "." control — the location text of controls.
QString ComponentLocation(QWidget *ownerForm, QObject *sender);
void ReportSQLError(QObject *sender, const QString &errorText, const QString &sqlText, const QString &location,
                    QWidget *owner);
// The error box alone, without asking the script first.
void ShowSQLErrorBox(const QString &errorText, const QString &sqlText, const QString &location, QWidget *owner);
