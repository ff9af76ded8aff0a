// The engine's own function library: conversions, strings, math, dates,
// variants and the dialog functions. Registered through the same interface a
// host uses, so a host registration of the same name replaces one of these,
// and a script routine of the same name hides both.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>

#include "script/engine/internal.h"
#include "script/engine/stddate.h"

namespace orvanta::script {

namespace {

using A = HostCall;

std::u16string S(A &c, size_t i) { return c.args[i].toStr(); }
int64_t I(A &c, size_t i) { return c.args[i].toInt(); }
double F(A &c, size_t i) { return c.args[i].toFloat(); }

// Raises EConvertError with the offending text quoted and never returns. For example, strToInt of
// "12a" gives the message "'12a' is not a valid integer value".
[[noreturn]] void convertError(const std::u16string &s, const char *what)
{
    rtError("'" + utf16ToUtf8(s) + "' is not a valid " + what, "EConvertError");
}

// Strict conversion behind StrToInt and StrToInt64. parseInt accepts surrounding blanks, a sign,
// and decimal digits or a $ prefix with hex digits; anything else raises instead of returning a
// fallback.
int64_t strToInt(const std::u16string &s)
{
    int64_t v;
    if (!parseInt(s, v))
        convertError(s, "integer value");
    return v;
}

// Strict counterpart of parseFloat for StrToFloat. Text that parseFloat rejects, such as "1e" or
// "abc", raises EConvertError.
double strToFloat(const std::u16string &s)
{
    double v;
    if (!parseFloat(s, v))
        convertError(s, "floating point value");
    return v;
}

// Every code unit at or below the space character counts as blank here, so tabs, line breaks and
// other control characters are trimmed as well as spaces.
bool isSpace(char16_t c) { return c <= ' '; }

// l and r choose which ends to strip. The right scan stops at a, so an all-blank text yields an
// empty string rather than a negative length.
std::u16string trimBoth(const std::u16string &s, bool l, bool r)
{
    size_t a = 0, b = s.size();
    if (l)
        while (a < b && isSpace(s[a]))
            ++a;
    if (r)
        while (b > a && isSpace(s[b - 1]))
            --b;
    return s.substr(a, b - a);
}

// Returns local wall-clock time as a TDateTime: encodeDate gives the whole days and encodeTime
// adds the day fraction. The seconds and the milliseconds both come from one reading of the clock,
// so they cannot disagree; for example, 1500 ms past a whole second gives that second with ms 500.
double nowLocal()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    std::time_t t = (std::time_t)(ms / 1000);
    std::tm tm{};
    // localtime_r turns the truncated seconds into local calendar fields. tm_year counts from 1900
    // and tm_mon from 0, hence the adjustments in the next line.
    localtime_r(&t, &tm);
    return encodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)
        + encodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, (int)(ms % 1000));
}

// Range-checks before encoding, so an impossible date such as 2023-02-29 returns false instead of
// reaching encodeDate. The checks on y and m run first, so daysInMonth only ever sees a valid year
// and month.
bool tryEncodeDate(int64_t y, int64_t m, int64_t d, double &out)
{
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth((int)y, (int)m))
        return false;
    out = encodeDate((int)y, (int)m, (int)d);
    return true;
}

// Reads the numbers of a date or time text: "2024-03-05", "05.03.2024", "5/3/2024".
bool numbersOf(const std::u16string &s, std::vector<int64_t> &out, std::vector<int> &widths)
{
    // Splits the text into digit runs and records each run's value and digit count. The separators
    // - . / : space and T are skipped, and any other character rejects the text. For example,
    // "2024-03-05T10:20" gives 2024, 3, 5, 10, 20 with widths 4, 2, 2, 2, 2.
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] >= '0' && s[i] <= '9') {
            int64_t v = 0;
            int w = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                v = v * 10 + (s[i] - '0');
                // A run whose value passes 100000000 rejects the whole text. This keeps v far from
                // int64 overflow however many digits follow.
                if (v > 100000000)
                    return false;
                ++i;
                ++w;
            }
            out.push_back(v);
            widths.push_back(w);
        } else if (s[i] == '-' || s[i] == '.' || s[i] == '/' || s[i] == ':' || s[i] == ' ' || s[i] == 'T') {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// A first number of exactly four digits selects year-month-day order; otherwise the order is
// day-month-year, and a year below 100 is taken as 2000 plus that year. So "05.03.24" and
// "2024-03-05" both give 5 March 2024. Numbers after the third are hour, minute, second and
// millisecond.
bool parseDate(const std::u16string &text, double &out)
{
    std::vector<int64_t> n;
    std::vector<int> w;
    std::u16string s = trimBoth(text, true, true);
    // Fewer than three numbers cannot name a day, month and year, so a text such as "03/2024" or
    // "12:30" fails here.
    if (!numbersOf(s, n, w) || n.size() < 3)
        return false;
    double d;
    bool ok =
        w[0] == 4 ? tryEncodeDate(n[0], n[1], n[2], d) : tryEncodeDate(n[2] < 100 ? n[2] + 2000 : n[2], n[1], n[0], d);
    if (!ok)
        return false;
    double t = 0;
    // Time parts missing from the text default to zero. Each part that is present is
    // range-checked, so "2024-03-05 24:00" fails.
    if (n.size() > 3) {
        int64_t h = n[3], mi = n.size() > 4 ? n[4] : 0, se = n.size() > 5 ? n[5] : 0, ms = n.size() > 6 ? n[6] : 0;
        if (h > 23 || mi > 59 || se > 59 || ms > 999)
            return false;
        t = encodeTime((int)h, (int)mi, (int)se, (int)ms);
    }
    // The result is the whole days plus the fraction of a day that encodeTime returns.
    out = d + t;
    return true;
}

// Accepts one to four numbers (hour, minute, second, millisecond) with an optional AM or PM suffix
// in any case. The suffix is cut off, and the text trimmed again, before the numbers are read.
bool parseTime(const std::u16string &text, double &out)
{
    std::vector<int64_t> n;
    std::vector<int> w;
    std::u16string s = trimBoth(text, true, true);
    std::u16string up = upperStr(s);
    bool pm = false, am = false;
    // up.size() > 2 requires at least one character before the suffix. A bare "PM" is therefore
    // not stripped and fails in numbersOf on the letter P.
    if (up.size() > 2 && (up.substr(up.size() - 2) == u"PM" || up.substr(up.size() - 2) == u"AM")) {
        pm = up.substr(up.size() - 2) == u"PM";
        am = !pm;
        s = trimBoth(s.substr(0, s.size() - 2), true, true);
    }
    if (!numbersOf(s, n, w) || n.empty() || n.size() > 4)
        return false;
    int64_t h = n[0], mi = n.size() > 1 ? n[1] : 0, se = n.size() > 2 ? n[2] : 0, ms = n.size() > 3 ? n[3] : 0;
    // Converts from the 12-hour clock: 1 PM becomes 13, 12 PM stays 12 and 12 AM becomes 0. An
    // hour already above 12 passes unchanged with either suffix and is then range-checked.
    if (pm && h < 12)
        h += 12;
    if (am && h == 12)
        h = 0;
    if (h > 23 || mi > 59 || se > 59 || ms > 999)
        return false;
    out = encodeTime((int)h, (int)mi, (int)se, (int)ms);
    return true;
}

// One generator is shared by Random, RandomRange and Randomize, and the function-local static is
// created on first use. Its fixed seed makes each run of the process yield the same sequence until
// Randomize reseeds it.
std::mt19937_64 &rng()
{
    static std::mt19937_64 r(12345);
    return r;
}

// Lowercases the whole text, then uppercases the first character and each character that follows a
// space. Only the space starts a new word, so "o'neil-smith" becomes "O'neil-smith".
std::u16string nameCase(const std::u16string &s)
{
    std::u16string r = lowerStr(s);
    bool start = true;
    for (auto &ch : r) {
        if (start)
            ch = upperChar(ch);
        start = ch == ' ';
    }
    return r;
}

// Orders case-insensitively by comparing the lowercased forms code unit by code unit. The result
// is folded to -1, 0 or 1 because compare only promises the sign.
int compareText(const std::u16string &a, const std::u16string &b)
{
    std::u16string x = lowerStr(a), y = lowerStr(b);
    int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Searches in hay, which is the lowercased copy when icase is set, but copies text from the
// original s, so the unmatched parts keep their case. The positions line up because lowerChar maps
// each code unit to exactly one code unit. An empty from returns s unchanged, which also stops the
// loop from matching at the same position forever.
std::u16string replaceAll(const std::u16string &s, const std::u16string &from, const std::u16string &to, bool all,
                          bool icase)
{
    if (from.empty())
        return s;
    std::u16string hay = icase ? lowerStr(s) : s, needle = icase ? lowerStr(from) : from;
    std::u16string out;
    size_t pos = 0;
    while (true) {
        size_t k = hay.find(needle, pos);
        if (k == std::u16string::npos)
            break;
        out.append(s, pos, k - pos);
        out += to;
        // Searching resumes after the match, so inserted text is never rescanned and matches do
        // not overlap. For example, replacing every "aa" in "aaa" makes one replacement and leaves
        // the trailing "a".
        pos = k + from.size();
        if (!all)
            break;
    }
    out.append(s, pos, std::u16string::npos);
    return out;
}

// nearbyint rounds in the current floating-point mode, which by default is to the nearest value
// with ties to even, so 2.5 gives 2 and 3.5 gives 4. Values that are not finite, or whose
// magnitude is 9.2e18 or more, raise EInvalidOp so that the cast stays inside int64.
int64_t roundHalfEven(double d)
{
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        rtError("Invalid floating point operation", "EInvalidOp");
    return (int64_t)std::nearbyint(d);
}

// Maps the engine's value kinds to the numeric codes named by the varXxx constants registered
// below. An Int within 32 bits reports 3 (varInteger) and a larger one 0x14 (varInt64); a String
// reports 0x102, and an Array reports 0x200C, which is varArray combined with varVariant.
int varType(const Value &v)
{
    switch (v.type()) {
    case VType::Unassigned: return 0;
    case VType::Null: return 1;
    case VType::Int: return v.rawInt() >= INT32_MIN && v.rawInt() <= INT32_MAX ? 3 : 0x14;
    case VType::Float: return 5;
    case VType::Bool: return 0xB;
    case VType::Object: return 3;
    case VType::String: return 0x102;
    case VType::Array: return 0x200C;
    }
    return 0;
}

} // namespace

// Registers the library's constants, enums and routines on e. Each fn call passes a declaration
// text and a lambda to addFunction. The lambda reads c.args in declaration order and writes
// c.result; for var parameters it overwrites the matching c.args slot instead.
void registerStdlib(Engine &e)
{
    // fn and konst capture e by reference, so they are only usable during this call.
    auto fn = [&](const char *decl, HostFn f) { e.addFunction(decl, std::move(f)); };
    auto konst = [&](const char *name, int64_t v) { e.addConst(name, Value::integer(v)); };

    // The varXxx values are the codes that varType returns. rfReplaceAll and rfIgnoreCase, as 1
    // and 2, are the bits that StringReplace tests.
    for (auto &[n, v] : std::initializer_list<std::pair<const char *, int64_t>>{
             {"varEmpty", 0},      {"varNull", 1},         {"varSmallint", 2},
             {"varInteger", 3},    {"varSingle", 4},       {"varDouble", 5},
             {"varCurrency", 6},   {"varDate", 7},         {"varOleStr", 8},
             {"varDispatch", 9},   {"varError", 0xA},      {"varBoolean", 0xB},
             {"varVariant", 0xC},  {"varUnknown", 0xD},    {"varShortInt", 0x10},
             {"varByte", 0x11},    {"varWord", 0x12},      {"varLongWord", 0x13},
             {"varInt64", 0x14},   {"varStrArg", 0x48},    {"varString", 0x100},
             {"varAny", 0x101},    {"varUString", 0x102},  {"varTypeMask", 0xFFF},
             {"varArray", 0x2000}, {"varByRef", 0x4000},   {"mrNone", 0},
             {"mrOk", 1},          {"mrCancel", 2},        {"mrAbort", 3},
             {"mrRetry", 4},       {"mrIgnore", 5},        {"mrYes", 6},
             {"mrNo", 7},          {"mrAll", 8},           {"mrNoToAll", 9},
             {"mrYesToAll", 10},   {"MaxInt", 2147483647}, {"rfReplaceAll", 1},
             {"rfIgnoreCase", 2}})
        konst(n, v);
    e.addEnum("TMsgDlgType", "mtWarning, mtError, mtInformation, mtConfirmation, mtCustom");
    e.addEnumSet("TMsgDlgButtons",
                 "mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp");
    e.addEnumSet("TReplaceFlags", "rfReplaceAll, rfIgnoreCase");

    // ---- conversion
    fn("function IntToStr(i: Int64): String", [](A &c) { c.result = Value::string(intToStr(I(c, 0))); });
    fn("function FloatToStr(e: Extended): String", [](A &c) { c.result = Value::string(floatToStr(F(c, 0))); });
    fn("function VarToStr(v: Variant): String", [](A &c) { c.result = Value::string(c.args[0].toStr()); });
    fn("function StrToInt(s: String): Integer", [](A &c) { c.result = Value::integer(strToInt(S(c, 0))); });
    fn("function StrToInt64(s: String): Int64", [](A &c) { c.result = Value::integer(strToInt(S(c, 0))); });
    // Default is used only when parsing fails. Because of the conditional, the Default argument is
    // converted only in that case.
    fn("function StrToIntDef(s: String; Default: Integer): Integer", [](A &c) {
        int64_t v;
        c.result = Value::integer(parseInt(S(c, 0), v) ? v : I(c, 1));
    });
    fn("function StrToFloat(s: String): Extended", [](A &c) { c.result = Value::number(strToFloat(S(c, 0))); });
    fn("function StrToFloatDef(s: String; Default: Extended): Extended", [](A &c) {
        double v;
        c.result = Value::number(parseFloat(S(c, 0), v) ? v : F(c, 1));
    });
    // With UseBoolStrs false the result is the numeric form: "-1" for true and "0" for false, the
    // same values that toInt gives for a Boolean.
    fn("function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): String", [](A &c) {
        bool b = c.args[0].toBool();
        c.result = Value::string(c.args[1].toBool() ? (b ? u"True" : u"False") : (b ? u"-1" : u"0"));
    });
    // After trimming, accepts TRUE, T, YES or Y and FALSE, F, NO or N in any case, then any
    // number, where a nonzero number counts as true. For example, " no " gives False, "0.0" gives
    // False and "2" gives True.
    fn("function StrToBool(S: String): Boolean", [](A &c) {
        std::u16string s = upperStr(trimBoth(S(c, 0), true, true));
        if (s == u"TRUE" || s == u"T" || s == u"YES" || s == u"Y") {
            c.result = Value::boolean(true);
            return;
        }
        if (s == u"FALSE" || s == u"F" || s == u"NO" || s == u"N") {
            c.result = Value::boolean(false);
            return;
        }
        double d;
        if (parseFloat(s, d)) {
            c.result = Value::boolean(d != 0);
            return;
        }
        // The error quotes the original argument, not the trimmed and uppercased copy.
        convertError(S(c, 0), "boolean value");
    });
    // A negative value that fits in 32 bits, asked for with at most 8 digits, is shown as its
    // 32-bit two's complement, so IntToHex(-1, 4) gives FFFFFFFF. Other negative values show all
    // 64 bits.
    fn("function IntToHex(Value: Int64; Digits: Integer): String", [](A &c) {
        char buf[32];
        int64_t v = I(c, 0);
        uint64_t u = (uint64_t)v;
        if (v < 0 && v >= INT32_MIN && I(c, 1) <= 8)
            u &= 0xFFFFFFFFull;
        // Digits is clamped to 0..16 and used as a minimum width padded with zeros. A longer value
        // is never cut, so IntToHex(255, 1) gives FF.
        std::snprintf(buf, sizeof buf, "%0*llX", (int)std::clamp<int64_t>(I(c, 1), 0, 16), (unsigned long long)u);
        c.result = Value::string(std::u16string(buf, buf + std::strlen(buf)));
    });
    // Doubles each embedded quote before wrapping, so O'Neil becomes 'O''Neil'.
    fn("function QuotedStr(S: String): String",
       [](A &c) { c.result = Value::string(u"'" + replaceAll(S(c, 0), u"'", u"''", true, false) + u"'"); });
    fn("function ValidInt(cInt: String): Boolean", [](A &c) {
        int64_t v;
        c.result = Value::boolean(parseInt(S(c, 0), v));
    });
    fn("function ValidFloat(cFlt: String): Boolean", [](A &c) {
        double v;
        c.result = Value::boolean(parseFloat(S(c, 0), v));
    });
    // parseDate also accepts a trailing time, so "2024-03-05 10:00" counts as a valid date.
    fn("function ValidDate(cDate: String): Boolean", [](A &c) {
        double v;
        c.result = Value::boolean(parseDate(S(c, 0), v));
    });

    // ---- formatting
    fn("function Format(Fmt: String; Args: array): String",
       [](A &c) { c.result = Value::string(formatString(S(c, 0), c.args[1])); });
    fn("function FormatFloat(Fmt: String; Value: Extended): String",
       [](A &c) { c.result = Value::string(formatFloat(S(c, 0), F(c, 1))); });
    fn("function FormatDateTime(Fmt: String; DateTime: TDateTime): String",
       [](A &c) { c.result = Value::string(formatDateTime(S(c, 0), F(c, 1))); });
    // Only the part of the mask before the first ';' is applied. Each of 0 9 # L l A a C c takes
    // the next character of Value as it is, a backslash copies the following mask character
    // literally, the markers ! > < are dropped, and any other mask character is copied. Once Value
    // runs out, the remaining placeholders add nothing. For example, mask "(000) 000" with
    // "555123" gives "(555) 123".
    fn("function FormatMaskText(EditMask: string; Value: string): string", [](A &c) {
        std::u16string mask = S(c, 0), v = S(c, 1), out;
        auto semi = mask.find(u';');
        if (semi != std::u16string::npos)
            mask = mask.substr(0, semi);
        size_t k = 0;
        for (size_t i = 0; i < mask.size(); ++i) {
            char16_t m = mask[i];
            if (m == '\\' && i + 1 < mask.size()) {
                out.push_back(mask[++i]);
                continue;
            }
            if (m == '!' || m == '>' || m == '<')
                continue;
            if (std::u16string(u"09#LlAaCc").find(m) != std::u16string::npos) {
                if (k < v.size())
                    out.push_back(v[k++]);
            } else {
                out.push_back(m);
            }
        }
        c.result = Value::string(out);
    });
    // Digits, clamped to 0..18, builds the FormatFloat picture: 2 gives "0.00" and 0 gives "0".
    fn("function FloatToStrF(Value: Extended; Format: Integer; Precision, Digits: Integer): String", [](A &c) {
        std::u16string pic = u"0";
        int64_t d = std::clamp<int64_t>(I(c, 3), 0, 18);
        if (d > 0)
            pic += u"." + std::u16string((size_t)d, u'0');
        c.result = Value::string(formatFloat(pic, F(c, 0)));
    });
    e.addConst("ffGeneral", Value::integer(0));
    e.addConst("ffExponent", Value::integer(1));
    e.addConst("ffFixed", Value::integer(2));
    e.addConst("ffNumber", Value::integer(3));
    e.addConst("ffCurrency", Value::integer(4));

    // ---- dates and times
    fn("function EncodeDate(Year, Month, Day: Word): TDateTime", [](A &c) {
        double d;
        if (!tryEncodeDate(I(c, 0), I(c, 1), I(c, 2), d))
            rtError("Invalid argument to date encode", "EConvertError");
        c.result = Value::number(d);
    });
    // The outputs go into the c.args slots of the three var parameters. Any time of day in Date is
    // ignored.
    fn("procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", [](A &c) {
        DateParts p = decodeDateTime(F(c, 0));
        c.args[1] = Value::integer(p.year);
        c.args[2] = Value::integer(p.month);
        c.args[3] = Value::integer(p.day);
    });
    // Each part is range-checked here, because encodeTime itself receives the values unchecked.
    fn("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", [](A &c) {
        int64_t h = I(c, 0), m = I(c, 1), s = I(c, 2), ms = I(c, 3);
        if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
            rtError("Invalid argument to time encode", "EConvertError");
        c.result = Value::number(encodeTime((int)h, (int)m, (int)s, (int)ms));
    });
    // Reads the time fields from the same decodeDateTime split as DecodeDate, into the four var
    // slots.
    fn("procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", [](A &c) {
        DateParts p = decodeDateTime(F(c, 0));
        c.args[1] = Value::integer(p.hour);
        c.args[2] = Value::integer(p.minute);
        c.args[3] = Value::integer(p.second);
        c.args[4] = Value::integer(p.msec);
    });
    fn("function Now: TDateTime", [](A &c) { c.result = Value::number(nowLocal()); });
    // Date keeps the whole-day part of one nowLocal reading, and Time keeps the fraction of its
    // own reading.
    fn("function Date: TDateTime", [](A &c) { c.result = Value::number(std::floor(nowLocal())); });
    fn("function Time: TDateTime", [](A &c) {
        double n = nowLocal();
        c.result = Value::number(n - std::floor(n));
    });
    fn("function DayOfWeek(aDate: TDateTime): Integer",
       [](A &c) { c.result = Value::integer(decodeDateTime(F(c, 0)).dayOfWeek); });
    fn("function IsLeapYear(Year: Word): Boolean", [](A &c) { c.result = Value::boolean(isLeap((int)I(c, 0))); });
    fn("function DaysInMonth(nYear, nMonth: Integer): Integer",
       [](A &c) { c.result = Value::integer(daysInMonth((int)I(c, 0), (int)I(c, 1))); });
    // DateToStr and TimeToStr use fixed pictures: year-month-day, and 24-hour time with seconds.
    fn("function DateToStr(e: Extended): String",
       [](A &c) { c.result = Value::string(formatDateTime(u"yyyy-mm-dd", F(c, 0))); });
    fn("function TimeToStr(e: Extended): String",
       [](A &c) { c.result = Value::string(formatDateTime(u"hh:nn:ss", F(c, 0))); });
    fn("function DateTimeToStr(e: Extended): String",
       [](A &c) { c.result = Value::string(formatDateTime(u"c", F(c, 0))); });
    // parseDate accepts a time part as well; floor drops it, so "2024-03-05 18:00" gives midnight
    // of that day.
    fn("function StrToDate(s: String): TDateTime", [](A &c) {
        double d;
        if (!parseDate(S(c, 0), d))
            convertError(S(c, 0), "date");
        c.result = Value::number(std::floor(d));
    });
    // parseTime accepts a time alone with an optional AM or PM suffix, so "1:30 PM" gives the
    // fraction for 13:30.
    fn("function StrToTime(s: String): TDateTime", [](A &c) {
        double d;
        if (!parseTime(S(c, 0), d))
            convertError(S(c, 0), "time");
        c.result = Value::number(d);
    });
    // A date is required, because parseDate needs three numbers; a time given alone, such as
    // "12:30", raises here.
    fn("function StrToDateTime(s: String): TDateTime", [](A &c) {
        double d;
        if (!parseDate(S(c, 0), d))
            convertError(S(c, 0), "date and time");
        c.result = Value::number(d);
    });
    // One day is 1.0 in a TDateTime, so adding the count moves the date and keeps the time of day.
    fn("function IncDay(DateTime: TDateTime; NumberOfDays: Integer = 1): TDateTime",
       [](A &c) { c.result = Value::number(F(c, 0) + (double)I(c, 1)); });
    // Counts months from year 0 so that the year and the month carry together, then clamps the day
    // to the length of the target month. For example, 2024-01-31 plus 1 gives total 2024*12+0+1,
    // which is 2024-02, and day min(31, 29) = 29. The time fraction of the input is added back.
    fn("function IncMonth(DateTime: TDateTime; NumberOfMonths: Integer = 1): TDateTime", [](A &c) {
        double dt = F(c, 0);
        DateParts p = decodeDateTime(dt);
        int64_t total = (int64_t)p.year * 12 + (p.month - 1) + I(c, 1);
        int y = (int)(total / 12), m = (int)(total % 12) + 1;
        if (y < 1 || y > 9999)
            rtError("Invalid argument to date encode", "EConvertError");
        int d = std::min(p.day, daysInMonth(y, m));
        c.result = Value::number(encodeDate(y, m, d) + (dt - std::floor(dt)));
    });
    fn("function YearOf(AValue: TDateTime): Integer",
       [](A &c) { c.result = Value::integer(decodeDateTime(F(c, 0)).year); });
    fn("function MonthOf(AValue: TDateTime): Integer",
       [](A &c) { c.result = Value::integer(decodeDateTime(F(c, 0)).month); });
    fn("function DayOf(AValue: TDateTime): Integer",
       [](A &c) { c.result = Value::integer(decodeDateTime(F(c, 0)).day); });
    fn("function HourOf(AValue: TDateTime): Integer",
       [](A &c) { c.result = Value::integer(decodeDateTime(F(c, 0)).hour); });
    fn("function MinuteOf(AValue: TDateTime): Integer",
       [](A &c) { c.result = Value::integer(decodeDateTime(F(c, 0)).minute); });
    fn("function SecondOf(AValue: TDateTime): Integer",
       [](A &c) { c.result = Value::integer(decodeDateTime(F(c, 0)).second); });

    // ---- strings
    fn("function Copy(s: String; from, count: Integer): String", [](A &c) {
        std::u16string s = S(c, 0);
        int64_t from = I(c, 1), count = I(c, 2);
        if (from < 1)
            from = 1;
        if (count <= 0 || from > (int64_t)s.size()) {
            c.result = Value::string(u"");
            return;
        }
        c.result =
            Value::string(s.substr((size_t)from - 1, (size_t)std::min<int64_t>(count, (int64_t)s.size() - from + 1)));
    });
    // Returns the 1-based index of the first match, or 0 when there is none. An empty substr gives
    // 0.
    fn("function Pos(substr, s: String): Integer", [](A &c) {
        std::u16string sub = S(c, 0), s = S(c, 1);
        size_t k = sub.empty() ? std::u16string::npos : s.find(sub);
        c.result = Value::integer(k == std::u16string::npos ? 0 : (int64_t)k + 1);
    });
    // Shared by Delete and DeleteStr. Nothing is removed when from lies outside 1..length or count
    // is not positive. erase stops at the end of the string, so a count running past the end
    // removes the tail. The text is written back in every case.
    auto del = [](A &c) {
        std::u16string s = S(c, 0);
        int64_t from = I(c, 1), count = I(c, 2);
        if (from >= 1 && from <= (int64_t)s.size() && count > 0)
            s.erase((size_t)from - 1, (size_t)std::min<int64_t>(count, (int64_t)s.size()));
        c.args[0] = Value::string(std::move(s));
    };
    fn("procedure Delete(var s: String; from, count: Integer)", del);
    fn("procedure DeleteStr(var s: String; from, count: Integer)", del);
    // pos is clamped into 1..length+1, so a pos of 0 prepends s and a pos past the end appends it.
    fn("procedure Insert(s: String; var s2: String; pos: Integer)", [](A &c) {
        std::u16string s = S(c, 0), t = S(c, 1);
        int64_t pos = I(c, 2);
        if (pos < 1)
            pos = 1;
        if (pos > (int64_t)t.size() + 1)
            pos = (int64_t)t.size() + 1;
        t.insert((size_t)pos - 1, s);
        c.args[1] = Value::string(std::move(t));
    });
    // Both names in each pair get the same lambda, so the Ansi variants use the same upperChar and
    // lowerChar mappings.
    for (const char *d : {"function Uppercase(s: String): String", "function AnsiUpperCase(s: String): String"})
        fn(d, [](A &c) { c.result = Value::string(upperStr(S(c, 0))); });
    for (const char *d : {"function Lowercase(s: String): String", "function AnsiLowerCase(s: String): String"})
        fn(d, [](A &c) { c.result = Value::string(lowerStr(S(c, 0))); });
    fn("function Trim(s: String): String", [](A &c) { c.result = Value::string(trimBoth(S(c, 0), true, true)); });
    fn("function TrimLeft(s: String): String", [](A &c) { c.result = Value::string(trimBoth(S(c, 0), true, false)); });
    fn("function TrimRight(s: String): String", [](A &c) { c.result = Value::string(trimBoth(S(c, 0), false, true)); });
    fn("function NameCase(s: String): String", [](A &c) { c.result = Value::string(nameCase(S(c, 0))); });
    // Both names compare through compareText, on the lowercased forms of the two texts.
    for (const char *d :
         {"function CompareText(s, s1: String): Integer", "function AnsiCompareText(s, s1: String): Integer"})
        fn(d, [](A &c) { c.result = Value::integer(compareText(S(c, 0), S(c, 1))); });
    // Case-sensitive comparison that orders by the value of each UTF-16 code unit, folded to -1, 0
    // or 1.
    for (const char *d :
         {"function CompareStr(s, s1: String): Integer", "function AnsiCompareStr(s, s1: String): Integer"})
        fn(d, [](A &c) {
            int r = S(c, 0).compare(S(c, 1));
            c.result = Value::integer(r < 0 ? -1 : r > 0 ? 1 : 0);
        });
    fn("function SameText(s, s1: String): Boolean",
       [](A &c) { c.result = Value::boolean(compareText(S(c, 0), S(c, 1)) == 0); });
    // A Char holds one UTF-16 code unit, so any code outside 0..0xFFFF raises ERangeError.
    fn("function Chr(i: Integer): Char", [](A &c) {
        int64_t v = I(c, 0);
        if (v < 0 || v > 0xFFFF)
            rtError("Character code " + std::to_string(v) + " out of range", "ERangeError");
        c.result = Value::string(std::u16string(1, (char16_t)v));
    });
    // An Int comes back unchanged and a Boolean gives 1 or 0. Any other value is turned into text
    // and the value of its first code unit is returned, 0 for empty text, so Ord('AB') is 65.
    fn("function Ord(ch: Variant): Integer", [](A &c) {
        const Value &v = c.args[0];
        if (v.isInt()) {
            c.result = v;
            return;
        }
        if (v.isBool()) {
            c.result = Value::integer(v.rawBool() ? 1 : 0);
            return;
        }
        std::u16string s = v.toStr();
        c.result = Value::integer(s.empty() ? 0 : s[0]);
    });
    // The whole argument text is uppercased, not just its first character.
    fn("function UpCase(ch: Char): Char", [](A &c) { c.result = Value::string(upperStr(S(c, 0))); });
    // Bit 1 of Flags selects replace-all and bit 2 ignore-case, matching rfReplaceAll and
    // rfIgnoreCase. Without bit 1 only the first match is replaced.
    fn("function StringReplace(S, OldPattern, NewPattern: String; Flags: TReplaceFlags = 0): String", [](A &c) {
        int64_t f = I(c, 3);
        c.result = Value::string(replaceAll(S(c, 0), S(c, 1), S(c, 2), f & 1, f & 2));
    });
    // The count is checked against valueCaps.maxString and charged through chargeMemory before the
    // string is built, so an oversized request raises before any allocation. A negative count
    // gives an empty string, and an empty Ch fills with spaces.
    fn("function StringOfChar(Ch: Char; Count: Integer): String", [](A &c) {
        std::u16string ch = S(c, 0);
        int64_t n = I(c, 1);
        if (n > (int64_t)valueCaps.maxString)
            rtError("String is too long", "EOutOfMemory");
        n = std::max<int64_t>(n, 0);
        chargeMemory(size_t(n) * sizeof(char16_t));
        c.result = Value::string(std::u16string((size_t)n, ch.empty() ? u' ' : ch[0]));
    });
    // The total length s.size() * n is checked against maxString before the memory is charged and
    // the loop runs. An n of zero or less gives an empty result.
    fn("function DupeString(AText: String; ACount: Integer): String", [](A &c) {
        std::u16string s = S(c, 0), out;
        int64_t n = I(c, 1);
        if (n > 0 && (int64_t)s.size() * n > (int64_t)valueCaps.maxString)
            rtError("String is too long", "EOutOfMemory");
        if (n > 0)
            chargeMemory(s.size() * size_t(n) * sizeof(char16_t));
        for (int64_t i = 0; i < n; ++i)
            out += s;
        c.result = Value::string(out);
    });
    // Same search as Pos: 1-based index of the first exact match, or 0.
    fn("function AnsiPos(substr, s: String): Integer", [](A &c) {
        std::u16string sub = S(c, 0), s = S(c, 1);
        size_t k = sub.empty() ? std::u16string::npos : s.find(sub);
        c.result = Value::integer(k == std::u16string::npos ? 0 : (int64_t)k + 1);
    });
    fn("function LeftStr(AText: String; ACount: Integer): String", [](A &c) {
        std::u16string s = S(c, 0);
        int64_t n = std::clamp<int64_t>(I(c, 1), 0, (int64_t)s.size());
        c.result = Value::string(s.substr(0, (size_t)n));
    });
    // The count is clamped to 0..length, so RightStr('abc', 5) gives 'abc' and a negative count
    // gives ''.
    fn("function RightStr(AText: String; ACount: Integer): String", [](A &c) {
        std::u16string s = S(c, 0);
        int64_t n = std::clamp<int64_t>(I(c, 1), 0, (int64_t)s.size());
        c.result = Value::string(s.substr(s.size() - (size_t)n));
    });
    fn("function ReverseString(AText: String): String", [](A &c) {
        std::u16string s = S(c, 0);
        c.result = Value::string(std::u16string(s.rbegin(), s.rend()));
    });

    // ---- math
    fn("function Round(e: Extended): Int64", [](A &c) { c.result = Value::integer(roundHalfEven(F(c, 0))); });
    // The cast rounds toward zero, so -2.7 gives -2. The same 9.2e18 bound as Round keeps the cast
    // inside int64.
    fn("function Trunc(e: Extended): Int64", [](A &c) {
        double d = F(c, 0);
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            rtError("Invalid floating point operation", "EInvalidOp");
        c.result = Value::integer((int64_t)d);
    });
    // Truncates before the range check, so any fraction is dropped toward zero and the result is
    // an int64.
    fn("function Int(e: Extended): Integer", [](A &c) {
        double d = std::trunc(F(c, 0));
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            rtError("Invalid floating point operation", "EInvalidOp");
        c.result = Value::integer((int64_t)d);
    });
    // Keeps the sign of X, so Frac(-2.25) is -0.25.
    fn("function Frac(X: Extended): Extended", [](A &c) {
        double d = F(c, 0);
        c.result = Value::number(d - std::trunc(d));
    });
    fn("function Sqrt(e: Extended): Extended", [](A &c) {
        double d = F(c, 0);
        if (d < 0)
            rtError("Invalid floating point operation", "EInvalidOp");
        c.result = Value::number(std::sqrt(d));
    });
    fn("function Abs(e: Extended): Extended", [](A &c) { c.result = Value::number(std::fabs(F(c, 0))); });
    fn("function Sin(e: Extended): Extended", [](A &c) { c.result = Value::number(std::sin(F(c, 0))); });
    fn("function Cos(e: Extended): Extended", [](A &c) { c.result = Value::number(std::cos(F(c, 0))); });
    fn("function Tan(X: Extended): Extended",
       [](A &c) { c.result = Value::number(std::sin(F(c, 0)) / std::cos(F(c, 0))); });
    fn("function ArcTan(X: Extended): Extended", [](A &c) { c.result = Value::number(std::atan(F(c, 0))); });
    fn("function Exp(X: Extended): Extended", [](A &c) { c.result = Value::number(std::exp(F(c, 0))); });
    // Zero or a negative argument raises EInvalidOp instead of producing negative infinity or NaN.
    fn("function Ln(X: Extended): Extended", [](A &c) {
        double d = F(c, 0);
        if (d <= 0)
            rtError("Invalid floating point operation", "EInvalidOp");
        c.result = Value::number(std::log(d));
    });
    fn("function Pi: Extended", [](A &c) { c.result = Value::number(M_PI); });
    fn("function Power(Base, Exponent: Extended): Extended",
       [](A &c) { c.result = Value::number(std::pow(F(c, 0), F(c, 1))); });
    fn("function IntPower(Base: Extended; Exponent: Integer): Extended",
       [](A &c) { c.result = Value::number(std::pow(F(c, 0), (double)I(c, 1))); });
    // Uses the engine's own multiplication, so the result type follows its rules for X * X.
    fn("function Sqr(X: Variant): Variant", [](A &c) { c.result = opArith((int)Tok::Star, c.args[0], c.args[0]); });
    // On a tie, Max returns A, and Min below does the same. Comparing through opCompare gives
    // mixed kinds the same order as the script's operators.
    fn("function Max(A, B: Variant): Variant",
       [](A &c) { c.result = opCompare(c.args[0], c.args[1]) >= 0 ? c.args[0] : c.args[1]; });
    fn("function Min(A, B: Variant): Variant",
       [](A &c) { c.result = opCompare(c.args[0], c.args[1]) <= 0 ? c.args[0] : c.args[1]; });
    // Tests the low bit, which works for negatives in two's complement: Odd(-3) is true.
    fn("function Odd(X: Int64): Boolean", [](A &c) { c.result = Value::boolean(I(c, 0) & 1); });
    fn("function Succ(X: Int64): Int64", [](A &c) { c.result = Value::integer(I(c, 0) + 1); });
    fn("function Pred(X: Int64): Int64", [](A &c) { c.result = Value::integer(I(c, 0) - 1); });
    fn("procedure Randomize",
       [](A &) { rng().seed((uint64_t)std::chrono::steady_clock::now().time_since_epoch().count()); });
    // With a positive Range the result is an Int from 0 to Range-1, taken as the 64-bit draw
    // modulo Range. Otherwise it is a Float in [0, 1): the top 53 bits of the draw scaled by
    // 2^-53.
    fn("function Random(Range: Integer = 0): Variant", [](A &c) {
        int64_t r = I(c, 0);
        if (r > 0)
            c.result = Value::integer((int64_t)(rng()() % (uint64_t)r));
        else
            c.result = Value::number((double)(rng()() >> 11) * (1.0 / 9007199254740992.0));
    });
    // The bounds are put in order first. The result is a + (draw mod (b - a)), so it lies from the
    // lower bound up to but not including the higher one: RandomRange(1, 4) gives 1, 2 or 3. Equal
    // bounds return that bound without drawing.
    fn("function RandomRange(AFrom, ATo: Integer): Integer", [](A &c) {
        int64_t a = I(c, 0), b = I(c, 1);
        if (a > b)
            std::swap(a, b);
        c.result = Value::integer(a == b ? a : a + (int64_t)(rng()() % (uint64_t)(b - a)));
    });

    // ---- variants
    fn("function VarType(V: Variant): Integer", [](A &c) { c.result = Value::integer(varType(c.args[0])); });
    fn("function VarIsNull(V: Variant): Boolean", [](A &c) { c.result = Value::boolean(c.args[0].isNull()); });
    fn("function VarIsEmpty(V: Variant): Boolean", [](A &c) { c.result = Value::boolean(c.args[0].isUnassigned()); });
    fn("function VarIsArray(V: Variant): Boolean", [](A &c) { c.result = Value::boolean(c.args[0].isArray()); });
    // An array argument is returned as it is; any single value is wrapped in a one-element array.
    fn("function VarArrayOf(Values: array): Variant",
       [](A &c) { c.result = c.args[0].isArray() ? c.args[0] : Value::array({c.args[0]}); });
    // Bounds lists low and high pairs, one pair per dimension; for example, [1, 3, 0, 1] makes 3
    // by 2 elements. The type code chooses the fill: 0 or 0xC give an unassigned value, 8, 0x100
    // or 0x102 an empty string, 0xB False, 4 to 7 the float 0, and any other code the integer 0.
    fn("function VarArrayCreate(Bounds: array; Typ: Integer): Variant", [](A &c) {
        if (!c.args[0].isArray())
            rtError("Bounds must be an array", "EVariantInvalidArgError");
        auto &b = c.args[0].rawArr().items;
        if (b.empty() || b.size() % 2)
            rtError("Bounds need pairs of low and high values", "EVariantInvalidArgError");
        std::vector<ArrDim> dims;
        // The count is high - low + 1. A high bound below the low one gives a count of zero or
        // less, which arrayDims raises to 0.
        for (size_t i = 0; i + 1 < b.size(); i += 2)
            dims.push_back({b[i].toInt(), b[i + 1].toInt() - b[i].toInt() + 1});
        int64_t t = I(c, 1);
        Value fill = t == 0xC || t == 0            ? Value()
            : (t == 8 || t == 0x100 || t == 0x102) ? Value::string(u"")
            : t == 0xB                             ? Value::boolean(false)
            : (t >= 4 && t <= 7)                   ? Value::number(0)
                                                   : Value::integer(0);
        c.result = Value::arrayDims(std::move(dims), fill);
    });
    // Dim is 1-based. The high bound is lo + count - 1, so a dimension built from 1 and 3 reports
    // 3.
    fn("function VarArrayHighBound(A: Variant; Dim: Integer): Integer", [](A &c) {
        if (!c.args[0].isArray())
            rtError("Variant is not an array", "EVariantInvalidArgError");
        auto &d = c.args[0].rawArr().dims;
        int64_t k = I(c, 1);
        if (k < 1 || k > (int64_t)d.size())
            rtError("Variant array index out of bounds", "EVariantBadIndexError");
        c.result = Value::integer(d[(size_t)k - 1].lo + d[(size_t)k - 1].count - 1);
    });
    fn("function VarArrayLowBound(A: Variant; Dim: Integer): Integer", [](A &c) {
        if (!c.args[0].isArray())
            rtError("Variant is not an array", "EVariantInvalidArgError");
        auto &d = c.args[0].rawArr().dims;
        int64_t k = I(c, 1);
        if (k < 1 || k > (int64_t)d.size())
            rtError("Variant array index out of bounds", "EVariantBadIndexError");
        c.result = Value::integer(d[(size_t)k - 1].lo);
    });
    fn("function CreateOleObject(ClassName: String): Variant",
       [](A &c) { rtError("OLE automation is not available on this platform", "EOleError"); });

    // ---- exceptions and dialogs
    fn("procedure RaiseException(Param: String)", [](A &c) { throw ScriptError(c.args[0].toUtf8(), "Exception"); });
    // An array argument shows an empty message, because toStr raises for arrays.
    fn("procedure ShowMessage(Msg: Variant)",
       [](A &c) { c.engine.dialogs().showMessage(c.args[0].isArray() ? u"" : c.args[0].toStr()); });
    // Passes the enum ordinal and the button set as plain ints to the engine's dialogs object and
    // returns its answer.
    fn("function MessageDlg(Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: Longint): Integer",
       [](A &c) {
           c.result = Value::integer(c.engine.dialogs().messageDlg(S(c, 0), (int)I(c, 1), (int)I(c, 2), (int)I(c, 3)));
       });
    // Starts the dialog with ADefault. When inputQuery reports false, it returns ADefault again
    // and discards any edits the call made to v.
    fn("function InputBox(ACaption, APrompt, ADefault: string): string", [](A &c) {
        std::u16string v = S(c, 2);
        if (!c.engine.dialogs().inputQuery(S(c, 0), S(c, 1), v))
            v = S(c, 2);
        c.result = Value::string(v);
    });
    // Value is written back only when the dialog reports success; otherwise the caller's variable
    // keeps its old text.
    fn("function InputQuery(ACaption, APrompt: string; var Value: string): Boolean", [](A &c) {
        std::u16string v = S(c, 2);
        bool ok = c.engine.dialogs().inputQuery(S(c, 0), S(c, 1), v);
        if (ok)
            c.args[2] = Value::string(v);
        c.result = Value::boolean(ok);
    });
}

} // namespace orvanta::script
