#pragma once
#include <QString>
// Creates every table of the project's tables.ini on the open connection of the dialect.
// At the first failing statement the rest is skipped and false comes back with the error.
bool CreateSqliteTables(QString *error);
// MySQL: foreign key checks are off while the tables are created and always turned back on.
// False when not connected or when a statement failed (the message has been shown then).
bool CreateMySQLTables(QString *error = nullptr);
