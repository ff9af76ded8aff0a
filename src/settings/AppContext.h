#pragma once
// What the running player knows about its project, built once at start-up by the program
// entry and handed down: the project's folders and database file, what forms.xml asked
// for, the connection in use and the schema. The layers below take only the pieces they
// need (a Connection&, a SqlDialect&, a Schema&) as parameters.
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"

#include <QString>

// The database settings.ini chooses.
enum class Dbms { SQLite, MySQL };

struct AppContext {
    QString ProjectFolder;  // ends with '/'
    QString SettingsFolder; // ends with '/'
    QString DatabaseFile;
    // The file of a --script batch job.
    QString BatchScript;
    // From forms.xml: the project has a script, and whether it connects to MySQL itself.
    bool ScriptEnabled = false;
    bool ConnectDialogDisabled = false;
    // The database opened and answered at start-up.
    bool DatabaseReady = false;
    // What settings.ini chose at start-up.
    Dbms dbms = Dbms::SQLite;
    // The database in use, once settings.ini has chosen it; SQLite before that.
    Connection *connection = nullptr;
    // tables.ini, read at start-up.
    Schema schema;

    Connection &db() const;
    const SqlDialect &dialect() const { return connection ? connection->dialect() : SqliteDialect(); }
    QString projectFile(const QString &relative) const { return ProjectFolder + relative; }
};
