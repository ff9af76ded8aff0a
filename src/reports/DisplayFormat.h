#pragma once
// How memo values become text: numbers with FormatFloat masks or printf-style formats
// (%2.2n, %2.2f, R$ %2.2m), dates with the date-time picture codes, Booleans from a
// "False text,True text" pair. Separators come from the locale unless the format names its own.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace reports {

struct DisplayFormat {
    enum Kind { Text, Numeric, DateTime, Boolean };
    Kind kind = Text;
    QString formatStr;
    QString decimalSeparator;  // empty: the locale's
    QString thousandSeparator; // empty and !hasThousandSeparator: the locale's
    bool hasThousandSeparator = false;
    bool operator==(const DisplayFormat &) const = default;
};

// Text of a value under a format. A value the format cannot take (text under a numeric
// format) is shown as it is.
QString FormatDisplayValue(const QVariant &value, const DisplayFormat &format, const QLocale &locale);
// The text a value shows without a format: numbers in their shortest form with the locale's
// decimal separator, dates in the locale's short form.
QString PlainValueText(const QVariant &value, const QLocale &locale);
// Delphi-style printf number formats: "%2.2n", "R$ %2.2m", "%g", "%d", "%.3f".
QString FormatNumberPrintf(const QString &format, double value, const QString &decimalSep, const QString &thousandSep,
                           const QLocale &locale);
// Date-time picture codes: d dd ddd dddd ddddd, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss,
// z zzz, am/pm, c, t, tt, / and : separators, quoted literals.
QString FormatDelphiDateTime(const QDateTime &dt, const QString &format, const QLocale &locale);
// A value read as a date-time: QDate/QDateTime, a day number, or ISO text.
bool ValueToDateTime(const QVariant &value, QDateTime *dt);
// Day numbers since 1899-12-30 (the scripts' TDateTime) and back.
QDateTime DateTimeFromDays(double days);
double DaysFromDateTime(const QDateTime &dt);
// A value read as a number: numbers, Booleans, and text that reads as one.
bool ValueToNumber(const QVariant &value, double *number);

} // namespace reports
