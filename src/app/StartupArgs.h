#pragma once
// The command line. Options may stand anywhere; the one argument that is not an option is the
// project folder. "/debug" is the switch only as the first argument (the form builder starts
// the player that way); an argument that names an existing folder is always the project.
// Usage() is the text of --help, and the manual page says the same (a test compares them).
#include <QString>
#include <QStringList>

struct StartupArgs {
    bool debug = false;
    bool batch = false;
    bool help = false;
    bool version = false;
    QString scriptFile;
    QString project; // empty: none given
    // --password-file: the file and the MySQL password on its first line. The file was
    // refused unless only its owner may read it.
    QString passwordFile;
    QString password;
    QString error;                // set: the command line is wrong (exit code 2)
    bool errorShowsUsage = false; // a wrong option: the usage follows the message

    static StartupArgs parse(int argc, char **argv);
    static StartupArgs parse(const QStringList &arguments); // without the program name
    // The project folder with a trailing '/'.
    QString projectFolder(const QString &executableDir) const;
    // No folder was given and the executable's folder holds no project: a person has to
    // choose one (batch jobs have no one to ask).
    bool needsFolderChoice(const QString &executableDir) const;

    static QString usage();
    static QString versionText();
};

// Reads the first line of a password file, refusing one that group or others may access, or
// that is no regular file. Returns false with a message naming the file (never its content).
bool ReadPasswordFile(const QString &path, QString *password, QString *error);

// The folder to open when none was given and the executable's folder holds no project: the
// one picked in the folder dialog, or empty when the person cancelled.
QString AskForProjectFolder();
