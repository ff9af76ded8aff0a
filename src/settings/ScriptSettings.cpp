#include "settings/ScriptSettings.h"

#include "util/IniFile.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace {

constexpr size_t kMB = size_t(1) << 20;

// A control group's memory limit in bytes: cgroup v2's memory.max, or v1's
// memory/memory.limit_in_bytes; 0 for "max", a missing file or a value no machine has.
size_t cgroupLimit(const QString &root)
{
    for (const QString &name : {QStringLiteral("/memory.max"), QStringLiteral("/memory/memory.limit_in_bytes")}) {
        QFile f(root + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const qulonglong v = QString::fromLatin1(f.readAll()).trimmed().toULongLong(&ok);
        // v1 says "no limit" with a huge number rounded to the page size.
        if (ok && v > 0 && v < (qulonglong(1) << 60))
            return size_t(v);
    }
    return 0;
}

size_t physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? size_t(pages) * size_t(page) : 0;
}

// The machine's memory, or the control group's limit where that is less; 0 when neither is known.
size_t withinGroup(size_t machine, size_t group) { return group && (!machine || group < machine) ? group : machine; }

} // namespace

size_t ScriptSettings::machineMemoryBytes(const QString &cgroupRoot)
{
    return withinGroup(physicalMemory(), cgroupLimit(cgroupRoot));
}

size_t ScriptSettings::reserveFor(size_t total) { return std::clamp(total / 16, 64 * kMB, 256 * kMB); }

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

    const double mb = ini.readString(section, QStringLiteral("memorylimit")).trimmed().toDouble(&ok);
    if (ok && mb == 0)
        return s; // the guard off: neither limit
    const size_t group = cgroupLimit(QString::fromLatin1(kCgroupRoot));
    const size_t total = withinGroup(physicalMemory(), group);
    const size_t reserve = reserveFor(total);
    if (ok && std::isfinite(mb) && mb > 0 && mb < 1e12)
        s.maxResidentBytes = size_t(mb * double(kMB));
    else if (group > reserve) // a container's limit is not what the machine reports as available
        s.maxResidentBytes = group - reserve;
    s.minAvailableBytes = total ? reserve : 0;
    s.memoryLimitHint = QStringLiteral("To allow more, raise memorylimit (MB) in settings.ini, section [script]; "
                                       "0 turns the memory guard off.");
    return s;
}
