/*
 * Turns values into SQL text for either dialect, reads the date text SQLite stores back into dates
 * and times, and converts between QDateTime and TDateTime day numbers whose day 0 is 1899-12-30.
 * Every date literal shares one text form, yyyy-mm-dd hh:mm:ss.000, and the dialects differ only
 * in the enclosing quote. Display formats are looked up in a per-dialect table that gives the
 * format of the database's date formatting function, with '/' and ':' replaced by the locale's
 * separators. The currency helpers combine a field's affixes and mask from the schema ini with
 * FormatFloat.
 */
#include "db/SqlLiterals.h"

#include "db/Schema.h"
#include "util/FormatFloat.h"
#include "util/IniFile.h"

#include <cmath>

namespace {

// Day 0 of TDateTime numbers; time literals put their time of day on this date, and failed reads
// fall back to it.
const QDate kZeroDate(1899, 12, 30);

QString enclose(const QString &text, bool isMySQL)
{
    const QChar q = isMySQL ? QLatin1Char('\'') : QLatin1Char('"');
    return q + text + q;
}

QString dateText(const QDate &d) { return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day()); }

// Milliseconds are always written as .000, so 13:45:10.250 is written as 13:45:10.000.
QString timeText(const QTime &t) { return QString::asprintf("%02d:%02d:%02d.000", t.hour(), t.minute(), t.second()); }

QString dateTimeText(const QDate &d, const QTime &t)
{
    // An invalid time, such as a null QTime, is written as midnight, so every date-time literal
    // has a time part.
    return dateText(d) + QLatin1Char(' ') + timeText(t.isValid() ? t : QTime(0, 0));
}

// --- Reading date text, the way the VCL's StrToDateTime reads it with the format
// "yyyy-mm-dd hh:nn:ss.zzz". ---

struct Scanner {
    // Bound to the caller's string, which must outlive the scanner; pos moves only forward except
    // where scanDate rewinds it.
    const QString &s;
    qsizetype pos = 0;

    void blanks()
    {
        while (pos < s.size() && s[pos].isSpace())
            ++pos;
    }
    bool atEnd() const { return pos >= s.size(); }
    bool take(QChar c)
    {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Up to 9 ASCII digits; `digits` is how many were read.
    bool number(int *value, int *digits = nullptr)
    {
        blanks();
        qsizetype start = pos;
        qint64 v = 0;
        while (pos < s.size() && s[pos] >= QLatin1Char('0') && s[pos] <= QLatin1Char('9')) {
            // A tenth digit fails the whole number instead of overflowing int: 123456789 is read,
            // 1234567890 is not.
            if (pos - start >= 9)
                return false;
            v = v * 10 + (s[pos].unicode() - '0');
            ++pos;
        }
        if (pos == start)
            return false;
        *value = int(v);
        if (digits)
            *digits = int(pos - start);
        return true;
    }
    bool word(QLatin1String w)
    {
        // Case-insensitive, so "pm" matches "PM"; near the end mid gives a shorter view, which
        // fails the compare.
        if (QStringView(s).mid(pos, w.size()).compare(w, Qt::CaseInsensitive) == 0) {
            pos += w.size();
            return true;
        }
        return false;
    }
};

int expandYear(int year, int digits)
{
    // Three or more digits are taken as written, so "0024" is year 24.
    if (digits > 2)
        return year;
    // Two-digit years land within 50 years before today, or later.
    const int current = QDate::currentDate().year();
    year += current / 100 * 100;
    if (year < current - 50)
        year += 100;
    return year;
}

bool scanDate(Scanner &sc, QDate *date)
{
    // d1 counts the first number's digits so that only a short year is expanded.
    int n1, n2, n3, d1 = 0;
    if (!sc.number(&n1, &d1))
        return false;
    sc.blanks();
    if (!sc.take(QLatin1Char('-')))
        return false;
    if (!sc.number(&n2))
        return false;
    int y, m, d;
    // Kept so that, without a second dash, the scanner goes back to just after "m-d".
    const qsizetype afterTwo = sc.pos;
    sc.blanks();
    if (sc.take(QLatin1Char('-'))) {
        if (!sc.number(&n3))
            return false;
        y = expandYear(n1, d1);
        m = n2;
        d = n3;
    } else {
        sc.pos = afterTwo;
        // Two numbers are month and day of the current year, e.g. "5-6" is the sixth day of month
        // 5.
        y = QDate::currentDate().year();
        m = n1;
        d = n2;
    }
    // Range and calendar check: year 0 or month 2 day 30 fails instead of giving an invalid QDate.
    if (y < 1 || y > 9999 || !QDate::isValid(y, m, d))
        return false;
    *date = QDate(y, m, d);
    return true;
}

bool scanTime(Scanner &sc, QTime *time)
{
    // Minutes, seconds and milliseconds default to 0, so "7 PM" gives 19:00:00.000.
    int h, m = 0, s = 0, ms = 0;
    if (!sc.number(&h))
        return false;
    sc.blanks();
    bool hasMinutes = false;
    if (sc.take(QLatin1Char(':'))) {
        if (!sc.number(&m))
            return false;
        hasMinutes = true;
        sc.blanks();
        if (sc.take(QLatin1Char(':'))) {
            if (!sc.number(&s))
                return false;
            // Milliseconds are a fraction: ".5" is 500 ms; digits past the third are dropped.
            if (sc.take(QLatin1Char('.'))) {
                const qsizetype start = sc.pos;
                int digits = 0;
                while (sc.pos < sc.s.size() && sc.s[sc.pos] >= QLatin1Char('0') && sc.s[sc.pos] <= QLatin1Char('9')) {
                    if (digits < 3) {
                        ms = ms * 10 + (sc.s[sc.pos].unicode() - '0');
                        ++digits;
                    }
                    ++sc.pos;
                }
                if (sc.pos == start)
                    return false;
                for (; digits < 3; ++digits)
                    ms *= 10;
            }
        }
    }
    sc.blanks();
    bool pm = false, ampm = false;
    if (sc.word(QLatin1String("AM"))) {
        ampm = true;
    } else if (sc.word(QLatin1String("PM"))) {
        ampm = pm = true;
    }
    // A bare number is no time: without a colon an AM or PM must follow, so "7" alone fails.
    if (!hasMinutes && !ampm)
        return false;
    if (ampm) {
        if (h < 1 || h > 12)
            return false;
        // 12 AM becomes 0 and 12 PM stays 12; 7 PM gives 7 % 12 + 12 = 19.
        h = (h % 12) + (pm ? 12 : 0);
    }
    sc.blanks();
    // Any trailing text other than blanks rejects the whole time.
    if (!sc.atEnd())
        return false;
    if (!QTime::isValid(h, m, s, ms))
        return false;
    *time = QTime(h, m, s, ms);
    return true;
}

// --- Display formats ---

// The pattern with '/' written as the date separator and ':' as the time separator.
QString withSeparators(const char *pattern, QChar ds, QChar ts)
{
    QString r;
    // E.g. "%d/%m/%Y" with ds '.' gives "%d.%m.%Y"; ':' becomes ts the same way.
    for (const char *p = pattern; *p; ++p)
        r += *p == '/' ? ds : *p == ':' ? ts : QChar(QLatin1Char(*p));
    return r;
}

// Later matches win, as in the lists they come from; the lists hold the same format twice.
QString translate(const QString &displayFormat, const QString &kind, QChar ds, QChar ts, const char *dateDefault,
                  const char *timeDefault, std::initializer_list<std::pair<const char *, const char *>> table)
{
    // Lower-cased so that "DD/MM/YYYY" matches the table's "dd/mm/yyyy".
    const QString f = displayFormat.toLower();
    const char *result = nullptr;
    if (kind.compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0)
        result = dateDefault;
    else if (kind.compare(QLatin1String("TIME"), Qt::CaseInsensitive) == 0)
        result = timeDefault;
    for (const auto &[input, output] : table)
        if (f == QLatin1String(input))
            result = output;
    // A format not in the table keeps the default of DATE or TIME; any other kind with no match
    // gives empty text.
    return result ? withSeparators(result, ds, ts) : QString();
}

// The first character between two fields of a Qt date or time format that is not a field
// letter or a quote.
QChar separatorOf(const QString &format, QChar fallback)
{
    // Characters before the first letter are never taken; "dd.MM.yyyy" gives '.', "h:mm AP" gives
    // ':'.
    bool seenField = false;
    for (const QChar c : format) {
        if (c.isLetter()) {
            seenField = true;
        } else if (seenField && c != QLatin1Char('\'') && !c.isSpace()) {
            return c;
        }
    }
    // A format with no separator between fields, such as "yyyyMMdd", gives the fallback.
    return fallback;
}

} // namespace

QString SqlQuoteChar(bool isMySQL) { return isMySQL ? QStringLiteral("`") : QStringLiteral("\""); }

QString SqlIdentifier(const QString &name, const QString &quote)
{
    const QString &q = quote;
    // Only the first point splits: "a.b.c" gives Q(a).Q(b.c).
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return q + name + q;
    return q + name.left(dot) + q + QLatin1Char('.') + q + name.mid(dot + 1) + q;
}

QString FieldPart(const QString &name)
{
    // "orders.total" gives "total"; a name without a point comes back whole.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

QString SqlEscape(const QString &text, bool isMySQL)
{
    QString r = text;
    // "It's" becomes "It''s" in both dialects.
    r.replace(QLatin1Char('\''), QLatin1String("''"));
    if (isMySQL) {
        // The backslash is doubled before the double quote and NUL get their escapes, so the
        // backslashes those add are not doubled again.
        r.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        r.replace(QLatin1Char('"'), QLatin1String("\\\""));
        r.replace(QChar(u'\0'), QLatin1String("\\0"));
    } else {
        // SQLite reads statement text only up to a NUL, which would cut the literal short and
        // fail the whole statement; the character is left out instead.
        r.remove(QChar(u'\0'));
    }
    return r;
}

QString SqlTextLiteral(const QString &text, bool isMySQL)
{
    return QLatin1Char('\'') + SqlEscape(text, isMySQL) + QLatin1Char('\'');
}

QString SqlNull() { return QStringLiteral("NULL"); }

QString SqlInteger(qint64 value) { return QString::number(value); }

QString SqlReal(double value)
{
    // NaN and infinities have no SQL number text and become NULL.
    if (!std::isfinite(value))
        return SqlNull();
    // 15 significant digits keep 0.1 from being written as 0.10000000000000001.
    return QString::number(value, 'g', 15);
}

QString SqlBool(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

QString SqlDateTimeLiteral(const QDateTime &value, bool isMySQL)
{
    return enclose(dateTimeText(value.date(), value.time()), isMySQL);
}

QString SqlDateAsDateTimeLiteral(const QDate &value, bool isMySQL)
{
    return enclose(dateTimeText(value, QTime(0, 0)), isMySQL);
}

QString SqlDateLiteral(const QDate &value, bool isMySQL) { return enclose(dateText(value), isMySQL); }

// A time is stored on the zero date: 13:45:10 gives "1899-12-30 13:45:10.000" in the dialect's
// date quote.
QString SqlTimeLiteral(const QTime &value, bool isMySQL) { return enclose(dateTimeText(kZeroDate, value), isMySQL); }

QString SqlCompareDateTimeLiteral(const QDateTime &value)
{
    // Always single quotes, whatever the dialect, unlike the enclosed literals above.
    return QLatin1Char('\'') + dateTimeText(value.date(), value.time()) + QLatin1Char('\'');
}

QString SqlCalendarDateLiteral(const QDate &value)
{
    return QLatin1Char('\'') + dateTimeText(value, QTime(0, 0)) + QLatin1Char('\'');
}

double ToTDateTime(const QDate &date, const QTime &time)
{
    // Whole days from day 0: 1900-01-01 12:00 gives 2 + 0.5 = 2.5.
    const double days = double(kZeroDate.daysTo(date));
    const double fraction = (time.isValid() ? time.msecsSinceStartOfDay() : 0) / 86400000.0;
    // Before day 0 the fraction is subtracted, so 1899-12-29 06:00 gives -1 - 0.25 = -1.25: the
    // integer part is the day and the fraction's size is the time of day.
    return days >= 0 ? days + fraction : days - fraction;
}

double ToTDateTime(const QDateTime &value) { return ToTDateTime(value.date(), value.time()); }

QDateTime FromTDateTime(double value)
{
    // Values that are not finite or beyond ±3e6 days give the zero date-time.
    if (!std::isfinite(value) || std::fabs(value) > 3e6)
        return ZeroDateTime();
    const double days = std::trunc(value);
    // trunc moves toward zero and fabs keeps the fraction positive, mirroring ToTDateTime: -1.25
    // gives day -1 at 06:00.
    const double fraction = std::fabs(value - days);
    qint64 ms = qint64(std::llround(fraction * 86400000.0));
    qint64 whole = qint64(days);
    if (ms >= 86400000) { // rounded up to the next midnight
        ms -= 86400000;
        whole += value < 0 ? -1 : 1;
    }
    return QDateTime(kZeroDate.addDays(whole), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QDateTime ZeroDateTime() { return QDateTime(kZeroDate, QTime(0, 0)); }

bool ReadSQLiteDateText(const QString &text, QDate *date, QTime *time)
{
    // The zero date at midnight is what a time-only text reports as its date, and what a failed
    // read reports.
    QDate d = kZeroDate;
    QTime t(0, 0);
    bool ok = false;
    {
        Scanner sc{text};
        QDate scanned;
        // First form: a date, optionally followed by a time; a date alone gives midnight.
        if (scanDate(sc, &scanned)) {
            sc.blanks();
            QTime scannedTime(0, 0);
            if (sc.atEnd() || scanTime(sc, &scannedTime)) {
                d = scanned;
                t = scannedTime;
                ok = true;
            }
        }
    }
    if (!ok) {
        Scanner sc{text};
        QTime scannedTime;
        // Second form, tried from the start of the text: a time alone, on the zero date; "13:45"
        // gives 1899-12-30 13:45.
        if (scanTime(sc, &scannedTime)) {
            t = scannedTime;
            ok = true;
        }
    }
    if (!ok) {
        d = kZeroDate;
        t = QTime(0, 0);
    }
    // Either output pointer may be null.
    if (date)
        *date = d;
    if (time)
        *time = t;
    return ok;
}

QDateTime ReadSQLiteDateTime(const QString &text, bool *ok)
{
    QDate d;
    QTime t;
    const bool read = ReadSQLiteDateText(text, &d, &t);
    if (ok)
        *ok = read;
    // A failed read gives the zero date-time with *ok false.
    return QDateTime(d, t);
}

double ReadSQLiteTDateTime(const QString &text)
{
    QDate d;
    QTime t;
    // Unreadable text gives 0, the same number as the zero date.
    if (!ReadSQLiteDateText(text, &d, &t))
        return 0;
    return ToTDateTime(d, t);
}

QString SQLiteDisplayFormat(const QString &displayFormat, const QString &kind, QChar ds, QChar ts)
{
    // In this table every year is %Y, so two-digit display formats still show four digits, and
    // hours are always %H.
    return translate(displayFormat, kind, ds, ts, "%m/%d/%Y", "%H:%M:%S",
                     {
                         {"dd/mm/yyyy", "%d/%m/%Y"},
                         {"dd/mm/yy", "%d/%m/%Y"},
                         {"d/m/yy", "%d/%m/%Y"},
                         {"d/m/yyyy", "%d/%m/%Y"},
                         {"d/mm/yy", "%d/%m/%Y"},
                         {"dd/mmm/yy", "%d/%m/%Y"},
                         {"dd/mmm/yyyy", "%d/%m/%Y"},
                         {"dd/mmmm/yyyy", "%d/%m/%Y"},
                         {"yyyy/mm/dd", "%Y/%m/%d"},
                         {"yy/mm/dd", "%Y/%m/%d"},
                         {"m/d/yyyy", "%m/%d/%Y"},
                         {"m/d/yy", "%m/%d/%Y"},
                         {"mm/dd/yy", "%m/%d/%Y"},
                         {"mm/dd/yyyy", "%m/%d/%Y"},
                         {"h:mm:ss", "%H:%M:%S"},
                         {"hh:mm:ss", "%H:%M:%S"},
                         {"h:mm:ss ampm", "%H:%M:%S"},
                         {"hh:mm:ss ampm", "%H:%M:%S"},
                     });
}

QString MySQLDisplayFormat(const QString &displayFormat, const QString &kind, QChar ds, QChar ts)
{
    // MySQL's DATE_FORMAT keeps the format's widths: %e and %c are unpadded day and month, %b and
    // %M month names, %y two-digit years, %l and %h 12-hour hours with %p.
    return translate(displayFormat, kind, ds, ts, "%m/%d/%Y", "%H:%i:%s",
                     {
                         {"dd/mm/yyyy", "%d/%m/%Y"},
                         {"dd/mm/yy", "%d/%m/%y"},
                         {"d/m/yy", "%e/%c/%y"},
                         {"d/m/yyyy", "%e/%c/%Y"},
                         {"d/mm/yy", "%e/%m/%y"},
                         {"dd/mmm/yy", "%d/%b/%y"},
                         {"dd/mmm/yyyy", "%d/%b/%Y"},
                         {"dd/mmmm/yyyy", "%d/%M/%Y"},
                         {"yyyy/mm/dd", "%Y/%m/%d"},
                         {"yy/mm/dd", "%y/%m/%d"},
                         {"m/d/yyyy", "%c/%e/%Y"},
                         {"m/d/yy", "%c/%e/%y"},
                         {"mm/dd/yy", "%m/%d/%y"},
                         {"mm/dd/yyyy", "%m/%d/%Y"},
                         {"h:mm:ss", "%k:%i:%S"},
                         {"hh:mm:ss", "%H:%i:%S"},
                         {"h:mm:ss ampm", "%l:%i:%S %p"},
                         {"hh:mm:ss ampm", "%h:%i:%S %p"},
                     });
}

QString SQLiteDisplayFormat(const QString &displayFormat, const QString &kind)
{
    // Separators come from the system locale's short formats.
    const QLocale l = QLocale::system();
    return SQLiteDisplayFormat(displayFormat, kind, LocaleDateSeparator(l), LocaleTimeSeparator(l));
}

QString MySQLDisplayFormat(const QString &displayFormat, const QString &kind)
{
    const QLocale l = QLocale::system();
    return MySQLDisplayFormat(displayFormat, kind, LocaleDateSeparator(l), LocaleTimeSeparator(l));
}

QChar LocaleDateSeparator(const QLocale &locale)
{
    return separatorOf(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
}

QChar LocaleTimeSeparator(const QLocale &locale)
{
    return separatorOf(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
}

QString VclShortDateFormat(const QLocale &locale)
{
    const QString qt = locale.dateFormat(QLocale::ShortFormat);
    const QChar ds = LocaleDateSeparator(locale);
    QString r;
    bool quoted = false;
    // "dd.MM.yyyy" with separator '.' gives "dd/mm/yyyy"; quoted text is copied unchanged.
    for (const QChar c : qt) {
        // The quote toggles before the checks below, so the quote itself is copied too.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == ds)
            r += QLatin1Char('/');
        else if (!quoted && c == QLatin1Char('M'))
            r += QLatin1Char('m');
        else
            r += c;
    }
    return r;
}

QString VclLongTimeFormat(const QLocale &locale)
{
    // Qt's long time format in VCL letters: "HH:mm:ss t" gives "hh:mm:ss", "h:mm:ss AP" gives
    // "h:mm:ss AMPM".
    const QString qt = locale.timeFormat(QLocale::LongFormat);
    const QChar ts = LocaleTimeSeparator(locale);
    QString r;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        if (c == QLatin1Char('\'')) {
            // Quoted text is kept with its quotes.
            const qsizetype end = qt.indexOf(QLatin1Char('\''), i + 1);
            // An unclosed quote takes the rest of the format.
            const qsizetype stop = end < 0 ? qt.size() : end + 1;
            r += qt.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('t')) {
            // The time zone has no VCL counterpart.
        } else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            // A following p or P belongs to the same AM/PM marker and is consumed with it.
            if (i + 1 < qt.size() && (qt[i + 1] == QLatin1Char('P') || qt[i + 1] == QLatin1Char('p')))
                ++i;
            r += QLatin1String("AMPM");
        } else if (c == QLatin1Char('H')) {
            r += QLatin1Char('h');
        } else if (c == ts) {
            r += QLatin1Char(':');
        } else if (c.isSpace()) {
            r += QLatin1Char(' ');
        } else {
            r += c;
        }
    }
    // simplified trims the space left where a dropped zone letter stood and folds runs of blanks.
    return r.simplified();
}

CurrencyFormat CurrencyFormatOf(const IniFile &schema, const QString &table, const QString &field)
{
    CurrencyFormat f;
    f.prefix = FieldAffix(schema, table, field, 1);
    f.mask = NumberFormatOf(schema, table, field);
    f.suffix = FieldAffix(schema, table, field, 2);
    return f;
}

QString CurrencyDisplayText(double value, const CurrencyFormat &format, const QLocale &locale)
{
    // Mask and locale apply to the number only; the affixes are added as they are.
    return format.prefix + FormatFloat(format.mask, value, locale) + format.suffix;
}

QString CurrencyDisplayText(double value, const CurrencyFormat &format)
{
    return CurrencyDisplayText(value, format, QLocale::system());
}
