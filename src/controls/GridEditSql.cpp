/*
 * Turns the text a grid editor holds into a typed database value, and builds the INSERT, UPDATE
 * and DELETE statements that carry such values. GridCellValue picks a reading by the column's
 * FieldType. Lookup and Boolean columns map item numbers, numbers go through the locale reader or
 * toLongLong, and dates go through ReadGridEditDateTime and GridStoredDateTime to their stored
 * text. The date formats are taken from the user's locale on each call, so the editors' texts and
 * the reader use the same format. Each statement names its values :v0, :v1… or :v and :id, and
 * returns them in params for binding.
 */
#include "controls/GridEditSql.h"

#include "db/SqlDialect.h"
#include "settings/Lang.h"
#include "util/FormatFloat.h"

#include <QLocale>

namespace {

// The comparison is exact and case-sensitive, so "text" does not match "TEXT".
bool is(const QString &type, const char *name) { return type == QLatin1String(name); }

// Accepted but not filled, so a row made only of these values counts as empty under the empty-row
// rule.
GridEditValue null() { return GridEditValue{true, QVariant(), false, QString()}; }

GridEditValue given(const QVariant &v) { return GridEditValue{true, v, true, QString()}; }

// The message quotes the rejected text; for example, v 3/4x with why "is not a valid date or time"
// gives "3/4x" is not a valid date or time.
GridEditValue refused(const QString &v, const QString &why)
{
    return GridEditValue{false, QVariant(), false, QLatin1Char('"') + v + QStringLiteral("\" ") + why};
}

} // namespace

QString GridEditDateFormat()
{
    // For example, a short format "M/d/yy" becomes "M/d/yyyy"; a format that already holds "yyyy"
    // is left as it is.
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    // A two-digit year would read back in the wrong century.
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

QString GridEditTimeFormat() { return QStringLiteral("HH:mm:ss"); }

QString GridEditDateTimeFormat() { return GridEditDateFormat() + QLatin1Char(' ') + GridEditTimeFormat(); }

QDateTime ReadGridEditDateTime(const QString &text, const QString &fieldType)
{
    const QString t = text.trimmed();
    // A TIME text first tries HH:mm:ss, then H:mm, so "9:05" reads as 09:05:00. The time is put on
    // 1899-12-30 to match the zero date of the stored form.
    if (is(fieldType, "TIME")) {
        QTime time = QTime::fromString(t, GridEditTimeFormat());
        if (!time.isValid())
            time = QTime::fromString(t, QStringLiteral("H:mm"));
        return time.isValid() ? QDateTime(QDate(1899, 12, 30), time) : QDateTime();
    }
    // A DATETIME text without its time part falls through to the plain date read below and gets
    // midnight, so a date alone is accepted for a date-time column.
    if (is(fieldType, "DATETIME")) {
        const QDateTime dt = QDateTime::fromString(t, GridEditDateTimeFormat());
        if (dt.isValid())
            return dt;
    }
    // DATE, and any other type, reads the short date only.
    const QDate date = QDate::fromString(t, GridEditDateFormat());
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

QString GridStoredDateTime(const QDateTime &value)
{
    // Milliseconds are always written as .000; any the value carries are dropped by the format.
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(".000");
}

GridEditValue GridCellValue(const GridModel::Column &col, const QString &v, bool insert, qint64 counterValue)
{
    const QString &type = col.FieldType;
    // v is the combo's item number and indexes col.itemIds. A non-number, an out-of-range item or
    // an id of -1 gives NULL; for example, v "2" with itemIds {7, 9, 12} binds 12.
    if (is(type, "FK")) {
        bool ok = false;
        const int item = v.toInt(&ok);
        const qint64 id = ok && item >= 0 && item < col.itemIds.size() ? col.itemIds[item] : -1;
        return id == -1 ? null() : given(id);
    }
    // Item 1 of the Boolean list is stored as 1 and item 2 as 0; item 0 and any other text is
    // NULL.
    if (is(type, "BOOLEAN")) {
        if (v == QLatin1String("1"))
            return given(1);
        if (v == QLatin1String("2"))
            return given(0);
        return null();
    }
    // On insert a COUNTER takes counterValue whatever was typed. On update it falls through and is
    // bound as the typed text.
    if (is(type, "COUNTER") && insert)
        return given(counterValue);
    // This check comes after the list and counter cases, so an empty text still gives those
    // columns their values. For every other type, empty means NULL.
    if (v.isEmpty())
        return null();
    if (is(type, "REAL") || is(type, "CURRENCY")) {
        double d = 0;
        if (!ReadLocaleNumber(v, &d))
            return refused(v, Lang().Not_a_number);
        return given(d);
    }
    if (is(type, "INTEGER")) {
        bool ok = false;
        // The text is trimmed, so " 42 " reads as 42; "4.5" is refused because toLongLong takes no
        // decimal point.
        const qint64 n = v.trimmed().toLongLong(&ok);
        if (!ok)
            return refused(v, Lang().Not_a_number);
        return given(n);
    }
    if (is(type, "DATETIME") || is(type, "DATE") || is(type, "TIME")) {
        const QDateTime dt = ReadGridEditDateTime(v, type);
        if (!dt.isValid())
            return refused(v, QStringLiteral("is not a valid date or time"));
        // Dates are bound as their stored text, not as a QDateTime.
        return given(GridStoredDateTime(dt));
    }
    return given(v); // TEXT, and any other type as typed
}

QString GridEditColumnName(const GridModel::Column &col)
{
    return is(col.FieldType, "FK") ? col.ForeignKey : col.FieldName;
}

void GridRequiredField(const GridModel::Column &col, QString *table, QString *field)
{
    if (is(col.FieldType, "FK")) {
        // ForeignKeyFull is read as table.field, and the part before the first dot is the table.
        // With no dot the whole string is the table; for example, "Client.Name" gives table
        // Client.
        const qsizetype dot = col.ForeignKeyFull.indexOf(QLatin1Char('.'));
        *table = dot < 0 ? col.ForeignKeyFull : col.ForeignKeyFull.left(dot);
        *field = col.ForeignKey;
    } else {
        *table = col.TableName;
        *field = col.FieldName;
    }
}

GridEditStatement GridInsertSql(const SqlDialect &d, const QString &table, const QStringList &names,
                                const QList<QVariant> &values)
{
    GridEditStatement s;
    QStringList quoted, holders;
    // Each name gets one placeholder. A name with no matching entry in values binds a null
    // QVariant, and extra values are ignored; for example, names {a, b} give (Q(a),Q(b))
    // VALUES(:v0,:v1).
    for (int i = 0; i < names.size(); ++i) {
        quoted << d.quote(names[i]);
        const QString p = QStringLiteral("v%1").arg(i);
        holders << QLatin1Char(':') + p;
        s.params.append({p, i < values.size() ? values[i] : QVariant()});
    }
    s.sql = QStringLiteral("INSERT INTO ") + d.quote(table) + QLatin1Char('(') + quoted.join(QLatin1Char(','))
        + QStringLiteral(") VALUES(") + holders.join(QLatin1Char(',')) + QStringLiteral(");");
    return s;
}

GridEditStatement GridUpdateSql(const SqlDialect &d, const QString &table, const QString &name, const QVariant &value,
                                qint64 id)
{
    GridEditStatement s;
    s.sql = QStringLiteral("UPDATE ") + d.quote(table) + QStringLiteral(" SET ") + d.quote(name)
        + QStringLiteral("=:v WHERE id=:id");
    s.params = {{QStringLiteral("v"), value}, {QStringLiteral("id"), id}};
    return s;
}

GridEditStatement GridDeleteSql(const SqlDialect &d, const QString &table, qint64 id)
{
    GridEditStatement s;
    s.sql = QStringLiteral("DELETE FROM ") + d.quote(table) + QStringLiteral(" WHERE id=:id");
    s.params = {{QStringLiteral("id"), id}};
    return s;
}
