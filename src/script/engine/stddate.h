// TDateTime arithmetic: a double counting days since 30 December 1899, the
// fraction being the time of day.
#pragma once

#include <cmath>
#include <cstdint>

namespace orvanta::script {

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfWeek = 7; // 1 = Sunday
};

constexpr int64_t kUnixEpochDays = 25569; // 1970-01-01 as a TDateTime

inline int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = (unsigned)(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (int64_t)doe - 719468;
}

inline void civilFromDays(int64_t z, int &y, int &m, int &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = (unsigned)(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = (int64_t)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = (int)(doy - (153 * mp + 2) / 5 + 1);
    m = (int)(mp < 10 ? mp + 3 : mp - 9);
    y = (int)(yy + (m <= 2));
}

inline bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
inline int daysInMonth(int y, int m)
{
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        return 0;
    return m == 2 && isLeap(y) ? 29 : d[m - 1];
}

inline double encodeDate(int y, int m, int d)
{
    return (double)(daysFromCivil(y, (unsigned)m, (unsigned)d) + kUnixEpochDays);
}
inline double encodeTime(int h, int n, int s, int ms)
{
    return (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0;
}

inline DateParts decodeDateTime(double dt)
{
    DateParts p;
    if (!std::isfinite(dt) || std::fabs(dt) > 3e6)
        return p;
    // Round to the millisecond first so that 0.9999999 of a day does not read as 23:59:59.999.
    double totalMs = std::nearbyint(dt * 86400000.0);
    int64_t ms = (int64_t)totalMs;
    int64_t day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t rem = ms - day * 86400000;
    // Negative dates count the time backwards from midnight, as the original type does.
    if (dt < 0 && rem != 0) {
        day += 1;
        rem = 86400000 - rem;
    }
    civilFromDays(day - kUnixEpochDays, p.year, p.month, p.day);
    p.hour = (int)(rem / 3600000);
    p.minute = (int)(rem / 60000 % 60);
    p.second = (int)(rem / 1000 % 60);
    p.msec = (int)(rem % 1000);
    int64_t w = (day - 1) % 7; // day 0 (1899-12-30) was a Saturday
    if (w < 0)
        w += 7;
    p.dayOfWeek = (int)w + 1;
    return p;
}

} // namespace orvanta::script
