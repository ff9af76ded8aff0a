// Calendar functions of the script library. Dates are TDateTime day counts (day 0 is
// 1899-12-30); spans are measured in whole milliseconds, as the scripts' runtime always did.
#include "script/lib/LibCommon.h"

#include "db/SqlLiterals.h"

#include <algorithm>
#include <cmath>

namespace orvanta::lib {

namespace {

constexpr qint64 kMsPerDay = 86400000;
// Years 1 to 9999.
constexpr double kMinDate = -693593.0, kMaxDate = 2958466.0;

// A negative date's fraction still counts forward from midnight, so both parts are kept apart.
qint64 toMilliseconds(double v)
{
    const double days = std::trunc(v);
    return qint64(days) * kMsPerDay + std::llround(std::fabs(v - days) * double(kMsPerDay));
}

qint64 spanMs(HostCall &c)
{
    const qint64 a = toMilliseconds(dateArg(c, 0)), b = toMilliseconds(dateArg(c, 1));
    return a > b ? a - b : b - a;
}

double daySpan(HostCall &c) { return double(spanMs(c)) / double(kMsPerDay); }

// Date and time of day of a TDateTime, without a time zone in between (a local date-time
// would move times that fall into a daylight-saving gap).
QDate dateOf(double v) { return QDate(1899, 12, 30).addDays(qint64(std::trunc(v))); }
QTime timeOf(double v)
{
    const qint64 ms = std::llround(std::fabs(v - std::trunc(v)) * double(kMsPerDay));
    return QTime::fromMSecsSinceStartOfDay(int(std::min<qint64>(ms, kMsPerDay - 1)));
}

} // namespace

double dateArg(HostCall &c, size_t i)
{
    const double v = c.args.at(i).toFloat();
    if (!std::isfinite(v) || v < kMinDate || v >= kMaxDate)
        fail(QStringLiteral("Invalid argument to date encode"), "EConvertError");
    return v;
}

void WeekOfTheYear(HostCall &c) { c.result = Value::integer(dateOf(dateArg(c, 0)).weekNumber()); }

void WeekOfTheYear2(HostCall &c)
{
    int year = 0;
    c.result = Value::integer(dateOf(dateArg(c, 0)).weekNumber(&year));
    c.args.at(1) = Value::integer(year);
}

// Years and months are the average lengths the runtime has always used.
void YearsBetween(HostCall &c) { c.result = Value::integer(qint64(daySpan(c) / 365.25)); }
void MonthsBetween(HostCall &c) { c.result = Value::integer(qint64(daySpan(c) / 30.4375)); }
void WeeksBetween(HostCall &c) { c.result = Value::integer(spanMs(c) / (7 * kMsPerDay)); }
void DaysBetween(HostCall &c) { c.result = Value::integer(spanMs(c) / kMsPerDay); }
void HoursBetween(HostCall &c) { c.result = Value::integer(spanMs(c) / 3600000); }
void MinutesBetween(HostCall &c) { c.result = Value::integer(spanMs(c) / 60000); }
void SecondsBetween(HostCall &c) { c.result = Value::integer(spanMs(c) / 1000); }
void MilliSecondsBetween(HostCall &c) { c.result = Value::integer(spanMs(c)); }

void IncMonth(HostCall &c)
{
    const double v = dateArg(c, 0);
    const double months = c.args.at(1).toFloat();
    if (!std::isfinite(months) || std::fabs(months) > 120000)
        fail(QStringLiteral("Invalid argument to date encode"), "EConvertError");
    // The day is kept, or the last day of a shorter month; the time of day is kept.
    const QDate d = dateOf(v).addMonths(int(std::trunc(months)));
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        fail(QStringLiteral("Invalid argument to date encode"), "EConvertError");
    c.result = Value::number(ToTDateTime(d, timeOf(v)));
}

void SQLDateTimeToDateTime(HostCall &c)
{
    const QString text = arg(c, 0);
    QDate date;
    QTime time;
    if (text.trimmed().isEmpty() || !ReadSQLiteDateText(text.trimmed(), &date, &time))
        fail(QStringLiteral("'%1' is not a valid date and time").arg(text), "EConvertError");
    c.result = Value::number(ToTDateTime(date, time));
}

} // namespace orvanta::lib
