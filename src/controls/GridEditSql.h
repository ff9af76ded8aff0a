#pragma once
// What the record grid writes when the user edits it: the value of a typed cell, read the way
// its column's field type wants it, and the INSERT, UPDATE and DELETE statements that carry
// those values. Values always travel as bound parameters, never inside the statement text.
#include "controls/GridModel.h"
#include "db/Connection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class SqlDialect;

// A typed cell read for the database.
struct GridEditValue {
    bool ok = true;      // false: the text does not read as the field type wants (see error)
    QVariant value;      // a null QVariant is NULL
    bool filled = false; // the value counts as given (not NULL), for the empty-row rule
    QString error;       // what to tell the user when !ok
};

// The text an editor works with for the cells of a column: list columns (lookups and
// Boolean) take the item number, dates and times the formats below, numbers plain digits.
// `v` is that text; `counterValue` is what a COUNTER column gets in an INSERT.
GridEditValue GridCellValue(const GridModel::Column &col, const QString &v, bool insert, qint64 counterValue = 0);

// Date and time texts of the editors: the user's short date with a four-digit year, and the
// user's time with seconds.
QString GridEditDateFormat();
QString GridEditTimeFormat();
QString GridEditDateTimeFormat();
// A date, time or date-time text of those formats; invalid when it does not read.
QDateTime ReadGridEditDateTime(const QString &text, const QString &fieldType);
// How the stored form of a date-time value is bound: "yyyy-MM-dd HH:mm:ss.000"; a time is
// the time of day on the zero date 1899-12-30.
QString GridStoredDateTime(const QDateTime &value);

// The column of the grid's table that a cell edits: the foreign key of a lookup column, else
// its field.
QString GridEditColumnName(const GridModel::Column &col);
// Whether IsRequiredField asks for a value here: the table and field to ask about.
void GridRequiredField(const GridModel::Column &col, QString *table, QString *field);

// A statement and the parameters it binds.
struct GridEditStatement {
    QString sql;
    SqlParams params;
};
// "INSERT INTO Q(t)(Q(n1),Q(n2)) VALUES(:v0,:v1);"
GridEditStatement GridInsertSql(const SqlDialect &d, const QString &table, const QStringList &names,
                                const QList<QVariant> &values);
// "UPDATE Q(t) SET Q(name)=:v WHERE id=:id"
GridEditStatement GridUpdateSql(const SqlDialect &d, const QString &table, const QString &name, const QVariant &value,
                                qint64 id);
// "DELETE FROM Q(t) WHERE id=:id"
GridEditStatement GridDeleteSql(const SqlDialect &d, const QString &table, qint64 id);
