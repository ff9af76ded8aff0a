/*
 * Turns report field values into display text, and converts between date-times and a day count
 * measured from a fixed day zero, where the fraction is the time of day. FormatDisplayValue is the
 * entry point. It picks decimal and thousand separators from the format or the locale, then
 * converts the value with ValueToNumber, ValueToDateTime or a boolean test. It hands the result to
 * FormatFloat for picture formats, FormatNumberPrintf for percent formats or FormatDelphiDateTime
 * for date patterns. Values that cannot be converted fall back to PlainValueText, and the
 * anonymous helpers group digits and write fixed-point numbers for the percent path.
 */
#include "reports/DisplayFormat.h"

#include "util/FormatFloat.h"

#include <cmath>

namespace reports {

namespace {

// Day count 0 maps to midnight of this day, and time-only values are placed on it.
const QDate kDayZero(1899, 12, 30);

// Expects bare digits without a sign and inserts sep before each group of three counted from the
// right, so "1234567" with "," becomes "1,234,567"; an empty separator or up to three digits
// returns the input unchanged.
QString groupDigits(const QString &digits, const QString &sep)
{
    if (sep.isEmpty() || digits.size() <= 3)
        return digits;
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

// Formats the magnitude, then adds a minus only if a nonzero digit was printed, so -0.001 at two
// places gives "0.00" rather than "-0.00"; precision is clamped to 0..18.
QString fixed(double v, int prec, const QString &dec, const QString &thou)
{
    prec = qBound(0, prec, 18);
    QString s = QString::number(std::fabs(v), 'f', prec);
    // QString::number always uses a point here; with precision 0 there is no point and frac stays
    // empty.
    QString intPart = s.section(u'.', 0, 0), frac = s.section(u'.', 1);
    QString out = groupDigits(intPart, thou);
    if (prec > 0)
        out += dec + frac;
    bool zero = true;
    for (QChar c : s)
        if (c.isDigit() && c != u'0')
            zero = false;
    return (v < 0 && !zero ? QStringLiteral("-") : QString()) + out;
}

} // namespace

// The floor is the day offset and the remainder becomes milliseconds of that day, so 1.5 is day
// zero plus one day at 12:00 and -0.25 floors to -1 with 0.75 left, i.e. the day before day zero
// at 18:00. Non-finite values or magnitudes above 3e6 yield an invalid QDateTime.
QDateTime DateTimeFromDays(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3e6)
        return {};
    double whole = std::floor(days);
    qint64 ms = qint64(std::llround((days - whole) * 86400000.0));
    return QDateTime(kDayZero.addDays(qint64(whole)), QTime(0, 0)).addMSecs(ms);
}

// Inverse of DateTimeFromDays: the negative whole count plus a positive fraction round-trips, e.g.
// the day before day zero at 18:00 gives -1 + 0.75 = -0.25.
double DaysFromDateTime(const QDateTime &dt)
{
    return double(kDayZero.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// Numeric and bool types convert directly (true is 1). Strings are trimmed, parsed in C form, then
// retried with commas as points, so "3,5" gives 3.5 but "1,234.5" fails. On false, *number is left
// untouched.
bool ValueToNumber(const QVariant &value, double *number)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool: *number = value.toDouble(); return true;
    case QMetaType::QString: {
        QString s = value.toString().trimmed();
        if (s.isEmpty())
            return false;
        bool ok = false;
        double d = s.toDouble(&ok);
        if (!ok)
            d = QString(s).replace(u',', u'.').toDouble(&ok);
        if (ok)
            *number = d;
        return ok;
    }
    default: return false;
    }
}

// Non-string, non-date values are read as day counts through DateTimeFromDays; bool is refused
// there. Time-only strings and QTime values land on day zero.
bool ValueToDateTime(const QVariant &value, QDateTime *dt)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: *dt = value.toDateTime(); return dt->isValid();
    case QMetaType::QDate: *dt = QDateTime(value.toDate(), QTime(0, 0)); return dt->isValid();
    case QMetaType::QTime: *dt = QDateTime(kDayZero, value.toTime()); return dt->isValid();
    case QMetaType::QString: {
        QString s = value.toString().trimmed();
        for (const char *f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
            // Only the first strlen(f) characters are tried against each pattern, so trailing text
            // is ignored; patterns are ordered longest first so seconds are kept when present.
            QDateTime d = QDateTime::fromString(s.left(qsizetype(strlen(f))), QLatin1String(f));
            if (d.isValid()) {
                *dt = d;
                return true;
            }
        }
        QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
        if (t.isValid()) {
            *dt = QDateTime(kDayZero, t);
            return true;
        }
        return false;
    }
    default: {
        double d;
        if (value.typeId() != QMetaType::Bool && ValueToNumber(value, &d)) {
            *dt = DateTimeFromDays(d);
            return dt->isValid();
        }
        return false;
    }
    }
}

// Doubles use up to 15 significant digits, with an upper-case exponent and the locale's decimal
// point; booleans print English True/False in every locale.
QString PlainValueText(const QVariant &value, const QLocale &locale)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        double d = value.toDouble();
        if (!std::isfinite(d))
            return QString::number(d);
        QString s = QString::number(d, 'g', 15);
        if (s.contains(u'e')) // Delphi writes large and tiny numbers in E notation too
            s = s.toUpper();
        return s.replace(u'.', locale.decimalPoint());
    }
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate: return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime: {
        // As a date-time field prints: the date alone at midnight, the time alone on day zero.
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return locale.toString(dt.date(), QLocale::ShortFormat);
        if (dt.date() == kDayZero)
            return PlainValueText(QVariant(dt.time()), locale);
        return locale.toString(dt, QLocale::ShortFormat);
    }
    case QMetaType::QTime: {
        // The long time form without the time zone Qt adds to it.
        QString f = locale.timeFormat(QLocale::LongFormat);
        f.remove(u't');
        return locale.toString(value.toTime(), f.trimmed());
    }
    case QMetaType::QByteArray: return QString::fromUtf8(value.toByteArray());
    default: return value.toString();
    }
}

// Expands only the first percent specifier; later percent signs, even "%%", are copied as they
// stand. A specifier is an optional '-', a width of up to three digits, then '.' or ',' and a
// precision of up to three digits, then a letter. For example "%10.2n" of 1234.5 with "," decimal
// and "." thousands gives "  1.234,50".
QString FormatNumberPrintf(const QString &format, double value, const QString &decimalSep, const QString &thousandSep,
                           const QLocale &locale)
{
    QString out;
    const qsizetype n = format.size();
    bool done = false;
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = format[i];
        if (c != u'%' || done) {
            out += c;
            continue;
        }
        if (i + 1 < n && format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool left = false;
        if (j < n && format[j] == u'-')
            left = true, ++j;
        int width = -1, prec = -1;
        auto readInt = [&](int *v) {
            int r = 0, digits = 0;
            while (j < n && format[j].isDigit() && digits < 3)
                r = r * 10 + format[j++].digitValue(), ++digits;
            if (digits)
                *v = r;
        };
        readInt(&width);
        if (j < n && (format[j] == u'.' || format[j] == u',')) {
            ++j;
            prec = 0;
            readInt(&prec);
        }
        // A specifier cut off by the end of the format is copied verbatim from its '%' onward.
        if (j >= n) {
            out += format.mid(i);
            break;
        }
        QString piece;
        switch (format[j].toLower().unicode()) {
        case 'f': piece = fixed(value, prec < 0 ? 2 : prec, decimalSep, QString()); break;
        case 'n': piece = fixed(value, prec < 0 ? 2 : prec, decimalSep, thousandSep); break;
        case 'm': {
            QString num = fixed(std::fabs(value), prec < 0 ? 2 : prec, decimalSep, thousandSep);
            QString sym = locale.currencySymbol();
            QString pos = locale.toCurrencyString(1.0);
            // The symbol goes in front when the locale's own currency text for 1.0 starts with it,
            // otherwise after a space; the minus always leads.
            QString body = pos.startsWith(sym) ? sym + num : num + QStringLiteral(" ") + sym;
            if (sym.isEmpty())
                body = num;
            piece = value < 0 ? QStringLiteral("-") + body : body;
            break;
        }
        // Rounds to the nearest integer and ignores precision and separators.
        case 'd': piece = QString::number(qint64(std::llround(value))); break;
        // Precision counts significant digits, so one digit sits before the point and precision-1
        // after it; the default is 14 fraction digits.
        case 'e': piece = QString::number(value, 'E', prec < 0 ? 14 : qBound(0, prec - 1, 17)); break;
        case 'g':
        default:
            // A missing or zero precision means 15 significant digits.
            piece = QString::number(value, 'g', prec <= 0 ? 15 : qBound(1, prec, 17));
            piece.replace(u'.', decimalSep);
            break;
        }
        // Pads with spaces only; a wider piece is never cut.
        if (width > 0 && piece.size() < width)
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
        i = j;
        done = true;
    }
    return out;
}

// Scans the format in runs of one letter, case-insensitively, and the run length picks the form.
// Because ampm is decided for the whole format up front, an am/pm marker anywhere switches every
// hour field to 12-hour time.
QString FormatDelphiDateTime(const QDateTime &dt, const QString &format, const QLocale &locale)
{
    QString out;
    const QDate d = dt.date();
    const QTime t = dt.time();
    const qsizetype n = format.size();
    bool lastWasHour = false;
    bool ampm = format.contains(QStringLiteral("am/pm"), Qt::CaseInsensitive)
        || format.contains(QStringLiteral("a/p"), Qt::CaseInsensitive)
        || format.contains(QStringLiteral("ampm"), Qt::CaseInsensitive);
    auto pad = [](int v, int w) { return QString::number(v).rightJustified(w, u'0'); };
    for (qsizetype i = 0; i < n;) {
        QChar c = format[i];
        QChar lc = c.toLower();
        qsizetype run = 1;
        while (i + run < n && format[i + run].toLower() == lc)
            ++run;
        if (c == u'\'' || c == u'"') {
            qsizetype end = format.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the format as literal text.
            if (end < 0)
                end = n;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // Markers are matched before the letter switch, so their 'm' and 'p' are never read as
        // fields.
        if (format.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (format.mid(i, 4).compare(u"ampm", Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? locale.amText() : locale.pmText();
            i += 4;
            continue;
        }
        if (format.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        switch (lc.unicode()) {
        case 'd':
            if (run == 1)
                out += QString::number(d.day());
            else if (run == 2)
                out += pad(d.day(), 2);
            else if (run == 3)
                out += locale.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else if (run == 4)
                out += locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (run == 5)
                out += locale.toString(d, QLocale::ShortFormat);
            else
                out += locale.toString(d, QLocale::LongFormat);
            lastWasHour = false;
            break;
        case 'm':
            // 'm' right after an hour run means minutes, so "hh:mm" prints minutes while "dd/mm"
            // prints the month; three or more m's are always month names.
            if (lastWasHour && run <= 2)
                out += run == 1 ? QString::number(t.minute()) : pad(t.minute(), 2);
            else if (run == 1)
                out += QString::number(d.month());
            else if (run == 2)
                out += pad(d.month(), 2);
            else if (run == 3)
                out += locale.monthName(d.month(), QLocale::ShortFormat);
            else
                out += locale.monthName(d.month(), QLocale::LongFormat);
            lastWasHour = false;
            break;
        case 'y':
            // One or two y's give a two-digit year; three or more give four digits.
            out += run <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
            lastWasHour = false;
            break;
        case 'h': {
            int h = t.hour();
            if (ampm)
                h = h % 12 == 0 ? 12 : h % 12;
            out += run == 1 ? QString::number(h) : pad(h, 2);
            lastWasHour = true;
            break;
        }
        case 'n':
            out += run == 1 ? QString::number(t.minute()) : pad(t.minute(), 2);
            lastWasHour = false;
            break;
        case 's':
            out += run == 1 ? QString::number(t.second()) : pad(t.second(), 2);
            lastWasHour = false;
            break;
        // Fewer than three z's print milliseconds without padding.
        case 'z': out += run >= 3 ? pad(t.msec(), 3) : QString::number(t.msec()); break;
        // A whole run of c's prints once: the short date, plus the long time unless it is exactly
        // midnight.
        case 'c':
            out += locale.toString(d, QLocale::ShortFormat);
            if (t.msecsSinceStartOfDay())
                out += u' ' + locale.toString(t, QLocale::LongFormat);
            break;
        case 't': out += locale.toString(t, run == 1 ? QLocale::ShortFormat : QLocale::LongFormat); break;
        // Uses the first non-letter of the locale's short date format as the separator, repeated
        // once per slash, or '/' if none is found.
        case '/': {
            QString f = locale.dateFormat(QLocale::ShortFormat);
            QChar sep = u'/';
            for (QChar ch : f)
                if (!ch.isLetter()) {
                    sep = ch;
                    break;
                }
            out += QString(run, sep);
            break;
        }
        // Other characters such as ':' and spaces are copied unchanged and leave lastWasHour as it
        // was, which lets "h:m" read m as minutes.
        default: out += format.mid(i, run); break;
        }
        i += run;
    }
    return out;
}

QString FormatDisplayValue(const QVariant &value, const DisplayFormat &f, const QLocale &locale)
{
    // A null value gives empty text for every kind.
    if (f.kind == DisplayFormat::Text || value.isNull())
        return value.isNull() ? QString() : PlainValueText(value, locale);
    // An empty decimal separator in the format falls back to the locale's.
    const QString dec = f.decimalSeparator.isEmpty() ? locale.decimalPoint() : f.decimalSeparator;
    QString thou = f.hasThousandSeparator ? f.thousandSeparator : locale.groupSeparator();
    // A template that sets only the decimal comma was made where the point groups thousands;
    // with the locale's comma kept for grouping, 93993.08 would read "93,993,08".
    if (!f.hasThousandSeparator && thou == dec)
        thou = locale.decimalPoint() != dec ? locale.decimalPoint() : QStringLiteral(".");
    switch (f.kind) {
    case DisplayFormat::Numeric: {
        double d;
        if (!ValueToNumber(value, &d))
            return PlainValueText(value, locale);
        const QString fs = f.formatStr;
        if (fs.isEmpty())
            return PlainValueText(value, locale);
        // '#', a leading '0' or the absence of '%' selects the picture formatter, so "#,##0.00"
        // goes to FormatFloat and "%.2n" to FormatNumberPrintf.
        if (fs.contains(u'#') || fs.startsWith(u'0') || !fs.contains(u'%'))
            return FormatFloat(fs, d, dec, thou);
        return FormatNumberPrintf(fs, d, dec, thou, locale);
    }
    case DisplayFormat::DateTime: {
        QDateTime dt;
        if (!ValueToDateTime(value, &dt))
            return PlainValueText(value, locale);
        // An empty format uses "ddddd", which the 'd' branch turns into the locale's short date.
        return FormatDelphiDateTime(dt, f.formatStr.isEmpty() ? QStringLiteral("ddddd") : f.formatStr, locale);
    }
    // The format is "false text,true text"; strings other than "true" count as false, extra parts
    // are ignored, and fewer than two parts print True/False.
    case DisplayFormat::Boolean: {
        bool b;
        double d;
        if (value.typeId() == QMetaType::Bool)
            b = value.toBool();
        else if (ValueToNumber(value, &d))
            b = d != 0;
        else {
            QString s = value.toString();
            b = s.compare(u"true", Qt::CaseInsensitive) == 0;
        }
        const QStringList parts = f.formatStr.split(u',');
        if (parts.size() < 2)
            return b ? QStringLiteral("True") : QStringLiteral("False");
        return b ? parts[1] : parts[0];
    }
    default: return PlainValueText(value, locale);
    }
}

} // namespace reports
