/*
 * Writes the map's marker statements as plain SQL text. coordinate and value format the literals,
 * and the single-statement builders wrap them in names quoted by the dialect. saveStatements sorts
 * the markers by their id and flags into inserts, one deletion and updates, in that order. Every
 * statement that the foreign key reaches is limited to the parentId passed in.
 */
#include "controls/MapSql.h"

#include "db/SqlDialect.h"

#include <cmath>

namespace MapSql {

QString coordinate(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("NULL");
    // std::round rounds halves away from zero; the scaled value is exact enough for 6 places.
    const double r = std::round(v * 1e6) / 1e6;
    QString s = QString::number(r, 'f', 6);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    // A tiny negative value such as -0.0000001 rounds to minus zero and prints as "-0" after the
    // chops, hence this case.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString value(const SqlDialect &d, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    // Booleans go in as 1 and 0 rather than as keywords.
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    // Unsigned values also pass through toLongLong.
    case QMetaType::ULongLong: return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double x = v.toDouble();
        // 15 significant digits keep 0.1 as "0.1"; NaN and infinities become NULL.
        return std::isfinite(x) ? QString::number(x, 'g', 15) : QStringLiteral("NULL");
    }
    // Every other type, dates and text included, goes in as a text literal from the dialect.
    default: return d.textLiteral(v.toString());
    }
}

QString selectChildren(const SqlDialect &d, const QString &table, const QString &latField, const QString &lonField,
                       const QStringList &fields, const QString &foreignKey, qint64 parentId)
{
    // The order lat, lon, id, then the fields, is the order in which a reader takes the result by
    // position.
    QString sql =
        QStringLiteral("SELECT ") + d.quote(latField) + QLatin1Char(',') + d.quote(lonField) + QStringLiteral(",id");
    for (const QString &f : fields)
        sql += QLatin1Char(',') + d.quote(f);
    return sql + QStringLiteral(" FROM ") + d.quote(table) + QStringLiteral(" WHERE ") + d.quote(foreignKey)
        + QLatin1Char('=') + QString::number(parentId);
}

QString insertMarker(const SqlDialect &d, const QString &table, const QString &latField, const QString &lonField,
                     const QString &foreignKey, qint64 parentId, const MarkerRecord &m)
{
    // No id column: the new row's id comes from the database.
    QStringList cols{d.quote(latField), d.quote(lonField), d.quote(foreignKey)};
    QStringList vals{coordinate(m.lat), coordinate(m.lon), QString::number(parentId)};
    // Fields and values are paired by position, and the surplus entries of the longer list are
    // ignored.
    for (qsizetype i = 0; i < m.fields.size() && i < m.values.size(); ++i) {
        cols << d.quote(m.fields[i]);
        vals << value(d, m.values[i]);
    }
    return QStringLiteral("INSERT INTO ") + d.quote(table) + QStringLiteral(" (") + cols.join(QLatin1Char(','))
        + QStringLiteral(") VALUES (") + vals.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString deleteMarkers(const SqlDialect &d, const QString &table, const QString &foreignKey, qint64 parentId,
                      const QList<qint64> &ids)
{
    QStringList list;
    for (qint64 id : ids)
        list << QString::number(id);
    // The parent condition confines the deletion to that parent's rows, whatever ids the list
    // holds.
    return QStringLiteral("DELETE FROM ") + d.quote(table) + QStringLiteral(" WHERE ") + d.quote(foreignKey)
        + QLatin1Char('=') + QString::number(parentId) + QStringLiteral(" AND id IN (") + list.join(QLatin1Char(','))
        + QLatin1Char(')');
}

QString updatePosition(const SqlDialect &d, const QString &table, const QString &latField, const QString &lonField,
                       const MarkerRecord &m)
{
    return QStringLiteral("UPDATE ") + d.quote(table) + QStringLiteral(" SET ") + d.quote(latField) + QLatin1Char('=')
        + coordinate(m.lat) + QLatin1Char(',') + d.quote(lonField) + QLatin1Char('=') + coordinate(m.lon)
        + QStringLiteral(" WHERE id=") + QString::number(m.id);
}

QString updateData(const SqlDialect &d, const QString &table, const MarkerRecord &m)
{
    QStringList sets;
    for (qsizetype i = 0; i < m.fields.size() && i < m.values.size(); ++i)
        sets << d.quote(m.fields[i]) + QLatin1Char('=') + value(d, m.values[i]);
    if (sets.isEmpty())
        return QString();
    return QStringLiteral("UPDATE ") + d.quote(table) + QStringLiteral(" SET ") + sets.join(QLatin1Char(','))
        + QStringLiteral(" WHERE id=") + QString::number(m.id);
}

QStringList saveStatements(const SqlDialect &d, const QString &table, const QString &latField, const QString &lonField,
                           const QString &foreignKey, qint64 parentId, const QList<MarkerRecord> &markers)
{
    QStringList out;
    QList<qint64> deletions;
    // A marker that is new and also marked deleted (id -1) produces no statement at all.
    for (const MarkerRecord &m : markers)
        if (m.id == -1 && !m.deleted)
            out << insertMarker(d, table, latField, lonField, foreignKey, parentId, m);
    for (const MarkerRecord &m : markers)
        if (m.id > 0 && m.deleted)
            deletions << m.id;
    // All deletions share one statement, built only when an id exists, so an empty IN list never
    // reaches deleteMarkers here.
    if (!deletions.isEmpty())
        out << deleteMarkers(d, table, foreignKey, parentId, deletions);
    for (const MarkerRecord &m : markers) {
        // Ids of 0 or less are never updated. A marker with id 9 and both flags set gives a
        // position UPDATE followed by a data UPDATE.
        if (m.id <= 0 || m.deleted)
            continue;
        if (m.posChanged)
            out << updatePosition(d, table, latField, lonField, m);
        if (m.dataChanged) {
            const QString sql = updateData(d, table, m);
            if (!sql.isEmpty())
                out << sql;
        }
    }
    return out;
}

} // namespace MapSql
