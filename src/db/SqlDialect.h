#pragma once
// What differs between the two databases, in one place: identifier quoting, text escaping,
// date and time literals, display formats, column types, the last-insert id, how stored dates
// read back, and the few things the user sees differently. Each connection hands out its
// dialect; everything above the database layer builds SQL through it and never asks which
// database it is on.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

class ResultSet;

class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    // For messages and test names: "SQLite" or "MySQL".
    virtual QString name() const = 0;

    // --- Identifiers
    // The identifier quote: backquote for MySQL, double quote for SQLite.
    virtual QString quoteChar() const = 0;
    // Q(name), with no splitting at points.
    QString quote(const QString &name) const { return quoteChar() + name + quoteChar(); }
    // "name" -> Q(name); "table.field" -> Q(table).Q(field), split at the first point.
    QString qualified(const QString &name) const;

    // --- Values
    // Text made safe inside single quotes (the caller adds them).
    virtual QString escape(const QString &text) const = 0;
    // '…' around the escaped text.
    QString textLiteral(const QString &text) const { return QLatin1Char('\'') + escape(text) + QLatin1Char('\''); }
    // Text inside a LIKE pattern between single quotes.
    virtual QString likeText(const QString &text) const = 0;
    // 'yyyy-mm-dd hh:nn:ss.000', enclosed in the dialect's date quote.
    virtual QString dateTimeLiteral(const QDateTime &value) const = 0;
    // A date in a date-time column: 'yyyy-mm-dd 00:00:00.000'.
    virtual QString dateAsDateTimeLiteral(const QDate &value) const = 0;
    // 'yyyy-mm-dd'.
    virtual QString dateLiteral(const QDate &value) const = 0;
    // The time of day on 1899-12-30.
    virtual QString timeLiteral(const QTime &value) const = 0;
    // `column op value` for a date-time comparison.
    virtual QString dateTimeComparison(const QString &column, const QString &op, const QDateTime &value) const = 0;
    // The ORDER BY key of a column of schema type `fieldType` (SQLite compares stored text
    // unless told the values are numbers).
    virtual QString sortKey(const QString &expression, const QString &fieldType) const = 0;
    // A display format turned into the dialect's date formatting function's format.
    virtual QString displayFormat(const QString &displayFormat, const QString &kind, QChar ds, QChar ts) const = 0;
    QString displayFormat(const QString &displayFormat, const QString &kind) const;
    // A stored date, time or date-time column as text in `format` (one made by displayFormat).
    virtual QString formattedDate(const QString &column, const QString &format) const = 0;

    // --- Schema
    // CREATE TABLE statements of tables.ini, one per section (or only `table`).
    virtual QStringList createTables(const class IniFile &ini, const QString &table = QString()) const = 0;
    QStringList createTables(const QString &iniPath, const QString &table = QString()) const;

    // --- Transactions
    // Opens a transaction; COMMIT and ROLLBACK end it in both dialects.
    virtual QString beginTransaction() const = 0;

    // --- Results
    // The statement that reads the id of the row inserted last on the connection.
    virtual QString lastInsertIdQuery() const = 0;
    // Whether a column name read back from a result is the auto-increment key's.
    virtual bool isAutoIncColumnName(const QString &name) const = 0;
    // A stored date, time or date-time cell as a TDateTime number; false when the cell stays
    // empty (NULL, or a MySQL value that is no date).
    virtual bool cellTDateTime(const ResultSet &rs, int column, double *value) const = 0;
    // A stored date-time value; false in `*ok` when it is none (or the zero date of MySQL).
    virtual QDateTime storedDateTime(const QVariant &value, bool *ok) const = 0;
    // A list built from dates leaves out an item whose date is missing (true), or shows it
    // with an empty text (false).
    virtual bool dropsItemsWithoutDate() const = 0;

    // --- What the user sees
    // A search runs in the window's own thread on SQLite, which shows the wait cursor for it.
    virtual bool showsWaitWhileQuerying() const = 0;
    // A failed search names the search action (MySQL) or the grid's component (SQLite).
    virtual bool searchErrorNamesAction() const = 0;
    // SQLQuery's result is the number of rows the statement changed (SQLite), or 0 (MySQL).
    virtual bool queryReportsChangedRows() const = 0;
};

// The two dialects; each lives beside its connection and has no state.
const SqlDialect &SqliteDialect();
const SqlDialect &MysqlDialect();
