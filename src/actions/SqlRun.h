#pragma once
// Statements run for the user: a failure goes through the SQL error policy (the script's
// OnSQLException first, then the error box) and the caller only learns that it failed.
#include "db/Connection.h"

class QObject;
class QWidget;

bool ExecSQL(Connection &db, const QString &sql, QWidget *ownerForm, QObject *sender, const SqlParams &params = {});
bool OpenSQL(Connection &db, const QString &sql, QWidget *ownerForm, QObject *sender,
             std::unique_ptr<ResultSet> &dataset);
bool OpenReportSQL(Connection &db, const QString &sql, QWidget *ownerForm, QObject *sender);
// The result of the last report query; freed by the next one and at shut-down.
std::unique_ptr<ResultSet> &ReportDataSet();
