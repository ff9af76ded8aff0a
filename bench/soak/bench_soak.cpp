// The soak run: the player in batch mode works through 100,000 mixed actions (bench/soak/
// soak.pas: search, show, new and save, edit and save, delete, a report every 2,000) on
// SQLite, and on MySQL when the private server's ORVANTA_MYSQL_* values are set. It samples
// the player's resident memory every 10,000 actions and prints the curve, with the largest
// change after the first 10,000 against the 5 % the player must stay within.
//
//   bench_soak [PLAYER] [ACTIONS]     (defaults: the build's player, 100000)
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

long rssKbOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

struct Sample {
    int actions;
    long rssKb;
    double seconds;
};

// Runs one dialect; false when the player failed.
bool soak(const QString &player, const QString &label, int actions, const QStringList &extraArgs,
          const QString &project)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SOAK_ACTIONS"), QString::number(actions));
    env.insert(QStringLiteral("SOAK_STEP"), QString::number(std::max(1, actions / 10)));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(project + QStringLiteral("soak-stderr.log"));
    QStringList args = {QStringLiteral("--batch"), QStringLiteral("--script"), project + QStringLiteral("soak.pas")};
    args += extraArgs;
    args << project;
    QElapsedTimer clock;
    clock.start();
    p.start(player, args);
    if (!p.waitForStarted(30000)) {
        std::fprintf(stderr, "%s: the player did not start\n", qPrintable(label));
        return false;
    }
    std::vector<Sample> samples;
    QByteArray pending;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(1000);
        const long rss = rssKbOf(p.processId());
        pending += p.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (line.startsWith("actions "))
                samples.push_back({line.mid(8).toInt(), rss, clock.elapsed() / 1000.0});
        }
        if (p.state() == QProcess::NotRunning && p.bytesAvailable() == 0)
            break;
    }
    p.waitForFinished(-1);
    std::printf("== %s: %d actions in %.0f s, exit code %d\n", qPrintable(label), actions, clock.elapsed() / 1000.0,
                p.exitCode());
    std::printf("%10s %12s %10s\n", "actions", "RSS (MB)", "time (s)");
    for (const Sample &s : samples)
        std::printf("%10d %12.1f %10.1f\n", s.actions, s.rssKb / 1024.0, s.seconds);
    // Memory once the caches are warm (the sample at a tenth of the run) against every later one.
    auto warm =
        std::find_if(samples.begin(), samples.end(), [&](const Sample &s) { return s.actions >= actions / 10; });
    if (warm == samples.end() || warm->rssKb == 0) {
        std::printf("too few samples to judge the memory\n");
        return false;
    }
    double worst = 0;
    for (auto it = warm; it != samples.end(); ++it)
        worst = std::max(worst, std::abs(double(it->rssKb - warm->rssKb)) / double(warm->rssKb));
    std::printf("largest change after %d actions: %.2f %% (limit 5 %%): %s\n", warm->actions, worst * 100,
                worst <= 0.05 ? "flat" : "GROWS");
    return p.exitStatus() == QProcess::NormalExit && samples.back().actions >= actions;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString player = a.size() > 1 ? a[1] : QStringLiteral(ORVANTA_PLAYER_EXE);
    const int actions = a.size() > 2 ? a[2].toInt() : 100000;
    bool ok = true;

    QTemporaryDir dir;
    const QString sqliteProject = dir.filePath(QStringLiteral("sqlite/"));
    if (!copyTree(QStringLiteral(ORVANTA_SOURCE_DIR "/examples/shop/"), sqliteProject)
        || !QFile::copy(QStringLiteral(ORVANTA_SOURCE_DIR "/bench/soak/soak.pas"), sqliteProject + "soak.pas")) {
        std::fprintf(stderr, "cannot copy the example project\n");
        return 1;
    }
    ok &= soak(player, QStringLiteral("SQLite"), actions, {}, sqliteProject);

    const QString host = qEnvironmentVariable("ORVANTA_MYSQL_HOST");
    if (host.isEmpty()) {
        std::printf("== MySQL: skipped (run through scripts/with-mariadb to include it)\n");
    } else {
        const QString project = dir.filePath(QStringLiteral("mysql/"));
        copyTree(sqliteProject, project);
        QFile::remove(project + QStringLiteral("sqlite.db"));
        const QString database = QStringLiteral("soak_%1").arg(QCoreApplication::applicationPid());
        QFile settings(project + QStringLiteral("settings.ini"));
        settings.open(QIODevice::Append);
        settings.write(QStringLiteral("\n[Options]\nDBMS=mysql\n[mysql]\nhost=%1\nport=%2\nusername=%3\ndatabase=%4\n")
                           .arg(host, qEnvironmentVariable("ORVANTA_MYSQL_PORT"),
                                qEnvironmentVariable("ORVANTA_MYSQL_USER"), database)
                           .toUtf8());
        settings.close();
        QFile pw(dir.filePath(QStringLiteral("mysql-password")));
        pw.open(QIODevice::WriteOnly);
        pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        pw.write(qEnvironmentVariable("ORVANTA_MYSQL_PASSWORD").toUtf8() + '\n');
        pw.close();
        QProcess client; // the password through the environment, not the command line
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MYSQL_PWD"), qEnvironmentVariable("ORVANTA_MYSQL_PASSWORD"));
        client.setProcessEnvironment(env);
        client.start(QStringLiteral("mariadb"),
                     {QStringLiteral("--no-defaults"), QStringLiteral("-h") + host,
                      QStringLiteral("-P") + qEnvironmentVariable("ORVANTA_MYSQL_PORT"),
                      QStringLiteral("-u") + qEnvironmentVariable("ORVANTA_MYSQL_USER"), QStringLiteral("-e"),
                      QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET utf8mb4").arg(database)});
        client.waitForFinished(30000);
        ok &=
            soak(player, QStringLiteral("MySQL"), actions, {QStringLiteral("--password-file"), pw.fileName()}, project);
    }
    return ok ? 0 : 1;
}
