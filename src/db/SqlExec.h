#pragma once
// Small queries every save needs. Errors pass to the caller as SqlError.
#include "db/Connection.h"

// Id of the row inserted last on the connection, or -1.
qint64 LastInsertId(Connection &db);
// Value for the next row's record_count.
qint64 NextCounterValue(Connection &db, const QString &table, qint64 startValue);
