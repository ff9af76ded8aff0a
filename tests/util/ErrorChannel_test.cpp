// Compile errors handed to a listening builder: the receiver tool stands for the builder,
// the player runs a broken script with /debug.
#include "util/ErrorChannel.h"
#include "support/TestProject.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Points the runtime folder at a private one for the test's time.
struct RuntimeFolder {
    QTemporaryDir dir;
    QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8()); }
    ~RuntimeFolder()
    {
        if (old.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", old);
    }
};

bool blockExists()
{
    const int fd = ::shm_open(ErrorChannel::BlockName, O_RDONLY, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// The receiver, started and listening.
void startReceiver(QProcess &receiver, int count)
{
    receiver.start(QStringLiteral(ORVANTA_ERROR_RECEIVER_EXE),
                   {QStringLiteral("--count"), QString::number(count), QStringLiteral("--ready")});
    ASSERT_TRUE(receiver.waitForReadyRead(10000));
    ASSERT_EQ(receiver.readLine().trimmed(), QByteArray("listening"));
}

TEST(ErrorChannel, NoBuilderNoBlock)
{
    RuntimeFolder runtime;
    ::shm_unlink(ErrorChannel::BlockName);
    ErrorChannel channel;
    QString why;
    EXPECT_FALSE(channel.open(1, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("orvanta-builder.sock"))) << why.toStdString();
    EXPECT_FALSE(channel.send(QStringLiteral("x"), 1, 1));
    EXPECT_FALSE(blockExists());
}

TEST(ErrorChannel, BuilderReceivesLineColumnAndTheMessageCut)
{
    RuntimeFolder runtime;
    QProcess receiver;
    startReceiver(receiver, 2);
    ErrorChannel channel;
    QString why;
    ASSERT_TRUE(channel.open(0x1234, &why)) << why.toStdString();
    ASSERT_TRUE(channel.send(QStringLiteral("Undeclared identifier: 'Foo'"), 12, 5));
    ASSERT_TRUE(receiver.waitForReadyRead(10000));
    EXPECT_EQ(receiver.readLine(), QByteArray("12:5: Undeclared identifier: 'Foo'\n"));
    // 300 bytes arrive as 255; a two-byte letter across the cut is left out whole.
    const QString longText = QString(254, QLatin1Char('a')) + QStringLiteral("жzzzz");
    ASSERT_TRUE(channel.send(longText, -1, -1));
    ASSERT_TRUE(receiver.waitForFinished(10000));
    EXPECT_EQ(receiver.readLine(), "-1:-1: " + QByteArray(254, 'a') + '\n');
    // The builder has gone: sending fails quietly.
    EXPECT_FALSE(channel.send(QStringLiteral("late"), 1, 1));
}

TEST(ErrorChannel, PlayerInDebugModeSendsItsCompileError)
{
    RuntimeFolder runtime;
    QProcess receiver;
    startReceiver(receiver, 1);
    TestProject project;
    project.write(QStringLiteral("forms.xml"),
                  "<main><frmMain Caption='Main' Width='200' Height='100' ScriptEnabled='True'/></main>");
    project.write(QStringLiteral("Script/script.pas"), "begin\n  X := 1;\nend.");
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANTA_NO_KEYCHAIN"), QStringLiteral("1"));
    player.setProcessEnvironment(env);
    player.start(QStringLiteral(ORVANTA_PLAYER_EXE),
                 {QStringLiteral("/debug"), QStringLiteral("--batch"), project.path()});
    ASSERT_TRUE(player.waitForFinished(60000));
    ASSERT_TRUE(receiver.waitForFinished(10000)) << player.readAllStandardError().toStdString();
    const QByteArray got = receiver.readAll();
    EXPECT_EQ(got, QByteArray("2:3: Undeclared identifier: 'X'\n"));
    EXPECT_EQ(player.exitCode(), 1); // the user still sees the error as well
}

} // namespace
