// The script's value type: a 16-byte tagged union. Strings and arrays are
// reference counted and copied on write, so passing values around is cheap
// and still behaves like the value semantics scripts expect.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta::script {

// Sizes beyond these are script errors rather than attempts to allocate.
constexpr size_t kMaxStringLength = size_t(1) << 27;
constexpr int64_t kMaxArrayLength = int64_t(1) << 24;
constexpr size_t kMaxListCount = size_t(1) << 24;

// The caps in force on this thread: those of Engine::limits() while a script runs there,
// the defaults above otherwise. Read where strings, arrays and lists grow, which have no
// engine at hand.
struct ValueCaps {
    size_t maxString = kMaxStringLength;
    int64_t maxArray = kMaxArrayLength;
    size_t maxList = kMaxListCount;
    // The memory guard (Limits::maxResidentBytes, minAvailableBytes); both 0: no guard.
    size_t maxResident = 0;
    size_t minAvailable = 0;
    const std::string *memoryHint = nullptr; // ends the message of the guard's error
    size_t charged = 0;                      // bytes allocated since the guard last looked
    bool guardsMemory() const { return maxResident || minAvailable; }
};
inline thread_local ValueCaps valueCaps;

// Allocating this many bytes makes the guard look at the process's memory again.
constexpr size_t kBytesPerMemoryLook = size_t(8) << 20;
// Looks at the process's and the machine's memory and throws EOutOfMemory when `wanted` more
// bytes would pass the guard's limits. Resets the charge.
void checkMemory(size_t wanted);
// What a script is about to allocate; the guard looks once enough has come together, so that
// small allocations cost an addition and a large one is refused before it is made.
inline void chargeMemory(size_t bytes)
{
    if (valueCaps.guardsMemory() && (valueCaps.charged += bytes) >= kBytesPerMemoryLook)
        checkMemory(bytes);
}

// Order matters: every tag at or above String owns a heap block.
enum class VType : uint8_t { Unassigned, Null, Int, Float, Bool, Object, String, Array };

struct StrRep {
    uint32_t rc = 1;
    std::u16string s;
};

class Value;

struct ArrDim {
    int64_t lo = 0;
    int64_t count = 0;
};

struct ArrRep {
    uint32_t rc = 1;
    std::vector<ArrDim> dims; // one entry per dimension; items is row-major
    std::vector<Value> items;
};

// A script-level exception. className is what ExceptionClassName reports.
struct ScriptError : std::exception {
    std::string message;
    std::string className = "Exception";
    std::string unit; // empty for the main script
    int line = 0, col = 0;
    bool hasPos = false;
    bool runtime = true;
    ScriptError() = default;
    ScriptError(std::string msg, std::string cls = "Exception") : message(std::move(msg)), className(std::move(cls)) { }
    const char *what() const noexcept override { return message.c_str(); }
    std::string position() const { return std::to_string(line) + ":" + std::to_string(col); }
};

class Value {
public:
    Value() noexcept : t_(VType::Unassigned) { u_.i = 0; }
    Value(const Value &o) noexcept : t_(o.t_), u_(o.u_) { retain(); }
    Value(Value &&o) noexcept : t_(o.t_), u_(o.u_)
    {
        o.t_ = VType::Unassigned;
        o.u_.i = 0;
    }
    Value &operator=(const Value &o) noexcept
    {
        if (this != &o) {
            Value tmp(o);
            swap(tmp);
        }
        return *this;
    }
    Value &operator=(Value &&o) noexcept
    {
        if (this != &o) {
            if (t_ >= VType::String)
                releaseHeap();
            t_ = o.t_;
            u_ = o.u_;
            o.t_ = VType::Unassigned;
            o.u_.i = 0;
        }
        return *this;
    }
    ~Value()
    {
        if (t_ >= VType::String)
            releaseHeap();
    }
    void swap(Value &o) noexcept
    {
        std::swap(t_, o.t_);
        std::swap(u_, o.u_);
    }

    // Constructors by kind.
    static Value null()
    {
        Value v;
        v.t_ = VType::Null;
        return v;
    }
    static Value integer(int64_t i)
    {
        Value v;
        v.t_ = VType::Int;
        v.u_.i = i;
        return v;
    }
    static Value number(double d)
    {
        Value v;
        v.t_ = VType::Float;
        v.u_.d = d;
        return v;
    }
    static Value boolean(bool b)
    {
        Value v;
        v.t_ = VType::Bool;
        v.u_.i = 0;
        v.u_.b = b;
        return v;
    }
    static Value object(uint32_t handle)
    {
        Value v;
        v.t_ = VType::Object;
        v.u_.i = 0;
        v.u_.h = handle;
        return v;
    }
    static Value string(std::u16string s);
    static Value string(std::u16string_view s) { return string(std::u16string(s)); }
    static Value string(const char16_t *s) { return string(std::u16string(s)); }
    static Value fromUtf8(std::string_view s);
    static Value array(std::vector<Value> items, int64_t lo = 0);
    static Value arrayDims(std::vector<ArrDim> dims, const Value &fill);

    VType type() const { return t_; }
    bool isUnassigned() const { return t_ == VType::Unassigned; }
    bool isNull() const { return t_ == VType::Null; }
    bool isInt() const { return t_ == VType::Int; }
    bool isFloat() const { return t_ == VType::Float; }
    bool isNumber() const { return t_ == VType::Int || t_ == VType::Float; }
    bool isBool() const { return t_ == VType::Bool; }
    bool isString() const { return t_ == VType::String; }
    bool isObject() const { return t_ == VType::Object; }
    bool isArray() const { return t_ == VType::Array; }

    // Raw access: only valid for the matching tag.
    int64_t rawInt() const { return u_.i; }
    double rawFloat() const { return u_.d; }
    bool rawBool() const { return u_.b; }
    uint32_t rawHandle() const { return u_.h; }
    const std::u16string &rawStr() const { return u_.s->s; }
    const ArrRep &rawArr() const { return *u_.a; }
    // Writable access; detaches a shared block first.
    std::u16string &mutableStr();
    ArrRep &mutableArr();
    void setInt(int64_t i)
    {
        if (t_ >= VType::String)
            release();
        t_ = VType::Int;
        u_.i = i;
    }
    void setFloat(double d)
    {
        if (t_ >= VType::String)
            release();
        t_ = VType::Float;
        u_.d = d;
    }

    // Conversions that follow the runtime's variant rules; they throw ScriptError
    // (EVariantTypeCastError / EConvertError) when the value does not convert.
    // The common cases are inline; the rest (and the errors) are out of line.
    int64_t toInt() const { return t_ == VType::Int ? u_.i : toIntSlow(); }
    double toFloat() const;
    bool toBool() const;
    std::u16string toStr() const;
    std::string toUtf8() const;
    uint32_t toHandle() const { return t_ == VType::Object ? u_.h : toHandleSlow(); }
    // Name of the tag as the error messages spell it.
    const char *typeName() const;

private:
    int64_t toIntSlow() const;
    uint32_t toHandleSlow() const;

    void retain() const noexcept
    {
        if (t_ >= VType::String) {
            if (t_ == VType::String)
                ++u_.s->rc;
            else
                ++u_.a->rc;
        }
    }
    // The common case, a scalar, stays inline; freeing blocks does not.
    void release() noexcept
    {
        if (t_ >= VType::String)
            releaseHeap();
        t_ = VType::Unassigned;
    }
    void releaseHeap() noexcept;
    VType t_;
    union U {
        int64_t i;
        double d;
        bool b;
        uint32_t h;
        StrRep *s;
        ArrRep *a;
    } u_;
};

static_assert(sizeof(Value) == 16, "a value is a tag and one 8-byte payload");

// UTF-8 <-> UTF-16. Invalid input bytes become U+FFFD; nothing throws.
std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);
inline std::u16string u16(std::string_view s) { return utf8ToUtf16(s); }

// Number formatting shared by conversions and FloatToStr.
std::u16string floatToStr(double d);
std::u16string intToStr(int64_t i);
// Parses the whole text (surrounding blanks allowed); false when it is not a number.
bool parseInt(std::u16string_view s, int64_t &out);
bool parseFloat(std::u16string_view s, double &out, char16_t decimalSep = u'.');

// Case mapping for the scripts' case-insensitive rules (Latin, Greek, Cyrillic).
char16_t upperChar(char16_t c);
char16_t lowerChar(char16_t c);
std::u16string upperStr(std::u16string_view s);
std::u16string lowerStr(std::u16string_view s);
// ASCII/UTF-8 identifier key: upper-cased.
std::string upperKey(std::string_view utf8);

} // namespace orvanta::script
