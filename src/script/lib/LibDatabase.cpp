// Database functions of the script library: they run on the connection of the dialect in use.
#include "script/lib/LibCommon.h"

#include "actions/FillDictionaries.h"
#include "actions/ShowRecord.h"
#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "core/ScriptSeam.h"
#include "core/SqlErrorPolicy.h"
#include "db/Connection.h"
#include "db/SchemaCreate.h"
#include "db/SqlExec.h"
#include "db/SqlLiterals.h"
#include "db/mysql/MysqlConnection.h"
#include "db/sqlite/SqliteConnection.h"
#include "reports/ReportFunctions.h"
#include "script/lib/DataSetClasses.h"
#include "script/lib/FunctionLibrary.h"
#include "settings/AppContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orvanta::lib {

namespace {

// The error of a statement that returns no rows; such statements are meant to run silently.
const QString kNoCursor = QStringLiteral("Cursor not returned from Query");

void reportScriptSQLError(const QString &message, const QString &sql, const QString &function)
{
    const QString location = QStringLiteral("Script: \r") + function;
    if (message == kNoCursor) {
        // The script still hears of it, but never gets the dialog.
        ScriptHost().CallFunction(QStringLiteral("OnSQLException"), {QVariant(), message, sql});
        return;
    }
    ReportSQLError(nullptr, message, sql, location, TAForm::mainForm());
}

// Errors that are not caught by the function itself reach the script as exceptions.
template<typename F> auto sqlOrScriptError(F &&f)
{
    try {
        return f();
    } catch (const SqlError &e) {
        fail(e.message(), "EDatabaseError");
    }
}

} // namespace

Value fromVariant(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return Value::null();
    switch (v.metaType().id()) {
    case QMetaType::Bool: return Value::boolean(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return Value::integer(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return Value::number(v.toDouble());
    case QMetaType::QDate: return Value::number(ToTDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QTime: return Value::number(ToTDateTime(QDate(1899, 12, 30), v.toTime()));
    case QMetaType::QDateTime: return Value::number(ToTDateTime(v.toDateTime()));
    case QMetaType::QByteArray: return sval(QString::fromLatin1(v.toByteArray()));
    default: return sval(v.toString());
    }
}

void SQLExecute(HostCall &c)
{
    const QString sql = arg(c, 0);
    c.result = Value();
    try {
        auto rs = appContext().db().query(sql);
        if (rs && !rs->eof() && rs->columnCount() > 0)
            c.result = fromVariant(rs->value(0));
    } catch (const SqlError &e) {
        c.result = Value();
        reportScriptSQLError(e.message(), sql, QStringLiteral("SQLExecute"));
    }
}

// SQLExecute in a report: the same query on the application's connection, but the project's
// script is not asked about errors (the report may be running inside one of its calls); the
// user gets the error box unless the statement merely returned no rows.
QVariant reportSQLExecute(const QString &sql)
{
    try {
        auto rs = appContext().db().query(sql);
        if (rs && !rs->eof() && rs->columnCount() > 0)
            return rs->value(0);
    } catch (const SqlError &e) {
        if (e.message() != kNoCursor)
            ShowSQLErrorBox(e.message(), sql, QStringLiteral("Script: \rSQLExecute"), TAForm::mainForm());
    }
    return QVariant();
}

void SQLQuery(HostCall &c)
{
    const QString sql = arg(c, 0);
    c.result = Value::integer(0);
    c.args.at(1) = Value::object(0);
    try {
        Connection &db = appContext().db();
        auto rs = db.query(sql);
        auto set = std::make_unique<ScriptDataSet>(c.engine);
        if (rs)
            set->load(*rs);
        // MySQL leaves the result at 0; SQLite reports the rows the statement changed.
        if (db.dialect().queryReportsChangedRows())
            c.result = Value::integer(db.changes());
        c.args.at(1) = Value::object(NewScriptDataSet(c.engine, std::move(set)));
    } catch (const SqlError &e) {
        c.result = Value::integer(0);
        reportScriptSQLError(e.message(), sql, QStringLiteral("SQLQuery"));
    }
}

void DataSetToXML(HostCall &c)
{
    ScriptDataSet *set = ScriptDataSetOf(c.engine, c.args.at(0));
    if (!set)
        fail(QStringLiteral("DataSetToXML needs a data set"), "EInvalidCast");
    set->active = true;
    const QString path = arg(c, 1);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(DataSetXml(*set)) < 0 || !out.commit())
        fail(QStringLiteral("Cannot create file \"%1\". %2").arg(path, out.errorString()), "EFCreateError");
    c.result = Value::boolean(true);
}

void Last_Insert_id(HostCall &c)
{
    c.result = Value::integer(sqlOrScriptError([] { return LastInsertId(appContext().db()); }));
}

void Total_changes(HostCall &c)
{
    // Counted by SQLite alone; with MySQL in use the SQLite file is usually not open, and
    // the script hears that as an error.
    c.result = Value::integer(sqlOrScriptError([]() -> qint64 {
        auto rs = SQLConnection().query(QStringLiteral("SELECT total_changes()"));
        return rs->eof() ? -1 : rs->value(0).toLongLong();
    }));
}

void UpdateDatabase(HostCall &c) { FillDictionaries(arg(c, 0)); }

void SaveFileFromDataBase(HostCall &c)
{
    const QString table = arg(c, 0), field = arg(c, 1);
    const qint64 id = c.args.at(2).toInt();
    QString folder = arg(c, 3);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');

    const SqlDialect &d = appContext().dialect();
    const QString sql = QStringLiteral("SELECT ") + d.quote(field) + QStringLiteral(",")
        + d.quote(field + QStringLiteral("_filename")) + QStringLiteral(" FROM ") + d.quote(table)
        + QStringLiteral(" WHERE id=") + QString::number(id);
    c.result = sval(QString());
    sqlOrScriptError([&] {
        auto rs = appContext().db().query(sql);
        if (rs->eof() || rs->columnCount() < 2)
            return 0;
        const QVariant data = rs->value(0);
        const QString storedName = rs->value(1).toString();
        const bool blob =
            rs->columnClass(0) == ResultSet::ColumnClass::Blob || data.metaType().id() == QMetaType::QByteArray;
        rs->next();
        if (!rs->eof())
            return 0; // more than one row: the id is not a record id
        if (!data.isNull() && blob) {
            // Only the name part is used, so that a stored name cannot lead out of the folder.
            QString name = storedName;
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
                fail(QStringLiteral("The record has no usable file name in %1_filename").arg(field));
            const QString path = folder + name;
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(data.toByteArray()) < 0 || !out.commit())
                fail(QStringLiteral("Cannot create file \"%1\". %2").arg(path, out.errorString()), "EFCreateError");
            c.result = sval(path);
        } else {
            // A linked file: a name that starts with a backslash lies beside the database file.
            QString name = storedName;
            if (name.startsWith(QLatin1Char('\\'))) {
                name.replace(QLatin1Char('\\'), QLatin1Char('/'));
                name = QFileInfo(appContext().DatabaseFile).absolutePath() + name;
            }
            c.result = sval(name);
        }
        return 0;
    });
}

void escape_special_characters(HostCall &c) { c.result = sval(appContext().dialect().escape(arg(c, 0))); }

namespace {

// Forms reach scripts as the host's QObject handles; only a handle of a form class is
// resolved, since other handles may point at objects that are not QObjects at all.
TAForm *formArg(HostCall &c, size_t i, const char *function)
{
    const Value &v = c.args.at(i);
    const uint32_t h = v.isObject() ? v.rawHandle() : uint32_t(v.isNumber() ? v.toInt() : 0);
    TAForm *form = nullptr;
    if (h && c.engine.isValid(h) && c.engine.inherits(c.engine.classOf(h), "TAForm"))
        form = qobject_cast<TAForm *>(static_cast<QObject *>(c.engine.resolve(h)));
    if (!form)
        fail(QStringLiteral("%1 needs a form").arg(QLatin1String(function)));
    return form;
}

} // namespace

void ShowRecord(HostCall &c) { ::ShowRecord(formArg(c, 0, "ShowRecord"), arg(c, 1), c.args.at(2).toInt()); }

ScriptConnectionResolver &connectionResolver()
{
    static ScriptConnectionResolver resolver;
    return resolver;
}

void ShowRecordEx(HostCall &c)
{
    // Without a connection of its own it is ShowRecord.
    const Value &connection = c.args.at(3);
    TAForm *form = formArg(c, 0, "ShowRecordEx");
    if (connection.isObject() ? connection.rawHandle() == 0 : connection.isNull() || connection.toInt() == 0) {
        ::ShowRecord(form, arg(c, 1), c.args.at(2).toInt());
        return;
    }
    Connection *own = connectionResolver() ? connectionResolver()(c.engine, connection) : nullptr;
    if (!own)
        fail(QStringLiteral("ShowRecordEx needs a TMyConnection"), "EInvalidCast");
    if (!own->isOpen())
        fail(QStringLiteral("The connection of ShowRecordEx is not connected"), "EDatabaseError");
    // The record form reads, and saves, on that connection while it is open.
    AppContext *ctx = form->context();
    if (!ctx)
        fail(QStringLiteral("ShowRecordEx needs a form of the project"));
    Connection *previous = ctx->connection;
    ctx->connection = own;
    struct Restore {
        AppContext *ctx;
        Connection *previous;
        ~Restore() { ctx->connection = previous; }
    } restore{ctx, previous};
    ::ShowRecord(form, arg(c, 1), c.args.at(2).toInt());
}

void CreateDatabaseTablesMySQL(HostCall &c)
{
    // The MySQL connection's tables, whatever the project uses. Not connected: simply False.
    MysqlConnection &db = MySQLConnection();
    QString error;
    const bool ok = db.isOpen() && CreateTables(db, appContext().projectFile(QStringLiteral("tables.ini")), &error);
    if (!ok && db.isOpen())
        Dialogs::instance().showMessage(QStringLiteral("Exception raised with message: ") + error);
    c.result = Value::boolean(ok);
}

} // namespace orvanta::lib

void InstallReportSqlExecutor() { SetReportSqlExecutor(orvanta::lib::reportSQLExecute); }

void SetScriptConnectionResolver(ScriptConnectionResolver resolver)
{
    orvanta::lib::connectionResolver() = std::move(resolver);
}
