/*
 * Builds ResultSet's name-based lookups on its index-based methods. Keeps the two process-wide
 * connections as function-local statics, created on first use. Stores the progress callback, and
 * provides a default copyValueTo that reads the whole value with one query.
 */
#include "db/Connection.h"

#include "db/SqlDialect.h"
#include "db/mysql/MysqlConnection.h"
#include "db/sqlite/SqliteConnection.h"

#include <QIODevice>

int ResultSet::columnIndex(const QString &name) const
{
    // A linear, case-insensitive search: with duplicate names the first column wins, and -1 means
    // no column matched.
    for (int i = 0; i < columnCount(); ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ResultSet::value(const QString &name) const
{
    const int i = columnIndex(name);
    return i < 0 ? QVariant() : value(i);
}

SqliteConnection &SQLConnection()
{
    static SqliteConnection c;
    return c;
}

MysqlConnection &MySQLConnection()
{
    static MysqlConnection c;
    return c;
}

namespace {
ValueProgress &valueProgress()
{
    static ValueProgress progress;
    return progress;
}
} // namespace

void SetValueProgress(ValueProgress progress) { valueProgress() = std::move(progress); }
const ValueProgress &CurrentValueProgress() { return valueProgress(); }

bool Connection::copyValueTo(const QString &table, const QString &column, qint64 id, QIODevice &out)
{
    const SqlDialect &d = dialect();
    // The table and column are quoted by the dialect, and the id goes in as a number. The whole
    // value is read in one query.
    auto rs = query(QStringLiteral("SELECT ") + d.quote(column) + QStringLiteral(" FROM ") + d.quote(table)
                    + QStringLiteral(" WHERE id=") + QString::number(id));
    if (rs->eof() || rs->isNull(0))
        return false;
    const QByteArray bytes = rs->value(0).toByteArray();
    // A short write throws SqlError carrying the device's message, so callers handle it like a
    // database failure.
    if (out.write(bytes) != bytes.size())
        throw SqlError(out.errorString());
    return true;
}
