/*
 * Reads the item list of a lookup and turns each stored value into its display text.
 * FillLookupList selects the id and the field, expanded by the schema for calculated fields,
 * optionally ordered by the field. It starts with an empty text and id -1, then appends each row
 * that LookupDisplayText keeps. LookupDisplayText chooses by field type: currency goes through the
 * schema's format, BOOLEAN becomes the language's yes or no, and dates and times go through the
 * dialect and the user's locale. REAL is shown in the locale with 15 significant digits, and any
 * other type as its text.
 */
#include "actions/LookupList.h"

#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/SqlLiterals.h"
#include "settings/Lang.h"
#include "util/FormatFloat.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

// With duplicate ids the earliest item wins.
int LookupItems::indexOf(qint64 id) const { return int(ids.indexOf(id)); }

namespace {
bool readNumber(const QString &text, double *value) { return ReadLocaleNumber(text, value); }
} // namespace

QString LookupDisplayText(const QVariant &value, const Schema &schema, const QString &table, const QString &field,
                          const QString &fieldType, const SqlDialect &dialect, bool *keep)
{
    *keep = true;
    const QString text = value.isNull() ? QString() : value.toString();
    if (fieldType == QLatin1String("CURRENCY")) {
        double v = 0;
        // An empty or unreadable currency text is shown as stored.
        if (!text.isEmpty() && readNumber(text, &v))
            return schema.CurrencyDisplayText(v, table, field);
        return text;
    }
    if (fieldType == QLatin1String("BOOLEAN")) {
        // The comparison is case-sensitive: only "1"/"True" and "0"/"False" are mapped, so e.g.
        // "true" passes through unchanged.
        if (text == QLatin1String("1") || text == QLatin1String("True"))
            return Lang().Yes;
        if (text == QLatin1String("0") || text == QLatin1String("False"))
            return Lang().No;
        return text;
    }
    if (fieldType == QLatin1String("DATE") || fieldType == QLatin1String("TIME")
        || fieldType == QLatin1String("DATETIME")) {
        bool ok = false;
        const QDateTime dt = dialect.storedDateTime(value, &ok);
        // A value the dialect cannot read as a date either drops the item or shows it with an
        // empty text, as the dialect chooses.
        if (!ok) {
            *keep = !dialect.dropsItemsWithoutDate();
            return QString();
        }
        const QLocale locale;
        if (fieldType == QLatin1String("DATE"))
            return locale.toString(dt.date(), QLocale::ShortFormat);
        if (fieldType == QLatin1String("TIME"))
            return locale.toString(dt.time(), QLocale::LongFormat);
        return locale.toString(dt, QLocale::ShortFormat);
    }
    if (fieldType == QLatin1String("REAL")) {
        double v = 0;
        // An unreadable real is shown as 0, e.g. "abc" becomes "0".
        if (!readNumber(text, &v))
            v = 0;
        return QLocale().toString(v, 'g', 15);
    }
    return text;
}

LookupItems FillLookupList(Connection &db, const Schema &schema, const QString &table, const QString &field,
                           bool sorted, const QString &fieldType)
{
    const SqlDialect &d = db.dialect();
    // The display may be an expanded expression, while ordering uses the plain quoted field.
    const QString display = schema.ExpandCalculatedFields(d.quote(table) + QLatin1Char('.') + d.quote(field), false, d);
    QString sql = QStringLiteral("SELECT id, ") + display + QStringLiteral(" FROM ") + d.quote(table);
    if (sorted)
        sql += QStringLiteral(" ORDER BY ") + d.quote(field);
    LookupItems items;
    items.texts << QString();
    items.ids << -1;
    for (auto rs = db.query(sql); !rs->eof(); rs->next()) {
        bool keep = true;
        const QString text = LookupDisplayText(rs->value(1), schema, table, field, fieldType, d, &keep);
        if (!keep)
            continue;
        items.texts << text;
        // The record id comes from the statement's first column, "id".
        items.ids << rs->integer(0);
    }
    return items;
}
