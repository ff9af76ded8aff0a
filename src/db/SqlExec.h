#pragma once
// The statement operations shared by the whole player. They pick the dialect's connection,
// and every failure goes through ReportSQLError (script first, then the error dialog).
#include "db/Connection.h"

class QObject;
class QWidget;

bool ExecSQL(const QString &sql, QWidget *ownerForm, QObject *sender, const SqlParams &mysqlParams = {},
             const SqlParams &sqliteParams = {});
bool OpenSQL(const QString &sql, QWidget *ownerForm, QObject *sender, std::unique_ptr<ResultSet> &dataset);
bool OpenReportSQL(const QString &sql, QWidget *ownerForm, QObject *sender);
// The result of the last report query; freed by the next one and at shut-down.
std::unique_ptr<ResultSet> &ReportDataSet();

// Id of the row inserted last on the shared connection, or -1. Errors pass to the caller.
qint64 LastInsertId();
// Value for the next row's record_count. Errors pass to the caller.
qint64 NextCounterValue(const QString &table, qint64 startValue);

// "Component: " CR form "." control — the location text of controls.
QString ComponentLocation(QWidget *ownerForm, QObject *sender);
void ReportSQLError(QObject *sender, const QString &errorText, const QString &sqlText, const QString &location,
                    QWidget *owner);
// The error box alone, without asking the script first.
void ShowSQLErrorBox(const QString &errorText, const QString &sqlText, const QString &location, QWidget *owner);
