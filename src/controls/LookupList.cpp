/*
 * Builds the item list of a lookup control from one column of a table. FillLookupList runs one
 * query over every row and passes each value through LookupDisplayText. It keeps the texts and the
 * record ids in two parallel lists, whose first entry is an empty text with id -1.
 * LookupDisplayText turns a raw value into what the user sees, according to the field's schema
 * type, and through *keep it can drop the row entirely. indexOf then finds an id's position in
 * those lists.
 */
#include "controls/LookupList.h"

#include "app/Globals.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlLiterals.h"
#include "settings/Lang.h"
#include "util/FormatFloat.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

// Gives -1 when the id is not in the list, as QList::indexOf does.
int LookupItems::indexOf(qint64 id) const { return int(ids.indexOf(id)); }

namespace {
bool readNumber(const QString &text, double *value) { return ReadLocaleNumber(text, value); }
} // namespace

QString LookupDisplayText(const QVariant &value, const QString &table, const QString &field,
                          const QString &fieldType, bool isMySQL, bool *keep)
{
    *keep = true;
    // A null value becomes an empty text, which the branches below treat like an unreadable one.
    const QString text = value.isNull() ? QString() : value.toString();
    if (fieldType == QLatin1String("CURRENCY")) {
        double v = 0;
        if (!text.isEmpty() && readNumber(text, &v))
            return CurrencyDisplayText(v, table, field);
        return text;
    }
    if (fieldType == QLatin1String("BOOLEAN")) {
        // Both spellings count: 1 and True show Yes, 0 and False show No, and anything else is
        // shown as it came.
        if (text == QLatin1String("1") || text == QLatin1String("True"))
            return Lang().Yes;
        if (text == QLatin1String("0") || text == QLatin1String("False"))
            return Lang().No;
        return text;
    }
    if (fieldType == QLatin1String("DATE") || fieldType == QLatin1String("TIME") || fieldType == QLatin1String("DATETIME")) {
        QDateTime dt;
        if (isMySQL) {
            if (value.typeId() == QMetaType::QDate)
                dt = QDateTime(value.toDate(), QTime(0, 0));
            else if (value.typeId() == QMetaType::QTime)
                dt = QDateTime(ZeroDateTime().date(), value.toTime());
            else
                dt = value.toDateTime();
            if (!dt.isValid() || dt == ZeroDateTime()) {
                *keep = false; // MySQL's zero value adds no item
                return QString();
            }
        } else {
            bool ok = false;
            // SQLite hands dates over as text, so the value is parsed from its text rather than
            // from its type.
            dt = ReadSQLiteDateTime(text, &ok);
            if (!ok || dt == ZeroDateTime())
                return QString(); // SQLite: an item with an empty text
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
        // An unreadable REAL shows as 0. With 'g' and 15 significant digits, 2.50 shows as 2.5,
        // with the locale's decimal sign.
        if (!readNumber(text, &v))
            v = 0;
        return QLocale().toString(v, 'g', 15);
    }
    return text;
}

LookupItems FillLookupList(const QString &table, const QString &field, bool sorted, const QString &fieldType)
{
    const bool mysql = G().IsMySQL;
    const QString quote = SqlQuoteChar(mysql);
    // The shown column goes through ExpandCalculatedFields, while the ORDER BY below sorts by the
    // plain quoted field name.
    const QString display = ExpandCalculatedFields(quote + table + quote + QLatin1Char('.') + quote + field + quote,
                                                   false, quote);
    QString sql = QStringLiteral("SELECT id, ") + display + QStringLiteral(" FROM ") + quote + table + quote;
    if (sorted)
        sql += QStringLiteral(" ORDER BY ") + quote + field + quote;
    LookupItems items;
    // The leading empty item with id -1 stands for no choice, so record items start at index 1.
    items.texts << QString();
    items.ids << -1;
    for (auto rs = CurrentConnection().query(sql); !rs->eof(); rs->next()) {
        bool keep = true;
        const QString text = LookupDisplayText(rs->value(1), table, field, fieldType, mysql, &keep);
        // A skipped row adds to neither list, which keeps texts and ids the same length.
        if (!keep)
            continue;
        items.texts << text;
        items.ids << rs->integer(0);
    }
    return items;
}
