#pragma once
// The items of a lookup list (grid list columns, tree views, combo boxes): a display text and
// the record id of each, the first always the empty text with id -1.
#include <QList>
#include <QString>
#include <QStringList>

class Connection;
class Schema;
class SqlDialect;

struct LookupItems {
    QStringList texts;
    QList<qint64> ids;
    // The index of the first item with that record id, -1 when none.
    int indexOf(qint64 id) const;
};

// Reads the items from the table. Errors of the query pass to the caller (SqlError), which
// ends its action.
LookupItems FillLookupList(Connection &db, const Schema &schema, const QString &table, const QString &field,
                           bool sorted, const QString &fieldType);

// The display text of one stored value of a field type (currency, yes/no, dates, reals).
// `keep` is false when the value adds no item (a missing date, where the dialect drops those).
QString LookupDisplayText(const QVariant &value, const Schema &schema, const QString &table, const QString &field,
                          const QString &fieldType, const SqlDialect &dialect, bool *keep);
