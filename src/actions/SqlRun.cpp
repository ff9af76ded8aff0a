/*
 * Runs a statement or query for a user action and turns a thrown SqlError into a false return,
 * after ReportSQLError has received the message, the statement, the component's location and a
 * parent window. The result of a report query lives in one function-local static pointer that each
 * OpenReportSQL call replaces.
 */
#include "actions/SqlRun.h"

#include "core/BusyCursor.h"
#include "core/SqlErrorPolicy.h"
#include "db/SqlDialect.h"

#include <QWidget>

namespace {

// Returns the sender's top-level window when the sender is a widget; for any other sender, or
// none, it returns the given form.
QWidget *ownerWindow(QObject *sender, QWidget *fallback)
{
    if (auto w = qobject_cast<QWidget *>(sender))
        return w->window();
    return fallback;
}

} // namespace

bool ExecSQL(Connection &db, const QString &sql, QWidget *ownerForm, QObject *sender, const SqlParams &params)
{
    try {
        db.exec(sql, params);
        return true;
    } catch (const SqlError &e) {
        ReportSQLError(sender, e.message(), sql, ComponentLocation(ownerForm, sender), ownerWindow(sender, ownerForm));
        return false;
    }
}

bool OpenSQL(Connection &db, const QString &sql, QWidget *ownerForm, QObject *sender,
             std::unique_ptr<ResultSet> &dataset)
{
    // The caller's old result is dropped first, so after a failure `dataset` is empty rather than
    // still holding the previous result.
    dataset.reset();
    try {
        dataset = db.query(sql);
        return true;
    } catch (const SqlError &e) {
        ReportSQLError(sender, e.message(), sql, ComponentLocation(ownerForm, sender), ownerWindow(sender, ownerForm));
        return false;
    }
}

std::unique_ptr<ResultSet> &ReportDataSet()
{
    static std::unique_ptr<ResultSet> ds;
    return ds;
}

bool OpenReportSQL(Connection &db, const QString &sql, QWidget *ownerForm, QObject *sender)
{
    // The previous report result is freed before the query runs, so a failed query leaves
    // ReportDataSet() empty.
    ReportDataSet().reset();
    try {
        // The cursor lives inside the try block, so it is restored before the error report
        // appears.
        BusyCursor busy(db.dialect().showsWaitWhileQuerying());
        ReportDataSet() = db.query(sql);
        return true;
    } catch (const SqlError &e) {
        ReportSQLError(sender, e.message(), sql, ComponentLocation(ownerForm, sender), ownerWindow(sender, ownerForm));
        return false;
    }
}
