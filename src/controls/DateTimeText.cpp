/*
 * Parses the date-time text that scripts write to pickers and calendars, and turns Windows picker
 * formats into Qt display formats. ParseVclDateTime strips one pair of quotes, splits the text at
 * blanks and hands the date and time parts to parseDate and parseTime. Both rely on parseNumbers
 * for the digit groups. A part that fails makes the whole parse fail and leaves the output value
 * as it was. QtDisplayFormatFromPicker walks the format in runs of one repeated character and maps
 * each run to its Qt pattern.
 */
#include "controls/DateTimeText.h"

#include <QStringList>

namespace {

// Each part must be one to four ASCII digits, so signs, blanks and empty parts such as "2024--01"
// are rejected. The count of parts must lie within minParts..maxParts.
bool parseNumbers(const QString &text, QChar separator, int minParts, int maxParts, QList<int> *out)
{
    const QStringList parts = text.split(separator);
    if (parts.size() < minParts || parts.size() > maxParts)
        return false;
    for (const QString &p : parts) {
        // The four-digit limit also keeps toInt() well inside int.
        if (p.isEmpty() || p.size() > 4)
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        out->append(p.toInt());
    }
    return true;
}

bool parseTime(const QString &text, QTime *time)
{
    QString t = text;
    int ms = 0;
    const int dot = t.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString frac = t.mid(dot + 1);
        // The fraction after the dot takes one to three digits; ".", ".1234" and ".5a" are
        // refused.
        if (frac.isEmpty() || frac.size() > 3)
            return false;
        for (QChar c : frac)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        ms = frac.toInt();
        t.truncate(dot);
    }
    QList<int> n;
    if (!parseNumbers(t, QLatin1Char(':'), 2, 3, &n))
        return false;
    // A fraction is allowed only after seconds: "10:30:15.250" parses, "10:30.5" does not.
    if (dot >= 0 && n.size() < 3)
        return false;
    // QTime rejects out-of-range parts such as 25:00 or 10:61, and QDate below rejects days such
    // as 2023-02-30.
    const QTime value(n[0], n[1], n.size() > 2 ? n[2] : 0, ms);
    if (!value.isValid())
        return false;
    *time = value;
    return true;
}

bool parseDate(const QString &text, QDate *date)
{
    QList<int> n;
    if (!parseNumbers(text, QLatin1Char('-'), 3, 3, &n))
        return false;
    const QDate value(n[0], n[1], n[2]);
    if (!value.isValid())
        return false;
    *date = value;
    return true;
}

} // namespace

bool ParseVclDateTime(const QString &input, QDateTime *value)
{
    QString text = input.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        text = text.mid(1, text.size() - 2).trimmed();
    if (text.isEmpty())
        return false;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // These defaults fill the part the text leaves out: a date alone gets midnight, a time alone
    // gets 1899-12-30.
    QDate date(1899, 12, 30);
    QTime time(0, 0);
    if (parts.size() == 1) {
        // A single part is read as a time when it holds a colon, otherwise as a date.
        if (parts[0].contains(QLatin1Char(':'))) {
            if (!parseTime(parts[0], &time))
                return false;
        } else if (!parseDate(parts[0], &date)) {
            return false;
        }
    } else if (parts.size() == 2) {
        if (!parseDate(parts[0], &date) || !parseTime(parts[1], &time))
            return false;
    } else {
        // Three or more blank-separated parts are not a date-time.
        return false;
    }
    *value = QDateTime(date, time);
    return true;
}

QString QtDisplayFormatFromPicker(const QString &format)
{
    // Windows picker formats: d dd ddd dddd, M MM MMM MMMM, y yy yyyy, h hh (12 h),
    // H HH (24 h), m mm, s ss, t tt (AM/PM), 'quoted text'.
    QString out;
    // A 't' anywhere in the format makes every "h" run a 12-hour Qt "h".
    bool twelveHour = false;
    for (int i = 0; i < format.size(); ++i)
        if (format.at(i) == QLatin1Char('t'))
            twelveHour = true;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        int n = 1;
        // n counts the run of equal characters, so "dddd" is handled as one unit and i skips past
        // it.
        while (i + n < format.size() && format.at(i + n) == c)
            ++n;
        if (c == QLatin1Char('\'')) {
            const int end = format.indexOf(QLatin1Char('\''), i + 1);
            // An unclosed quote takes the rest of the format as quoted text.
            const QString quoted = format.mid(i, end < 0 ? -1 : end - i + 1);
            out += quoted;
            i += int(quoted.size());
            continue;
        }
        switch (c.unicode()) {
        case 'd': out += QString(qMin(n, 4), QLatin1Char('d')); break;
        case 'M': out += QString(qMin(n, 4), QLatin1Char('M')); break;
        // Qt has no three-letter year, so "y" and "yy" become "yy", and "yyy" or longer become
        // "yyyy".
        case 'y': out += n >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
        case 'h': out += QString(qMin(n, 2), twelveHour ? QLatin1Char('h') : QLatin1Char('H')); break;
        case 'H': out += QString(qMin(n, 2), QLatin1Char('H')); break;
        case 'm': out += QString(qMin(n, 2), QLatin1Char('m')); break;
        case 's': out += QString(qMin(n, 2), QLatin1Char('s')); break;
        // "t" becomes "A" and "tt" becomes "AP". For example, "dd.MM.yyyy hh:mm tt" gives
        // "dd.MM.yyyy hh:mm AP".
        case 't': out += n >= 2 ? QStringLiteral("AP") : QStringLiteral("A"); break;
        default:
            if (c.isLetter())
                out += QLatin1Char('\'') + QString(n, c) + QLatin1Char('\'');
            else
                out += QString(n, c);
            break;
        }
        i += n;
    }
    return out;
}
