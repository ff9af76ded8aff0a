// Faults of the database under a record form: the MySQL server killed, restarted or dropping
// an idle connection, and an SQLite file that is locked, full, deleted or made read-only.
// Each time the user hears one clear message, the form keeps what was typed, the database
// stays whole, and the next save once the cause is gone succeeds.
#include "actions/OnButtonClick.h"
#include "app/TfrmMainVorn.h"
#include "controls/TdbButton.h"
#include "controls/TdbEdit.h"
#include "controls/TdbMemo.h"
#include "db/Schema.h"
#include "db/mysql/MysqlConnection.h"
#include "db/sqlite/SqliteConnection.h"
#include "loader/FormsLoader.h"
#include "settings/AppContext.h"
#include "support/MariaDb.h"
#include "support/ScratchMariaDb.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProject.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray Tables = "[notes]\n-title=TEXT\n_body=TEXT\n";

const QByteArray Forms = "<main><frmMain Caption='Main' Width='400' Height='300'>"
                         "<TdbEdit Name='edTitle' Left='8' Top='8' Width='200' Height='22' dbTable='notes' "
                         "dbField='title'/>"
                         "<TdbMemo Name='mmBody' Left='8' Top='40' Width='200' Height='80' dbTable='notes' "
                         "dbField='body'/>"
                         "<TdbButton Name='btnSave' Left='220' Top='8' Width='80' Height='25' "
                         "dbActionType='adbSaveRecord' dbGeneralTable='notes' dbListControls='edTitle,mmBody' "
                         "dbCloseFormAfterSave='False'/>"
                         "</frmMain></main>";

class FaultFixture : public ::testing::Test {
protected:
    // Loads the form on the connection the test opened.
    void openForm(Connection &db, Dbms dbms)
    {
        dialogs = ScriptedDialogs::install();
        app.dbms = dbms;
        app.connection = &db;
        app.ProjectFolder = project.path();
        app.DatabaseReady = true;
        project.write(QStringLiteral("tables.ini"), Tables);
        const QString ini = project.path() + QStringLiteral("tables.ini");
        for (const QString &sql : db.dialect().createTables(ini))
            db.exec(sql);
        app.schema = Schema::Load(ini);
        main = std::make_unique<TfrmMainVorn>();
        main->setContext(&app);
        TAForm::setMainForm(main.get());
        project.write(QStringLiteral("forms.xml"), Forms);
        QString error;
        ASSERT_TRUE(LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
        main->show();
    }
    void TearDown() override
    {
        main.reset();
        ResetPlayerState();
    }
    TdbEdit *title() { return main->findChild<TdbEdit *>(QStringLiteral("edTitle")); }
    TdbMemo *body() { return main->findChild<TdbMemo *>(QStringLiteral("mmBody")); }
    // Types a record and saves it; answers "No" to the offer to show the SQL.
    void save(const QString &t, const QString &b)
    {
        title()->setText(t);
        body()->setPlainText(b);
        dialogs->answers.push_back(Dialogs::No);
        OnButtonClick(main->findChild<TdbButton *>(QStringLiteral("btnSave")));
        dialogs->answers.clear();
    }
    // The error boxes since the last call.
    QStringList errors()
    {
        QStringList out;
        for (const ShownBox &b : dialogs->shown)
            if (b.icon == Dialogs::Error)
                out << b.text;
        dialogs->shown.clear();
        return out;
    }
    void expectKept(const QString &t, const QString &b)
    {
        EXPECT_EQ(title()->text(), t);
        EXPECT_EQ(body()->toPlainText(), b);
    }

    TestProject project;
    AppContext app;
    ScriptedDialogs *dialogs = nullptr;
    std::unique_ptr<TfrmMainVorn> main;
};

// ---- MySQL: a server of the test's own, killed and started again

class ServerFaults : public FaultFixture {
protected:
    void SetUp() override
    {
        if (testdb::mysqlExplicitlyDisabled())
            GTEST_SKIP() << "ORVANTA_NO_MYSQL=1: MariaDB tests skipped";
        ResetPlayerState();
        ASSERT_TRUE(server.create()) << server.error().toStdString();
        MySQLConnection().connect(server.login());
        openForm(MySQLConnection(), Dbms::MySQL);
    }
    void TearDown() override
    {
        FaultFixture::TearDown();
        MySQLConnection().close();
    }
    // Rows as a fresh connection sees them.
    int rows(const QString &where = QString())
    {
        MysqlConnection c;
        c.connect(server.login());
        auto rs = c.query(QStringLiteral("SELECT count(*) FROM notes") + where);
        return int(rs->integer(0));
    }
    ScratchMariaDb server;
};

TEST_F(ServerFaults, KilledBetweenTwoActionsThenStartedAgain)
{
    save(QStringLiteral("first"), QStringLiteral("one"));
    ASSERT_TRUE(errors().isEmpty());
    server.kill();

    // Down: one message, no loop of boxes, and the form keeps what was typed.
    save(QStringLiteral("second"), QStringLiteral("typed while the server was down"));
    const QStringList shown = errors();
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("connection to the server was lost"))) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains(QStringLiteral("may or may not"))) << "nothing was sent";
    expectKept(QStringLiteral("second"), QStringLiteral("typed while the server was down"));

    // Back: the same Save works, once.
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    OnButtonClick(main->findChild<TdbButton *>(QStringLiteral("btnSave")));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(rows(QStringLiteral(" WHERE title='second' AND body='typed while the server was down'")), 1);

    // Restarted between two actions: the next save reconnects without a word.
    server.kill();
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    save(QStringLiteral("third"), QStringLiteral("after a restart"));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(rows(), 3);
}

TEST_F(ServerFaults, KilledDuringAStatement)
{
    // A statement the server is still working on when it dies.
    ASSERT_TRUE(server.rootSql(QStringLiteral("CREATE TRIGGER faults.slow BEFORE INSERT ON faults.notes "
                                              "FOR EACH ROW SET NEW.body = CONCAT(NEW.body, SLEEP(3));")));
    std::thread killer([this] {
        QThread::msleep(700);
        server.killNow();
    });
    save(QStringLiteral("mid-statement"), QStringLiteral("kept"));
    killer.join();
    server.kill();
    const QStringList shown = errors();
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("connection to the server was lost"))) << shown[0].toStdString();
    // The player cannot know whether the server made the change before it died, and says so.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("may or may not have made it"))) << shown[0].toStdString();
    expectKept(QStringLiteral("mid-statement"), QStringLiteral("kept"));

    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(server.rootSql(QStringLiteral("DROP TRIGGER faults.slow;")));
    EXPECT_EQ(rows(), 0); // the interrupted insert was never committed
    OnButtonClick(main->findChild<TdbButton *>(QStringLiteral("btnSave")));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(rows(QStringLiteral(" WHERE title='mid-statement'")), 1);
}

TEST_F(ServerFaults, IdleConnectionDroppedByTheServer)
{
    ASSERT_TRUE(server.rootSql(QStringLiteral("SET GLOBAL wait_timeout=2;")));
    MySQLConnection().connect(server.login()); // takes the short time-out
    save(QStringLiteral("before"), QStringLiteral("idle"));
    QThread::sleep(3);
    save(QStringLiteral("after"), QStringLiteral("idle"));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(rows(), 2);
}

TEST_F(ServerFaults, ATransactionCutOffIsNeverContinuedSilently)
{
    MySQLConnection().exec(QStringLiteral("START TRANSACTION"));
    MySQLConnection().exec(QStringLiteral("INSERT INTO notes (title) VALUES ('in the transaction')"));
    server.kill();
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QThread::msleep(1100); // long enough for the connection to be asked before it is used
    try {
        MySQLConnection().exec(QStringLiteral("INSERT INTO notes (title) VALUES ('after')"));
        FAIL() << "a statement of a lost transaction ran on a new connection";
    } catch (const SqlError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("connection to the server was lost")));
    }
    // The transaction is gone with the old connection; the next statement starts afresh.
    MySQLConnection().exec(QStringLiteral("INSERT INTO notes (title) VALUES ('fresh')"));
    EXPECT_EQ(rows(), 1);
}

// ---- MySQL: the network between the player and a running server cut

// The test, its server and its connections get a network of their own, whose loopback the test
// switches off: packets vanish without a word, as when a cable is pulled or a VPN drops,
// while the server goes on working. Needs the right to make a network namespace (root).
class NetworkCut : public ServerFaults {
protected:
    void SetUp() override
    {
        if (::unshare(CLONE_NEWNET) != 0)
            GTEST_SKIP() << "no network of the test's own here: " << std::strerror(errno);
        ASSERT_TRUE(setLoopback(true));
        // Quick to notice, so that the test is short; the defaults take 20 to 25 s.
        MysqlConnection::setDeadPeerTimes({1, 1, 2, 2000});
        ServerFaults::SetUp();
    }
    void TearDown() override
    {
        setLoopback(true);
        ServerFaults::TearDown();
        MysqlConnection::setDeadPeerTimes({});
    }
    static bool setLoopback(bool up)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq r{};
        std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
        bool ok = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &r) == 0;
        if (ok) {
            r.ifr_flags = short(up ? (r.ifr_flags | IFF_UP) : (r.ifr_flags & ~IFF_UP));
            ok = ::ioctl(fd, SIOCSIFFLAGS, &r) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        return ok;
    }
    // Saves with the network cut `cutAfterMs` into the save. The network comes back once the
    // save has returned, or after 20 s for a player that would otherwise wait for ever (the
    // server's late answer then gets through and the test sees a save without a message).
    void saveAcrossACut(const QString &t, const QString &b, int cutAfterMs)
    {
        std::atomic<bool> saved = false;
        if (cutAfterMs == 0)
            ASSERT_TRUE(setLoopback(false));
        std::thread net([&] {
            if (cutAfterMs > 0) {
                QThread::msleep(cutAfterMs);
                setLoopback(false);
            }
            QElapsedTimer waited;
            waited.start();
            while (!saved && waited.elapsed() < 20000)
                QThread::msleep(50);
            setLoopback(true);
        });
        save(t, b);
        saved = true;
        net.join();
    }
};

TEST_F(NetworkCut, TheLostServerIsNoticedBetweenAndDuringStatements)
{
    save(QStringLiteral("first"), QStringLiteral("one"));
    ASSERT_TRUE(errors().isEmpty());

    // Cut between two actions: the check before the next statement gives up instead of
    // retrying for a quarter of an hour.
    QThread::msleep(1100);
    saveAcrossACut(QStringLiteral("second"), QStringLiteral("typed while cut off"), 0);
    QStringList shown = errors();
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("connection to the server was lost"))) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains(QStringLiteral("may or may not"))) << "nothing was sent";
    expectKept(QStringLiteral("second"), QStringLiteral("typed while cut off"));
    OnButtonClick(main->findChild<TdbButton *>(QStringLiteral("btnSave")));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(rows(QStringLiteral(" WHERE title='second'")), 1);

    // Cut while the server works on the statement: without signs of life the player stops
    // waiting for an answer that cannot come.
    ASSERT_TRUE(server.rootSql(QStringLiteral("CREATE TRIGGER faults.slow BEFORE INSERT ON faults.notes "
                                              "FOR EACH ROW SET NEW.body = CONCAT(NEW.body, SLEEP(6));")));
    saveAcrossACut(QStringLiteral("third"), QStringLiteral("sent before the cut"), 700);
    shown = errors();
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("connection to the server was lost"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("may or may not have made it"))) << shown[0].toStdString();
    expectKept(QStringLiteral("third"), QStringLiteral("sent before the cut"));
    ASSERT_TRUE(server.rootSql(QStringLiteral("DROP TRIGGER faults.slow;")));
    OnButtonClick(main->findChild<TdbButton *>(QStringLiteral("btnSave")));
    EXPECT_TRUE(errors().isEmpty());
    // Whether the server made the cut-off change too is the server's affair (hence the warning).
    EXPECT_GE(rows(QStringLiteral(" WHERE title='third'")), 1);
}

// ---- SQLite

class FileFaults : public FaultFixture {
protected:
    void SetUp() override
    {
        ResetPlayerState();
        path = project.path() + QStringLiteral("faults.db");
        SQLConnection().open(path, true);
        openForm(SQLConnection(), Dbms::SQLite);
    }
    void TearDown() override
    {
        FaultFixture::TearDown();
        SQLConnection().close();
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    }
    QString scalar(const QString &sql)
    {
        auto rs = SQLConnection().query(sql);
        return rs->eof() ? QString() : rs->text(0);
    }
    // What another program sees in the file.
    int rowsInFile()
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM notes", -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }
    QString path;
    bool immutable = false;
};

TEST_F(FileFaults, FullDatabaseKeepsTheFormAndTheFileWhole)
{
    save(QStringLiteral("small"), QStringLiteral("fits"));
    ASSERT_TRUE(errors().isEmpty());
    SQLConnection().exec(QStringLiteral("PRAGMA max_page_count=") + scalar(QStringLiteral("PRAGMA page_count")));
    const QString big(20000, QLatin1Char('x'));
    save(QStringLiteral("big"), big);
    const QStringList shown = errors();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("database or disk is full"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("free some disk space")));
    expectKept(QStringLiteral("big"), big);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(rowsInFile(), 1);

    SQLConnection().exec(QStringLiteral("PRAGMA max_page_count=1073741823"));
    OnButtonClick(main->findChild<TdbButton *>(QStringLiteral("btnSave")));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(rowsInFile(), 2);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(FileFaults, LockedByAnotherProgramPastTheBusyTime)
{
    SQLConnection().exec(QStringLiteral("PRAGMA busy_timeout=300"));
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO notes(title) VALUES('theirs');", nullptr, nullptr, nullptr),
        SQLITE_OK);
    save(QStringLiteral("mine"), QStringLiteral("waits"));
    const QStringList shown = errors();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("database is locked"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("another program")));
    expectKept(QStringLiteral("mine"), QStringLiteral("waits"));

    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    OnButtonClick(main->findChild<TdbButton *>(QStringLiteral("btnSave")));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(rowsInFile(), 2);
}

TEST_F(FileFaults, DeletedWhileRunningThenPutBack)
{
    save(QStringLiteral("before"), QStringLiteral("kept in the file"));
    const QString backup = path + QStringLiteral(".bak");
    ASSERT_TRUE(QFile::copy(path, backup));
    ASSERT_TRUE(QFile::remove(path));

    // Writing into the removed file would lose the save when the program ends.
    save(QStringLiteral("while gone"), QStringLiteral("not lost"));
    const QStringList shown = errors();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("moved or deleted"))) << shown[0].toStdString();
    expectKept(QStringLiteral("while gone"), QStringLiteral("not lost"));

    ASSERT_TRUE(QFile::copy(backup, path));
    OnButtonClick(main->findChild<TdbButton *>(QStringLiteral("btnSave")));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(rowsInFile(), 2);
}

TEST_F(FileFaults, ReadOnlyFileThenWritableAgain)
{
    save(QStringLiteral("before"), QStringLiteral("written"));
    SQLConnection().close();
    // Root ignores file modes; the immutable flag stops root too. A machine that does not
    // allow the flag cannot show this fault.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0)
        GTEST_SKIP() << "chattr +i is not allowed here";
    immutable = true;
    if (QFile file(path); file.open(QIODevice::ReadWrite))
        GTEST_SKIP() << "the file system ignores the immutable flag";
    SQLConnection().open(path, false);

    save(QStringLiteral("refused"), QStringLiteral("kept"));
    const QStringList shown = errors();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("cannot be written"))) << shown[0].toStdString();
    expectKept(QStringLiteral("refused"), QStringLiteral("kept"));

    ASSERT_EQ(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path}), 0);
    immutable = false;
    OnButtonClick(main->findChild<TdbButton *>(QStringLiteral("btnSave")));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(rowsInFile(), 2);
}

} // namespace
