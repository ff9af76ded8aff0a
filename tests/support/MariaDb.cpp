#include "support/MariaDb.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace testdb {

MysqlLogin serverLogin(bool *ok)
{
    MysqlLogin l;
    l.host = qEnvironmentVariable("ORVANTA_MYSQL_HOST");
    l.port = qEnvironmentVariableIntValue("ORVANTA_MYSQL_PORT");
    l.user = qEnvironmentVariable("ORVANTA_MYSQL_USER");
    l.password = qEnvironmentVariable("ORVANTA_MYSQL_PASSWORD");
    if (ok)
        *ok = !l.host.isEmpty() && l.port > 0 && !l.user.isEmpty();
    return l;
}

bool mysqlExplicitlyDisabled() { return qEnvironmentVariable("ORVANTA_NO_MYSQL") == QLatin1String("1"); }

void connectFresh(MysqlConnection &conn, QString *databaseName)
{
    bool ok = false;
    MysqlLogin login = serverLogin(&ok);
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = QStringLiteral("t_%1_%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QRandomGenerator::global()->bounded(1000000));
    if (info)
        name +=
            QLatin1Char('_') + QString::fromLatin1(info->name()).left(30).replace(QLatin1Char('/'), QLatin1Char('_'));
    conn.connect(login);
    conn.exec(QStringLiteral("CREATE DATABASE `%1` DEFAULT CHARACTER SET utf8mb4").arg(name));
    conn.selectDatabase(name);
    if (databaseName)
        *databaseName = name;
}

void dropDatabase(const QString &name)
{
    MysqlConnection c;
    try {
        c.connect(serverLogin(nullptr));
        c.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
    } catch (const SqlError &) { }
}

} // namespace testdb
