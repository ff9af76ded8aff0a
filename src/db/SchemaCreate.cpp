#include "db/SchemaCreate.h"

#include "app/Dialogs.h"
#include "app/Globals.h"
#include "db/MysqlConnection.h"
#include "db/Schema.h"
#include "db/SqliteConnection.h"

bool CreateSqliteTables(QString *error)
{
    const QStringList statements = CreateTablesSQL(G().ProjectFolder + QStringLiteral("tables.ini"), false);
    for (const QString &sql : statements) {
        try {
            SQLConnection().exec(sql);
        } catch (const SqlError &e) {
            if (error)
                *error = e.message();
            return false;
        }
    }
    return true;
}

bool CreateMySQLTables(QString *error)
{
    MysqlConnection &c = MySQLConnection();
    if (!c.isOpen())
        return false;
    const QStringList statements = CreateTablesSQL(G().ProjectFolder + QStringLiteral("tables.ini"), true);
    bool ok = true;
    try {
        c.exec(QStringLiteral("SET foreign_key_checks = 0;"));
        for (const QString &sql : statements)
            c.exec(sql);
    } catch (const SqlError &e) {
        ok = false;
        if (error)
            *error = e.message();
        Dialogs::instance().showMessage(QStringLiteral("Exception raised with message: ") + e.message());
    }
    try {
        c.exec(QStringLiteral("SET foreign_key_checks = 1;"));
    } catch (const SqlError &) {
        // The connection is gone; the next statement reports it.
    }
    return ok;
}
