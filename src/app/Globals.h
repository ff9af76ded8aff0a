#pragma once
// Process-wide state that start-up sets once and many parts of the player read.
#include <QString>
#include <QStringList>

struct Globals {
    QString ProjectFolder;       // ends with '/'
    QString SettingsFolder;      // ends with '/'
    QString DatabaseFile;
    bool IsMySQL = false;
    QString QuoteChar = QStringLiteral("\"");
    bool DatabaseReady = false;
    bool ScriptEnabled = false;
    bool ConnectDialogDisabled = false;
    bool DebugMode = false;      // "/debug" was the first argument
    bool BatchMode = false;      // --batch: no window is shown
    QString BatchScript;         // --script FILE of a batch job
    QStringList SchemaFields;     // "table=field=type"
    QStringList CalculatedFields; // "table.field=expression"
    QString LastSavedTable;
    qint64 LastSavedId = -1;
};

// The one instance for the whole run.
Globals &G();
// Back to the state before start-up; tests call this between cases.
void ResetGlobals();
