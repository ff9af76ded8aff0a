// settings.ini, the registry file, the password store and the options dialog.
#include "settings/AppContext.h"
#include "settings/Lang.h"
#include "settings/PasswordStore.h"
#include "settings/Registry.h"
#include "settings/Settings.h"
#include "settings/TfrmMySQLLogin.h"
#include "settings/TfrmOptionsVorn.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProject.h"
#include "util/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        app.ProjectFolder = project.path();
        app.SettingsFolder = project.path();
        Settings::SetAppName(QStringLiteral("settings-%1").arg(++counter));
    }
    void TearDown() override { ResetPlayerState(); }
    IniFile settingsIni() const { return IniFile(project.path() + QStringLiteral("settings.ini")); }

    static inline int counter = 0;
    ScriptedDialogs *dialogs = nullptr;
    TestProject project;
    AppContext app;
};

TEST(PasswordScramble, RoundTripKeepsEveryCharacterAndLength)
{
    const QString key = PasswordStore::defaultScrambleKey();
    ASSERT_EQ(key.size(), 25);
    for (const QString &pw : {QString(), QStringLiteral("secret"), QStringLiteral("пароль-✓-😀"),
                              QString(QChar(0xFFFF)) + QChar(0xD800) + QStringLiteral("x").repeated(60)}) {
        const QString s = PasswordStore::scramble(pw, key);
        EXPECT_EQ(s.size(), pw.size());
        EXPECT_EQ(PasswordStore::unscramble(s, key), pw);
    }
    // Character i moves by key character (i + 1) mod 25, modulo 65536.
    const QString s = PasswordStore::scramble(QString(QChar(0xFFFF)) + QStringLiteral("a"), key);
    EXPECT_EQ(s[0].unicode(), char16_t(0xFFFF + key[1].unicode()));
    EXPECT_EQ(s[1].unicode(), char16_t(u'a' + key[2].unicode()));
}

TEST_F(SettingsTest, PasswordFallsBackToThePrivateRegistryFile)
{
    const QString key = Settings::RegistryKey(app);
    ASSERT_TRUE(PasswordStore::store(key, QStringLiteral("пароль"), Settings::ScrambleKey(app)));
    EXPECT_EQ(PasswordStore::lastBackend(), QStringLiteral("registry"));
    EXPECT_EQ(PasswordStore::load(key, Settings::ScrambleKey(app)), QStringLiteral("пароль"));
    const QByteArray file = [] {
        QFile f(Registry::fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_FALSE(file.contains(QStringLiteral("пароль").toUtf8()));
    const auto perms = QFileInfo(Registry::fileName()).permissions();
    EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(perms
                  & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                     | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    // A different scramble key (a setting) cannot read it back.
    EXPECT_NE(PasswordStore::load(key, QStringLiteral("abcdefghijklmnopqrstuvwxy")), QStringLiteral("пароль"));
}

TEST_F(SettingsTest, ReadingSettingsWithDefaults)
{
    struct Case {
        const char *ini;
        bool mysql;
        int port;
        bool visibleOptions;
        QString server;
    } cases[] = {
        {"", false, 3306, true, {}},
        {"[Options]\nDBMS=mysql\n[mysql]\nport=3310\n", true, 3310, true, {}},
        {"[Options]\nDBMS=MySQL\n", false, 3306, true, {}}, // only the exact text selects MySQL
        {"[options]\ndbms=mysql\nVisibleOptions=0\nserver=/data/x.db\n[MYSQL]\nport=abc\n", true, 3306, false,
         "/data/x.db"},
    };
    for (const Case &c : cases) {
        project.write(QStringLiteral("settings.ini"), c.ini);
        const Settings::MySQLSettings m = Settings::ReadMySQLSettings(app);
        const Settings::DatabaseOptions o = Settings::ReadDatabaseOptions(app);
        EXPECT_EQ(m.dbms == Dbms::MySQL, c.mysql) << c.ini;
        EXPECT_EQ(m.login.port, c.port) << c.ini;
        EXPECT_EQ(o.visibleOptions, c.visibleOptions) << c.ini;
        EXPECT_TRUE(o.visibleReport && o.visibleDBLocation) << c.ini;
        EXPECT_EQ(o.server, c.server) << c.ini;
    }
}

TEST_F(SettingsTest, SavedPasswordOnlyWhenTheBoxIsChecked)
{
    app.dbms = Dbms::MySQL;
    Settings::MySQLSettings s;
    s.dbms = Dbms::MySQL;
    s.login = {QStringLiteral("db.local"), 3307, QStringLiteral("ann"), QStringLiteral("pw1"), QStringLiteral("shop")};
    s.savePassword = true;
    Settings::SaveMySQLSettings(app, s);
    IniFile ini = settingsIni();
    EXPECT_EQ(ini.readString(QStringLiteral("Options"), QStringLiteral("DBMS")), QStringLiteral("mysql"));
    EXPECT_EQ(ini.readString(QStringLiteral("mysql"), QStringLiteral("host")), QStringLiteral("db.local"));
    EXPECT_EQ(ini.readString(QStringLiteral("mysql"), QStringLiteral("port")), QStringLiteral("3307"));
    EXPECT_EQ(ini.readString(QStringLiteral("mysql"), QStringLiteral("savepassword")), QStringLiteral("1"));
    EXPECT_FALSE(project.read(QStringLiteral("settings.ini")).contains("pw1"));
    EXPECT_EQ(Settings::ReadMySQLSettings(app).login.password, QStringLiteral("pw1"));

    // Unchecked: the old stored value stays, but the next start shows an empty password.
    s.savePassword = false;
    s.login.password = QStringLiteral("pw2");
    Settings::SaveMySQLSettings(app, s);
    EXPECT_TRUE(Registry::valueExists(Settings::RegistryKey(app), QStringLiteral("fordata")));
    EXPECT_TRUE(Settings::ReadMySQLSettings(app).login.password.isEmpty());

    // The login dialog: port text that is not a number is saved as 3306.
    TfrmMySQLLogin login;
    login.setContext(&app);
    login.loadSettings(Settings::ReadMySQLSettings(app));
    login.edPort->setText(QStringLiteral("x"));
    EXPECT_EQ(login.currentSettings().login.port, 3306);
}

TEST_F(SettingsTest, OptionsDialogWritesServerThenMovesTheSettingsFolder)
{
    SetLangDefaults();
    project.write(QStringLiteral("settings.ini"), "[mysql]\nhost=h1\n");
    TfrmMySQLLogin login;
    login.setContext(&app);
    login.loadSettings(Settings::ReadMySQLSettings(app));
    TfrmOptionsVorn options;
    options.setContext(&app);
    options.prepare();
    EXPECT_TRUE(options.rbAppFolder->isChecked());
    EXPECT_FALSE(options.edFileName->isEnabled());
    EXPECT_TRUE(options.rbSettingsIniApp->isChecked());

    options.rbDBFilename->click();
    EXPECT_TRUE(options.edFileName->isEnabled());
    options.edFileName->setText(QStringLiteral("/data/shop.db"));
    options.rbSettingsIniAppData->click();
    options.applyAndClose();

    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Restart the program to apply the settings."));
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Information"));
    // server went to the old file, the MySQL section to the new one.
    EXPECT_EQ(settingsIni().readString(QStringLiteral("Options"), QStringLiteral("server")),
              QStringLiteral("/data/shop.db"));
    EXPECT_EQ(app.SettingsFolder, Settings::PerUserSettingsFolder(app));
    const IniFile moved(Settings::PerUserSettingsFolder(app) + QStringLiteral("settings.ini"));
    EXPECT_EQ(moved.readString(QStringLiteral("mysql"), QStringLiteral("host")), QStringLiteral("h1"));
    EXPECT_FALSE(moved.hasKey(QStringLiteral("Options"), QStringLiteral("server")));
    EXPECT_TRUE(Settings::SettingsInAppData(app));

    // Showing it again reflects the choices; "application folder" removes the key.
    app.SettingsFolder = project.path();
    options.prepare();
    EXPECT_TRUE(options.rbDBFilename->isChecked());
    EXPECT_EQ(options.edFileName->text(), QStringLiteral("/data/shop.db"));
    EXPECT_TRUE(options.rbSettingsIniAppData->isChecked());
    options.rbAppFolder->click();
    options.rbSettingsIniApp->click();
    options.applyAndClose();
    EXPECT_FALSE(settingsIni().hasKey(QStringLiteral("Options"), QStringLiteral("server")));
    EXPECT_FALSE(Settings::SettingsInAppData(app));
    EXPECT_EQ(app.SettingsFolder, project.path());
}

TEST_F(SettingsTest, SaveSettingsChecksWritabilityAndLeavesNoCheckSection)
{
    project.write(QStringLiteral("settings.ini"), "[Grids]\nfrmMain.grid.ColCount=2\n");
    int saved = 0;
    Settings::SetGridColumnsHandlers(nullptr, [&](IniFile &ini) {
        ++saved;
        ini.writeInteger(QStringLiteral("Grids"), QStringLiteral("frmMain.grid.0"), 120);
    });
    Settings::SaveSettings(app);
    EXPECT_EQ(saved, 1);
    const IniFile ini = settingsIni();
    EXPECT_FALSE(ini.hasSection(QStringLiteral("check")));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Grids"), QStringLiteral("frmMain.grid.0"), 0), 120);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Grids"), QStringLiteral("frmMain.grid.ColCount"), 0), 2);
    EXPECT_TRUE(dialogs->shown.isEmpty());

    // Not writable: the message, and the grids are not asked.
    app.SettingsFolder = project.path() + QStringLiteral("no/such/folder/");
    Settings::SaveSettings(app);
    EXPECT_EQ(saved, 1);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("EIniFileException\r")));
    Settings::SetGridColumnsHandlers(nullptr, nullptr);
}

} // namespace
