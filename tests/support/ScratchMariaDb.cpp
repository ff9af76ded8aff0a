#include "support/ScratchMariaDb.h"

#include <QDir>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <csignal>
#include <sys/types.h>

namespace {

int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

ScratchMariaDb::ScratchMariaDb() = default;

ScratchMariaDb::~ScratchMariaDb() { kill(); }

bool ScratchMariaDb::create()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mariadbd")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("mariadb-install-db")).isEmpty()) {
        m_error = QStringLiteral("mariadbd or mariadb-install-db is not installed");
        return false;
    }
    // Temporary tables in a folder of this server's own: servers of tests that run side by side
    // otherwise share /tmp, where one was seen to lose a file of its bootstrap.
    if (!QDir().mkpath(m_dir.filePath(QStringLiteral("tmp")))) {
        m_error = QStringLiteral("cannot make ") + m_dir.filePath(QStringLiteral("tmp"));
        return false;
    }
    QProcess install;
    install.start(QStringLiteral("mariadb-install-db"),
                  {QStringLiteral("--no-defaults"), QStringLiteral("--rpm"),
                   QStringLiteral("--datadir=") + m_dir.filePath(QStringLiteral("data")),
                   QStringLiteral("--tmpdir=") + m_dir.filePath(QStringLiteral("tmp")), QStringLiteral("--user=root"),
                   QStringLiteral("--auth-root-authentication-method=socket"), QStringLiteral("--skip-test-db"),
                   QStringLiteral("--innodb-log-file-size=8M")});
    if (!install.waitForFinished(120000) || install.exitCode() != 0) {
        m_error =
            QStringLiteral("mariadb-install-db failed: ") + QString::fromLocal8Bit(install.readAllStandardError());
        return false;
    }
    m_port = freePort();
    if (!start())
        return false;
    return rootSql(QStringLiteral("CREATE DATABASE faults DEFAULT CHARACTER SET utf8mb4;"
                                  "CREATE USER 'tester'@'127.0.0.1' IDENTIFIED BY 'tester-pw';"
                                  "GRANT ALL PRIVILEGES ON *.* TO 'tester'@'127.0.0.1';"));
}

bool ScratchMariaDb::start()
{
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_server.start(
        QStringLiteral("mariadbd"),
        {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + m_dir.filePath(QStringLiteral("data")),
         QStringLiteral("--tmpdir=") + m_dir.filePath(QStringLiteral("tmp")),
         QStringLiteral("--socket=") + m_dir.filePath(QStringLiteral("sock")), QStringLiteral("--port=%1").arg(m_port),
         QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--skip-name-resolve"),
         QStringLiteral("--user=root"), QStringLiteral("--innodb-log-file-size=8M"),
         QStringLiteral("--innodb-buffer-pool-size=16M"), QStringLiteral("--character-set-server=utf8mb4"),
         QStringLiteral("--skip-log-bin"), QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("pid"))});
    if (!m_server.waitForStarted(10000)) {
        m_error = QStringLiteral("mariadbd did not start");
        return false;
    }
    m_pid = m_server.processId();
    return waitForAnswer();
}

bool ScratchMariaDb::waitForAnswer()
{
    for (int i = 0; i < 300; ++i) {
        MysqlConnection probe;
        try {
            MysqlLogin l = login();
            l.database.clear();
            probe.connect(l);
            return true;
        } catch (const SqlError &e) {
            m_error = e.message();
        }
        // Before the user exists only root's socket login answers.
        QProcess ping;
        ping.start(QStringLiteral("mariadb-admin"),
                   {QStringLiteral("--no-defaults"),
                    QStringLiteral("--socket=") + m_dir.filePath(QStringLiteral("sock")), QStringLiteral("-uroot"),
                    QStringLiteral("ping")});
        if (ping.waitForFinished(5000) && ping.exitCode() == 0)
            return true;
        if (m_server.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("mariadbd stopped while starting");
            return false;
        }
        QThread::msleep(100);
    }
    return false;
}

void ScratchMariaDb::killNow()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGKILL);
}

void ScratchMariaDb::kill()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.kill();
    m_server.waitForFinished(10000);
}

bool ScratchMariaDb::rootSql(const QString &sql)
{
    QProcess client;
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + m_dir.filePath(QStringLiteral("sock")),
                  QStringLiteral("-uroot")});
    client.write(sql.toUtf8());
    client.closeWriteChannel();
    if (!client.waitForFinished(20000) || client.exitCode() != 0) {
        m_error = QString::fromLocal8Bit(client.readAllStandardError());
        return false;
    }
    return true;
}

MysqlLogin ScratchMariaDb::login() const
{
    MysqlLogin l;
    l.host = QStringLiteral("127.0.0.1");
    l.port = m_port;
    l.user = QStringLiteral("tester");
    l.password = QStringLiteral("tester-pw");
    l.database = QStringLiteral("faults");
    return l;
}
