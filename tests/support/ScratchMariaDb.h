#pragma once
// A MariaDB server of one test's own, so that the test may kill it and start it again without
// disturbing the other tests on the shared private server. Its data folder outlives a kill,
// as a real server's does.
#include "db/mysql/MysqlConnection.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class ScratchMariaDb {
public:
    ScratchMariaDb();
    ~ScratchMariaDb();
    // Creates the data folder, starts the server and makes the test's user and database;
    // false (with the reason in error()) when the machine has no MariaDB server programs.
    bool create();
    // Starts the server on its data folder (after a kill); true once it answers.
    bool start();
    // SIGKILL: no shutdown, as a crash or the out-of-memory killer would stop it.
    void kill();
    // SIGKILL from any thread, while the test's own thread waits on the server; kill() then
    // collects the process.
    void killNow();
    // Runs SQL as the server's root user (over the socket); false on failure.
    bool rootSql(const QString &sql);
    MysqlLogin login() const;
    QString error() const { return m_error; }

private:
    bool waitForAnswer();

    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
    qint64 m_pid = 0;
    QString m_error;
};
