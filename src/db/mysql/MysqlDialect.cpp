// MySQL and MariaDB: backquoted identifiers, backslash escapes, typed temporal columns.
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/SqlLiterals.h"

namespace {

// Single dialect object for MySQL and MariaDB, returned by MysqlDialect(). Each shared literal,
// format and schema helper it calls gets its flag set to true, which is the form this dialect
// uses.
class Mysql final : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("MySQL"); }
    QString quoteChar() const override { return QStringLiteral("`"); }
    QString escape(const QString &text) const override { return SqlEscape(text, true); }
    // MySQL reads a backslash in a pattern as its escape character, so a typed backslash is
    // doubled once for the pattern and again for the string literal; otherwise a search for
    // "a\b" would find "ab".
    QString likeText(const QString &text) const override
    {
        // The backslash is doubled before SqlEscape sees it. For example, the typed text a\b (3
        // characters) becomes a\\b (4 characters) here.
        QString p = text;
        p.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        return SqlEscape(p, true);
    }
    QString dateTimeLiteral(const QDateTime &v) const override { return SqlDateTimeLiteral(v, true); }
    QString dateAsDateTimeLiteral(const QDate &v) const override { return SqlDateAsDateTimeLiteral(v, true); }
    QString dateLiteral(const QDate &v) const override { return SqlDateLiteral(v, true); }
    QString timeLiteral(const QTime &v) const override { return SqlTimeLiteral(v, true); }
    QString dateTimeComparison(const QString &column, const QString &op, const QDateTime &v) const override
    {
        // The result starts with a space so it can follow earlier SQL text directly. For example,
        // column `d` with op >= gives " `d` >= " followed by the literal.
        return QStringLiteral(" ") + column + QLatin1Char(' ') + op + QLatin1Char(' ') + SqlDateTimeLiteral(v, true);
    }
    // The second argument is ignored, so rows sort by the expression exactly as it stands.
    QString sortKey(const QString &expression, const QString &) const override { return expression; }
    QString displayFormat(const QString &f, const QString &kind, QChar ds, QChar ts) const override
    {
        return MySQLDisplayFormat(f, kind, ds, ts);
    }
    using SqlDialect::displayFormat;
    QString formattedDate(const QString &column, const QString &format) const override
    {
        // `format` is placed inside single quotes as given, so it must already be valid there. For
        // example, (`d`, %Y) gives DATE_FORMAT(`d`,'%Y').
        return QStringLiteral("DATE_FORMAT(") + column + QStringLiteral(",'") + format + QStringLiteral("')");
    }
    QStringList createTables(const IniFile &ini, const QString &table) const override
    {
        return CreateTablesSQL(ini, true, table);
    }
    using SqlDialect::createTables;
    QString beginTransaction() const override { return QStringLiteral("START TRANSACTION"); }
    QString lastInsertIdQuery() const override { return QStringLiteral("SELECT LAST_INSERT_ID()"); }
    bool isAutoIncColumnName(const QString &name) const override
    {
        // Only the first 8 characters are compared, so any name that begins with $autoinc matches.
        const QString cut = name.left(8);
        return cut == QLatin1String("\"$autoinc\"") || cut == QLatin1String("$autoinc");
    }
    // NULL returns false and leaves *value as it was. An invalid date or time leaves t at 0, and a
    // result of 0 also counts as no date. Values that are not typed as temporal are read as text.
    bool cellTDateTime(const ResultSet &rs, int column, double *value) const override
    {
        if (rs.isNull(column))
            return false;
        const QVariant v = rs.value(column);
        double t = 0;
        switch (v.typeId()) {
        case QMetaType::QDate:
            if (v.toDate().isValid())
                t = ToTDateTime(v.toDate(), QTime(0, 0));
            break;
        case QMetaType::QTime:
            if (v.toTime().isValid())
                t = ToTDateTime(ZeroDateTime().date(), v.toTime());
            break;
        case QMetaType::QDateTime:
            if (v.toDateTime().isValid())
                t = ToTDateTime(v.toDateTime());
            break;
        default: t = ReadSQLiteTDateTime(v.toString()); break;
        }
        *value = t;
        return t != 0;
    }
    QDateTime storedDateTime(const QVariant &value, bool *ok) const override
    {
        const QDateTime dt = typed(value, ok);
        // A value equal to ZeroDateTime() is still returned, but it is reported as not stored.
        if (*ok && dt == ZeroDateTime())
            *ok = false;
        return dt;
    }
    bool dropsItemsWithoutDate() const override { return true; }
    bool showsWaitWhileQuerying() const override { return false; }
    bool searchErrorNamesAction() const override { return true; }
    bool queryReportsChangedRows() const override { return false; }

private:
    // A date becomes midnight of that day, and a time is placed on ZeroDateTime()'s date. Anything
    // else goes through toDateTime(). *ok reports whether the result is valid.
    static QDateTime typed(const QVariant &value, bool *ok)
    {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDate)
            dt = value.toDate().isValid() ? QDateTime(value.toDate(), QTime(0, 0)) : QDateTime();
        else if (value.typeId() == QMetaType::QTime)
            dt = value.toTime().isValid() ? QDateTime(ZeroDateTime().date(), value.toTime()) : QDateTime();
        else
            dt = value.toDateTime();
        *ok = dt.isValid();
        return dt;
    }
};

} // namespace

const SqlDialect &MysqlDialect()
{
    // A function-local static is built once, on the first call. The returned reference stays valid
    // for the rest of the program.
    static const Mysql dialect;
    return dialect;
}
