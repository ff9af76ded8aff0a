#pragma once
// A test run once on SQLite and once on the private MariaDB server (a database of its own),
// with the process-wide dialect set to match.
#include "app/Globals.h"
#include "db/Connection.h"
#include "db/MysqlConnection.h"
#include "db/Schema.h"
#include "db/SqliteConnection.h"
#include "support/MariaDb.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProject.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class DialectFixture : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        G().IsMySQL = GetParam();
        G().QuoteChar = GetParam() ? QStringLiteral("`") : QStringLiteral("\"");
        if (GetParam()) {
            REQUIRE_MARIADB();
            testdb::connectFresh(MySQLConnection(), &database);
        } else {
            SQLConnection().open(dir.path() + QStringLiteral("/t.db"), true);
            SQLConnection().exec(QStringLiteral("PRAGMA foreign_keys=ON;"));
        }
    }
    void TearDown() override
    {
        ResetPlayerState();
        if (!database.isEmpty())
            testdb::dropDatabase(database);
    }
    Connection &db() { return CurrentConnection(); }
    // Creates the tables of a tables.ini text in the current dialect.
    void createTables(const QByteArray &ini)
    {
        project.write(QStringLiteral("tables.ini"), ini);
        for (const QString &sql : CreateTablesSQL(project.path() + QStringLiteral("tables.ini"), GetParam()))
            db().exec(sql);
    }

    QTemporaryDir dir;
    TestProject project;
    QString database;
    ScriptedDialogs *dialogs = nullptr;
};


// Names the two runs "SQLite" and "MySQL".
inline std::string DialectName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? std::string("MySQL") : std::string("SQLite");
}
