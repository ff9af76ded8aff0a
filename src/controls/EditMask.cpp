/*
 * Translates VCL edit masks into Qt input masks. EditMaskFields splits the mask at unescaped
 * semicolons. TranslateEditMask reads the literal and blank fields, maps each mask character
 * either to a Qt slot or to an escaped literal, and records for each shown position whether the
 * user types there. The one-argument form supplies the user's locale separators.
 */
#include "controls/EditMask.h"

#include "db/SqlLiterals.h"

#include <QLocale>
#include <QStringList>

namespace {
// Characters with a meaning in Qt masks, escaped when the VCL mask means them literally.
bool qtSpecial(QChar c) { return QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\;").contains(c); }
} // namespace

QStringList EditMaskFields(const QString &vclMask)
{
    QStringList fields;
    QString current;
    for (int i = 0; i < vclMask.size(); ++i) {
        const QChar c = vclMask.at(i);
        // The backslash is kept together with the escaped character, so the mask field still sees
        // the escape and an escaped ";" does not split.
        if (c == QLatin1Char('\\') && i + 1 < vclMask.size()) {
            current += c;
            current += vclMask.at(++i);
        } else if (c == QLatin1Char(';')) {
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last field is always appended: "a;;" gives three fields, the last two empty.
    fields << current;
    return fields;
}

QtEditMask TranslateEditMask(const QString &vclMask, QChar dateSeparator, QChar timeSeparator)
{
    QtEditMask out;
    if (vclMask.isEmpty())
        return out;
    const QStringList fields = EditMaskFields(vclMask);
    const QString &mask = fields.at(0);
    if (fields.size() > 1)
        out.saveLiterals = fields.at(1).trimmed() != QLatin1String("0");
    if (fields.size() > 2 && !fields.at(2).isEmpty())
        out.blank = fields.at(2).at(0);

    QString qt;
    auto literal = [&](QChar c) {
        if (qtSpecial(c))
            qt += QLatin1Char('\\');
        qt += c;
        out.editable << false;
    };
    auto slot = [&](char q) {
        qt += QLatin1Char(q);
        out.editable << true;
    };
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case 'L': slot('A'); break;
        case 'l': slot('a'); break;
        case 'A': slot('N'); break;
        case 'a': slot('n'); break;
        case 'C': slot('X'); break;
        case 'c': slot('x'); break;
        case '0': slot('9'); break;
        case '9': slot('0'); break;
        case '#': slot('#'); break;
        // Case markers and '!' add no entry to editable, so editable counts only the positions
        // that are shown.
        case '!': break;
        case '<':
            if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('>')) {
                qt += QLatin1Char('!');
                ++i;
            } else {
                qt += QLatin1Char('<');
            }
            break;
        case '>': qt += QLatin1Char('>'); break;
        case '\\':
            if (i + 1 < mask.size())
                literal(mask.at(++i));
            break;
        // Separators go through literal(), so a locale separator that Qt treats as special is
        // escaped.
        case ':': literal(timeSeparator); break;
        case '/': literal(dateSeparator); break;
        case '_': literal(QLatin1Char(' ')); break;
        default: literal(c); break;
        }
    }
    if (out.editable.isEmpty()) // a mask of literals only takes no input: no mask at all
        return QtEditMask{};
    // The ";" and blank suffix sets Qt's blank character. "!99/99/0000;1;_" with '.' as date
    // separator gives "00.00.9999;_", with ten editable entries, eight of them true.
    qt += QLatin1Char(';');
    qt += out.blank;
    out.inputMask = qt;
    return out;
}

QtEditMask TranslateEditMask(const QString &vclMask)
{
    const QLocale locale;
    return TranslateEditMask(vclMask, LocaleDateSeparator(locale), LocaleTimeSeparator(locale));
}
