/*
 * Finds settings.ini and the per-user registry key for the running project, and reads and writes
 * the [Options] and [mysql] sections through IniFile. AppName feeds both RegistryKey and
 * PerUserSettingsFolder. The file functions rely on ctx.SettingsFolder having been set, normally
 * by ChooseSettingsFolder, since SettingsFileName only appends "settings.ini" to it. The MySQL
 * password does not go into the ini file: it goes to PasswordStore unless a per-run override is
 * set. Grid column widths go through handlers registered with SetGridColumnsHandlers; without
 * them, loading and saving grids does nothing.
 */
#include "settings/Settings.h"

#include "core/Dialogs.h"
#include "settings/PasswordStore.h"
#include "settings/Registry.h"
#include "util/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Settings {

namespace {
// Set by SetAppName; when it is not empty it replaces the name worked out from the executable and
// project folder.
QString g_appName;
GridColumnsHandler g_loadGrids;
GridColumnsHandler g_saveGrids;

const QString Options = QStringLiteral("Options");
const QString MySql = QStringLiteral("mysql");
} // namespace

QString AppName(const AppContext &ctx)
{
    if (!g_appName.isEmpty())
        return g_appName;
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString exeDir = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    const QString project = QDir(ctx.ProjectFolder).absolutePath();
    // Both paths are made absolute before they are compared. Example: executable "player" in
    // /opt/p with ProjectFolder /opt/p gives "player"; with ProjectFolder /home/u/Game it gives
    // "Game".
    if (ctx.ProjectFolder.isEmpty() || project == exeDir)
        return exe.isEmpty() ? QStringLiteral("orvanta-player") : exe;
    return QDir(project).dirName();
}

void SetAppName(const QString &name) { g_appName = name; }

QString RegistryKey(const AppContext &ctx)
{
    return QStringLiteral("Software\\OrvantaConfigs\\") + AppName(ctx) + QStringLiteral("\\");
}

QString PerUserSettingsFolder(const AppContext &ctx)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Orvanta/Configs/")
        + AppName(ctx) + QStringLiteral("/");
}

bool SettingsInAppData(const AppContext &ctx)
{
    return Registry::readBool(RegistryKey(ctx), QStringLiteral("SettingsInAppData"), false);
}

bool ChooseSettingsFolder(AppContext &ctx, QWidget *owner)
{
    // The project folder is the default and stays if creating the per-user folder fails, so
    // ctx.SettingsFolder is set on every return.
    ctx.SettingsFolder = ctx.ProjectFolder;
    if (!SettingsInAppData(ctx))
        return true;
    const QString folder = PerUserSettingsFolder(ctx);
    // mkpath also succeeds when the folder already exists.
    if (QDir().mkpath(folder)) {
        ctx.SettingsFolder = folder;
        return true;
    }
    Dialogs::instance().messageBox(owner, QStringLiteral("Can't create directory for settings.ini"),
                                   QStringLiteral("Error"), Dialogs::NoIcon, Dialogs::Ok);
    return false;
}

QString SettingsFileName(const AppContext &ctx) { return ctx.SettingsFolder + QStringLiteral("settings.ini"); }

DatabaseOptions ReadDatabaseOptions(const AppContext &ctx)
{
    const IniFile ini(SettingsFileName(ctx));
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
    // An empty or missing passwordkey falls back to the built-in key, so storing and loading agree
    // as long as settings.ini is not changed between them.
    return key.isEmpty() ? PasswordStore::defaultScrambleKey() : key;
}

QString ScrambleKey(const AppContext &ctx) { return scrambleKeyOf(IniFile(SettingsFileName(ctx))); }

void ShowWriteError(QWidget *owner, const QString &errorClass, const QString &message)
{
    Dialogs::instance().messageBox(owner, errorClass + QStringLiteral("\r") + message, QStringLiteral("Error"),
                                   Dialogs::Error, Dialogs::Ok);
}

namespace {
QString &passwordOverride()
{
    static QString password;
    return password;
}
} // namespace

void SetMySQLPasswordOverride(const QString &password) { passwordOverride() = password; }
bool MySQLPasswordOverridden() { return !passwordOverride().isEmpty(); }

MySQLSettings ReadMySQLSettings(const AppContext &ctx)
{
    const IniFile ini(SettingsFileName(ctx));
    MySQLSettings s;
    s.dbms = ini.readString(Options, QStringLiteral("DBMS"), QStringLiteral("sqlite")) == QLatin1String("mysql")
        ? Dbms::MySQL
        : Dbms::SQLite;
    s.login.host = ini.readString(MySql, QStringLiteral("host"));
    s.login.port = ini.readInteger(MySql, QStringLiteral("port"), 3306);
    s.login.user = ini.readString(MySql, QStringLiteral("username"));
    s.login.database = ini.readString(MySql, QStringLiteral("database"));
    s.savePassword = ini.readBool(MySql, QStringLiteral("savepassword"), false);
    // The override wins even when savepassword is false, so a batch job's password is used without
    // being read from or written to the store.
    if (MySQLPasswordOverridden())
        s.login.password = passwordOverride();
    else if (s.savePassword)
        s.login.password = PasswordStore::load(RegistryKey(ctx), scrambleKeyOf(ini));
    return s;
}

void SaveMySQLSettings(const AppContext &ctx, const MySQLSettings &s, QWidget *owner)
{
    IniFile ini(SettingsFileName(ctx));
    // Only the MySQL case writes DBMS; with SQLite the DBMS value already in the file is left as
    // it is.
    if (s.dbms == Dbms::MySQL)
        ini.writeString(Options, QStringLiteral("DBMS"), QStringLiteral("mysql"));
    ini.writeString(MySql, QStringLiteral("host"), s.login.host);
    // A zero or negative port is stored as the default 3306.
    ini.writeInteger(MySql, QStringLiteral("port"), s.login.port > 0 ? s.login.port : 3306);
    ini.writeString(MySql, QStringLiteral("username"), s.login.user);
    ini.writeString(MySql, QStringLiteral("database"), s.login.database);
    ini.writeBool(MySql, QStringLiteral("savepassword"), s.savePassword);
    QString error;
    if (!ini.save(&error))
        ShowWriteError(owner, QStringLiteral("EIniFileException"), error);
    // The scramble key comes from the ini just saved, so a passwordkey set in the file is
    // honoured. The store is skipped while an override is active, so the per-run password never
    // reaches the store. The error string is reused, so a store failure replaces any ini message
    // already shown.
    if (s.savePassword && !MySQLPasswordOverridden()
        && !PasswordStore::store(RegistryKey(ctx), s.login.password, scrambleKeyOf(ini), &error))
        ShowWriteError(owner, QStringLiteral("ERegistryException"), error);
}

bool CheckSettingsWritable(const AppContext &ctx, QString *errorClass, QString *message)
{
    IniFile ini(SettingsFileName(ctx));
    // A "check" section is written and then erased, so the saved file gains nothing and the result
    // only says whether settings.ini can be written.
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

void SaveSettings(const AppContext &ctx)
{
    // Said at close, when the user can still copy the widths elsewhere or free the disk.
    const QString notKept = QStringLiteral("\rThe settings of this session (the grids' column widths) were not kept.");
    QString cls, msg;
    // The test runs first, so an unwritable file is reported once and the grid handler is never
    // called.
    if (!CheckSettingsWritable(ctx, &cls, &msg)) {
        ShowWriteError(nullptr, cls, msg + notKept);
        return;
    }
    // With no save handler registered there is nothing more to write; the check above has already
    // reported any error.
    if (!g_saveGrids)
        return;
    IniFile ini(SettingsFileName(ctx));
    g_saveGrids(ini);
    QString error;
    if (!ini.save(&error))
        ShowWriteError(nullptr, QStringLiteral("EIniFileException"), error + notKept);
}

void LoadGridColumns(const AppContext &ctx)
{
    if (!g_loadGrids)
        return;
    IniFile ini(SettingsFileName(ctx));
    g_loadGrids(ini);
}

void SetGridColumnsHandlers(GridColumnsHandler load, GridColumnsHandler save)
{
    g_loadGrids = std::move(load);
    g_saveGrids = std::move(save);
}

} // namespace Settings
