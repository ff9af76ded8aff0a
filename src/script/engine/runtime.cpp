// Variant arithmetic, comparison, indexing and the handle table: the parts of
// the runtime that work on values whose kind is only known while running.
#include <algorithm>
#include <cmath>
#include <new>
#include <sstream>

#include "script/engine/internal.h"

namespace orvanta::script {

// Every runtime failure in this file is raised through here; cls is the exception class name the
// ScriptError carries, such as "ERangeError".
void rtError(const std::string &msg, const char *cls) { throw ScriptError(msg, cls); }

// ---------------------------------------------------------------- step and time budget

namespace {

// "OnButtonClick", or "Busy (called from OnButtonClick)" when the loop runs in a routine the
// entry called; "the main block" when that is what runs.
std::string runningWhere(const Ctx &c)
{
    // When no routine is recorded as the entry, the label is used instead, which is how "the main
    // block" appears.
    const std::string entry = c.entry ? c.entry->name : std::string(c.entryLabel);
    // A current routine that differs from the entry is nested below it, so both names are
    // reported.
    if (c.routine && c.routine != c.entry)
        return c.routine->name + " (called from " + entry + ")";
    return entry;
}

} // namespace

// With native set, the native call stack ran low and the current depth is reported; otherwise the
// configured maxDepth was passed. Both cases throw EStackOverflow naming the routine.
void stackOverflow(Ctx &c, const Routine *r, bool native)
{
    std::string m = "Stack overflow in " + r->name + ": ";
    if (native)
        m += "the calls nest too deeply for the stack (" + std::to_string(c.depth) + " levels)";
    else
        m += "more than " + std::to_string(c.maxDepth) + " nested calls";
    m += "; is there a recursion without end?";
    throw ScriptError(m, "EStackOverflow");
}

// A look costs a few microseconds; at this pace it is lost in the noise.
constexpr std::chrono::milliseconds kMemoryLookInterval{20};

// Runs when the step countdown reaches zero. c.span is the size of the batch just finished, so
// steps grows a batch at a time; the clock is read only when a time limit, a pulse or the memory
// guard needs it.
void checkBudget(Ctx &c)
{
    c.steps += c.span;
    // A maxSteps of zero means there is no step limit.
    if (c.maxSteps && c.steps > c.maxSteps)
        throw ScriptError("The script ran longer than its step limit in " + runningWhere(c), "EScriptTimeout");
    EngineImpl &E = *c.eng;
    const bool guardMemory = valueCaps.guardsMemory();
    if (c.maxSeconds > 0 || (E.pulse && !c.pulsing) || guardMemory) {
        const auto now = std::chrono::steady_clock::now();
        // What the script makes through the host (objects, forms) is not charged where it is
        // allocated; a look at the clock's pace catches it.
        if (guardMemory && now - c.lastMemoryLook >= kMemoryLookInterval) {
            c.lastMemoryLook = now;
            checkMemory(0);
        }
        // A maxSeconds of zero or below turns the time limit off; elapsed time comes from the
        // steady clock, so changes to the wall clock do not affect it.
        if (c.maxSeconds > 0 && std::chrono::duration<double>(now - c.started).count() > c.maxSeconds) {
            std::ostringstream m;
            m << "The script ran longer than its time limit of " << c.maxSeconds << " s in " << runningWhere(c)
              << " and was stopped.";
            // The host's hint, when one is set, follows the standard message.
            if (!E.limits.timeLimitHint.empty())
                m << ' ' << E.limits.timeLimitHint;
            throw ScriptError(m.str(), "EScriptTimeout");
        }
        if (E.pulse && !c.pulsing && now - c.lastPulse >= E.pulseInterval) {
            // The pulsing flag is tested in the condition above, so a pulse that runs script code
            // cannot start another pulse inside itself.
            c.pulsing = true;
            try {
                E.pulse();
            } catch (...) {
                // Keeping the windows drawn is a courtesy; the script goes on either way.
            }
            c.pulsing = false;
            // The interval is timed from the end of this pulse, so a slow pulse does not run back
            // to back with the next.
            c.lastPulse = std::chrono::steady_clock::now();
        }
    }
    // The next check comes after kStepsPerCheck steps, or sooner so that a step limit trips one
    // step past it. For example, with maxSteps 1000 and steps 990, next is 11 (when kStepsPerCheck
    // is larger), so steps reaches 1001 > 1000 at the following check.
    uint64_t next = kStepsPerCheck;
    if (c.maxSteps)
        next = std::min<uint64_t>(next, c.maxSteps - c.steps + 1);
    c.countdown = c.span = uint32_t(next);
}

// ---------------------------------------------------------------- handles

uint32_t HandleTable::add(void *p, ClassInfo *cls, std::function<void(void *)> deleter)
{
    // A pointer already in the table gets its existing handle back, so one object never has two
    // handles; a null pointer always takes a new slot.
    if (p) {
        auto it = byPtr_.find(p);
        if (it != byPtr_.end()) {
            HandleEntry &e = entries_[it->second & kIndexMask];
            // The recorded class is only narrowed: a class inheriting from the current one
            // replaces it, and a more general or unrelated one is ignored.
            if (cls && (!e.cls || cls->inherits(e.cls)))
                e.cls = cls;
            return it->second;
        }
    }
    uint32_t idx;
    // Reuse freed slots only after a while so that a stale handle is unlikely to
    // meet a fresh object in the same slot; the generation catches the rest.
    if (free_.size() > 1024) {
        idx = free_.front();
        free_.pop_front();
    } else {
        // Slot indexes must fit in kIndexMask because the generation uses the bits above it.
        if (entries_.size() > kIndexMask)
            rtError("Too many live objects", "EOutOfResources");
        idx = (uint32_t)entries_.size();
        entries_.emplace_back();
    }
    HandleEntry &e = entries_[idx];
    e.ptr = p;
    e.cls = cls;
    e.deleter = std::move(deleter);
    e.live = true;
    // The generation sits above the slot index: slot 5 at generation 2 gives (2 << kIndexBits) |
    // 5.
    uint32_t h = ((uint32_t)e.gen << kIndexBits) | idx;
    if (p)
        byPtr_[p] = h;
    return h;
}

void HandleTable::invalidate(uint32_t h)
{
    // A handle for which get finds no entry leaves the table unchanged, so invalidating twice does
    // nothing more.
    HandleEntry *e = get(h);
    if (!e)
        return;
    if (e->ptr)
        byPtr_.erase(e->ptr);
    e->ptr = nullptr;
    e->cls = nullptr;
    e->deleter = nullptr;
    e->live = false;
    // After generation 511 the counter wraps to 0, so a slot repeats a generation after 512 frees.
    e->gen = (uint16_t)((e->gen + 1) & 0x1FF); // 9 bits keep handles positive 32-bit integers
    ++epoch_;
    // Only the slot index is queued; add combines it with the new generation.
    free_.push_back(h & kIndexMask);
}

void HandleTable::freeOwned()
{
    // Slot 0 is never given to an object, so the scan starts at 1; handle 0 is the nil reference.
    for (size_t i = 1; i < entries_.size(); ++i) {
        HandleEntry &e = entries_[i];
        if (!e.live || !e.deleter)
            continue;
        // The deleter is moved out because invalidate clears it, and the handle is dead before the
        // object is deleted. Entries without a deleter are host objects and keep their handles.
        auto d = std::move(e.deleter);
        void *p = e.ptr;
        invalidate(((uint32_t)e.gen << kIndexBits) | (uint32_t)i);
        d(p);
    }
}

void HandleTable::clear()
{
    // Owned objects are deleted; host objects only forgotten.
    for (size_t i = 1; i < entries_.size(); ++i) {
        HandleEntry &e = entries_[i];
        if (e.live && e.deleter) {
            auto d = std::move(e.deleter);
            void *p = e.ptr;
            e.live = false;
            d(p);
        }
    }
    // The table returns to a single empty slot 0, so generations start over, unlike after
    // invalidate.
    entries_.assign(1, HandleEntry{});
    ++epoch_;
    free_.clear();
    byPtr_.clear();
}

void deadHandle(uint32_t h)
{
    // Both paths throw EAccessViolation; handle 0 gets its own message for nil.
    if (h == 0)
        rtError("Object reference is nil", "EAccessViolation");
    rtError("Object reference " + std::to_string(h) + " is no longer valid", "EAccessViolation");
}

Value callFast(EngineImpl &e, const FastGetter &fast, uint32_t self, void *instance, std::string_view name)
{
    Value v;
    try {
        // Any exception from the host getter becomes a ScriptError in rethrowHostError, which has
        // to run inside this catch block because it rethrows the current exception.
        v = fast.fn(fast.data.get(), self, instance);
    } catch (...) {
        rethrowHostError(name);
    }
    // An error the host stored during the call is raised only after the getter returned.
    if (e.deferred) [[unlikely]]
        raiseDeferred(e);
    // String results are charged to the memory budget at two bytes per UTF-16 unit.
    if (v.isString())
        chargeMemory(v.rawStr().size() * sizeof(char16_t));
    return v;
}

void raiseDeferred(EngineImpl &e)
{
    // The stored error is moved out and the slot reset before throwing, so it is raised only once.
    ScriptError err = std::move(*e.deferred);
    e.deferred.reset();
    throw err;
}

void rethrowHostError(std::string_view name)
{
    // A throw with no operand rethrows the exception being handled, so this works only inside a
    // catch block. Script errors pass unchanged; the rest map to EOutOfMemory or Exception.
    try {
        throw;
    } catch (ScriptError &) {
        throw;
    } catch (std::bad_alloc &) {
        rtError("Out of memory", "EOutOfMemory");
    } catch (std::exception &ex) {
        rtError(ex.what(), "Exception");
    } catch (...) {
        rtError("The host raised an unknown error in " + std::string(name), "Exception");
    }
}

// ---------------------------------------------------------------- arithmetic

static inline int64_t wrapAdd(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
// The arithmetic runs on unsigned values, where overflow wraps by definition, and converts back:
// wrapAdd(INT64_MAX, 1) gives INT64_MIN instead of undefined behaviour.
static inline int64_t wrapSub(int64_t a, int64_t b) { return (int64_t)((uint64_t)a - (uint64_t)b); }
static inline int64_t wrapMul(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }

static bool isNumLike(const Value &v)
{
    // Booleans, unassigned and object values count as number-like in comparisons.
    return v.isInt() || v.isFloat() || v.isBool() || v.isUnassigned() || v.isObject();
}

// A string operand in numeric context converts like the runtime's variants do.
static Value numeric(const Value &v)
{
    // A string that parses as an integer stays integral, so "12" + 1 is the integer 13; any other
    // string goes through toFloat.
    if (v.isString()) {
        int64_t i;
        if (parseInt(v.rawStr(), i))
            return Value::integer(i);
        return Value::number(v.toFloat());
    }
    if (v.isFloat())
        return v;
    if (v.isArray())
        rtError("Invalid variant operation", "EVariantInvalidOpError");
    // Booleans, unassigned and object values end up here, through toInt.
    return Value::integer(v.toInt());
}

Value opArith(int opi, const Value &a, const Value &b)
{
    Tok op = (Tok)opi;
    // Null in either operand gives Null for every operator, checked before any type error.
    if (a.isNull() || b.isNull())
        return Value::null();
    if (a.isArray() || b.isArray())
        rtError("Invalid variant operation", "EVariantInvalidOpError");
    // Concatenation needs both sides to be strings or unassigned; "3" + 4 falls through to numeric
    // addition and yields 7.
    if (op == Tok::Plus && (a.isString() || b.isString())) {
        bool aStr = a.isString() || a.isUnassigned(), bStr = b.isString() || b.isUnassigned();
        if (aStr && bStr) {
            std::u16string s = a.toStr();
            std::u16string t = b.toStr();
            // The length cap is checked before the result is charged or built.
            if (s.size() + t.size() > valueCaps.maxString)
                rtError("String is too long", "EOutOfMemory");
            chargeMemory((s.size() + t.size()) * sizeof(char16_t));
            s += t;
            return Value::string(std::move(s));
        }
    }
    // and, or and xor are logical only for two booleans; any other pair, such as True and 1, takes
    // the bitwise path below.
    if ((op == Tok::KwAnd || op == Tok::KwOr || op == Tok::KwXor) && a.isBool() && b.isBool()) {
        bool x = a.rawBool(), y = b.rawBool();
        return Value::boolean(op == Tok::KwAnd ? (x && y) : op == Tok::KwOr ? (x || y) : (x != y));
    }
    Value x = numeric(a), y = numeric(b);
    // The result stays an integer only when both operands are integers after conversion; one float
    // makes the whole operation float.
    bool ints = x.isInt() && y.isInt();
    switch (op) {
    case Tok::Plus:
        return ints ? Value::integer(wrapAdd(x.rawInt(), y.rawInt())) : Value::number(x.toFloat() + y.toFloat());
    case Tok::Minus:
        return ints ? Value::integer(wrapSub(x.rawInt(), y.rawInt())) : Value::number(x.toFloat() - y.toFloat());
    case Tok::Star:
        return ints ? Value::integer(wrapMul(x.rawInt(), y.rawInt())) : Value::number(x.toFloat() * y.toFloat());
    // Slash always divides as floats, even for two integers, so 7 / 2 gives 3.5.
    case Tok::Slash: {
        double d = y.toFloat(), n = x.toFloat();
        // 0 / 0 and NaN / 0 raise EInvalidOp; any other zero divisor raises EZeroDivide.
        if (d == 0) {
            if (n == 0 || std::isnan(n))
                rtError("Invalid floating point operation", "EInvalidOp");
            rtError("Floating point division by zero", "EZeroDivide");
        }
        return Value::number(n / d);
    }
    case Tok::KwDiv:
    case Tok::KwMod: {
        // Both operands go through toInt, floats included.
        int64_t n = x.toInt(), d = y.toInt();
        if (d == 0)
            rtError("Division by zero", "EDivByZero");
        // A divisor of -1 gets its own path because INT64_MIN div -1 would overflow. Wrapped
        // negation gives INT64_MIN back, and any n mod -1 is 0.
        if (d == -1)
            return Value::integer(op == Tok::KwDiv ? wrapSub(0, n) : 0);
        // C++ division truncates toward zero, so -7 div 2 is -3 and -7 mod 2 is -1.
        return Value::integer(op == Tok::KwDiv ? n / d : n % d);
    }
    case Tok::KwAnd: return Value::integer(x.toInt() & y.toInt());
    case Tok::KwOr: return Value::integer(x.toInt() | y.toInt());
    case Tok::KwXor: return Value::integer(x.toInt() ^ y.toInt());
    // The shift count is masked to 0..63, so shl 64 shifts by nothing. shr is a logical shift of
    // the unsigned value, so -1 shr 1 gives INT64_MAX.
    case Tok::KwShl: return Value::integer((int64_t)((uint64_t)x.toInt() << (y.toInt() & 63)));
    case Tok::KwShr: return Value::integer((int64_t)((uint64_t)x.toInt() >> (y.toInt() & 63)));
    // rtError throws, so control never leaves the switch without a value.
    default: rtError("Invalid variant operation", "EVariantInvalidOpError");
    }
}

Value opNeg(const Value &a)
{
    if (a.isNull())
        return a;
    Value x = numeric(a);
    // wrapSub keeps the negation of INT64_MIN defined; the result is INT64_MIN again.
    if (x.isInt())
        return Value::integer(wrapSub(0, x.rawInt()));
    // numeric returns only integers or floats, so x is a float here.
    return Value::number(-x.rawFloat());
}

Value opNot(const Value &a)
{
    if (a.isNull())
        return a;
    // Booleans invert logically and everything else is complemented bitwise, so not 0 is -1.
    if (a.isBool())
        return Value::boolean(!a.rawBool());
    return Value::integer(~numeric(a).toInt());
}

// Returns -1, 0 or 1 for an ordered pair, or 2 when the pair has no order: Null against non-Null,
// NaN, or kinds that none of these rules cover.
int opCompare(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull())
        return (a.isNull() && b.isNull()) ? 0 : 2;
    if (a.isArray() || b.isArray())
        rtError("Invalid variant operation", "EVariantInvalidOpError");
    // Strings compare by UTF-16 code unit, case-sensitively, and the result is folded to -1, 0 or
    // 1.
    auto cmpStr = [](const std::u16string &x, const std::u16string &y) {
        int c = x.compare(y);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    if (a.isString() && b.isString())
        return cmpStr(a.rawStr(), b.rawStr());
    // In a mixed pair the string is compared as a number when it parses as one, so "10" against 9
    // gives 1; otherwise both sides compare as text.
    if (a.isString() || b.isString()) {
        const Value &s = a.isString() ? a : b;
        const Value &o = a.isString() ? b : a;
        // Against an unassigned value the string is always compared as text.
        if (o.isUnassigned())
            return cmpStr(a.toStr(), b.toStr());
        double d;
        if (parseFloat(s.rawStr(), d)) {
            double x = a.isString() ? d : a.toFloat(), y = b.isString() ? d : b.toFloat();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        return cmpStr(a.toStr(), b.toStr());
    }
    // False orders before True.
    if (a.isBool() && b.isBool())
        return (int)a.rawBool() - (int)b.rawBool();
    if (a.isInt() && b.isInt())
        return a.rawInt() < b.rawInt() ? -1 : a.rawInt() > b.rawInt() ? 1 : 0;
    if (isNumLike(a) && isNumLike(b)) {
        // Without a float on either side, the comparison stays in 64-bit integers and avoids the
        // rounding of doubles above 2^53.
        if (!a.isFloat() && !b.isFloat()) {
            int64_t x = a.toInt(), y = b.toInt();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        double x = a.toFloat(), y = b.toFloat();
        // NaN has no order against anything, so it gives 2, and opEqual treats such pairs as
        // unequal.
        if (std::isnan(x) || std::isnan(y))
            return 2;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return 2;
}

bool opEqual(const Value &a, const Value &b)
{
    // Two arrays are equal when they are the same array or hold the same number of pairwise equal
    // items, compared recursively; dimension bounds are not compared.
    if (a.isArray() && b.isArray()) {
        const ArrRep &x = a.rawArr(), &y = b.rawArr();
        if (&x == &y)
            return true;
        if (x.items.size() != y.items.size())
            return false;
        for (size_t i = 0; i < x.items.size(); ++i)
            if (!opEqual(x.items[i], y.items[i]))
                return false;
        return true;
    }
    // An array never equals a non-array, and no error is raised, unlike in opCompare.
    if (a.isArray() || b.isArray())
        return false;
    return opCompare(a, b) == 0;
}

// ---------------------------------------------------------------- indexing

static size_t flatIndex(const ArrRep &a, const std::vector<Value> &idx)
{
    // The number of indexes must match the number of dimensions exactly.
    if (idx.size() != a.dims.size()) {
        rtError("Array has " + std::to_string(a.dims.size()) + " dimension(s), " + std::to_string(idx.size())
                    + " index(es) given",
                "ERangeError");
    }
    size_t flat = 0;
    for (size_t k = 0; k < idx.size(); ++k) {
        int64_t i = idx[k].toInt();
        const ArrDim &d = a.dims[k];
        // Each index must lie in lo..lo+count-1 of its own dimension.
        if (i < d.lo || i >= d.lo + d.count) {
            rtError("Index " + std::to_string(i) + " out of bounds (" + std::to_string(d.lo) + ".."
                        + std::to_string(d.lo + d.count - 1) + ")",
                    "ERangeError");
        }
        // Row-major order: for dimensions (lo 1, count 3) and (lo 0, count 4), index (2, 3) gives
        // 0*3 + 1 = 1, then 1*4 + 3 = 7.
        flat = flat * (size_t)d.count + (size_t)(i - d.lo);
    }
    return flat;
}

Value indexValue(const Value &base, const std::vector<Value> &idx)
{
    if (base.isArray())
        return base.rawArr().items[flatIndex(base.rawArr(), idx)];
    if (base.isString()) {
        if (idx.size() != 1)
            rtError("Too many indexes for a string", "ERangeError");
        // Strings are indexed from 1, and the result is a one-character string.
        int64_t i = idx[0].toInt();
        const std::u16string &s = base.rawStr();
        if (i < 1 || i > (int64_t)s.size())
            rtError("String index " + std::to_string(i) + " out of range (1.." + std::to_string(s.size()) + ")",
                    "ERangeError");
        return Value::string(std::u16string(1, s[(size_t)i - 1]));
    }
    // Null and unassigned values get their own message; both raise EVariantInvalidArgError.
    if (base.isNull() || base.isUnassigned())
        rtError("Variant is not an array", "EVariantInvalidArgError");
    rtError("Array type required", "EVariantInvalidArgError");
}

void storeIndex(Value &base, const std::vector<Value> &idx, Value v)
{
    if (base.isArray()) {
        ArrRep &a = base.mutableArr();
        a.items[flatIndex(a, idx)] = std::move(v);
        return;
    }
    if (base.isString()) {
        if (idx.size() != 1)
            rtError("Too many indexes for a string", "ERangeError");
        int64_t i = idx[0].toInt();
        std::u16string &s = base.mutableStr();
        if (i < 1 || i > (int64_t)s.size())
            rtError("String index " + std::to_string(i) + " out of range (1.." + std::to_string(s.size()) + ")",
                    "ERangeError");
        std::u16string c = v.toStr();
        // Only the first code unit of the new value is stored, and an empty value writes a NUL;
        // the string's length never changes.
        s[(size_t)i - 1] = c.empty() ? u'\0' : c[0];
        return;
    }
    rtError("Array type required", "EVariantInvalidArgError");
}

int64_t arrayLength(const Value &v)
{
    // Only the first dimension's count is reported, so a 3 by 4 array has length 3.
    if (v.isArray())
        return v.rawArr().dims.empty() ? 0 : v.rawArr().dims[0].count;
    if (v.isString())
        return (int64_t)v.rawStr().size();
    if (v.isNull() || v.isUnassigned())
        return 0;
    // Any other value reports the length of its text form.
    return (int64_t)v.toStr().size();
}

// ---------------------------------------------------------------- conversion

Value convertTo(const Value &v, const TypeInfo *t)
{
    switch (t->kind) {
    case Kind::Int:
    case Kind::Enum:
        // A value already of the target kind is returned as it is; the others go through the
        // matching conversion.
        if (v.isInt())
            return v;
        if (v.isArray() && t->isSet) { // [fsBold, fsItalic] as a set mask
            // The set mask is the bitwise OR of the elements' integer values.
            int64_t m = 0;
            for (auto &x : v.rawArr().items)
                m |= x.toInt();
            return Value::integer(m);
        }
        return Value::integer(v.toInt());
    case Kind::Float: return v.isFloat() ? v : Value::number(v.toFloat());
    case Kind::Bool: return v.isBool() ? v : Value::boolean(v.toBool());
    case Kind::Char:
    case Kind::String: return v.isString() ? v : Value::string(v.toStr());
    // A non-object value is turned into a handle with toHandle.
    case Kind::Class: return v.isObject() ? v : Value::object(v.toHandle());
    // Other kinds, Variant among them, keep the value unchanged.
    default: return v;
    }
}

Value defaultValue(const TypeInfo *t)
{
    switch (t->kind) {
    case Kind::Int:
    case Kind::Enum: return Value::integer(0);
    case Kind::Float: return Value::number(0);
    case Kind::Bool: return Value::boolean(false);
    case Kind::Char:
    case Kind::String: return Value::string(std::u16string());
    case Kind::Class:
    // Class and nil types default to handle 0, the nil reference.
    case Kind::Nil: return Value::object(0);
    case Kind::Array:
        return Value::array({t->elem ? defaultValue(t->elem) : Value::null()}); // a fresh dynamic array has one element
    // Variant defaults to Null, while unknown kinds get a default-constructed Value.
    case Kind::Variant: return Value::null();
    default: return Value();
    }
}

} // namespace orvanta::script
