/*
 * Turns attribute texts into integers, booleans, enum values and bit sets, each falling back to
 * the caller's default (an empty set for toSet) instead of failing. Texts are trimmed or have
 * leading blanks skipped before being read. toSet fills an empty text from its own default text
 * and then hands it to the set reader.
 */
#include "loader/FormValue.h"

namespace FormValue {

int toInteger(const QString &text, int def)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return def;
    bool ok = false;
    qint64 v = 0;
    // A single leading sign is stripped before the body is read and applied after, so "-$10" gives
    // -16 and "  +42 " gives 42.
    const bool negative = t.startsWith(QLatin1Char('-'));
    const QString body = (negative || t.startsWith(QLatin1Char('+'))) ? t.mid(1) : t;
    if (body.startsWith(QLatin1Char('$'))) {
        const quint64 u = body.mid(1).toULongLong(&ok, 16);
        // "$FFFFFFFF" is -1, as a 32-bit value.
        ok = ok && u <= 0xFFFFFFFFull;
        v = qint64(qint32(quint32(u)));
    } else {
        v = body.toLongLong(&ok, 10);
        // The negative side admits one more, so "-2147483648" reaches INT_MIN while "2147483648"
        // gives the default.
        ok = ok && v <= qint64(INT_MAX) + (negative ? 1 : 0);
    }
    if (!ok)
        return def;
    return int(negative ? -v : v);
}

bool toBoolean(const QString &text, bool def)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (ok)
        return n != 0;
    // After the words and integers, any double is tried, so "0.0" gives false and "abc" or an
    // empty text gives the default.
    const double d = t.toDouble(&ok);
    return ok ? d != 0 : def;
}

bool exactTrue(const QString &text) { return text == QLatin1String("True"); }

int toEnum(const QString &text, EnumNames names, int def)
{
    for (const auto &n : names)
        if (text == QLatin1String(n.first))
            return n.second;
    return def;
}

// Reads a leading blank run and one optional '[', then names up to the first ']'; anything after
// it is ignored. With the border icon names, "[biSystemMenu, biHelp]" gives bits 0 and 3, that is
// 9, and "[]" gives 0.
static unsigned parseSet(const QString &text, const QStringList &elements)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    if (i < n && text[i] == QLatin1Char('['))
        ++i;
    unsigned bits = 0;
    QString name;
    auto flush = [&]() -> bool {
        if (name.isEmpty())
            return true;
        int found = -1;
        for (int k = 0; k < elements.size(); ++k)
            if (elements[k].compare(name, Qt::CaseInsensitive) == 0) {
                found = k;
                break;
            }
        name.clear();
        if (found < 0)
            return false;
        bits |= 1u << found;
        return true;
    };
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(']'))
            break;
        if (c == QLatin1Char(',') || c.isSpace()) {
            if (!flush())
                return 0;
            continue;
        }
        name += c;
    }
    if (!flush())
        return 0;
    return bits;
}

unsigned toSet(const QString &text, const QStringList &elements, const QString &defaultText)
{
    // Only an empty text takes the default text, so "[]" stays the empty set.
    return parseSet(text.isEmpty() ? defaultText : text, elements);
}

} // namespace FormValue
