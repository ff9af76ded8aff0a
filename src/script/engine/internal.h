// Engine internals shared by the compiler, the runtime and the standard
// library. Not part of the host interface.
#pragma once
#include <atomic>
#include <chrono>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/engine/engine.h"
#include "script/engine/lexer.h"

namespace orvanta::script {

// ---------------------------------------------------------------- static types

enum class Kind : uint8_t { Void, Int, Float, Bool, Char, String, Variant, Class, Array, Enum, Nil };

struct ClassInfo;

struct TypeInfo {
    Kind kind = Kind::Variant;
    std::string name;               // as shown in messages
    ClassInfo *cls = nullptr;       // Kind::Class
    const TypeInfo *elem = nullptr; // Kind::Array
    bool isSet = false;             // Kind::Int registered by addEnumSet
};

struct ParamInfo {
    std::string name;
    const TypeInfo *type = nullptr;
    bool isVar = false;
    bool hasDefault = false;
    Value def;
};

// A routine signature parsed from declaration text (host functions, methods).
struct Signature {
    bool parsed = false;
    std::string error;
    bool isFunc = false;
    bool isCtor = false;
    std::string name, upper;
    std::vector<ParamInfo> params;
    const TypeInfo *result = nullptr;
};

struct HostFunction {
    std::string decl;
    Signature sig;
    HostFn fn;
    ClassInfo *owner = nullptr;
};

struct Member {
    enum K { Method, Ctor, Prop, IndexedProp, Event } kind = Prop;
    std::string name; // as registered
    std::string upper;
    std::shared_ptr<HostFunction> fn; // Method, Ctor
    std::string typeName;
    const TypeInfo *type = nullptr; // Prop, IndexedProp
    std::vector<std::string> indexTypeNames;
    std::vector<const TypeInfo *> indexTypes;
    HostFn getter, setter, handler;
    FastGetter fast;     // Prop: a read without the general host call
    bool stable = false; // Prop: see DynamicMember::stable
    EventFn evt;
    bool readable = true, writable = true;
    ClassInfo *owner = nullptr;
};

struct ClassInfo {
    std::string name, upper;
    ClassInfo *parent = nullptr;
    TypeInfo type;
    std::unordered_map<std::string, std::unique_ptr<Member>> members;
    std::string defaultProp; // upper name
    MemberResolver resolver;
    std::function<void(void *)> destroy;
    bool inherits(const ClassInfo *other) const
    {
        for (const ClassInfo *c = this; c; c = c->parent)
            if (c == other)
                return true;
        return false;
    }
};

// ---------------------------------------------------------------- handles

struct HandleEntry {
    void *ptr = nullptr;
    ClassInfo *cls = nullptr;
    std::function<void(void *)> deleter;
    uint16_t gen = 0;
    bool live = false;
};

class HandleTable {
public:
    static constexpr uint32_t kIndexBits = 22;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
    uint32_t add(void *p, ClassInfo *cls, std::function<void(void *)> deleter);
    void invalidate(uint32_t h);
    HandleEntry *get(uint32_t h)
    {
        uint32_t idx = h & kIndexMask;
        if (idx == 0 || idx >= entries_.size())
            return nullptr;
        HandleEntry &e = entries_[idx];
        if (!e.live || e.gen != (h >> kIndexBits))
            return nullptr;
        return &e;
    }
    uint32_t find(void *p) const
    {
        auto it = byPtr_.find(p);
        return it == byPtr_.end() ? 0 : it->second;
    }
    void clear();
    // Deletes the objects the engine owns (those a script created) and kills their handles.
    void freeOwned();
    size_t liveCount() const { return byPtr_.size(); }
    // Changes whenever a handle dies: what a read site kept about objects is valid while the
    // epoch it was kept in lasts.
    uint64_t epoch() const { return epoch_; }

private:
    uint64_t epoch_ = 0;
    std::vector<HandleEntry> entries_{1};
    std::deque<uint32_t> free_;
    std::unordered_map<void *, uint32_t> byPtr_;
};

// ---------------------------------------------------------------- nodes

struct Ctx;
struct Stmt;

enum class Flow : uint8_t { Normal, Break, Continue, Exit };

struct Node {
    uint32_t line = 0, col = 0;
    uint16_t unit = 0;
    virtual ~Node() = default;
};

struct Expr : Node {
    const TypeInfo *type = nullptr;
    int depth = 1;
    virtual Value eval(Ctx &c) = 0;
    virtual int64_t evalInt(Ctx &c) { return eval(c).toInt(); }
    virtual double evalFloat(Ctx &c) { return eval(c).toFloat(); }
    virtual bool evalBool(Ctx &c) { return eval(c).toBool(); }
    virtual bool isConst() const { return false; }
    // Designators that can be assigned to (variables, elements, properties).
    virtual bool assignable() const { return false; }
    virtual void assign(Ctx &, Value) { }
    // Direct storage of a variable, for in-place updates; nullptr otherwise.
    virtual Value *ref(Ctx &) { return nullptr; }
};

struct Stmt : Node {
    virtual Flow exec(Ctx &c) = 0;
};

struct Routine {
    std::string name, upper;
    bool isFunc = false;
    const TypeInfo *result = nullptr;
    std::vector<ParamInfo> params;
    int level = 1;
    int frameSize = 1;            // slot 0 holds Result
    std::vector<Value> frameInit; // initial value of every slot
    std::unique_ptr<Stmt> body;
    bool defined = false;
    bool predeclared = false;
    size_t headerTok = 0;
    uint16_t unit = 0;
};

struct UnitInfo {
    std::string name; // as written in uses; "" for the main script
    std::string key;  // identity: canonical file path, or "@NAME" from the host's loader
    std::vector<Token> toks;
    std::unique_ptr<Stmt> init;
};

struct Program {
    // Tells programs apart for routine references kept across compiles.
    const uint64_t serial = nextSerial();
    static uint64_t nextSerial()
    {
        static std::atomic<uint64_t> counter{0};
        return ++counter;
    }
    std::vector<std::unique_ptr<Routine>> routines;
    std::unordered_map<std::string, Routine *> globalRoutines;
    std::unordered_map<std::string, int> globalSlots; // upper name -> slot
    std::vector<const TypeInfo *> globalTypes;
    std::vector<Value> globalInit;
    std::vector<std::unique_ptr<UnitInfo>> units;             // initialisation order; main script last
    std::vector<std::string> unitNames;                       // by unit index of a node
    std::deque<TypeInfo> types;                               // array types declared by the script
    std::unordered_map<std::string, std::string> unitAliases; // upper name in uses -> unit key
};

constexpr int kMaxLevels = 64;

struct Ctx {
    EngineImpl *eng = nullptr;
    Value *display[kMaxLevels] = {};
    Value *stack = nullptr;
    size_t sp = 0, cap = 0;
    int depth = 0;
    // Steps (loop iterations and routine calls) count down to the next look at the limits
    // and the clock; `span` is where the count started, `steps` those done before it.
    uint32_t countdown = 1, span = 1;
    uint64_t steps = 0, maxSteps = 0; // maxSteps 0: unlimited
    int maxDepth = 1000;              // copies of the limits, read on every call
    size_t maxStackBytes = 0;
    double maxSeconds = 0; // 0: no time limit
    std::chrono::steady_clock::time_point started, lastPulse, lastMemoryLook;
    const Routine *entry = nullptr; // the routine the outermost entry called
    const char *entryLabel = "";    // what ran when entry is null: the main block, an expression
    bool pulsing = false;           // the host's pulse runs: entries into the script are skipped
    const Node *cur = nullptr;
    const Routine *routine = nullptr; // innermost running routine, for evaluate()
    const char *nativeBase = nullptr;
    int running = 0;
    std::vector<ScriptError> handling; // exceptions whose except part is running
};

// ---------------------------------------------------------------- engine state

struct HostSymbol {
    enum K { Const, Func, Var, Type } kind = Const;
    Value value;
    const TypeInfo *type = nullptr;
    std::shared_ptr<HostFunction> fn;
    Value *var = nullptr;
};

struct EngineImpl {
    // Lines of a host object that stands for a string list (a memo's Lines), for Assign and
    // AddStrings of the engine's own lists; see Engine::setHostStringsReader.
    std::function<bool(const Value &, std::vector<std::u16string> &)> hostStrings;

    Engine *self = nullptr;
    std::deque<TypeInfo> types;
    std::unordered_map<std::string, const TypeInfo *> typeNames;
    std::unordered_map<std::string, std::unique_ptr<ClassInfo>> classes;
    std::unordered_map<std::string, HostSymbol> host;
    std::deque<Value> hostVars;
    HandleTable handles;
    std::vector<std::string> includePath;
    std::string mainDir; // folder of the main script file, searched first by its uses clause
    std::function<std::optional<std::string>(const std::string &)> unitLoader;
    Dialogs *dialogs = nullptr;
    std::unique_ptr<Dialogs> defaultDialogs;
    Limits limits;
    std::function<void()> pulse;
    std::chrono::milliseconds pulseInterval{250};
    std::function<void(uint32_t, void *)> freeGuard;
    std::unique_ptr<ScriptError> deferred; // see Engine::deferError
    ErrorInfo error;
    std::unique_ptr<Program> prog;
    std::shared_ptr<void> compilerState; // keeps the global scope for evaluate()
    std::vector<Value> globals;
    Ctx ctx;
    Value *excMessage = nullptr;
    Value *excClass = nullptr;

    // builtin types
    const TypeInfo *tVoid, *tInt, *tFloat, *tBool, *tChar, *tString, *tVariant, *tArray, *tNil;

    EngineImpl();
    ~EngineImpl();
    const TypeInfo *newType(TypeInfo t)
    {
        types.push_back(std::move(t));
        return &types.back();
    }
    ClassInfo *findClass(const std::string &upper) const
    {
        auto it = classes.find(upper);
        return it == classes.end() ? nullptr : it->second.get();
    }
    ClassInfo *ensureClass(std::string_view name);
    const TypeInfo *typeByName(const std::string &upper); // nullptr when unknown
    const TypeInfo *typeOrVariant(const std::string &name);
    Member *findMember(ClassInfo *cls, const std::string &upper);
    bool ensureSignature(HostFunction &f);
    void ensureMemberTypes(Member &m);
    Dialogs &dlg();
};

// Steps between two looks at the clock: a decrement per step, a clock read (some tens of
// nanoseconds) per this many.
constexpr uint32_t kStepsPerCheck = 256;
// The limits of the running entry and the host's pulse, at every kStepsPerCheck-th step.
void checkBudget(Ctx &c);
// The EStackOverflow error for a call of r; native: the stack ran short before the depth limit.
[[noreturn]] void stackOverflow(Ctx &c, const Routine *r, bool native);
inline void tick(Ctx &c)
{
    if (--c.countdown == 0)
        checkBudget(c);
}

// Runtime helpers (runtime.cpp).
[[noreturn]] void rtError(const std::string &msg, const char *cls = "Exception");
Value opArith(int op, const Value &a, const Value &b); // op: Tok kind of the operator
Value opNeg(const Value &a);
Value opNot(const Value &a);
int opCompare(const Value &a, const Value &b); // -1/0/1, 2 when unordered (Null)
bool opEqual(const Value &a, const Value &b);
Value indexValue(const Value &base, const std::vector<Value> &idx);
void storeIndex(Value &base, const std::vector<Value> &idx, Value v);
int64_t arrayLength(const Value &v);
Value convertTo(const Value &v, const TypeInfo *t);
Value defaultValue(const TypeInfo *t);
// Calls a host callback with the engine's conventions; converts foreign C++
// exceptions into script errors.
Value callFast(EngineImpl &e, const FastGetter &fast, uint32_t self, void *instance, std::string_view name);
// Turns what a host callback threw into the script error (rethrows script errors as they are).
[[noreturn]] void rethrowHostError(std::string_view name);
// Raises the error a nested call handed to Engine::deferError.
[[noreturn]] void raiseDeferred(EngineImpl &e);
inline Value callHost(EngineImpl &e, const HostFn &fn, uint32_t self, void *instance, const ClassInfo *cls,
                      std::string_view name, std::vector<Value> &args)
{
    HostCall call{*e.self, self, instance, cls ? std::string_view(cls->name) : std::string_view(), name, args};
    if (!fn)
        return call.result;
    try {
        fn(call);
    } catch (...) {
        e.deferred.reset(); // the host's own error wins over one it handed over before
        rethrowHostError(name);
    }
    if (e.deferred) [[unlikely]]
        raiseDeferred(e);
    // What the host made for the script (a file's text, a query's result) counts too.
    if (call.result.isString())
        chargeMemory(call.result.rawStr().size() * sizeof(char16_t));
    return std::move(call.result);
}
[[noreturn]] void deadHandle(uint32_t h); // the error for nil and dead handles
inline HandleEntry &liveEntry(EngineImpl &e, uint32_t h)
{
    HandleEntry *en = e.handles.get(h);
    if (!en)
        deadHandle(h);
    return *en;
}

// Compiler entry points (compiler.cpp).
void compileProgram(EngineImpl &e, std::unique_ptr<UnitInfo> mainUnit,
                    std::unordered_map<std::string, std::vector<Token>> *cachedUnits,
                    std::unordered_map<std::string, std::string> *cachedAliases);
std::unique_ptr<Expr> compileExpression(EngineImpl &e, const std::string &text);
Signature parseSignature(EngineImpl &e, const std::string &decl);
Value runRoutine(EngineImpl &e, Routine *r, std::vector<Value> &args, bool copyBack);

// Standard library (stdlib.cpp, stdclasses.cpp).
void registerStdlib(Engine &e);
void registerStdClasses(Engine &e);
void registerStdConstants(Engine &e);
// Deletes an object through its owner's deleter or its class's destroyer and kills the handle.
void freeObject(EngineImpl &e, uint32_t handle);

// Formatting helpers shared by the library.
std::u16string formatFloat(const std::u16string &fmt, double v);
std::u16string formatDateTime(const std::u16string &fmt, double dt);
std::u16string formatString(const std::u16string &fmt, const Value &args);

} // namespace orvanta::script
