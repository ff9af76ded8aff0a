// SQLite: double-quoted identifiers, dates stored as text, the window's own thread.
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/SqlLiterals.h"

namespace {

// The dialect type stays in an unnamed namespace; code elsewhere reaches it only through the one
// instance that SqliteDialect returns.
class Sqlite final : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("SQLite"); }
    QString quoteChar() const override { return QStringLiteral("\""); }
    // Each shared literal helper in this class is called with false as its flag, so escaping, LIKE
    // text and date literals all take that same form.
    QString escape(const QString &text) const override { return SqlEscape(text, false); }
    // SQLite patterns have no escape character.
    QString likeText(const QString &text) const override { return SqlEscape(text, false); }
    QString dateTimeLiteral(const QDateTime &v) const override { return SqlDateTimeLiteral(v, false); }
    QString dateAsDateTimeLiteral(const QDate &v) const override { return SqlDateAsDateTimeLiteral(v, false); }
    QString dateLiteral(const QDate &v) const override { return SqlDateLiteral(v, false); }
    QString timeLiteral(const QTime &v) const override { return SqlTimeLiteral(v, false); }
    // Example: column d, op >= and a date-time give datetime(d) >= datetime(<literal of v>), so
    // both sides are normalised by SQLite before they are compared.
    QString dateTimeComparison(const QString &column, const QString &op, const QDateTime &v) const override
    {
        // Stored text in other layouts still compares as a date.
        return QStringLiteral("datetime(") + column + QStringLiteral(") ") + op + QStringLiteral(" datetime(")
            + SqlDateTimeLiteral(v, false) + QLatin1Char(')');
    }
    // Only REAL and CURRENCY fields are wrapped, e.g. price becomes CAST(price as REAL), so the
    // sort is numeric even where a value is stored as text; every other field type sorts by the
    // expression unchanged.
    QString sortKey(const QString &expression, const QString &fieldType) const override
    {
        if (fieldType == QLatin1String("REAL") || fieldType == QLatin1String("CURRENCY"))
            return QStringLiteral("CAST(") + expression + QStringLiteral(" as REAL)");
        return expression;
    }
    QString displayFormat(const QString &f, const QString &kind, QChar ds, QChar ts) const override
    {
        return SQLiteDisplayFormat(f, kind, ds, ts);
    }
    using SqlDialect::displayFormat;
    // The format goes between the single quotes as given, e.g. format %Y and column d give
    // strftime('%Y',d).
    QString formattedDate(const QString &column, const QString &format) const override
    {
        return QStringLiteral("strftime('") + format + QStringLiteral("',") + column + QLatin1Char(')');
    }
    QStringList createTables(const IniFile &ini, const QString &table) const override
    {
        return CreateTablesSQL(ini, false, table);
    }
    using SqlDialect::createTables;
    QString beginTransaction() const override { return QStringLiteral("BEGIN"); }
    QString lastInsertIdQuery() const override { return QStringLiteral("SELECT last_insert_rowid()"); }
    // Only the first 10 characters are compared. The quoted form "$autoinc" is exactly 10
    // characters, so any name that starts with it matches. The unquoted form is 8 characters, so
    // it matches only the exact name $autoinc: for $autoinc12 the cut is $autoinc12, which
    // differs.
    bool isAutoIncColumnName(const QString &name) const override
    {
        const QString cut = name.left(10);
        return cut == QLatin1String("\"$autoinc\"") || cut == QLatin1String("$autoinc");
    }
    bool cellTDateTime(const ResultSet &rs, int column, double *value) const override
    {
        if (rs.isNull(column))
            return false;
        // Stored as text; a text that is no date gives the zero date, which grids hide.
        *value = ReadSQLiteTDateTime(rs.text(column));
        return true;
    }
    // A null value is read as empty text. A read that reports success but yields the zero
    // date-time is still turned into ok = false, so callers never take the zero date as a real
    // stored value.
    QDateTime storedDateTime(const QVariant &value, bool *ok) const override
    {
        const QDateTime dt = ReadSQLiteDateTime(value.isNull() ? QString() : value.toString(), ok);
        if (*ok && dt == ZeroDateTime())
            *ok = false;
        return dt;
    }
    bool dropsItemsWithoutDate() const override { return false; }
    bool showsWaitWhileQuerying() const override { return true; }
    bool searchErrorNamesAction() const override { return false; }
    bool queryReportsChangedRows() const override { return true; }
};

} // namespace

// The function-local static is built once, on the first call, with thread-safe initialisation, and
// every caller gets a reference to that same object.
const SqlDialect &SqliteDialect()
{
    static const Sqlite dialect;
    return dialect;
}
