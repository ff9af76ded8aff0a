// Start-up of a whole project: folders, settings, the database, first and second start.
#include "actions/OnButtonClick.h"
#include "controls/TdbButton.h"
#include "core/RunMode.h"
#include "db/mysql/MysqlConnection.h"
#include "db/sqlite/SqliteConnection.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"
#include "settings/PasswordStore.h"
#include "settings/Registry.h"
#include "settings/Settings.h"
#include "support/MariaDb.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProject.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Returns the user tables in name order, leaving out SQLite's own sqlite_ tables, so the list can
// be compared with ShopTables directly.
QStringList sqliteTables(const QString &file)
{
    SqliteConnection c;
    c.open(file, false);
    QStringList names;
    for (auto rs = c.query(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
         !rs->eof(); rs->next())
        names << rs->value(0).toString();
    return names;
}

// Kept in alphabetical order to match the ORDER BY in sqliteTables and the sort applied to the
// MySQL table list.
const QStringList ShopTables = {
    QStringLiteral("categories"),  QStringLiteral("cities"), QStringLiteral("countries"), QStringLiteral("customers"),
    QStringLiteral("order_items"), QStringLiteral("orders"), QStringLiteral("products"),  QStringLiteral("shops")};

// Shortcut to the context held by the player's main form, through which the tests read the
// start-up results.
AppContext &ctx(PlayerForms &player) { return *player.main->context(); }

// Each test gets a fresh project and freshly installed scripted dialogs that record every box
// instead of showing it; ResetPlayerState runs after each test.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { dialogs = ScriptedDialogs::install(); }
    void TearDown() override { ResetPlayerState(); }
    ScriptedDialogs *dialogs = nullptr;
    TestProject project;
};

TEST_F(StartupTest, FirstStartCreatesEveryTableAndTheSecondCreatesNothing)
{
    project.copyFrom(QStringLiteral("examples/shop"));
    {
        PlayerForms player;
        // A complete example project is expected to start without a single dialog; the joined
        // texts explain any failure.
        EXPECT_TRUE(player.start(project.path()));
        EXPECT_TRUE(ctx(player).DatabaseReady);
        // project.path() ends with a separator, so the default database file lies directly in the
        // project folder.
        EXPECT_EQ(ctx(player).DatabaseFile, project.path() + QStringLiteral("sqlite.db"));
        // The SQLite dialect quotes names with double quotes.
        EXPECT_EQ(ctx(player).dialect().quoteChar(), QStringLiteral("\""));
        EXPECT_FALSE(ctx(player).schema.isEmpty());
        EXPECT_EQ(player.main->objectName(), QStringLiteral("frmMain"));
        EXPECT_EQ(player.main->windowTitle(), QStringLiteral("Shop"));
        EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QLatin1Char('|')).toStdString();
    }
    // The player is destroyed at the end of the block above, so its database is closed before the
    // file is inspected.
    EXPECT_EQ(sqliteTables(project.path() + QStringLiteral("sqlite.db")), ShopTables);

    // The file exists now: tables added to tables.ini later are not created.
    project.write(QStringLiteral("tables.ini"), project.read(QStringLiteral("tables.ini")) + "\n[late]\n_x=TEXT\n");
    {
        PlayerForms player;
        EXPECT_TRUE(player.start(project.path()));
        EXPECT_TRUE(ctx(player).DatabaseReady);
        // The schema is still read from tables.ini: "[late]" with "_x=TEXT" must show up as the
        // entry "late=x=TEXT", although no table is created for it.
        EXPECT_TRUE(ctx(player).schema.fieldEntries().contains(QStringLiteral("late=x=TEXT")));
    }
    EXPECT_EQ(sqliteTables(project.path() + QStringLiteral("sqlite.db")), ShopTables);
}

TEST_F(StartupTest, ConfiguredDatabaseFileMissingStopsStartUp)
{
    project.copyFrom(QStringLiteral("examples/shop"));
    // The settings use CRLF line ends and point at a file that does not exist.
    project.write(QStringLiteral("settings.ini"), "[Options]\r\nserver=/no/such/dir/data.db\r\n");
    PlayerForms player;
    EXPECT_FALSE(player.start(project.path(), true));
    ASSERT_EQ(dialogs->shown.size(), 1);
    // The message and the path are joined by a carriage return, and the box is expected to use the
    // Information icon even though its caption is "Error".
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("The database file is not found.\r/no/such/dir/data.db"));
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(dialogs->shown[0].icon, Dialogs::Information);
    EXPECT_FALSE(ctx(player).DatabaseReady);
    EXPECT_TRUE(ctx(player).schema.isEmpty()); // later steps were not run
    // A missing configured file must not make the player fall back to creating the default
    // sqlite.db.
    EXPECT_FALSE(QFileInfo::exists(project.path() + QStringLiteral("sqlite.db")));
}

TEST_F(StartupTest, ConfiguredDatabaseFileIsUsedAndMenuFollowsSettings)
{
    project.copyFrom(QStringLiteral("examples/shop"));
    // An empty database file is created in a subfolder and closed at the end of the block, before
    // the player starts.
    const QString other = project.path() + QStringLiteral("data/other.db");
    QDir().mkpath(project.path() + QStringLiteral("data"));
    {
        SqliteConnection c;
        c.open(other, true);
    }
    project.write(
        QStringLiteral("settings.ini"),
        ("[Options]\nserver=" + other + "\nVisibleOptions=0\nVisibleReport=1\nVisibleDBLocation=0\n").toUtf8());
    PlayerForms player;
    EXPECT_TRUE(player.start(project.path()));
    EXPECT_EQ(ctx(player).DatabaseFile, other);
    EXPECT_TRUE(ctx(player).DatabaseReady);
    EXPECT_FALSE(player.main->mniOptions->menuAction()->isVisible());
    EXPECT_TRUE(player.main->mniReport->isVisible());
    EXPECT_FALSE(player.main->mniSettings->isVisible());
    // An existing file gets no tables.
    EXPECT_TRUE(sqliteTables(other).isEmpty());
}

TEST_F(StartupTest, BrokenDatabaseFilesLeaveTheDatabaseNotReady)
{
    // Each case breaks sqlite.db in a different way: 8192 bytes of 'z' that are not a database, or
    // a folder with that name.
    struct Case {
        const char *name;
        bool asFolder;
        const char *firstText;
    } cases[] = {
        {"not a database", false, "Exception raised with message: \r"},
        {"a folder", true, "Exception raised with message: "},
    };
    for (const Case &c : cases) {
        // A fresh project for each case, so the damage from one case does not carry over to the
        // next.
        TestProject p;
        p.copyFrom(QStringLiteral("examples/shop"));
        if (c.asFolder)
            QDir().mkpath(p.path() + QStringLiteral("sqlite.db"));
        else
            p.write(QStringLiteral("sqlite.db"), QByteArray(8192, 'z'));
        // The fixture's dialog recorder is shared by both cases, so it is cleared before each
        // start.
        dialogs->shown.clear();
        PlayerForms player;
        EXPECT_FALSE(player.start(p.path(), true)) << c.name;
        EXPECT_FALSE(ctx(player).DatabaseReady) << c.name;
        ASSERT_FALSE(dialogs->shown.isEmpty()) << c.name;
        // Only the first box's prefix is fixed; for the broken file it continues after a carriage
        // return.
        EXPECT_TRUE(dialogs->shown[0].text.startsWith(QString::fromUtf8(c.firstText))) << c.name;
        // The last box is the failed check query.
        EXPECT_EQ(dialogs->shown.last().caption, QStringLiteral("Error")) << c.name;
        EXPECT_EQ(dialogs->shown.last().icon, Dialogs::Error) << c.name;
    }
}

TEST_F(StartupTest, MissingOrMalformedProjectFilesDoNotStopStartUp)
{
    // No tables.ini: nothing to create, empty schema lists; no forms.xml: message, the rest goes on.
    PlayerForms player;
    // The project folder is left empty: start reports failure and one message about forms.xml, but
    // the database is still opened.
    EXPECT_FALSE(player.start(project.path(), true));
    EXPECT_TRUE(ctx(player).DatabaseReady);
    EXPECT_TRUE(ctx(player).schema.isEmpty());
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("forms.xml")));

    TestProject broken;
    // An unterminated forms.xml and a tables.ini made only of malformed lines must still leave the
    // database ready.
    broken.write(QStringLiteral("forms.xml"), "<main><frmMain Caption=\"x\"></main");
    broken.write(QStringLiteral("tables.ini"), "[t\n=\n_a\n[]\n-b=TEXT\nnonsense line\n");
    dialogs->shown.clear();
    PlayerForms second;
    EXPECT_FALSE(second.start(broken.path(), true));
    EXPECT_TRUE(ctx(second).DatabaseReady);
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("not a valid forms file")));
}

TEST_F(StartupTest, SettingsInAppDataMovesOnlyTheSettingsFile)
{
    project.copyFrom(QStringLiteral("examples/shop"));
    // The app name is set before RegistryKey and PerUserSettingsFolder are computed from a
    // throwaway context that only carries the project folder.
    Settings::SetAppName(QStringLiteral("appdata-case"));
    AppContext before;
    before.ProjectFolder = project.path();
    ASSERT_TRUE(Registry::writeBool(Settings::RegistryKey(before), QStringLiteral("SettingsInAppData"), true));
    const QString folder = Settings::PerUserSettingsFolder(before);
    QDir().mkpath(folder);
    const QString elsewhere = project.path() + QStringLiteral("elsewhere.db");
    {
        SqliteConnection c;
        c.open(elsewhere, true);
    }
    {
        // The per-user settings.ini points at another database, so where DatabaseFile comes from
        // shows which settings file was read.
        QFile f(folder + QStringLiteral("settings.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Options]\nserver=" + elsewhere + "\n").toUtf8());
    }
    PlayerForms player;
    ctx(player).ProjectFolder = project.path();
    // The app name is set again once the player exists, before Init, so both contexts use the same
    // registry key.
    Settings::SetAppName(QStringLiteral("appdata-case"));
    EXPECT_TRUE(player.main->Init());
    // With the flag stored, the settings folder and file move to the per-user folder, and the
    // database location comes from the settings found there.
    EXPECT_EQ(ctx(player).SettingsFolder, folder);
    EXPECT_EQ(ctx(player).DatabaseFile, elsewhere);
    EXPECT_EQ(Settings::SettingsFile(ctx(player)), folder + QStringLiteral("settings.ini"));

    // A per-user folder that cannot be created keeps the project folder.
    Settings::SetAppName(QStringLiteral("blocked-case"));
    Registry::writeBool(Settings::RegistryKey(ctx(player)), QStringLiteral("SettingsInAppData"), true);
    const QString blocked = Settings::PerUserSettingsFolder(ctx(player));
    // A regular file takes the per-user folder's name without its trailing separator, e.g.
    // ".../blocked-case/" becomes the file ".../blocked-case", so that folder cannot be created.
    QDir().mkpath(QFileInfo(blocked.chopped(1)).absolutePath());
    {
        QFile f(blocked.chopped(1));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    dialogs->shown.clear();
    // ChooseSettingsFolder is expected to fail, fall back to the project folder and show exactly
    // one error.
    EXPECT_FALSE(Settings::ChooseSettingsFolder(ctx(player)));
    EXPECT_EQ(ctx(player).SettingsFolder, ctx(player).ProjectFolder);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Can't create directory for settings.ini"));
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Error"));
}

// Project files changed under a running player: the forms and the image pack were read at
// start and stay as they were; a report template is read when it runs, so a cut or removed
// one gives a message, and the player goes on and prints again once the file is back.
TEST_F(StartupTest, ProjectFilesChangedWhileRunning)
{
    project.copyFrom(QStringLiteral("examples/shop"));
    PlayerForms player;
    ASSERT_TRUE(player.start(project.path()));
    dialogs->shown.clear();
    // The original report is kept so that it can be written back at the end.
    const QByteArray report = project.read(QStringLiteral("Report/customers_by_city.fr3"));
    // forms.xml and graphics.dll are corrupted, and the report is cut to half its size, all after
    // start.
    project.write(QStringLiteral("forms.xml"), "<main><frmMain");
    project.write(QStringLiteral("graphics.dll"), "MZ");
    project.write(QStringLiteral("Report/customers_by_city.fr3"), report.left(report.size() / 2));

    auto *search = player.main->findChild<TdbButton *>(QStringLiteral("btnSearchCustomers"));
    auto *print = player.main->findChild<TdbButton *>(QStringLiteral("btnPrintCustomers"));
    ASSERT_TRUE(search && print);
    // Searching must work from the forms read at start, with no message about the corrupted files.
    OnButtonClick(search);
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QLatin1Char('\n')).toStdString();
    // Printing to PDF keeps the report run from waiting on a preview.
    print->dbReportOpenIn = rpoPDF;
    OnButtonClick(print);
    ASSERT_EQ(dialogs->shown.size(), 1) << dialogs->texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("message")) << dialogs->shown[0].text.toStdString();
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("customers_by_city.fr3")));

    // With the template gone, the message is expected to begin with the language's
    // report-file-not-found text.
    QFile::remove(project.path() + QStringLiteral("Report/customers_by_city.fr3"));
    dialogs->shown.clear();
    OnButtonClick(print);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(Lang().Report_file_not_found))
        << dialogs->shown[0].text.toStdString();

    project.write(QStringLiteral("Report/customers_by_city.fr3"), report);
    dialogs->shown.clear();
    OnButtonClick(print);
    ASSERT_EQ(dialogs->shown.size(), 1) << dialogs->texts().join(QLatin1Char('\n')).toStdString();
    // The restored template prints again, and the recorded text of this "desktop" entry is the PDF
    // path, which is removed afterwards.
    EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("desktop")); // the PDF, opened
    QFile::remove(dialogs->shown[0].text);
}

TEST_F(StartupTest, UnreadableSettingsGiveDefaultsAndUnwritableSettingsTheMessage)
{
    project.copyFrom(QStringLiteral("examples/shop"));
    // A folder named settings.ini can be neither read nor written as a file.
    QDir().mkpath(project.path() + QStringLiteral("settings.ini")); // neither readable nor writable as a file
    PlayerForms player;
    EXPECT_TRUE(player.start(project.path()));
    // Settings that cannot be read leave the defaults, so the player is not on MySQL and starts
    // without a message.
    EXPECT_FALSE((ctx(player).dbms == Dbms::MySQL));
    EXPECT_TRUE(ctx(player).DatabaseReady);
    EXPECT_TRUE(dialogs->shown.isEmpty());
    // Only Shutdown, where the settings are written, is expected to report the problem.
    player.main->Shutdown();
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("EIniFileException\r")));
    // Where the settings could not be kept, and what was lost.
    EXPECT_TRUE(dialogs->shown[0].text.contains(project.path() + QStringLiteral("settings.ini")))
        << dialogs->shown[0].text.toStdString();
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("were not kept")));
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Error"));
}

TEST_F(StartupTest, UnreachableMySQLServerReportsAndKeepsRunning)
{
    project.copyFrom(QStringLiteral("examples/shop"));
    // Port 1 on the loopback address is used as a server that cannot be reached.
    project.write(QStringLiteral("settings.ini"),
                  "[Options]\nDBMS=mysql\n[mysql]\nhost=127.0.0.1\nport=1\nusername=x\ndatabase=y\n");
    PlayerForms player;
    EXPECT_FALSE(player.start(project.path(), true));
    EXPECT_TRUE((ctx(player).dbms == Dbms::MySQL));
    // The dialect follows the DBMS setting even though the connection fails: MySQL quotes names
    // with backticks.
    EXPECT_EQ(ctx(player).dialect().quoteChar(), QStringLiteral("`"));
    EXPECT_FALSE(ctx(player).DatabaseReady);
    EXPECT_FALSE(MySQLConnection().isOpen());
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("127.0.0.1"))) << dialogs->shown[0].text.toStdString();
    // The options dialog lost its database page.
    EXPECT_FALSE(player.options->tabs->isTabVisible(0));
}

TEST_F(StartupTest, MySQLStartConnectsWithTheSavedPasswordAndCreatesTables)
{
    // This test needs a MariaDB server from the test support.
    REQUIRE_MARIADB();
    QString db;
    {
        MysqlConnection c;
        // A fresh database is created and its name is returned in db; this connection closes at
        // the end of the block.
        testdb::connectFresh(c, &db);
    }
    bool ok = false;
    const MysqlLogin server = testdb::serverLogin(&ok);
    project.copyFrom(QStringLiteral("examples/shop"));
    // The two-argument arg fills %3 and %4 together with the user name and the database name.
    project.write(
        QStringLiteral("settings.ini"),
        QStringLiteral("[Options]\nDBMS=mysql\n[mysql]\nhost=%1\nport=%2\nusername=%3\ndatabase=%4\nsavepassword=1\n")
            .arg(server.host)
            .arg(server.port)
            .arg(server.user, db)
            .toUtf8());
    PlayerForms player;
    ctx(player).ProjectFolder = project.path();
    RunMode::set({true, false}); // the login tries the stored values instead of waiting for a click
    Settings::SetAppName(QStringLiteral("mysql-case"));
    // The password is stored under the registry key for "mysql-case" so that Init can find it
    // because savepassword=1 is set.
    ASSERT_TRUE(
        PasswordStore::store(Settings::RegistryKey(ctx(player)), server.password, Settings::ScrambleKey(ctx(player))));
    EXPECT_TRUE(player.main->Init()) << dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ctx(player).DatabaseReady);
    auto rs = MySQLConnection().query(QStringLiteral("SHOW TABLES"));
    QStringList tables;
    for (; !rs->eof(); rs->next())
        tables << rs->value(0).toString();
    tables.sort();
    EXPECT_EQ(tables, ShopTables);
    // The result set is released before the database it reads from is dropped.
    rs.reset();
    testdb::dropDatabase(db);
}

TEST_F(StartupTest, LoginDialogShowsServerErrorsAndUnknownDatabases)
{
    REQUIRE_MARIADB();
    // Connection and player state are reset before this test begins, not only after it.
    ResetPlayerState();
    bool ok = false;
    const MysqlLogin server = testdb::serverLogin(&ok);
    TfrmMySQLLogin login;
    Settings::MySQLSettings s;
    s.login = server;
    // A wrong password must show the server's own "Access denied" text in one box.
    s.login.password = QStringLiteral("wrong");
    s.savePassword = true;
    login.loadSettings(s);
    EXPECT_FALSE(login.connectClicked());
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("Access denied")))
        << dialogs->shown[0].text.toStdString();

    s.login.password = server.password;
    s.login.database = QStringLiteral("no_such_db");
    login.loadSettings(s);
    dialogs->shown.clear();
    EXPECT_FALSE(login.connectClicked());
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Database no_such_db not found."));

    // An empty database name is refused with its own message, as an unknown name was above.
    s.login.database.clear();
    login.loadSettings(s);
    dialogs->shown.clear();
    EXPECT_FALSE(login.connectClicked());
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Please select a database."));

    s.login.port = 0;
    login.loadSettings(s);
    // With the port field holding "abc", connecting must fail with exactly one box, whatever its
    // text.
    login.edPort->setText(QStringLiteral("abc"));
    dialogs->shown.clear();
    EXPECT_FALSE(login.connectClicked());
    ASSERT_EQ(dialogs->shown.size(), 1);
    // The shared MySQL connection is closed so that later tests start without it.
    MySQLConnection().close();
}

// The player runs as a separate process in batch mode; exit code 0 or 1 and the text on stderr are
// what the test checks.
TEST(BatchMode, PlayerExitCodeAndStderr)
{
    TestProject good;
    good.copyFrom(QStringLiteral("examples/shop"));
    TestProject bad;
    bad.write(QStringLiteral("forms.xml"), "not xml at all");
    struct Case {
        TestProject *project;
        int exitCode;
        const char *stderrPart;
    } cases[] = {{&good, 0, ""}, {&bad, 1, "not a valid forms file"}};
    for (const Case &c : cases) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets this variable set to 1 and loses QT_QPA_PLATFORM, so it does not inherit
        // the test's platform choice.
        env.insert(QStringLiteral("ORVANTA_NO_KEYCHAIN"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORVANTA_PLAYER_EXE), {QStringLiteral("--batch"), c.project->path()});
        // Waiting is limited to 60 seconds; if the player has not finished by then, the test
        // stops.
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
        // The good project's expected part is empty, which any stderr text contains.
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.stderrPart))) << err.toStdString();
    }
    // The batch run of the good project must have created every table.
    EXPECT_EQ(sqliteTables(good.path() + QStringLiteral("sqlite.db")), ShopTables);
}

} // namespace
