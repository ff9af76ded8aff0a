/*
 * Turns a memo's display format into a spreadsheet number code. Dates use the format's Delphi
 * codes translated, or the locale's short date. Numbers pass a mask through unchanged, convert a
 * printf-style spec, or fall back to General.
 */
#include "reports/export/NumberFormats.h"

#include <QRegularExpression>

namespace reports::exporting {

namespace {

// Empty text adds nothing, and quotes inside are doubled: say "hi" becomes "say ""hi""".
QString quoted(const QString &literal)
{
    if (literal.isEmpty())
        return {};
    return QLatin1Char('"') + QString(literal).replace(u'"', QStringLiteral("\"\"")) + QLatin1Char('"');
}

// "%2.2n" and friends, with the literal text around them.
QString fromPrintf(const QString &fs)
{
    // Only the first spec counts, and its flag and width are ignored. "Total %2.2n" gives "Total "
    // quoted, then #,##0.00. A missing precision means 2, and more than 15 is cut to 15.
    static const QRegularExpression re(QStringLiteral("%-?(\\d*)(?:\\.(\\d+))?([dDeEfFgGnNmM])"));
    const QRegularExpressionMatch m = re.match(fs);
    if (!m.hasMatch())
        return QStringLiteral("General");
    const int decimals = m.captured(2).isEmpty() ? 2 : std::min(15, m.captured(2).toInt());
    const QChar kind = m.captured(3).at(0).toLower();
    const QString fraction = decimals > 0 ? QStringLiteral(".") + QString(decimals, u'0') : QString();
    QString code;
    switch (kind.unicode()) {
    case 'd': code = QStringLiteral("0"); break;
    case 'f': code = QStringLiteral("0") + fraction; break;
    case 'n':
    case 'm': code = QStringLiteral("#,##0") + fraction; break;
    case 'e': code = QStringLiteral("0") + fraction + QStringLiteral("E+00"); break;
    default: return QStringLiteral("General");
    }
    return quoted(fs.left(m.capturedStart())) + code + quoted(fs.mid(m.capturedEnd()));
}

// Delphi date codes: "nn" is minutes, "ddddd" the short date, "am/pm" the marker.
QString fromDelphiDate(const QString &fs, const QLocale &locale)
{
    QString f = fs;
    // Six d's are replaced before five; otherwise the long form would be split.
    f.replace(QStringLiteral("dddddd"), locale.dateFormat(QLocale::LongFormat).toLower());
    f.replace(QStringLiteral("ddddd"), locale.dateFormat(QLocale::ShortFormat).toLower());
    f.replace(QStringLiteral("nn"), QStringLiteral("mm"));
    f.replace(QStringLiteral("am/pm"), QStringLiteral("AM/PM"), Qt::CaseInsensitive);
    f.replace(QStringLiteral("ampm"), QStringLiteral("AM/PM"), Qt::CaseInsensitive);
    if (f == u'c')
        f = locale.dateFormat(QLocale::ShortFormat).toLower() + QStringLiteral(" hh:mm:ss");
    return f;
}

} // namespace

QString SpreadsheetFormat(const DisplayFormat &format, bool date, const QLocale &locale)
{
    const QString fs = format.formatStr;
    if (date) {
        if (format.kind == DisplayFormat::DateTime && !fs.isEmpty())
            return fromDelphiDate(fs, locale);
        return locale.dateFormat(QLocale::ShortFormat).toLower();
    }
    if (format.kind != DisplayFormat::Numeric || fs.isEmpty())
        return QStringLiteral("General");
    // A '#', a leading '0' or no '%' at all marks a mask, which is returned as it is.
    if (fs.contains(u'#') || fs.startsWith(u'0') || !fs.contains(u'%'))
        return fs; // a mask: the same language
    return fromPrintf(fs);
}

} // namespace reports::exporting
