#include "settings/ScriptSettings.h"

#include "util/IniFile.h"

#include <algorithm>
#include <cmath>

ScriptSettings ScriptSettings::read(const AppContext &ctx, bool batch)
{
    ScriptSettings s;
    const QString section = QStringLiteral("script"), key = QStringLiteral("timelimit");
    const QString folder = ctx.SettingsFolder.isEmpty() ? ctx.ProjectFolder : ctx.SettingsFolder;
    const IniFile ini(folder + QStringLiteral("settings.ini"));
    s.timeLimitSeconds = batch && !ini.hasKey(section, key) ? 0 : 30;
    bool ok = false;
    const double value = ini.readString(section, key).trimmed().toDouble(&ok);
    if (ok && std::isfinite(value))
        s.timeLimitSeconds = std::max(0.0, value);
    s.timeLimitHint = QStringLiteral("To allow more, raise timelimit (seconds) in settings.ini, section [script]; "
                                     "0 turns the limit off.");
    return s;
}
