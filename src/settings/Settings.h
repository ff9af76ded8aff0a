#pragma once
// settings.ini in the settings folder, and the per-user choices kept in the registry file.
#include "db/mysql/MysqlConnection.h"
#include "settings/AppContext.h"

#include <QString>
#include <functional>

class IniFile;
class QWidget;

namespace Settings {

// The name the per-user keys are filed under: the executable's file name when it runs from
// its own project folder, otherwise the project folder's name (one player, many projects).
QString AppName(const AppContext &ctx);
void SetAppName(const QString &name);
// "Software\OrvantaConfigs\" + AppName + "\"
QString RegistryKey(const AppContext &ctx);
QString PerUserSettingsFolder(const AppContext &ctx);

// Decides SettingsFolder from the registry flag "SettingsInAppData"; when the per-user folder
// cannot be created the message is shown and the project folder stays. False in that case.
bool ChooseSettingsFolder(AppContext &ctx, QWidget *owner = nullptr);
bool SettingsInAppData(const AppContext &ctx);
QString SettingsFileName(const AppContext &ctx);
// Text of TApplication.SettingsFile.
inline QString SettingsFile(const AppContext &ctx) { return SettingsFileName(ctx); }

struct DatabaseOptions {
    QString server; // configured SQLite file, empty for the default
    bool visibleOptions = true;
    bool visibleReport = true;
    bool visibleDBLocation = true;
};
DatabaseOptions ReadDatabaseOptions(const AppContext &ctx);

struct MySQLSettings {
    Dbms dbms = Dbms::SQLite;
    MysqlLogin login;
    bool savePassword = false;
};
MySQLSettings ReadMySQLSettings(const AppContext &ctx);
// A password given for this run only (a batch job's password file): the login uses it, and
// it is never stored.
void SetMySQLPasswordOverride(const QString &password);
bool MySQLPasswordOverridden();
// Writes the [mysql] section (and DBMS when s says MySQL) and, when asked, keeps the password.
void SaveMySQLSettings(const AppContext &ctx, const MySQLSettings &s, QWidget *owner = nullptr);
QString ScrambleKey(const AppContext &ctx);
// The box shown when a settings or registry file cannot be written: class, CR, message.
void ShowWriteError(QWidget *owner, const QString &errorClass, const QString &message);

// The writability test of the "check" section. False with the error class and message.
bool CheckSettingsWritable(const AppContext &ctx, QString *errorClass, QString *message);
// At close: the test, then the grid widths; a failure shows the message and saves nothing.
void SaveSettings(const AppContext &ctx);
// Start-up: column counts and widths of the grids.
void LoadGridColumns(const AppContext &ctx);

// Grid widths are read and written by the grid code; it registers itself here.
using GridColumnsHandler = std::function<void(IniFile &ini)>;
void SetGridColumnsHandlers(GridColumnsHandler load, GridColumnsHandler save);

} // namespace Settings
