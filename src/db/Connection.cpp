#include "db/Connection.h"
#include "db/mysql/MysqlConnection.h"
#include "db/sqlite/SqliteConnection.h"

int ResultSet::columnIndex(const QString &name) const
{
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
