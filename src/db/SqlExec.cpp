#include "db/SqlExec.h"

#include "app/Dialogs.h"
#include "app/Globals.h"
#include "app/ScriptSeam.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace {

const QString CR = QStringLiteral("\r");

struct BusyCursor {
    bool active;
    explicit BusyCursor(bool on) : active(on && qobject_cast<QApplication *>(QCoreApplication::instance()))
    {
        if (active)
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~BusyCursor()
    {
        if (active)
            QGuiApplication::restoreOverrideCursor();
    }
};

QWidget *ownerWindow(QObject *sender, QWidget *fallback)
{
    if (auto w = qobject_cast<QWidget *>(sender))
        return w->window();
    return fallback;
}

} // namespace

QString ComponentLocation(QWidget *ownerForm, QObject *sender)
{
    return QStringLiteral("Component: ") + CR + (ownerForm ? ownerForm->objectName() : QString()) + QStringLiteral(".")
        + (sender ? sender->objectName() : QString());
}

void ReportSQLError(QObject *sender, const QString &errorText, const QString &sqlText, const QString &location,
                    QWidget *owner)
{
    const QVariant handled = ScriptHost().CallFunction(
        QStringLiteral("OnSQLException"),
        {QVariant::fromValue(sender), QVariant(errorText), QVariant(sqlText)});
    if (!handled.isNull() && handled.isValid() && handled.toBool())
        return;
    ShowSQLErrorBox(errorText, sqlText, location, owner);
}

void ShowSQLErrorBox(const QString &errorText, const QString &sqlText, const QString &location, QWidget *owner)
{
    const QString text = QStringLiteral("Error message: ") + CR + errorText + CR + CR + location + CR + CR
        + QStringLiteral("Display the SQL query for debugging?");
    const int answer = Dialogs::instance().messageBox(owner, text, QStringLiteral("Error"), Dialogs::Error,
                                                      Dialogs::Yes | Dialogs::No, Dialogs::Yes);
    if (answer == Dialogs::Yes)
        Dialogs::instance().showMessage(sqlText, owner);
}

bool ExecSQL(const QString &sql, QWidget *ownerForm, QObject *sender, const SqlParams &mysqlParams,
             const SqlParams &sqliteParams)
{
    try {
        Connection &c = CurrentConnection();
        c.exec(sql, c.isMySQL() ? mysqlParams : sqliteParams);
        return true;
    } catch (const SqlError &e) {
        ReportSQLError(sender, e.message(), sql, ComponentLocation(ownerForm, sender), ownerWindow(sender, ownerForm));
        return false;
    }
}

bool OpenSQL(const QString &sql, QWidget *ownerForm, QObject *sender, std::unique_ptr<ResultSet> &dataset)
{
    dataset.reset();
    try {
        dataset = CurrentConnection().query(sql);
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

bool OpenReportSQL(const QString &sql, QWidget *ownerForm, QObject *sender)
{
    ReportDataSet().reset();
    try {
        BusyCursor busy(!G().IsMySQL);
        ReportDataSet() = CurrentConnection().query(sql);
        return true;
    } catch (const SqlError &e) {
        ReportSQLError(sender, e.message(), sql, ComponentLocation(ownerForm, sender), ownerWindow(sender, ownerForm));
        return false;
    }
}

qint64 LastInsertId()
{
    auto rs = CurrentConnection().query(G().IsMySQL ? QStringLiteral("SELECT LAST_INSERT_ID()")
                                                    : QStringLiteral("SELECT last_insert_rowid()"));
    if (rs->eof())
        return -1;
    return rs->value(0).toLongLong();
}

qint64 NextCounterValue(const QString &table, qint64 startValue)
{
    const QString &q = G().QuoteChar;
    auto rs = CurrentConnection().query(QStringLiteral("SELECT max(record_count) FROM ") + q + table + q);
    qint64 value = startValue;
    if (!rs->eof()) {
        const QVariant v = rs->value(0);
        if (v.isNull()) {
            value = 1; // empty table: the null maximum reads as 0
        } else {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (ok)
                value = n + 1;
        }
    }
    if (value != -1 && value < startValue)
        value = startValue;
    return value;
}
