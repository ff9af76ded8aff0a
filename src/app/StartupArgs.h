#pragma once
// The command line: "/debug" (first argument only, exact), "--batch", "--script FILE",
// and the project folder as the last argument.
#include <QString>
#include <QStringList>

struct StartupArgs {
    bool debug = false;
    bool batch = false;
    QString scriptFile;
    QString project; // empty: the executable's folder
    QString error;

    static StartupArgs parse(int argc, char **argv);
    static StartupArgs parse(const QStringList &arguments); // without the program name
    // The project folder with a trailing '/'.
    QString projectFolder(const QString &executableDir) const;
};
