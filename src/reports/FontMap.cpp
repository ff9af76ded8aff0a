/*
 * Maps template font names onto installed families and builds the fonts used to measure and draw
 * text. MappedFontFamily looks a name up in kMappings, falls back through Liberation Sans and then
 * DejaVu Sans, and caches each answer under g_mutex. InstallFontSubstitutions runs first in both
 * entry points and registers kFallbacks behind the target families once.
 */
#include "reports/FontMap.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <cmath>

namespace reports {

namespace {

struct Mapping {
    const char *windows;
    const char *family;
};

// Metric-compatible first; Verdana and Tahoma have no metric twin, DejaVu Sans (a Vera
// descendant) is the nearest in width.
const Mapping kMappings[] = {
    {"arial", "Liberation Sans"},
    {"arial narrow", "Liberation Sans Narrow"},
    {"helvetica", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},
    {"microsoft sans serif", "Liberation Sans"},
    {"segoe ui", "Liberation Sans"},
    {"calibri", "Liberation Sans"},
    {"times new roman", "Liberation Serif"},
    {"times", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
    {"cambria", "Liberation Serif"},
    {"georgia", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
    {"lucida console", "Liberation Mono"},
    {"consolas", "Liberation Mono"},
    {"verdana", "DejaVu Sans"},
    {"tahoma", "DejaVu Sans"},
};

const char *const kFallbacks[] = {"DejaVu Sans", "WenQuanYi Micro Hei", "DejaVu Serif"};

QMutex g_mutex;
QHash<QString, QString> g_cache;

bool installed(const QString &family)
{
    // The family list is read once, on the first call; fonts installed later are not seen.
    static const QStringList families = QFontDatabase::families();
    return families.contains(family, Qt::CaseInsensitive);
}

} // namespace

void InstallFontSubstitutions()
{
    // The static initialiser runs the registration exactly once, even with concurrent callers.
    static bool done = [] {
        QStringList fallbacks;
        for (const char *f : kFallbacks)
            fallbacks << QString::fromLatin1(f);
        for (const Mapping &m : kMappings)
            QFont::insertSubstitutions(QString::fromLatin1(m.family), fallbacks);
        for (const char *f : {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans"})
            QFont::insertSubstitutions(QString::fromLatin1(f), fallbacks);
        return true;
    }();
    (void)done;
}

QString MappedFontFamily(const QString &windowsName)
{
    InstallFontSubstitutions();
    QMutexLocker lock(&g_mutex);
    // The cache key is the name as given, so "Arial" and " arial " are cached separately, though
    // both map alike.
    auto it = g_cache.constFind(windowsName);
    if (it != g_cache.cend())
        return *it;
    QString key = windowsName.trimmed().toLower();
    if (key.startsWith(u'@')) // vertical CJK fonts
        key.remove(0, 1);
    QString family;
    for (const Mapping &m : kMappings)
        if (key == QLatin1String(m.windows)) {
            family = QString::fromLatin1(m.family);
            break;
        }
    // Example: Arial Narrow without Liberation Sans Narrow installed becomes Liberation Sans. An
    // unmapped name that is installed stays as written, and an unmapped missing one tries
    // Liberation Sans. Anything still missing ends as DejaVu Sans, which is returned even if it
    // too is absent.
    if (family.isEmpty() || !installed(family)) {
        if (!family.isEmpty() && family.startsWith(u"Liberation Sans"))
            family = QStringLiteral("Liberation Sans");
        else if (family.isEmpty() && installed(windowsName.trimmed()))
            family = windowsName.trimmed();
        else if (family.isEmpty())
            family = QStringLiteral("Liberation Sans");
        if (!installed(family))
            family = QStringLiteral("DejaVu Sans");
    }
    g_cache.insert(windowsName, family);
    return family;
}

QFont ReportFont(const QString &family, double pixels, int styleBits)
{
    InstallFontSubstitutions();
    QFont f(family);
    // The sign of the size is dropped and the size is rounded, then held within 1..2000: -13.4
    // gives 13.
    int px = int(std::lround(std::fabs(pixels)));
    f.setPixelSize(qBound(1, px, 2000));
    f.setBold(styleBits & 1);
    f.setItalic(styleBits & 2);
    f.setUnderline(styleBits & 4);
    f.setStrikeOut(styleBits & 8);
    // With no hinting and no kerning, measured widths do not shift with grid fitting or pair
    // adjustments.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

} // namespace reports
