/*
 * Implements the shared helpers behind the data-field face: binding a blob to a save statement,
 * finding the column of a shown record that holds a table's field, and turning date and time
 * values into the stored text the pickers read or the short and long text a user reads.
 */
#include "controls/DataField.h"

#include <QLocale>

#include <QDateTime>

void SaveContext::addBlob(const QString &column, const QString &name, const QByteArray &bytes)
{
    // The statement gets only the parameter reference ":name", and the bytes travel in params
    // under that name.
    columns.append({column, QLatin1Char(':') + name});
    params.append({name, bytes});
}

int ShownRecord::column(const QString &t, const QString &f) const
{
    const QString full = t + QLatin1Char('.') + f;
    for (int c = 0; c < rs.columnCount(); ++c) {
        const QString n = rs.columnName(c);
        // A bare field name counts only when the asked table is the shown table; a joined column
        // must carry the alias. Shown table "Orders": ("orders", "Total") matches a column
        // "total", but ("Customers", "Name") matches only "customers.name".
        if ((t.compare(table, Qt::CaseInsensitive) == 0 && f.compare(n, Qt::CaseInsensitive) == 0)
            || full.compare(n, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

QString StoredDateText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // A date alone is stored at midnight, and a time alone on 1899-12-30, the same day
    // ParseVclDateTime gives a time without a date.
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000");
    case QMetaType::QTime: return QStringLiteral("1899-12-30 ") + v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    default: return v.toString();
    }
}

QString ShortDateText(const QDate &date) { return QLocale().toString(date, QLocale::ShortFormat); }

QString LongTimeText(const QTime &time)
{
    // The long format names the time zone, which a time of day does not have.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // Removing the zone pattern leaves a blank where it stood, which trimmed() drops before
    // formatting.
    format.remove(QLatin1Char('t'));
    return QLocale().toString(time, format.trimmed());
}
