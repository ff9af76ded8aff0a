// Ini reader fuzz target: whatever the bytes, reading must not crash, every section and
// key must be readable, and what is written must read back as the same ini.
#include "util/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_ini: %s\n", what);
        std::abort();
    }
}

bool sameContent(const IniFile &a, const IniFile &b)
{
    if (a.sections() != b.sections())
        return false;
    for (const QString &s : a.sections())
        if (a.entries(s) != b.entries(s))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile ini;
    ini.loadFromData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    const QStringList sections = ini.sections();
    for (const QString &s : sections) {
        check(ini.hasSection(s), "listed section not found");
        for (const auto &[key, value] : ini.entries(s)) {
            check(ini.hasKey(s, key), "listed key not found");
            (void)ini.readString(s, key);
            (void)ini.readInteger(s, key, 0);
            (void)ini.readBool(s, key, false);
            (void)StrToIntDef(value, 0);
        }
    }

    const QByteArray written = ini.toData();
    IniFile back;
    back.loadFromData(written);
    check(sameContent(ini, back), "written ini reads back differently");
    check(back.toData() == written, "writing is not stable");

    // Writes with names taken from what was read must be read back and survive another
    // round through the text.
    if (!sections.isEmpty()) {
        const QString s = sections.last();
        const QStringList keys = ini.keys(s);
        if (!keys.isEmpty()) {
            const QString value = QLatin1Char('<') + sections.first() + QLatin1Char('>');
            ini.writeString(s, keys.first(), value);
            check(ini.readString(s, keys.first()) == value, "written value not read");
        }
        ini.writeInteger(sections.first(), QStringLiteral("n"), int(size));
        check(ini.readInteger(sections.first(), QStringLiteral("n"), -1) == int(size), "written integer not read");
        if (sections.size() > 1)
            ini.eraseSection(s);
        IniFile again;
        again.loadFromData(ini.toData());
        check(sameContent(ini, again), "rewritten ini reads back differently");
    }
    return 0;
}
