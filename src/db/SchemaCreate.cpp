#include "db/SchemaCreate.h"

#include "db/Connection.h"
#include "db/SqlDialect.h"

bool CreateTables(Connection &db, const QString &iniPath, QString *error)
{
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("Not connected");
        return false;
    }
    const QStringList statements = db.dialect().createTables(iniPath);
    // MySQL checks the links of each table as it is created; tables.ini lists them in any order.
    const bool linkChecks = db.isMySQL();
    bool ok = true;
    try {
        if (linkChecks)
            db.exec(QStringLiteral("SET foreign_key_checks = 0;"));
        for (const QString &sql : statements)
            db.exec(sql);
    } catch (const SqlError &e) {
        ok = false;
        if (error)
            *error = e.message();
    }
    if (linkChecks) {
        try {
            db.exec(QStringLiteral("SET foreign_key_checks = 1;"));
        } catch (const SqlError &) {
            // The connection is gone; the next statement reports it.
        }
    }
    return ok;
}
