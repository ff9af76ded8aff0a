#include "settings/Settings.h"

#include "app/Dialogs.h"
#include "app/Globals.h"
#include "settings/PasswordStore.h"
#include "settings/Registry.h"
#include "util/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Settings {

namespace {
QString g_appName;
GridColumnsHandler g_loadGrids;
GridColumnsHandler g_saveGrids;

const QString Options = QStringLiteral("Options");
const QString MySql = QStringLiteral("mysql");
} // namespace

QString AppName()
{
    if (!g_appName.isEmpty())
        return g_appName;
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString exeDir = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    const QString project = QDir(G().ProjectFolder).absolutePath();
    if (G().ProjectFolder.isEmpty() || project == exeDir)
        return exe.isEmpty() ? QStringLiteral("orvanta-player") : exe;
    return QDir(project).dirName();
}

void SetAppName(const QString &name) { g_appName = name; }

QString RegistryKey() { return QStringLiteral("Software\\OrvantaConfigs\\") + AppName() + QStringLiteral("\\"); }

QString PerUserSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Orvanta/Configs/")
        + AppName() + QStringLiteral("/");
}

bool SettingsInAppData() { return Registry::readBool(RegistryKey(), QStringLiteral("SettingsInAppData"), false); }

bool ChooseSettingsFolder(QWidget *owner)
{
    G().SettingsFolder = G().ProjectFolder;
    if (!SettingsInAppData())
        return true;
    const QString folder = PerUserSettingsFolder();
    if (QDir().mkpath(folder)) {
        G().SettingsFolder = folder;
        return true;
    }
    Dialogs::instance().messageBox(owner, QStringLiteral("Can't create directory for settings.ini"),
                                   QStringLiteral("Error"), Dialogs::NoIcon, Dialogs::Ok);
    return false;
}

QString SettingsFileName() { return G().SettingsFolder + QStringLiteral("settings.ini"); }

DatabaseOptions ReadDatabaseOptions()
{
    const IniFile ini(SettingsFileName());
    DatabaseOptions o;
    o.server = ini.readString(Options, QStringLiteral("server"));
    o.visibleOptions = ini.readBool(Options, QStringLiteral("VisibleOptions"), true);
    o.visibleReport = ini.readBool(Options, QStringLiteral("VisibleReport"), true);
    o.visibleDBLocation = ini.readBool(Options, QStringLiteral("VisibleDBLocation"), true);
    return o;
}

static QString scrambleKeyOf(const IniFile &ini)
{
    const QString key = ini.readString(MySql, QStringLiteral("passwordkey"));
    return key.isEmpty() ? PasswordStore::defaultScrambleKey() : key;
}

QString ScrambleKey() { return scrambleKeyOf(IniFile(SettingsFileName())); }

void ShowWriteError(QWidget *owner, const QString &errorClass, const QString &message)
{
    Dialogs::instance().messageBox(owner, errorClass + QStringLiteral("\r") + message, QStringLiteral("Error"),
                                   Dialogs::Error, Dialogs::Ok);
}

MySQLSettings ReadMySQLSettings()
{
    const IniFile ini(SettingsFileName());
    MySQLSettings s;
    s.isMySQL = ini.readString(Options, QStringLiteral("DBMS"), QStringLiteral("sqlite")) == QLatin1String("mysql");
    s.login.host = ini.readString(MySql, QStringLiteral("host"));
    s.login.port = ini.readInteger(MySql, QStringLiteral("port"), 3306);
    s.login.user = ini.readString(MySql, QStringLiteral("username"));
    s.login.database = ini.readString(MySql, QStringLiteral("database"));
    s.savePassword = ini.readBool(MySql, QStringLiteral("savepassword"), false);
    if (s.savePassword)
        s.login.password = PasswordStore::load(RegistryKey(), scrambleKeyOf(ini));
    return s;
}

void SaveMySQLSettings(const MySQLSettings &s, QWidget *owner)
{
    IniFile ini(SettingsFileName());
    if (G().IsMySQL)
        ini.writeString(Options, QStringLiteral("DBMS"), QStringLiteral("mysql"));
    ini.writeString(MySql, QStringLiteral("host"), s.login.host);
    ini.writeInteger(MySql, QStringLiteral("port"), s.login.port > 0 ? s.login.port : 3306);
    ini.writeString(MySql, QStringLiteral("username"), s.login.user);
    ini.writeString(MySql, QStringLiteral("database"), s.login.database);
    ini.writeBool(MySql, QStringLiteral("savepassword"), s.savePassword);
    QString error;
    if (!ini.save(&error))
        ShowWriteError(owner, QStringLiteral("EIniFileException"), error);
    if (s.savePassword && !PasswordStore::store(RegistryKey(), s.login.password, scrambleKeyOf(ini), &error))
        ShowWriteError(owner, QStringLiteral("ERegistryException"), error);
}

bool CheckSettingsWritable(QString *errorClass, QString *message)
{
    IniFile ini(SettingsFileName());
    ini.writeString(QStringLiteral("check"), QStringLiteral("check"), QStringLiteral("check"));
    ini.eraseSection(QStringLiteral("check"));
    QString error;
    if (ini.save(&error))
        return true;
    if (errorClass)
        *errorClass = QStringLiteral("EIniFileException");
    if (message)
        *message = error;
    return false;
}

void SaveSettings()
{
    QString cls, msg;
    if (!CheckSettingsWritable(&cls, &msg)) {
        ShowWriteError(nullptr, cls, msg);
        return;
    }
    if (!g_saveGrids)
        return;
    IniFile ini(SettingsFileName());
    g_saveGrids(ini);
    QString error;
    if (!ini.save(&error))
        ShowWriteError(nullptr, QStringLiteral("EIniFileException"), error);
}

void LoadGridColumns()
{
    if (!g_loadGrids)
        return;
    IniFile ini(SettingsFileName());
    g_loadGrids(ini);
}

void SetGridColumnsHandlers(GridColumnsHandler load, GridColumnsHandler save)
{
    g_loadGrids = std::move(load);
    g_saveGrids = std::move(save);
}

} // namespace Settings
