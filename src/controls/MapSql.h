#pragma once
// The statements of the map's markers, built from plain inputs so that each can be checked
// as text in both dialects: reading a record's child markers, and the inserts, deletions and
// updates that save them (run together in one transaction by the map).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class SqlDialect;

// What the save needs of one marker.
struct MarkerRecord {
    qint64 id = -1; // -1: not yet in the database
    double lat = 0, lon = 0;
    // The marker form's fields and their values: a null QVariant is NULL, else text, a
    // floating-point number, an integer or a Boolean.
    QStringList fields;
    QVariantList values;
    bool posChanged = false;
    bool dataChanged = false;
    bool deleted = false; // marked for deletion on save
};

namespace MapSql {

// A coordinate rounded to 6 decimals (halves away from zero), written with a point in its
// shortest form.
QString coordinate(double value);
// A marker value as SQL: NULL, a quoted and escaped text, a number with a point, 1 or 0.
QString value(const SqlDialect &d, const QVariant &v);

// SELECT lat, lon, id[, fields] FROM table WHERE fk = parentId.
QString selectChildren(const SqlDialect &d, const QString &table, const QString &latField, const QString &lonField,
                       const QStringList &fields, const QString &foreignKey, qint64 parentId);
// One INSERT for a new marker, with its own fields: markers set with and without the
// marker form have different fields, and each row gets exactly the columns it has values for.
QString insertMarker(const SqlDialect &d, const QString &table, const QString &latField, const QString &lonField,
                     const QString &foreignKey, qint64 parentId, const MarkerRecord &m);
// Deletes the listed children of the parent (never a row of another parent).
QString deleteMarkers(const SqlDialect &d, const QString &table, const QString &foreignKey, qint64 parentId,
                      const QList<qint64> &ids);
QString updatePosition(const SqlDialect &d, const QString &table, const QString &latField, const QString &lonField,
                       const MarkerRecord &m);
// Empty when the marker has no fields.
QString updateData(const SqlDialect &d, const QString &table, const MarkerRecord &m);
// Every statement of a save, in order: inserts, the deletion, position and data updates.
QStringList saveStatements(const SqlDialect &d, const QString &table, const QString &latField, const QString &lonField,
                           const QString &foreignKey, qint64 parentId, const QList<MarkerRecord> &markers);

} // namespace MapSql
