/*
 * Runs two lookups a save needs through the connection's dialect: the id of the last inserted row,
 * and the next record_count from the table's current maximum.
 */
#include "db/SqlExec.h"

#include "db/SqlDialect.h"

qint64 LastInsertId(Connection &db)
{
    auto rs = db.query(db.dialect().lastInsertIdQuery());
    if (rs->eof())
        return -1;
    return rs->value(0).toLongLong();
}

qint64 NextCounterValue(Connection &db, const QString &table, qint64 startValue)
{
    auto rs = db.query(QStringLiteral("SELECT max(record_count) FROM ") + db.dialect().quote(table));
    qint64 value = startValue;
    if (!rs->eof()) {
        const QVariant v = rs->value(0);
        if (v.isNull()) {
            value = 1; // empty table: the null maximum reads as 0
        } else {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (ok)
                value = n + 1;
        }
    }
    // A maximum below the start value still yields the start value, e.g. start 100 and maximum 5
    // give 100.
    if (value != -1 && value < startValue)
        value = startValue;
    return value;
}
