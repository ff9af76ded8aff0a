#pragma once
// A test run once on SQLite and once on the private MariaDB server (a database of its own),
// with a project context on that connection for the forms the test makes.
#include "controls/TAForm.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/mysql/MysqlConnection.h"
#include "db/sqlite/SqliteConnection.h"
#include "settings/AppContext.h"
#include "support/MariaDb.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProject.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class DialectFixture : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        app.dbms = GetParam() ? Dbms::MySQL : Dbms::SQLite;
        app.ProjectFolder = project.path();
        app.DatabaseReady = true;
        // The project's main form until the test makes its own: what the script library
        // and the forms without a form of their own work in.
        home = std::make_unique<TAForm>();
        home->setObjectName(QStringLiteral("frmHome"));
        home->setContext(&app);
        TAForm::setMainForm(home.get());
        if (GetParam()) {
            app.connection = &MySQLConnection();
            REQUIRE_MARIADB();
            testdb::connectFresh(MySQLConnection(), &database);
        } else {
            app.connection = &SQLConnection();
            SQLConnection().open(dir.path() + QStringLiteral("/t.db"), true);
            SQLConnection().exec(QStringLiteral("PRAGMA foreign_keys=ON;"));
        }
    }
    void TearDown() override
    {
        home.reset();
        ResetPlayerState();
        if (!database.isEmpty())
            testdb::dropDatabase(database);
    }
    Connection &db() { return app.db(); }
    const SqlDialect &dialect() const { return app.dialect(); }
    // An identifier quoted for the dialect.
    QString q(const QString &name) const { return app.dialect().quote(name); }
    // Creates the tables of a tables.ini text in the current dialect and reads the schema.
    void createTables(const QByteArray &ini)
    {
        project.write(QStringLiteral("tables.ini"), ini);
        const QString path = project.path() + QStringLiteral("tables.ini");
        for (const QString &sql : dialect().createTables(path))
            db().exec(sql);
        app.schema = Schema::Load(path);
    }
    // The form (and the forms below it) work in this test's project.
    void attach(TAForm *form) { form->setContext(&app); }

    QTemporaryDir dir;
    TestProject project;
    AppContext app;
    std::unique_ptr<TAForm> home;
    QString database;
    ScriptedDialogs *dialogs = nullptr;
};

// Names the two runs "SQLite" and "MySQL".
inline std::string DialectName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? std::string("MySQL") : std::string("SQLite");
}
