/*
 * Implements the script Value: reference-counted string and array representations with
 * copy-on-write access, conversions between value kinds that raise EVariantTypeCastError on
 * failure, parsing and printing of integers and floats, UTF-8/UTF-16 transcoding and a fixed
 * table-free case mapping. Copies of a string or array share one rep. mutableStr and mutableArr
 * detach a private copy before a write, and releaseHeap drops one reference and deletes the rep at
 * zero. arrayDims charges memory before allocating, and checkMemory compares /proc figures against
 * the limits in valueCaps, raising EOutOfMemory with a readable message.
 */
#include "script/engine/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace orvanta::script {

// ---------------------------------------------------------------- memory guard

namespace {

// Resident bytes of this process; 0 where the system does not say.
size_t residentBytes()
{
    // statm lists sizes in pages, the total first and the resident count second; the resident
    // count times the page size gives bytes. A failed read or an unknown page size gives 0, which
    // checkMemory treats as no information.
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long long size = 0, resident = 0;
    const int got = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    // Being static, the page size is read once per process.
    static const long page = sysconf(_SC_PAGESIZE);
    return got == 2 && page > 0 ? size_t(resident) * size_t(page) : 0;
}

// What the machine can still hand out before the system has to end a process: the kernel's
// estimate of available memory (page cache it can drop included) plus free swap, which a
// machine under pressure uses first. SIZE_MAX where the system does not say.
size_t availableBytes()
{
    // Sums the MemAvailable and SwapFree lines. Without a MemAvailable line the result is
    // SIZE_MAX, which checkMemory treats as unknown even if swap was listed.
    FILE *f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return SIZE_MAX;
    char line[256];
    bool found = false;
    size_t total = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            found = true;
            total += size_t(kb) * 1024;
        } else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1) {
            total += size_t(kb) * 1024;
        }
    }
    std::fclose(f);
    return found ? total : SIZE_MAX;
}

// Rounds to the nearest megabyte by adding half of 2^20 before shifting, so 1.6 MB worth of bytes
// prints as "2 MB".
std::string megabytes(size_t bytes) { return std::to_string((bytes + (1u << 19)) >> 20) + " MB"; }

} // namespace

// Tests whether wanted more bytes would cross either limit: maxResident against this process's
// resident size, then minAvailable as the reserve the machine must keep free. A zero limit turns
// its check off, and an unreadable figure skips it. The first limit crossed builds the message,
// memoryHint is appended when set, and EOutOfMemory is thrown.
void checkMemory(size_t wanted)
{
    ValueCaps &caps = valueCaps;
    // charged is cleared at the start of every call, including calls that then throw.
    caps.charged = 0;
    std::string message;
    if (caps.maxResident) {
        const size_t held = residentBytes();
        if (held && held + wanted > caps.maxResident)
            message = "Out of memory: the script was stopped at the program's memory limit of "
                + megabytes(caps.maxResident) + " (the program holds " + megabytes(held) + ")";
    }
    if (message.empty() && caps.minAvailable) {
        const size_t left = availableBytes();
        // left < wanted is tested first, so left - wanted cannot wrap around as an unsigned value.
        if (left != SIZE_MAX && (left < wanted || left - wanted < caps.minAvailable))
            message = "Out of memory: the computer has only " + megabytes(left)
                + " of memory left, so the script was stopped before the system would have to end the program";
    }
    if (message.empty())
        return;
    message += '.';
    if (caps.memoryHint && !caps.memoryHint->empty()) {
        message += ' ';
        message += *caps.memoryHint;
    }
    throw ScriptError(message, "EOutOfMemory");
}

// The new rep starts with a reference count of 1, owned by the returned Value.
Value Value::string(std::u16string s)
{
    Value v;
    v.t_ = VType::String;
    v.u_.s = new StrRep{1, std::move(s)};
    return v;
}

Value Value::fromUtf8(std::string_view s) { return string(utf8ToUtf16(s)); }

// Only String and Array own a counted rep; the other kinds have nothing to release here.
void Value::releaseHeap() noexcept
{
    if (t_ == VType::String) {
        if (--u_.s->rc == 0)
            delete u_.s;
    } else if (t_ == VType::Array) {
        if (--u_.a->rc == 0)
            delete u_.a;
    }
}

// Builds a single dimension that starts at lo, with as many elements as items holds.
Value Value::array(std::vector<Value> items, int64_t lo)
{
    Value v;
    v.t_ = VType::Array;
    v.u_.a = new ArrRep;
    v.u_.a->dims.push_back({lo, (int64_t)items.size()});
    v.u_.a->items = std::move(items);
    return v;
}

// Negative counts are raised to 0. Before each multiply, the running product is checked against
// valueCaps.maxArray by division, so it cannot overflow; with maxArray 1000, dimensions of 40 and
// 30 fail at the second because 40 > 1000/30 = 33. Memory is charged before the items are
// allocated.
Value Value::arrayDims(std::vector<ArrDim> dims, const Value &fill)
{
    int64_t total = 1;
    for (auto &d : dims) {
        if (d.count < 0)
            d.count = 0;
        if (d.count > 0 && total > valueCaps.maxArray / d.count)
            throw ScriptError("Array is too large", "EOutOfMemory");
        total *= d.count;
    }
    chargeMemory(size_t(total) * sizeof(Value));
    Value v;
    v.t_ = VType::Array;
    v.u_.a = new ArrRep;
    v.u_.a->dims = std::move(dims);
    v.u_.a->items.assign((size_t)total, fill);
    return v;
}

// A non-string is first replaced by its text, which raises for arrays. A shared rep is copied and
// the old one loses one reference, so other Values holding it do not see the write.
std::u16string &Value::mutableStr()
{
    if (t_ != VType::String) {
        *this = string(toStr());
    } else if (u_.s->rc > 1) {
        StrRep *n = new StrRep{1, u_.s->s};
        --u_.s->rc;
        u_.s = n;
    }
    return u_.s->s;
}

// Raises for a non-array. A shared rep is copied, dimensions and items included, before it is
// handed out for writing.
ArrRep &Value::mutableArr()
{
    if (t_ != VType::Array)
        throw ScriptError("Array type required", "EVariantError");
    if (u_.a->rc > 1) {
        ArrRep *n = new ArrRep{1, u_.a->dims, u_.a->items};
        --u_.a->rc;
        u_.a = n;
    }
    return *u_.a;
}

const char *Value::typeName() const
{
    switch (t_) {
    case VType::Unassigned: return "Empty";
    case VType::Null: return "Null";
    case VType::Int: return "Int64";
    case VType::Float: return "Double";
    case VType::Bool: return "Boolean";
    case VType::Object: return "Object";
    case VType::String: return "String";
    case VType::Array: return "Array";
    }
    return "?";
}

// Builds the cast error from the source kind's typeName and the target name, e.g. "(Array) into
// type (Integer)".
static ScriptError castError(const Value &v, const char *to)
{
    return ScriptError(std::string("Could not convert variant of type (") + v.typeName() + ") into type (" + to + ")",
                       "EVariantTypeCastError");
}

// A Float is rounded with nearbyint and must lie in int64 range. True gives -1. A String is tried
// as an integer first and then as a float, so "2.5" gives 2 under ties-to-even. Null falls to the
// default and raises.
int64_t Value::toIntSlow() const
{
    switch (t_) {
    case VType::Int: return u_.i;
    case VType::Float: {
        double d = std::nearbyint(u_.d);
        // The negated range test also catches NaN, for which both comparisons are false.
        if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
            throw castError(*this, "Integer");
        return (int64_t)d;
    }
    case VType::Bool: return u_.b ? -1 : 0;
    case VType::Unassigned: return 0;
    case VType::Object: return u_.h;
    case VType::String: {
        int64_t r;
        if (parseInt(u_.s->s, r))
            return r;
        double d;
        if (parseFloat(u_.s->s, d) && std::isfinite(d) && std::fabs(d) < 9.2e18)
            return (int64_t)std::nearbyint(d);
        throw castError(*this, "Integer");
    }
    default: throw castError(*this, "Integer");
    }
}

// True gives -1.0, matching the -1 of toIntSlow. Null and arrays raise.
double Value::toFloat() const
{
    switch (t_) {
    case VType::Int: return (double)u_.i;
    case VType::Float: return u_.d;
    case VType::Bool: return u_.b ? -1.0 : 0.0;
    case VType::Unassigned: return 0.0;
    case VType::Object: return u_.h;
    case VType::String: {
        double d;
        if (parseFloat(u_.s->s, d))
            return d;
        throw castError(*this, "Double");
    }
    default: throw castError(*this, "Double");
    }
}

// A String is matched against TRUE or FALSE in any case, then read as a number. Null and arrays
// raise.
bool Value::toBool() const
{
    switch (t_) {
    case VType::Bool: return u_.b;
    case VType::Int: return u_.i != 0;
    case VType::Float: return u_.d != 0;
    case VType::Unassigned: return false;
    case VType::Object: return u_.h != 0;
    case VType::String: {
        std::u16string up = upperStr(u_.s->s);
        if (up == u"TRUE")
            return true;
        if (up == u"FALSE")
            return false;
        double d;
        if (parseFloat(u_.s->s, d))
            return d != 0;
        throw castError(*this, "Boolean");
    }
    default: throw castError(*this, "Boolean");
    }
}

// Unassigned and Null give empty text, and an Object prints its handle number. Arrays raise.
std::u16string Value::toStr() const
{
    switch (t_) {
    case VType::String: return u_.s->s;
    case VType::Int: return intToStr(u_.i);
    case VType::Float: return floatToStr(u_.d);
    case VType::Bool: return u_.b ? u"True" : u"False";
    case VType::Unassigned:
    case VType::Null: return u"";
    case VType::Object: return intToStr(u_.h);
    default: throw castError(*this, "String");
    }
}

std::string Value::toUtf8() const { return utf16ToUtf8(toStr()); }

// An Int keeps only its low 32 bits. A Float is first truncated toward zero to int64 and then cut
// to 32 bits.
uint32_t Value::toHandleSlow() const
{
    switch (t_) {
    case VType::Object: return u_.h;
    case VType::Unassigned:
    case VType::Null: return 0;
    case VType::Int: return (uint32_t)u_.i;
    case VType::Float: return (uint32_t)(int64_t)u_.d;
    default: throw castError(*this, "Object");
    }
}

// The lead byte decides how many continuation bytes follow. An invalid lead, a missing or
// malformed continuation, an overlong form, a surrogate, or a value past U+10FFFF each emit U+FFFD
// and advance one byte, so decoding resumes at the next byte. Code points above U+FFFF become a
// surrogate pair: U+1F600 gives D83D DE00.
std::u16string utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = (unsigned char)s[i];
        uint32_t cp;
        int extra;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            // i + k >= n catches a sequence cut off by the end of the text.
            if (i + k >= n || ((unsigned char)s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
        }
        if (!ok || (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800)
            || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back((char16_t)(0xD800 + (cp >> 10)));
            out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back((char16_t)cp);
        }
    }
    return out;
}

// A high surrogate followed by a low one is joined into one code point, and any lone surrogate
// becomes U+FFFD. Each code point is then written in 1 to 4 bytes.
std::string utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80)
            out.push_back((char)cp);
        else if (cp < 0x800) {
            out.push_back((char)(0xC0 | (cp >> 6)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back((char)(0xE0 | (cp >> 12)));
            out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        } else {
            out.push_back((char)(0xF0 | (cp >> 18)));
            out.push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string intToStr(int64_t i)
{
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%lld", (long long)i);
    return std::u16string(buf, buf + n);
}

// General format with 15 significant digits, the way the runtime's FloatToStr
// prints: no trailing zeros, exponent as "E" with sign only when negative.
std::u16string floatToStr(double d)
{
    if (std::isnan(d))
        return u"NAN";
    if (std::isinf(d))
        return d > 0 ? u"INF" : u"-INF";
    // The early return also catches negative zero, since -0.0 == 0, so it prints "0".
    if (d == 0)
        return u"0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    std::string s = buf;
    auto e = s.find('e');
    std::string mant = e == std::string::npos ? s : s.substr(0, e);
    if (mant.find('.') != std::string::npos) {
        while (!mant.empty() && mant.back() == '0')
            mant.pop_back();
        if (!mant.empty() && mant.back() == '.')
            mant.pop_back();
    }
    std::string out = mant;
    if (e != std::string::npos) {
        int ex = std::atoi(s.c_str() + e + 1);
        out += "E" + std::to_string(ex);
    }
    return std::u16string(out.begin(), out.end());
}

// A narrower set than stdlib's isSpace: only space, tab, CR and LF.
static bool isBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Blanks are trimmed at both ends, then come an optional sign and either decimal digits or $
// followed by hex digits. Overflow is caught before each multiply. The magnitude may reach 2^63
// only when negative, so -9223372036854775808 parses and 9223372036854775808 fails.
bool parseInt(std::u16string_view s, int64_t &out)
{
    size_t i = 0, n = s.size();
    while (i < n && isBlank(s[i]))
        ++i;
    while (n > i && isBlank(s[n - 1]))
        --n;
    if (i >= n)
        return false;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') {
        neg = s[i] == '-';
        ++i;
    }
    if (i >= n)
        return false;
    uint64_t v = 0;
    if (s[i] == '$') {
        ++i;
        if (i >= n)
            return false;
        for (; i < n; ++i) {
            char16_t c = s[i];
            int dgt;
            if (c >= '0' && c <= '9')
                dgt = c - '0';
            else if (c >= 'a' && c <= 'f')
                dgt = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                dgt = c - 'A' + 10;
            else
                return false;
            // A nonzero v >> 60 means one more hex digit would shift bits out of 64.
            if (v >> 60)
                return false;
            v = v * 16 + dgt;
        }
    } else {
        for (; i < n; ++i) {
            char16_t c = s[i];
            if (c < '0' || c > '9')
                return false;
            if (v > (UINT64_MAX - 9) / 10)
                return false;
            v = v * 10 + (c - '0');
        }
    }
    if (neg) {
        if (v > (uint64_t)INT64_MAX + 1)
            return false;
        // 0 - v in unsigned arithmetic, then cast, gives the negative value, including INT64_MIN.
        out = (int64_t)(0 - v);
    } else {
        if (v > (uint64_t)INT64_MAX)
            return false;
        out = (int64_t)v;
    }
    return true;
}

// Validates the text by hand and copies it into an ASCII buffer for strtod, turning decimalSep
// into '.'; a '.' is accepted as well. At least one mantissa digit is required, an exponent mark
// needs digits, and any trailing character fails. So "1e", ".e5" and "1.5x" are rejected while
// ".5" and "5." pass. Texts longer than 400 characters after trimming fail early.
bool parseFloat(std::u16string_view s, double &out, char16_t decimalSep)
{
    size_t i = 0, n = s.size();
    while (i < n && isBlank(s[i]))
        ++i;
    while (n > i && isBlank(s[n - 1]))
        --n;
    if (i >= n || n - i > 400)
        return false;
    std::string a;
    bool digits = false;
    size_t k = i;
    if (s[k] == '+' || s[k] == '-')
        a.push_back((char)s[k++]);
    while (k < n && s[k] >= '0' && s[k] <= '9') {
        a.push_back((char)s[k++]);
        digits = true;
    }
    if (k < n && (s[k] == decimalSep || s[k] == '.')) {
        a.push_back('.');
        ++k;
        while (k < n && s[k] >= '0' && s[k] <= '9') {
            a.push_back((char)s[k++]);
            digits = true;
        }
    }
    if (!digits)
        return false;
    if (k < n && (s[k] == 'e' || s[k] == 'E')) {
        a.push_back('e');
        ++k;
        if (k < n && (s[k] == '+' || s[k] == '-'))
            a.push_back((char)s[k++]);
        bool ed = false;
        while (k < n && s[k] >= '0' && s[k] <= '9') {
            a.push_back((char)s[k++]);
            ed = true;
        }
        if (!ed)
            return false;
    }
    if (k != n)
        return false;
    out = std::strtod(a.c_str(), nullptr);
    return true;
}

// Maps single code units by range: ASCII, the Latin-1 letters except the division sign, Latin
// Extended-A in its paired layout, basic Greek except final sigma, and Cyrillic. Any other code
// unit returns unchanged; U+00FF maps to U+0178 and dotless U+0131 to I.
char16_t upperChar(char16_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // In these two stretches the capital sits at the odd code, the reverse of the rest of the
        // block.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c : c - 1;
        if (c == 0x131)
            return 'I';
        return (c & 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 32;
    if (c >= 0x430 && c <= 0x44F)
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    if (c >= 0x460 && c <= 0x4FF)
        return (c & 1) ? c - 1 : c;
    return c;
}

// Mirrors upperChar range by range; U+0178 maps to U+00FF and dotted U+0130 to i.
char16_t lowerChar(char16_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c + 1 : c;
        if (c == 0x130)
            return 'i';
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x460 && c <= 0x4FF)
        return (c & 1) ? c : c + 1;
    return c;
}

std::u16string upperStr(std::u16string_view s)
{
    std::u16string r(s);
    for (auto &c : r)
        c = upperChar(c);
    return r;
}

std::u16string lowerStr(std::u16string_view s)
{
    std::u16string r(s);
    for (auto &c : r)
        c = lowerChar(c);
    return r;
}

// ASCII-only keys take a byte loop. Any byte of 0x80 or above sends the text through UTF-16 and
// upperStr, then back to UTF-8.
std::string upperKey(std::string_view utf8)
{
    bool ascii = true;
    for (char c : utf8)
        if ((unsigned char)c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        std::string r(utf8);
        for (auto &c : r)
            if (c >= 'a' && c <= 'z')
                c -= 32;
        return r;
    }
    return utf16ToUtf8(upperStr(utf8ToUtf16(utf8)));
}

} // namespace orvanta::script
