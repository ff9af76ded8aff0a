#pragma once
// Creates every table of a tables.ini on an open connection, in its dialect. At the first
// failing statement the rest is skipped and false comes back with the error; nothing is
// shown, the caller tells the user. MySQL: foreign key checks are off while the tables are
// created and always turned back on. False too when the connection is not open.
#include <QString>

class Connection;

bool CreateTables(Connection &db, const QString &iniPath, QString *error = nullptr);
