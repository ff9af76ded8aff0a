#include "settings/ScriptSettings.h"

#include "util/IniFile.h"

#include <algorithm>

ScriptSettings ScriptSettings::read(const AppContext &ctx, bool batch)
{
    ScriptSettings s;
    const QString section = QStringLiteral("script"), key = QStringLiteral("timelimit");
    const QString folder = ctx.SettingsFolder.isEmpty() ? ctx.ProjectFolder : ctx.SettingsFolder;
    const IniFile ini(folder + QStringLiteral("settings.ini"));
    const int fallback = batch && !ini.hasKey(section, key) ? 0 : 30;
    s.timeLimitSeconds = std::max(0, ini.readInteger(section, key, fallback));
    s.timeLimitHint = QStringLiteral("To allow more, raise timelimit (seconds) in settings.ini, section [script]; "
                                     "0 turns the limit off.");
    return s;
}
