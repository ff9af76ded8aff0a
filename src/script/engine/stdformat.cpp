// Format, FormatFloat and FormatDateTime: the picture languages scripts use
// to turn numbers and dates into text.
#include <cmath>
#include <cstdio>

#include "script/engine/internal.h"
#include "script/engine/stddate.h"

namespace orvanta::script {

// Widens each byte to one char16_t. This is only correct for ASCII, which is all the callers here
// pass: snprintf digits, signs and the English day and month names.
static std::u16string ascii(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Prints v in fixed notation with the given number of decimals. The cap of 40 decimals and the
// 1e300 cutoff, which returns "0", keep the longest output well inside the 512-byte buffer.
static std::string digitsFixed(double v, int decimals)
{
    char buf[512];
    if (decimals > 40)
        decimals = 40;
    if (std::fabs(v) >= 1e300)
        return "0";
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Puts sep after each digit that has a positive multiple of three digits still to its right. For
// example, "1234567" becomes "1,234,567". The input must hold digits only, so callers strip any
// sign first.
static std::string groupThousands(const std::string &intPart, char sep)
{
    std::string out;
    int n = (int)intPart.size();
    for (int i = 0; i < n; ++i) {
        out.push_back(intPart[i]);
        int left = n - i - 1;
        if (left > 0 && left % 3 == 0)
            out.push_back(sep);
    }
    return out;
}

// NaN and infinities bypass the picture entirely. Otherwise the picture is split into
// positive;negative;zero sections, one is chosen, and it is scanned into placeholder counts plus
// prefix and suffix text before the number is laid out.
std::u16string formatFloat(const std::u16string &fmtAll, double v)
{
    if (std::isnan(v))
        return u"NAN";
    if (std::isinf(v))
        return v > 0 ? u"INF" : u"-INF";
    // sections: positive;negative;zero
    std::vector<std::u16string> sections(1);
    // q holds the quote character that is currently open. A ';' inside quotes stays part of the
    // section, and the quote marks themselves are kept so that the second scan can recognise the
    // literal text.
    char16_t q = 0;
    for (char16_t ch : fmtAll) {
        if (q) {
            if (ch == q)
                q = 0;
            sections.back().push_back(ch);
            continue;
        }
        if (ch == '\'' || ch == '"')
            q = ch;
        if (ch == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back().push_back(ch);
    }
    // A section is used only if it is non-empty. With "0.0;;" a zero value therefore falls back to
    // the first section.
    std::u16string fmt = sections[0];
    // When the negative section is used, its own text supplies any sign, so the value is made
    // positive before layout.
    bool negSection = false;
    if (v < 0 && sections.size() > 1 && !sections[1].empty()) {
        fmt = sections[1];
        negSection = true;
    } else if (v == 0 && sections.size() > 2 && !sections[2].empty()) {
        fmt = sections[2];
    }
    if (fmt.empty())
        return floatToStr(v);
    // Scan the picture.
    int intZeros = 0, intHashes = 0, decZeros = 0, decHashes = 0, expDigits = 0;
    bool thousands = false, point = false, sci = false, expPlus = false, any = false;
    char16_t expChar = 'E';
    std::u16string prefix, suffix;
    q = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        char16_t ch = fmt[i];
        // Literal text goes to the prefix until the first digit placeholder or point, and to the
        // suffix after it.
        std::u16string &lit = any ? suffix : prefix;
        if (q) {
            if (ch == q)
                q = 0;
            else
                lit.push_back(ch);
            continue;
        }
        if (ch == '\'' || ch == '"') {
            q = ch;
            continue;
        }
        // After E+ or E-, each '0' counts as an exponent digit, and everything else becomes suffix
        // text.
        if (sci) {
            if (ch == '0') {
                ++expDigits;
                continue;
            }
            suffix.push_back(ch);
            continue;
        }
        if (ch == '0' || ch == '#') {
            // Only text after the last placeholder survives. For "0x0", the "x" is discarded when
            // the second 0 is reached.
            if (!suffix.empty()) { // digits after literal text: keep the literal in between
                suffix.clear();
            }
            any = true;
            if (point)
                (ch == '0' ? decZeros : decHashes)++;
            else
                (ch == '0' ? intZeros : intHashes)++;
        } else if (ch == '.' && !point && (any || i + 1 < fmt.size())) {
            point = true;
            any = true;
        } else if (ch == ',') {
            thousands = true;
        } else if ((ch == 'E' || ch == 'e') && any && i + 1 < fmt.size() && (fmt[i + 1] == '+' || fmt[i + 1] == '-')) {
            sci = true;
            expChar = ch;
            expPlus = fmt[i + 1] == '+';
            ++i;
        } else {
            lit.push_back(ch);
        }
    }
    // A picture with no placeholders is returned as its literal text and ignores the value. For
    // example, "abc" gives "abc".
    if (!any)
        return prefix + suffix;
    double a = negSection ? std::fabs(v) : v;
    bool neg = a < 0;
    a = std::fabs(a);
    std::string num;
    if (sci) {
        // The exponent is chosen so that the mantissa has as many integer digits as there are
        // integer placeholders, with a minimum of one. For example, 12345 with "0.00E+00" gives
        // ex=4, mant=1.2345 and m="1.23", so the result is "1.23E+04".
        int digitsBefore = std::max(1, intZeros + intHashes);
        int ex = a == 0 ? 0 : (int)std::floor(std::log10(a)) - (digitsBefore - 1);
        double mant = a / std::pow(10.0, ex);
        std::string m = digitsFixed(mant, decZeros + decHashes);
        // Rounding can push the mantissa up to the next power of ten. For example, 9.996 printed
        // with 2 decimals reads "10.00". In that case the exponent is raised and the mantissa is
        // printed again, giving "1.00E+01".
        if (m.size() > 0 && std::fabs(std::stod(m)) >= std::pow(10.0, digitsBefore)) {
            ++ex;
            m = digitsFixed(a / std::pow(10.0, ex), decZeros + decHashes);
        }
        auto dot = m.find('.');
        if (dot != std::string::npos) {
            std::string frac = m.substr(dot + 1);
            // Trailing zeros are removed only beyond the count of '0' decimals, so '#' decimals
            // disappear when they are zero.
            while ((int)frac.size() > decZeros && !frac.empty() && frac.back() == '0')
                frac.pop_back();
            m = m.substr(0, dot) + (frac.empty() ? "" : "." + frac);
        }
        // The exponent is zero-padded to the number of '0's. A '-' is always shown for a negative
        // exponent; a '+' is shown only when the picture uses E+.
        std::string e = std::to_string(std::abs(ex));
        while ((int)e.size() < expDigits)
            e = "0" + e;
        num = m + (char)expChar + (ex < 0 ? "-" : expPlus ? "+" : "") + e;
    } else {
        // The number is printed with every decimal place the picture allows, and the optional ones
        // are trimmed afterwards. For example, 1234.5 with "#,##0.00" gives ip="1234" and fp="50",
        // so the result is "1,234.50".
        int maxDec = decZeros + decHashes;
        std::string s = digitsFixed(a, maxDec);
        std::string ip = s, fp;
        auto dot = s.find('.');
        if (dot != std::string::npos) {
            ip = s.substr(0, dot);
            fp = s.substr(dot + 1);
        }
        while ((int)fp.size() > decZeros && !fp.empty() && fp.back() == '0')
            fp.pop_back();
        // With no '0' before the point, a zero integer part disappears. For example, 0.5 with
        // "#.##" gives ".5".
        if (ip == "0" && intZeros == 0)
            ip = "";
        while ((int)ip.size() < intZeros)
            ip = "0" + ip;
        if (thousands)
            ip = groupThousands(ip, ',');
        num = ip + (fp.empty() ? "" : "." + fp);
        // If rounding leaves no non-zero digit, the sign is dropped. For example, -0.001 with
        // "0.00" gives "0.00", not "-0.00".
        bool allZero = true;
        for (char ch : num)
            if (ch >= '1' && ch <= '9')
                allZero = false;
        if (allZero)
            neg = false;
    }
    return prefix + (neg ? u"-" : u"") + ascii(num) + suffix;
}

// ---------------------------------------------------------------- dates

static const char *kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// The day tables are indexed by dayOfWeek-1, where 1 means Sunday. The month tables are indexed by
// month-1.
static const char *kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
static const char *kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static const char *kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

// Zero-pads on the left to a minimum width and never truncates. For example, pad(2024,2) gives
// "2024".
static std::u16string pad(int v, int width)
{
    std::string s = std::to_string(v);
    while ((int)s.size() < width)
        s = "0" + s;
    return ascii(s);
}

// Walks the picture in runs of the same letter, ignoring case, so "Dd" counts as a run of two. The
// length of each run selects the field's form. An empty picture means "c".
std::u16string formatDateTime(const std::u16string &fmtIn, double dt)
{
    DateParts d = decodeDateTime(dt);
    std::u16string fmt = fmtIn.empty() ? u"c" : fmtIn;
    std::u16string out;
    // Set by an h run and cleared by y, m, d, n and s. Other text, such as ':', leaves it
    // unchanged, so the m in "hh:mm" still reads as minutes.
    bool lastHour = false;
    auto up = [](char16_t c) { return (char16_t)(c >= 'a' && c <= 'z' ? c - 32 : c); };
    for (size_t i = 0; i < fmt.size();) {
        char16_t ch = fmt[i];
        char16_t u = up(ch);
        size_t run = 1;
        while (i + run < fmt.size() && up(fmt[i + run]) == u)
            ++run;
        // Quoted text is copied up to the matching quote. An unterminated quote copies the rest of
        // the picture, and i then passes the end.
        if (ch == '\'' || ch == '"') {
            size_t j = i + 1;
            while (j < fmt.size() && fmt[j] != ch)
                out.push_back(fmt[j++]);
            i = j + 1;
            continue;
        }
        if (u == 'Y') {
            // "yy" gives the last two digits of the year. A run of three or more gives four
            // digits.
            out += run <= 2 ? pad(d.year % 100, 2) : pad(d.year, 4);
            i += run;
            lastHour = false;
        } else if (u == 'M') {
            // (d.month+11)%12 maps months 1 to 12 onto the table indices 0 to 11.
            if (lastHour && run <= 2)
                out += pad(d.minute, run == 2 ? 2 : 1);
            else if (run == 1)
                out += pad(d.month, 1);
            else if (run == 2)
                out += pad(d.month, 2);
            else if (run == 3)
                out += ascii(kShortMonths[(d.month + 11) % 12]);
            else
                out += ascii(kLongMonths[(d.month + 11) % 12]);
            i += run;
            lastHour = false;
        } else if (u == 'D') {
            // "ddddd" expands to the ISO date. A run of six or more gives the long date.
            if (run == 1)
                out += pad(d.day, 1);
            else if (run == 2)
                out += pad(d.day, 2);
            else if (run == 3)
                out += ascii(kShortDays[d.dayOfWeek - 1]);
            else if (run == 4)
                out += ascii(kLongDays[d.dayOfWeek - 1]);
            else if (run == 5)
                out += formatDateTime(u"yyyy-mm-dd", dt);
            else
                out += formatDateTime(u"dddd, d mmmm yyyy", dt);
            i += run;
            lastHour = false;
        } else if (u == 'H') {
            // The hour switches to 12-hour form if an "am" or "a/" appears anywhere from here to
            // the end of the picture, in any case. Hour 0 reads 12 and hour 13 reads 1.
            bool ampm = false;
            for (size_t k = i; k + 1 < fmt.size(); ++k)
                if ((up(fmt[k]) == 'A' && (up(fmt[k + 1]) == 'M' || fmt[k + 1] == '/')))
                    ampm = true;
            int h = d.hour;
            if (ampm)
                h = h % 12 == 0 ? 12 : h % 12;
            out += pad(h, run >= 2 ? 2 : 1);
            i += run;
            lastHour = true;
        } else if (u == 'N') {
            out += pad(d.minute, run >= 2 ? 2 : 1);
            i += run;
            lastHour = false;
        } else if (u == 'S') {
            out += pad(d.second, run >= 2 ? 2 : 1);
            i += run;
            lastHour = false;
        } else if (u == 'Z') {
            // "zzz" pads milliseconds to three digits. Any shorter run has no padding.
            out += pad(d.msec, run >= 3 ? 3 : 1);
            i += run;
        } else if (u == 'A' && fmt.compare(i, 5, u"AM/PM") == 0) {
            out += d.hour < 12 ? u"AM" : u"PM";
            i += 5;
        } else if (u == 'A' && (fmt.compare(i, 5, u"am/pm") == 0)) {
            out += d.hour < 12 ? u"am" : u"pm";
            i += 5;
        } else if (u == 'A' && i + 2 < fmt.size() && fmt[i + 1] == '/') {
            out += d.hour < 12 ? (ch == 'a' ? u"a" : u"A") : (ch == 'a' ? u"p" : u"P");
            i += 3;
        } else if (u == 'C' && run == 1) {
            out += formatDateTime(u"yyyy-mm-dd", dt);
            if (d.hour || d.minute || d.second || d.msec)
                out += u" " + formatDateTime(u"hh:nn:ss", dt);
            i += 1;
        } else if (u == 'T' && run <= 2) {
            out += formatDateTime(run == 1 ? u"hh:nn" : u"hh:nn:ss", dt);
            i += run;
        } else {
            // Any other character is copied on its own, so a run of an unknown letter is copied
            // one character per pass of the loop.
            out.push_back(ch);
            ++i;
        }
    }
    return out;
}

// ---------------------------------------------------------------- Format

std::u16string formatString(const std::u16string &fmt, const Value &argsV)
{
    // An array spreads into separate arguments, any other value becomes a single argument, and
    // null or unassigned gives no arguments.
    std::vector<Value> args;
    if (argsV.isArray())
        args = argsV.rawArr().items;
    else if (!argsV.isNull() && !argsV.isUnassigned())
        args.push_back(argsV);
    std::u16string out;
    // next is the index of the argument to consume next. "%n:" moves it to n, and consumption
    // continues from n+1 after that.
    size_t next = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        char16_t ch = fmt[i];
        if (ch != '%') {
            out.push_back(ch);
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        size_t j = i + 1;
        // Reads either '*', which takes the value from the next argument, or a run of decimal
        // digits capped at 100000. It returns whether anything was read.
        auto number = [&](int &v) {
            bool got = false;
            v = 0;
            if (j < fmt.size() && fmt[j] == '*') {
                if (next >= args.size())
                    rtError("Format '" + utf16ToUtf8(fmt) + "' invalid or incompatible with argument", "EConvertError");
                v = (int)args[next++].toInt();
                ++j;
                return true;
            }
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') {
                v = v * 10 + (fmt[j] - '0');
                if (v > 100000)
                    v = 100000;
                ++j;
                got = true;
            }
            return got;
        };
        int index, width = 0, prec = -1;
        bool left = false;
        size_t save = j;
        // Digits count as an index only when a ':' follows them. Otherwise j rewinds so the same
        // digits are read again as the width. For example, "%5d" sets width 5, while "%1:s" uses
        // args[1].
        if (number(index) && j < fmt.size() && fmt[j] == ':') {
            next = (size_t)index;
            ++j;
        } else {
            j = save;
        }
        if (j < fmt.size() && fmt[j] == '-') {
            left = true;
            ++j;
        }
        number(width);
        if (j < fmt.size() && fmt[j] == '.') {
            ++j;
            number(prec);
        }
        // A specifier that runs off the end of the string, or that has no argument left to use,
        // raises EConvertError.
        if (j >= fmt.size())
            rtError("Format '" + utf16ToUtf8(fmt) + "' invalid or incompatible with argument", "EConvertError");
        char16_t t = fmt[j];
        char16_t tu = t >= 'a' && t <= 'z' ? t - 32 : t;
        if (next >= args.size())
            rtError("Format '" + utf16ToUtf8(fmt) + "' invalid or incompatible with argument", "EConvertError");
        const Value &a = args[next++];
        std::u16string piece;
        auto bad = [&]() {
            rtError("Format '" + utf16ToUtf8(fmt) + "' invalid or incompatible with argument", "EConvertError");
        };
        char buf[512];
        switch (tu) {
        // The magnitude is computed as -(v+1)+1 in unsigned arithmetic, so INT64_MIN does not
        // overflow. Precision sets the minimum number of digits, and the minus sign is added after
        // padding. For example, -7 with "%.4d" gives "-0007". 'u' prints the magnitude with no
        // sign.
        case 'D':
        case 'U': {
            if (!a.isInt() && !a.isBool())
                bad();
            int64_t v = a.toInt();
            std::string s = std::to_string(v < 0 ? -(v + 1) + 1ull : (unsigned long long)v);
            if (prec > 0)
                while ((int)s.size() < prec)
                    s = "0" + s;
            if (v < 0 && tu == 'D')
                s = "-" + s;
            piece = ascii(s);
            break;
        }
        // Negative values print as 64-bit two's complement. For example, -1 gives
        // "FFFFFFFFFFFFFFFF".
        case 'X': {
            if (!a.isInt())
                bad();
            std::snprintf(buf, sizeof buf, "%llX", (unsigned long long)a.toInt());
            std::string s = buf;
            if (prec > 0)
                while ((int)s.size() < prec)
                    s = "0" + s;
            piece = ascii(s);
            break;
        }
        case 'F':
        case 'N':
        case 'M': {
            if (!a.isNumber())
                bad();
            // The default is 2 decimals, and precision is capped at 18. 'n' and 'm' add comma
            // grouping to the integer part only after the sign is removed. 'm' adds no currency
            // text.
            std::string s = digitsFixed(a.toFloat(), prec < 0 ? 2 : std::min(prec, 18));
            if (tu != 'F') {
                bool neg = !s.empty() && s[0] == '-';
                if (neg)
                    s.erase(0, 1);
                auto dot = s.find('.');
                std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
                std::string rest = dot == std::string::npos ? "" : s.substr(dot);
                s = (neg ? "-" : "") + groupThousands(ip, ',') + rest;
            }
            piece = ascii(s);
            break;
        }
        case 'E': {
            if (!a.isNumber())
                bad();
            // Precision here counts significant digits, so snprintf gets prec-1 decimals, or 14 by
            // default. For example, 1234.5 with "%.3e" prints "1.23E+03", which is then padded to
            // "1.23E+003".
            std::snprintf(buf, sizeof buf, "%.*E",
                          prec < 0                         ? 14
                              : std::min(prec, 18) - 1 < 0 ? 0
                                                           : std::min(prec, 18) - 1,
                          a.toFloat());
            std::string s = buf;
            auto e = s.find('E');
            if (e != std::string::npos && e + 2 < s.size()) {
                std::string ex = s.substr(e + 2);
                while (ex.size() < 3)
                    ex = "0" + ex;
                s = s.substr(0, e + 2) + ex;
            }
            piece = ascii(s);
            break;
        }
        case 'G': {
            if (!a.isNumber())
                bad();
            // Precision is ignored here, but the width still applies below.
            piece = floatToStr(a.toFloat());
            break;
        }
        case 'S': {
            // A precision shorter than the text truncates it.
            piece = a.toStr();
            if (prec >= 0 && (size_t)prec < piece.size())
                piece.resize((size_t)prec);
            break;
        }
        case 'P': {
            // Prints the value as exactly 16 hex digits, two's complement for negatives.
            std::snprintf(buf, sizeof buf, "%016llX", (unsigned long long)a.toInt());
            piece = ascii(buf);
            break;
        }
        default: bad();
        }
        // Pads with spaces on the left, or on the right after '-', and never truncates to the
        // width.
        if ((int)piece.size() < width) {
            std::u16string fill((size_t)width - piece.size(), u' ');
            piece = left ? piece + fill : fill + piece;
        }
        out += piece;
        // j points at the conversion letter, so the loop's ++i resumes right after it.
        i = j;
    }
    return out;
}

} // namespace orvanta::script
