// The host-facing side of the engine: registration, handles, running and
// calling, and the compiled cache.
#include "script/engine/engine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "script/engine/calls.h"

#if defined(__GLIBC__)
#include <pthread.h>
#endif

namespace orvanta::script {

// Registers host types, classes, functions, constants and variables in tables that the compiler
// resolves names against. It then compiles source or cached tokens into a program and runs its
// main block, single routines or expressions. EngineImpl holds the shared state: type and class
// tables, the host symbol map, the handle table for host objects, the value stack, limits and the
// last error record. Every compile goes through compileTokens, which frees objects the old program
// owned and resets the program, globals and error before compiling. Every run goes through
// guarded, which sets limits and counters only at the outermost entry and records errors there,
// while nested entries rethrow. The compiled cache stores each unit's token stream behind a header
// and checksum, so loading recompiles from tokens rather than from source text.
static constexpr const char *kEngineVersion = "orvanta-script 0.1.0";
// Format number written into the cache header; loadCompiled rejects a file carrying any other
// value.
static constexpr uint32_t kCacheFormat = 1;
// Leading bytes of every cache file, compared with memcmp over exactly 8 bytes, so the array holds
// no terminating zero and its size must stay 8.
static constexpr char kCacheMagic[8] = {'O', 'V', 'S', 'C', 'R', 'D', 'C', 'U'};

namespace {

// Dialogs used when the host has set none: each text goes to stderr and every answer is produced
// without user input.
class StderrDialogs : public Dialogs {
public:
    void showMessage(const std::u16string &text) override { std::cerr << utf16ToUtf8(text) << std::endl; }
    // Returns the result paired with the first row of order whose bit is set in buttons, checking
    // rows in table order. For example, buttons 3 fails row {4,1} and matches row {1,6}, giving 6.
    // With no listed bit set, the result is 1.
    int messageDlg(const std::u16string &text, int, int buttons, int) override
    {
        std::cerr << utf16ToUtf8(text) << std::endl;
        static const int order[][2] = {{4, 1}, {1, 6}, {2, 7}, {8, 2}, {16, 3}, {32, 4}, {64, 5}};
        for (auto &o : order)
            if (buttons & o[0])
                return o[1];
        return 1;
    }
    // Prints the caption and prompt, returns false and leaves the output string untouched.
    bool inputQuery(const std::u16string &caption, const std::u16string &prompt, std::u16string &) override
    {
        std::cerr << utf16ToUtf8(caption) << ": " << utf16ToUtf8(prompt) << std::endl;
        return false;
    }
};

} // namespace

// ---------------------------------------------------------------- EngineImpl

EngineImpl::EngineImpl()
{
    // Builds a bare TypeInfo of the given kind and name and hands it to newType; the t* fields
    // keep the pointer newType returns.
    auto mkT = [&](Kind k, const char *name) {
        TypeInfo t;
        t.kind = k;
        t.name = name;
        return newType(t);
    };
    tVoid = mkT(Kind::Void, "procedure");
    tInt = mkT(Kind::Int, "Integer");
    tFloat = mkT(Kind::Float, "Extended");
    tBool = mkT(Kind::Bool, "Boolean");
    tChar = mkT(Kind::Char, "Char");
    tString = mkT(Kind::String, "String");
    tVariant = mkT(Kind::Variant, "Variant");
    tNil = mkT(Kind::Nil, "Pointer");
    {
        // Array type whose elements are Variant; typeOrVariant returns it for the name "Array",
        // which is not in typeNames.
        TypeInfo a;
        a.kind = Kind::Array;
        a.name = "Array";
        a.elem = tVariant;
        tArray = newType(a);
    }
    // Keys are upper case because every lookup goes through upperKey. All these integer-like names
    // share the one tInt, so they differ only in spelling.
    for (const char *n : {"INTEGER", "BYTE", "WORD", "LONGINT", "CARDINAL", "SMALLINT", "SHORTINT", "LONGWORD", "INT64",
                          "UINT64", "NATIVEINT", "NATIVEUINT", "TCOLOR", "TALPHACOLOR", "DWORD", "THANDLE", "HWND"})
        typeNames[n] = tInt;
    for (const char *n : {"REAL", "SINGLE", "DOUBLE", "EXTENDED", "CURRENCY", "TDATE", "TTIME", "TDATETIME", "COMP"})
        typeNames[n] = tFloat;
    for (const char *n : {"BOOLEAN", "BOOL", "BYTEBOOL", "WORDBOOL", "LONGBOOL"})
        typeNames[n] = tBool;
    for (const char *n : {"CHAR", "WIDECHAR", "ANSICHAR"})
        typeNames[n] = tChar;
    for (const char *n : {"STRING", "ANSISTRING", "WIDESTRING", "UNICODESTRING", "SHORTSTRING", "TCAPTION"})
        typeNames[n] = tString;
    // POINTER is aliased to Variant here, even though tNil carries the name "Pointer".
    for (const char *n : {"VARIANT", "OLEVARIANT", "POINTER"})
        typeNames[n] = tVariant;
    // The value stack holds 1u << 20 = 1,048,576 Values, allocated at once with malloc and
    // released with free in the destructor.
    ctx.eng = this;
    ctx.cap = 1u << 20;
    ctx.stack = static_cast<Value *>(std::malloc(ctx.cap * sizeof(Value)));
    // A failed malloc becomes bad_alloc, so construction fails rather than leaving a null stack.
    if (!ctx.stack)
        throw std::bad_alloc();
    defaultDialogs = std::make_unique<StderrDialogs>();
}

EngineImpl::~EngineImpl()
{
    // The program and compiler state are dropped before globals and handles; the stack is freed
    // last, with free to match malloc.
    prog.reset();
    compilerState.reset();
    globals.clear();
    handles.clear();
    std::free(ctx.stack);
}

// A host-set Dialogs takes precedence over the stderr fallback. setDialogs stores the pointer it
// is given, so the host keeps that object alive while it is set.
Dialogs &EngineImpl::dlg() { return dialogs ? *dialogs : *defaultDialogs; }

// Finds or creates a class by its upper-case key. A new class keeps the caller's spelling from its
// first registration and owns its TypeInfo, whose cls points back at it.
ClassInfo *EngineImpl::ensureClass(std::string_view name)
{
    std::string u = upperKey(name);
    if (ClassInfo *c = findClass(u))
        return c;
    auto c = std::make_unique<ClassInfo>();
    c->name = std::string(name);
    c->upper = u;
    c->type.kind = Kind::Class;
    c->type.name = c->name;
    c->type.cls = c.get();
    // A new class other than TObject gets TObject as parent, created on first use by this
    // recursive call. TObject itself takes no parent, which ends the recursion.
    if (u != "TOBJECT")
        c->parent = ensureClass("TObject");
    ClassInfo *raw = c.get();
    classes[u] = std::move(c);
    return raw;
}

// Expects an already upper-cased key. Simple type aliases win over a class of the same spelling;
// the result is nullptr when neither matches.
const TypeInfo *EngineImpl::typeByName(const std::string &upper)
{
    auto it = typeNames.find(upper);
    if (it != typeNames.end())
        return it->second;
    if (ClassInfo *c = findClass(upper))
        return &c->type;
    return nullptr;
}

// Accepts any case. Unknown or not yet registered names yield Variant instead of an error, so a
// declared type that does not resolve quietly becomes Variant.
const TypeInfo *EngineImpl::typeOrVariant(const std::string &name)
{
    std::string u = upperKey(name);
    if (u == "ARRAY")
        return tArray;
    const TypeInfo *t = typeByName(u);
    return t ? t : tVariant;
}

// The first pass walks the class and its ancestors for registered members, so a member on a
// descendant hides an ancestor's. Only when that finds nothing does the second pass ask resolvers,
// nearest class first.
Member *EngineImpl::findMember(ClassInfo *cls, const std::string &upper)
{
    for (ClassInfo *c = cls; c; c = c->parent) {
        auto it = c->members.find(upper);
        if (it != c->members.end())
            return it->second.get();
    }
    for (ClassInfo *c = cls; c; c = c->parent) {
        if (!c->resolver)
            continue;
        std::optional<DynamicMember> dm;
        // A resolver that throws is treated as having no answer, and the search moves on to the
        // next ancestor.
        try {
            dm = c->resolver(upper);
        } catch (...) {
            dm.reset();
        }
        if (!dm)
            continue;
        // The resolved member is cached as a Prop in the class whose resolver answered, so later
        // lookups find it in the first pass and that resolver is not asked again for the name. Its
        // name is the upper-case key, since the script's spelling is not known here.
        auto m = std::make_unique<Member>();
        m->kind = Member::Prop;
        m->name = upper;
        m->upper = upper;
        m->typeName = dm->type;
        m->getter = dm->getter;
        m->setter = dm->setter;
        m->fast = dm->fast;
        m->stable = dm->stable;
        m->readable = dm->readable;
        // The resolver's writable flag counts only when it also supplied a setter.
        m->writable = dm->writable && (bool)dm->setter;
        m->owner = c;
        Member *raw = m.get();
        c->members[upper] = std::move(m);
        return raw;
    }
    return nullptr;
}

bool EngineImpl::ensureSignature(HostFunction &f)
{
    // The declaration is parsed on first use rather than at registration, so types it names may be
    // registered after the function. Once a failed parse has left an error text, it is not
    // retried.
    if (!f.sig.parsed && f.sig.error.empty()) {
        std::string keepName = f.sig.name, keepUpper = f.sig.upper;
        f.sig = parseSignature(*this, f.decl);
        // After a failed parse the earlier name and upper key are put back, so the symbol keeps
        // the name it was registered under.
        if (!f.sig.parsed) {
            f.sig.name = keepName;
            f.sig.upper = keepUpper;
        }
    }
    return f.sig.parsed;
}

void EngineImpl::ensureMemberTypes(Member &m)
{
    // Property type names are resolved on first use. A non-null m.type marks the work as done, and
    // the index types are rebuilt together with it; unknown names become Variant.
    if ((m.kind == Member::Prop || m.kind == Member::IndexedProp) && !m.type) {
        m.type = typeOrVariant(m.typeName);
        m.indexTypes.clear();
        for (auto &n : m.indexTypeNames)
            m.indexTypes.push_back(typeOrVariant(n));
    }
}

// ---------------------------------------------------------------- ClassBuilder

static std::string trim(std::string_view s)
{
    // Strips only spaces and tabs, from both ends.
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return std::string(s.substr(a, b - a));
}

static std::vector<std::string> splitList(std::string_view s)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Splits on commas, trimming each piece and dropping empty ones; for example "a, ,b," gives
    // {"a","b"}, and "" gives nothing. The loop runs up to i == size so that the last piece is
    // flushed.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ',') {
            std::string x = trim(s.substr(start, i - start));
            if (!x.empty())
                out.push_back(x);
            start = i + 1;
        }
    }
    return out;
}

// Name of a declaration, read without resolving its types (those may be
// registered later).
static std::string declName(std::string_view decl)
{
    std::vector<Token> toks;
    try {
        // Tokenizer errors are rethrown as invalid_argument that quotes the declaration, so a
        // registration call fails at once.
        toks = tokenize(std::string(decl));
    } catch (ScriptError &e) {
        throw std::invalid_argument("bad declaration '" + std::string(decl) + "': " + e.message);
    }
    // The name is the second token, as in "procedure Run;" giving "Run". Fewer than two tokens, or
    // a second token that is not an identifier, is rejected.
    if (toks.size() < 2 || toks[1].kind != Tok::Ident)
        throw std::invalid_argument("bad declaration '" + std::string(decl) + "'");
    return toks[1].text;
}

static Member &addMember(ClassInfo *cls, std::string_view name, Member::K kind)
{
    // The member is stored under its upper-case key, so registering the same name twice in one
    // class replaces the first. The returned reference is to the heap object the map now owns.
    auto m = std::make_unique<Member>();
    m->kind = kind;
    m->name = std::string(name);
    m->upper = upperKey(name);
    m->owner = cls;
    Member &ref = *m;
    cls->members[m->upper] = std::move(m);
    return ref;
}

ClassBuilder &ClassBuilder::constructor(std::string_view decl, HostFn fn)
{
    auto *cls = static_cast<ClassInfo *>(cls_);
    std::string n = declName(decl);
    // Unlike method, sig.name and sig.upper are not set here and are left to the signature parse.
    Member &m = addMember(cls, n, Member::Ctor);
    m.fn = std::make_shared<HostFunction>();
    m.fn->decl = std::string(decl);
    m.fn->fn = std::move(fn);
    m.fn->owner = cls;
    return *this;
}

ClassBuilder &ClassBuilder::method(std::string_view decl, HostFn fn)
{
    auto *cls = static_cast<ClassInfo *>(cls_);
    std::string n = declName(decl);
    Member &m = addMember(cls, n, Member::Method);
    m.fn = std::make_shared<HostFunction>();
    m.fn->decl = std::string(decl);
    m.fn->fn = std::move(fn);
    m.fn->owner = cls;
    // The name and key are set before the signature is parsed, so the method can be found by name
    // before its types resolve.
    m.fn->sig.name = n;
    m.fn->sig.upper = m.upper;
    return *this;
}

ClassBuilder &ClassBuilder::property(std::string_view name, std::string_view type, HostFn getter, HostFn setter)
{
    Member &m = addMember(static_cast<ClassInfo *>(cls_), name, Member::Prop);
    m.typeName = std::string(type);
    // Readability and writability follow which handlers are given; an empty setter makes the
    // property read-only.
    m.readable = (bool)getter;
    m.writable = (bool)setter;
    m.getter = std::move(getter);
    m.setter = std::move(setter);
    return *this;
}

ClassBuilder &ClassBuilder::indexedProperty(std::string_view name, std::string_view indexTypes, std::string_view type,
                                            HostFn handler, bool readOnly, bool isDefault)
{
    auto *cls = static_cast<ClassInfo *>(cls_);
    Member &m = addMember(cls, name, Member::IndexedProp);
    m.typeName = std::string(type);
    // indexTypes is a comma list such as "Integer, String", resolved later by ensureMemberTypes. A
    // single handler serves both reads and writes, and writability comes only from readOnly.
    m.indexTypeNames = splitList(indexTypes);
    m.handler = std::move(handler);
    m.writable = !readOnly;
    // Makes this the class's default property, replacing any earlier default.
    if (isDefault)
        cls->defaultProp = m.upper;
    return *this;
}

ClassBuilder &ClassBuilder::defaultProperty(std::string_view name)
{
    // Stores only the key, without checking that a member of that name exists.
    static_cast<ClassInfo *>(cls_)->defaultProp = upperKey(name);
    return *this;
}

ClassBuilder &ClassBuilder::event(std::string_view name, EventFn fn)
{
    Member &m = addMember(static_cast<ClassInfo *>(cls_), name, Member::Event);
    m.evt = std::move(fn);
    return *this;
}

ClassBuilder &ClassBuilder::resolver(MemberResolver fn)
{
    static_cast<ClassInfo *>(cls_)->resolver = std::move(fn);
    return *this;
}

ClassBuilder &ClassBuilder::destroyer(std::function<void(void *)> fn)
{
    static_cast<ClassInfo *>(cls_)->destroy = std::move(fn);
    return *this;
}

// ---------------------------------------------------------------- Engine

Engine::Engine() : impl_(std::make_unique<EngineImpl>())
{
    // The order matters: constants and special symbols come first, then the exception variables,
    // casts and TObject, and only then the standard registrations, which may refer to them.
    EngineImpl &E = *impl_;
    E.self = this;
    addConst("True", Value::boolean(true), "Boolean");
    addConst("False", Value::boolean(false), "Boolean");
    {
        HostSymbol s;
        s.kind = HostSymbol::Const;
        // NIL is object handle 0 typed with tNil, NULL is a null Variant, and UNASSIGNED is a
        // default-constructed Value.
        s.value = Value::object(0);
        s.type = E.tNil;
        E.host["NIL"] = s;
        s.value = Value::null();
        s.type = E.tVariant;
        E.host["NULL"] = s;
        s.value = Value();
        E.host["UNASSIGNED"] = s;
    }
    addVariable("ExceptionMessage", "String", Value::string(u""));
    addVariable("ExceptionClassName", "String", Value::string(u""));
    // Keeps direct pointers to the storage of the two exception variables, taken from the host
    // symbols that addVariable has just stored.
    E.excMessage = E.host["EXCEPTIONMESSAGE"].var;
    E.excClass = E.host["EXCEPTIONCLASSNAME"].var;
    // Simple-type casts: Integer(x), String(x) and the like.
    for (const char *n : {"INTEGER", "INT64", "CARDINAL", "BYTE", "WORD", "LONGINT", "DOUBLE", "EXTENDED", "REAL",
                          "CURRENCY", "TDATETIME", "BOOLEAN", "STRING", "CHAR", "VARIANT"}) {
        // Type symbols let a script use these names as casts. Each name is looked up with
        // operator[], so it must be among the aliases made in EngineImpl's constructor; otherwise
        // a null type entry would be inserted.
        HostSymbol s;
        s.kind = HostSymbol::Type;
        s.type = E.typeNames[n];
        E.host[n] = s;
    }
    E.ensureClass("TObject");
    registerStdClasses(*this);
    registerStdlib(*this);
    registerStdConstants(*this);
}

Engine::~Engine() = default;

const char *Engine::version() { return kEngineVersion; }

void Engine::addEnum(std::string_view typeName, std::string_view members)
{
    EngineImpl &E = *impl_;
    TypeInfo t;
    t.kind = Kind::Enum;
    t.name = std::string(typeName);
    const TypeInfo *ty = E.newType(t);
    E.typeNames[upperKey(typeName)] = ty;
    // Members get ordinals from 0 in listed order, typed with the new enum type; for example "Red,
    // Green, Blue" gives 0, 1, 2. They share the host table, so a member replaces any host symbol
    // of the same name.
    int64_t i = 0;
    for (auto &m : splitList(members)) {
        HostSymbol s;
        s.kind = HostSymbol::Const;
        s.value = Value::integer(i++);
        s.type = ty;
        E.host[upperKey(m)] = s;
    }
}

void Engine::addEnumSet(std::string_view typeName, std::string_view members)
{
    EngineImpl &E = *impl_;
    TypeInfo t;
    t.kind = Kind::Int;
    t.name = std::string(typeName);
    t.isSet = true;
    const TypeInfo *ty = E.newType(t);
    E.typeNames[upperKey(typeName)] = ty;
    // Each member gets the next bit, so "A, B, C" gives 1, 2, 4, and values combine with or. The
    // members are typed Integer rather than with the set type.
    int64_t bit = 1;
    for (auto &m : splitList(members)) {
        HostSymbol s;
        s.kind = HostSymbol::Const;
        s.value = Value::integer(bit);
        s.type = E.tInt;
        bit <<= 1;
        E.host[upperKey(m)] = s;
    }
}

void Engine::addConst(std::string_view name, const Value &v, std::string_view type)
{
    EngineImpl &E = *impl_;
    HostSymbol s;
    s.kind = HostSymbol::Const;
    s.value = v;
    // An explicit type name wins. Otherwise the type follows the value's runtime type, and Char or
    // any other kind becomes Variant. In neither case is the value converted.
    if (!type.empty())
        s.type = E.typeOrVariant(std::string(type));
    else {
        switch (v.type()) {
        case VType::Int: s.type = E.tInt; break;
        case VType::Float: s.type = E.tFloat; break;
        case VType::Bool: s.type = E.tBool; break;
        case VType::String: s.type = E.tString; break;
        default: s.type = E.tVariant;
        }
    }
    E.host[upperKey(name)] = s;
}

ClassBuilder Engine::addClass(std::string_view name, std::string_view ancestor)
{
    EngineImpl &E = *impl_;
    ClassInfo *c = E.ensureClass(name);
    // Naming a class as its own ancestor is ignored, and an empty ancestor leaves the existing
    // parent in place.
    if (!ancestor.empty() && upperKey(ancestor) != c->upper) {
        ClassInfo *a = E.ensureClass(ancestor);
        // If the requested ancestor already descends from c, the link is skipped without an error
        // and c keeps its previous parent.
        if (!a->inherits(c))
            c->parent = a; // never make a cycle
    }
    return ClassBuilder(impl_.get(), c);
}

bool Engine::hasClass(std::string_view name) const { return impl_->findClass(upperKey(name)) != nullptr; }

void Engine::addFunction(std::string_view decl, HostFn fn)
{
    EngineImpl &E = *impl_;
    auto f = std::make_shared<HostFunction>();
    f->decl = std::string(decl);
    f->fn = std::move(fn);
    // Only the name is read now; the signature is parsed on first use by ensureSignature. A later
    // function of the same name replaces this host symbol.
    f->sig.name = declName(decl);
    f->sig.upper = upperKey(f->sig.name);
    HostSymbol s;
    s.kind = HostSymbol::Func;
    s.fn = f;
    E.host[f->sig.upper] = s;
}

void Engine::addObject(std::string_view name, uint32_t handle, std::string_view className)
{
    EngineImpl &E = *impl_;
    ClassInfo *cls = nullptr;
    // The class is the explicit name if given, otherwise the class of the registered handle,
    // otherwise TObject. The symbol is a Const holding the handle, which is not checked for
    // validity.
    if (!className.empty())
        cls = E.ensureClass(className);
    else if (HandleEntry *e = E.handles.get(handle))
        cls = e->cls;
    if (!cls)
        cls = E.ensureClass("TObject");
    HostSymbol s;
    s.kind = HostSymbol::Const;
    s.value = Value::object(handle);
    s.type = &cls->type;
    E.host[upperKey(name)] = s;
}

void Engine::addVariable(std::string_view name, std::string_view type, const Value &v)
{
    EngineImpl &E = *impl_;
    HostSymbol s;
    s.kind = HostSymbol::Var;
    s.type = E.typeOrVariant(std::string(type));
    // The initial value is converted to the declared type and appended to hostVars; the symbol
    // points at that stored element.
    E.hostVars.push_back(convertTo(v, s.type));
    s.var = &E.hostVars.back();
    E.host[upperKey(name)] = s;
}

uint32_t Engine::registerObject(void *ptr, std::string_view className, std::function<void(void *)> deleter)
{
    EngineImpl &E = *impl_;
    // An empty class name registers the object as TObject; the deleter is kept with its handle
    // entry.
    ClassInfo *cls = className.empty() ? E.ensureClass("TObject") : E.ensureClass(className);
    return E.handles.add(ptr, cls, std::move(deleter));
}

void Engine::invalidate(uint32_t handle) { impl_->handles.invalidate(handle); }
void Engine::freeObject(uint32_t handle) { ::orvanta::script::freeObject(*impl_, handle); }
bool Engine::isValid(uint32_t handle) const { return impl_->handles.get(handle) != nullptr; }
void *Engine::resolve(uint32_t handle) const
{
    // Yields nullptr for a handle that was never registered, or one that has been invalidated or
    // freed.
    HandleEntry *e = impl_->handles.get(handle);
    return e ? e->ptr : nullptr;
}
std::string Engine::classOf(uint32_t handle) const
{
    HandleEntry *e = impl_->handles.get(handle);
    return e && e->cls ? e->cls->name : std::string();
}
bool Engine::inherits(std::string_view className, std::string_view ancestor) const
{
    ClassInfo *a = impl_->findClass(upperKey(className));
    ClassInfo *b = impl_->findClass(upperKey(ancestor));
    // False when either class name is unknown.
    return a && b && a->inherits(b);
}

void Engine::setIncludePath(std::vector<std::string> dirs) { impl_->includePath = std::move(dirs); }
void Engine::setUnitLoader(std::function<std::optional<std::string>(const std::string &)> fn)
{
    impl_->unitLoader = std::move(fn);
}
void Engine::setDialogs(Dialogs *d) { impl_->dialogs = d; }
Dialogs &Engine::dialogs() { return impl_->dlg(); }
Limits &Engine::limits() { return impl_->limits; }
void Engine::setPulse(std::function<void()> fn, int intervalMs)
{
    impl_->pulse = std::move(fn);
    // A negative interval is clamped to 0.
    impl_->pulseInterval = std::chrono::milliseconds(std::max(intervalMs, 0));
}
bool Engine::inPulse() const { return impl_->ctx.pulsing; }
void Engine::setFreeGuard(std::function<void(uint32_t, void *)> fn) { impl_->freeGuard = std::move(fn); }
const ErrorInfo &Engine::lastError() const { return impl_->error; }
void Engine::clearError()
{
    // Only a failure fills the record (and always sets ok to false), so a clear record stays.
    if (!impl_->error.ok)
        impl_->error = ErrorInfo{};
}
bool Engine::isCompiled() const { return impl_->prog != nullptr; }

static void setError(EngineImpl &E, const ScriptError &e, bool runtime)
{
    // Copies the message and position from the script error; the runtime flag comes from the
    // argument, not from e.
    E.error.ok = false;
    E.error.runtime = runtime;
    E.error.message = e.message;
    E.error.className = e.className;
    E.error.unit = e.unit;
    E.error.line = e.line;
    E.error.col = e.col;
}

// cached carries the token streams of other units and aliases the unit name map; both are null
// when compiling from source. A ScriptError or bad_alloc is recorded as a compile error and the
// result is false.
static bool compileTokens(EngineImpl &E, std::unique_ptr<UnitInfo> mainUnit,
                          std::unordered_map<std::string, std::vector<Token>> *cached,
                          std::unordered_map<std::string, std::string> *aliases = nullptr)
{
    // Objects the previous program created die with it.
    E.handles.freeOwned();
    E.prog.reset();
    E.compilerState.reset();
    E.globals.clear();
    // The error is cleared before compiling, so a successful compile leaves a clear record.
    E.error = ErrorInfo{};
    try {
        compileProgram(E, std::move(mainUnit), cached, aliases);
        return true;
    } catch (ScriptError &e) {
        setError(E, e, false);
    } catch (std::bad_alloc &) {
        setError(E, ScriptError("Out of memory while compiling", "EOutOfMemory"), false);
    }
    // Cleared again so that no program or compiler state left by the failed compile is kept.
    E.prog.reset();
    E.compilerState.reset();
    return false;
}

bool Engine::compile(std::string_view source, std::string_view fileName)
{
    EngineImpl &E = *impl_;
    // Compiling would free the running program and the objects it owns, so it is refused while a
    // script runs.
    if (E.ctx.running) {
        setError(E, ScriptError("Cannot compile while the script is running"), false);
        return false;
    }
    E.mainDir.clear();
    // mainDir is the part before the last '/'. For example "scripts/main.pas" gives "scripts", a
    // name with no slash gives ".", and no name leaves it empty.
    if (!fileName.empty()) {
        auto slash = fileName.find_last_of('/');
        E.mainDir = slash == std::string_view::npos ? "." : std::string(fileName.substr(0, slash));
    }
    auto u = std::make_unique<UnitInfo>();
    try {
        // Tokenizer errors are handled here, because compileTokens only catches errors from
        // compileProgram.
        u->toks = tokenize(std::string(source));
    } catch (ScriptError &e) {
        E.prog.reset();
        E.compilerState.reset();
        setError(E, e, false);
        return false;
    }
    return compileTokens(E, std::move(u), nullptr);
}

// Native stack left below `here` on this thread, less a reserve for the host code a script
// calls and for unwinding, so that the stack budget never reaches the end of a small stack
// (a thread's, or one with frames made larger by sanitizers). Unknown: no further cap.
static size_t stackRoom(const char *here)
{
#if defined(__GLIBC__)
    // Reading the bounds may scan /proc for the main thread: once per thread.
    thread_local const char *low = [] {
        // The room is here minus the stack's lowest address, which assumes a stack that grows
        // toward lower addresses. If the bounds cannot be read, low stays null and no cap applies.
        const char *p = nullptr;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void *addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0)
                p = static_cast<const char *>(addr);
            pthread_attr_destroy(&attr);
        }
        return p;
    }();
    if (low && here > low) {
        const size_t left = size_t(here - low);
        // For example, with 8 MiB left the reserve is max(512 KiB, 2 MiB) = 2 MiB, giving 6 MiB of
        // room. With 256 KiB left, the 512 KiB reserve exceeds it and the room is 0.
        const size_t reserve = std::max<size_t>(512u * 1024, left / 4);
        return left > reserve ? left - reserve : 0;
    }
#else
    (void)here;
#endif
    return SIZE_MAX;
}

// Puts the caps of an engine's limits in force on this thread for one outermost entry, and
// those that were in force back afterwards (an engine may run inside another's host call).
struct CapsInForce {
    // Saves the caps in force on construction and restores them in the destructor. guarded creates
    // one only for an outermost entry.
    ValueCaps saved = valueCaps;
    explicit CapsInForce(const Limits &l)
    {
        valueCaps = ValueCaps{l.maxStringLength,  l.maxArrayLength,    l.maxListCount,
                              l.maxResidentBytes, l.minAvailableBytes, &l.memoryLimitHint};
    }
    ~CapsInForce() { valueCaps = saved; }
};

// Runs f as an entry into the script. At the outermost level errors are
// caught and recorded; from inside a running script they travel on. `entry` is the
// routine called, for messages; the main block and expressions go by `label`.
template<class F>
static bool guarded(EngineImpl &E, F &&f, const Routine *entry = nullptr, const char *label = "an expression")
{
    Ctx &c = E.ctx;
    // The host's pulse (repainting during a long event) may deliver an event whose handler
    // is in the script; the script is busy with the event that runs, so it is skipped.
    if (c.pulsing)
        return false;
    bool outer = c.running == 0;
    char base;
    std::optional<CapsInForce> caps;
    // Only the outermost entry resets counters, limits, the position and the error record; nested
    // entries share the running state.
    if (outer) {
        caps.emplace(E.limits);
        c.nativeBase = &base;
        c.depth = 0;
        c.sp = 0;
        c.steps = 0;
        c.maxSteps = E.limits.maxSteps;
        c.maxSeconds = E.limits.maxSeconds;
        // The first check comes after at most kStepsPerCheck steps. When maxSteps is smaller, the
        // first check comes at maxSteps + 1, for example after 101 steps when maxSteps is 100. A
        // maxSteps of 0 means no step cap.
        c.countdown = c.span =
            uint32_t(c.maxSteps ? std::min<uint64_t>(kStepsPerCheck, c.maxSteps + 1) : kStepsPerCheck);
        c.started = c.lastPulse = c.lastMemoryLook = std::chrono::steady_clock::now();
        c.entry = entry;
        c.entryLabel = label;
        c.maxDepth = E.limits.maxCallDepth;
        // The smaller of the configured budget and the real room measured from base, the address
        // of a local in this frame.
        c.maxStackBytes = std::min(E.limits.maxStackBytes, stackRoom(&base));
        c.handling.clear();
        c.routine = nullptr;
        // A deferred error left from an earlier run is dropped, so it cannot be raised in this
        // one.
        E.deferred.reset();
        E.error = ErrorInfo{};
    }
    // The current node is restored on every exit, so a nested entry does not move the outer one's
    // position.
    const Node *savedCur = c.cur;
    ++c.running;
    // Set on every entry so that slot 0 follows the current globals vector.
    c.display[0] = E.globals.data();
    try {
        f();
        // This runs inside the try, so an error it throws is recorded like any other.
        if (outer && E.deferred)
            raiseDeferred(E);
        --c.running;
        c.cur = savedCur;
        return true;
    } catch (ScriptError &e) {
        --c.running;
        fillErrorPos(e, c);
        c.cur = savedCur;
        // A nested entry passes the error, with its position filled, on to the script that called
        // the host.
        if (!outer)
            throw;
        setError(E, e, true);
    } catch (std::bad_alloc &) {
        // What no cap caught: the allocation failed and unwound; what it held is released.
        --c.running;
        c.cur = savedCur;
        const std::string where = c.entry ? c.entry->name : std::string(c.entryLabel);
        // Nested entries turn bad_alloc into a ScriptError, so the calling script sees an ordinary
        // script error.
        if (!outer)
            throw ScriptError("Out of memory", "EOutOfMemory");
        setError(E, ScriptError("Out of memory in " + where, "EOutOfMemory"), true);
    }
    return false;
}

bool Engine::execute()
{
    EngineImpl &E = *impl_;
    if (!E.prog) {
        setError(E, ScriptError("No compiled script"), true);
        return false;
    }
    return guarded(
        E,
        [&] {
            // Each unit's init block runs in the order of prog->units; the first error stops the
            // rest.
            for (auto &u : E.prog->units) {
                E.ctx.cur = u->init.get();
                u->init->exec(E.ctx);
            }
        },
        nullptr, "the main block");
}

static Routine *lookupRoutine(const EngineImpl &E, std::string_view name)
{
    if (!E.prog)
        return nullptr;
    auto it = E.prog->globalRoutines.find(upperKey(name));
    // An entry without a body counts as absent, so it can neither be called nor reported by
    // hasRoutine.
    if (it == E.prog->globalRoutines.end() || !it->second->body)
        return nullptr;
    return it->second;
}

// call passes a copy of the arguments. callVar takes the vector by reference, so whatever
// runRoutine writes back into it is visible to its caller.
Value Engine::call(std::string_view name, std::vector<Value> args) { return callVar(name, args); }

Value Engine::callVar(std::string_view name, std::vector<Value> &args)
{
    EngineImpl &E = *impl_;
    Routine *r = lookupRoutine(E, name);
    // An unknown routine yields null without setting an error; a failed run also returns null,
    // with the error recorded.
    if (!r)
        return Value::null();
    Value result = Value::null();
    guarded(
        E, [&] { result = runRoutine(E, r, args, true); }, r);
    return result;
}

void Engine::deferError(const ScriptError &e)
{
    // Only the first deferred error is kept, and only while a script runs; at any other time the
    // call does nothing.
    if (!impl_->deferred && impl_->ctx.running)
        impl_->deferred = std::make_unique<ScriptError>(e);
}

bool Engine::hasRoutine(std::string_view name) const { return lookupRoutine(*impl_, name) != nullptr; }

Engine::RoutineRef Engine::findRoutine(std::string_view name) const
{
    Routine *r = orvanta::script::lookupRoutine(*impl_, name);
    // Pairs the routine with the program serial, so isCurrent can detect a reference that outlived
    // a recompile.
    return r ? RoutineRef{r, impl_->prog->serial} : RoutineRef{};
}

bool Engine::isCurrent(const RoutineRef &ref) const
{
    return ref.routine && impl_->prog && impl_->prog->serial == ref.program;
}

Value Engine::call(const RoutineRef &ref, std::vector<Value> &args)
{
    // A stale or empty reference returns null without recording an error.
    if (!isCurrent(ref))
        return Value::null();
    EngineImpl &E = *impl_;
    auto *r = static_cast<Routine *>(const_cast<void *>(ref.routine));
    Value result = Value::null();
    guarded(
        E, [&] { result = runRoutine(E, r, args, false); }, r);
    return result;
}
bool Engine::isProcedure(std::string_view name) const
{
    Routine *r = lookupRoutine(*impl_, name);
    return r && !r->isFunc;
}

Value Engine::evaluate(std::string_view expression)
{
    EngineImpl &E = *impl_;
    std::unique_ptr<Expr> e;
    try {
        // The expression is compiled anew on every call; compileExpression keeps a compiled form
        // for repeated use.
        e = orvanta::script::compileExpression(E, std::string(expression));
    } catch (ScriptError &ex) {
        // Inside a running script the error loses its position and goes on to the script. At the
        // top level it is recorded and null is returned.
        if (E.ctx.running) {
            ex.hasPos = false;
            throw;
        }
        setError(E, ex, false);
        return Value::null();
    }
    Value result = Value::null();
    guarded(E, [&] { result = e->eval(E.ctx); });
    return result;
}

class CompiledExpression {
public:
    std::unique_ptr<Expr> expr;
    // The program the expression was compiled against; evaluate refuses the expression once E.prog
    // is a different pointer.
    const Program *program = nullptr;
};

std::shared_ptr<const CompiledExpression> Engine::compileExpression(std::string_view expression)
{
    EngineImpl &E = *impl_;
    auto compiled = std::make_shared<CompiledExpression>();
    // Unlike evaluate, errors are always recorded, even inside a running script, and the result is
    // nullptr.
    try {
        compiled->expr = orvanta::script::compileExpression(E, std::string(expression));
    } catch (ScriptError &ex) {
        ex.hasPos = false;
        setError(E, ex, false);
        return nullptr;
    }
    compiled->program = E.prog.get();
    return compiled;
}

Value Engine::evaluate(const CompiledExpression &expression)
{
    EngineImpl &E = *impl_;
    // An empty expression, or one compiled against another program, yields null without recording
    // an error.
    if (!expression.expr || expression.program != E.prog.get())
        return Value::null();
    Value result = Value::null();
    guarded(E, [&] { result = expression.expr->eval(E.ctx); });
    return result;
}

Value Engine::variable(std::string_view name) const
{
    const EngineImpl &E = *impl_;
    std::string u = upperKey(name);
    if (E.prog) {
        auto it = E.prog->globalSlots.find(u);
        // Script globals hide host symbols of the same name. A slot past the end of globals falls
        // through to the host lookup.
        if (it != E.prog->globalSlots.end() && (size_t)it->second < E.globals.size())
            return E.globals[it->second];
    }
    auto h = E.host.find(u);
    if (h != E.host.end()) {
        if (h->second.kind == HostSymbol::Var)
            return *h->second.var;
        if (h->second.kind == HostSymbol::Const)
            return h->second.value;
    }
    // Host functions, type symbols and unknown names all yield a default Value.
    return Value();
}

bool Engine::setVariable(std::string_view name, const Value &v)
{
    EngineImpl &E = *impl_;
    std::string u = upperKey(name);
    try {
        if (E.prog) {
            auto it = E.prog->globalSlots.find(u);
            if (it != E.prog->globalSlots.end()) {
                // The value is converted to the global's declared type; a conversion that throws
                // ScriptError makes the call return false.
                E.globals[it->second] = convertTo(v, E.prog->globalTypes[it->second]);
                return true;
            }
        }
        auto h = E.host.find(u);
        // Only host variables can be set; constants, functions and unknown names return false.
        if (h != E.host.end() && h->second.kind == HostSymbol::Var) {
            *h->second.var = convertTo(v, h->second.type);
            return true;
        }
    } catch (ScriptError &) { }
    return false;
}

// ---------------------------------------------------------------- compiled cache

namespace {

// Writes fixed-width integers little-endian; strings are a 32-bit length followed by their raw
// bytes.
struct Writer {
    std::vector<uint8_t> b;
    void u8(uint8_t x) { b.push_back(x); }
    void u32(uint32_t x)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back((uint8_t)(x >> (8 * i)));
    }
    void u64(uint64_t x)
    {
        for (int i = 0; i < 8; ++i)
            b.push_back((uint8_t)(x >> (8 * i)));
    }
    void str(const std::string &s)
    {
        u32((uint32_t)s.size());
        b.insert(b.end(), s.begin(), s.end());
    }
};

// After the first short read, ok stays false and every later read returns 0 or empty, so callers
// check ok once after a group of reads. need tests n - i < k rather than i + k > n, which keeps
// the sum from overflowing.
struct Reader {
    const uint8_t *p;
    size_t n, i = 0;
    bool ok = true;
    bool need(size_t k)
    {
        if (!ok || n - i < k) {
            ok = false;
            return false;
        }
        return true;
    }
    uint8_t u8() { return need(1) ? p[i++] : 0; }
    uint32_t u32()
    {
        if (!need(4))
            return 0;
        uint32_t x = 0;
        for (int k = 0; k < 4; ++k)
            x |= (uint32_t)p[i++] << (8 * k);
        return x;
    }
    uint64_t u64()
    {
        if (!need(8))
            return 0;
        uint64_t x = 0;
        for (int k = 0; k < 8; ++k)
            x |= (uint64_t)p[i++] << (8 * k);
        return x;
    }
    std::string str()
    {
        uint32_t len = u32();
        if (!need(len))
            return {};
        std::string s((const char *)p + i, len);
        i += len;
        return s;
    }
};

uint64_t fnv1a(const uint8_t *p, size_t n)
{
    // 64-bit FNV-1a, with its standard offset basis and prime, over the payload bytes.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

std::vector<uint8_t> Engine::saveCompiled() const
{
    const EngineImpl &E = *impl_;
    if (!E.prog)
        return {};
    // The payload is built first so that its checksum and size can precede it in the header.
    Writer pay;
    pay.u32((uint32_t)E.prog->units.size());
    for (auto &u : E.prog->units) {
        // A unit with an empty name, the main unit, is written with an empty key, which is how
        // loadCompiled recognises it.
        pay.str(u->name.empty() ? std::string() : u->key);
        pay.u32((uint32_t)u->toks.size());
        for (auto &t : u->toks) {
            // Each token is its kind byte, line and column, then a payload chosen by kind: 64-bit
            // integers, raw double bits, UTF-8 strings, or text for identifiers and keywords.
            pay.u8((uint8_t)t.kind);
            pay.u32(t.line);
            pay.u32(t.col);
            switch (t.kind) {
            case Tok::Int: pay.u64((uint64_t)t.ival); break;
            case Tok::Float: {
                uint64_t bits;
                std::memcpy(&bits, &t.fval, 8);
                pay.u64(bits);
                break;
            }
            case Tok::Str: pay.str(utf16ToUtf8(t.str)); break;
            default:
                if (t.kind == Tok::Ident || (t.kind >= Tok::KwAnd && t.kind <= Tok::KwXor))
                    pay.str(t.text);
            }
        }
    }
    // The alias map is written after the units as pairs of alias and unit key.
    pay.u32((uint32_t)E.prog->unitAliases.size());
    for (auto &[alias, key] : E.prog->unitAliases) {
        pay.str(alias);
        pay.str(key);
    }
    Writer out;
    // Header layout: magic, format number, engine version string, payload checksum and payload
    // size, then the payload itself.
    out.b.insert(out.b.end(), kCacheMagic, kCacheMagic + 8);
    out.u32(kCacheFormat);
    out.str(kEngineVersion);
    out.u64(fnv1a(pay.b.data(), pay.b.size()));
    out.u32((uint32_t)pay.b.size());
    out.b.insert(out.b.end(), pay.b.begin(), pay.b.end());
    return out.b;
}

bool Engine::saveCompiledFile(const std::string &path)
{
    std::vector<uint8_t> data = saveCompiled();
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // Fails, with an error recorded, when there is no program, the file cannot be opened, or the
    // write fails.
    if (data.empty() || !f || !f.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size())) {
        setError(*impl_, ScriptError(data.empty() ? "No compiled script to save" : "Cannot write '" + path + "'"),
                 false);
        return false;
    }
    return true;
}

bool Engine::loadCompiledFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    // An unreadable file clears the current program, just as every rejected load does.
    if (!f) {
        impl_->prog.reset();
        impl_->compilerState.reset();
        setError(*impl_, ScriptError("Cannot read compiled script file '" + path + "'"), false);
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return loadCompiled(data);
}

bool Engine::loadCompiled(const std::vector<uint8_t> &data)
{
    EngineImpl &E = *impl_;
    // Every rejection clears the program and compiler state and records a compile error with class
    // ECompileError.
    auto reject = [&](const std::string &why) {
        E.prog.reset();
        E.compilerState.reset();
        ScriptError e(why, "ECompileError");
        e.runtime = false;
        setError(E, e, false);
        return false;
    };
    if (E.ctx.running)
        return reject("Cannot compile while the script is running");
    if (data.size() < 8 || std::memcmp(data.data(), kCacheMagic, 8) != 0)
        return reject("Not a compiled script file (bad signature)");
    // Reads start at offset 8, right after the magic checked above.
    Reader r{data.data(), data.size(), 8};
    uint32_t fmt = r.u32();
    if (!r.ok)
        return reject("Compiled script file is truncated");
    if (fmt != kCacheFormat)
        return reject("Compiled script file has format version " + std::to_string(fmt) + ", this engine reads version "
                      + std::to_string(kCacheFormat));
    std::string ver = r.str();
    if (!r.ok)
        return reject("Compiled script file is truncated");
    if (ver != kEngineVersion)
        return reject("Compiled script file was written by '" + ver + "', this is '" + kEngineVersion + "'");
    uint64_t hash = r.u64();
    uint32_t size = r.u32();
    // The stated size must match the remaining bytes exactly, so both truncation and trailing data
    // are rejected.
    if (!r.ok || data.size() - r.i != size)
        return reject("Compiled script file is truncated");
    if (fnv1a(data.data() + r.i, size) != hash)
        return reject("Compiled script file is corrupt (checksum mismatch)");
    Reader pr{data.data() + r.i, size};
    uint32_t units = pr.u32();
    // A file must hold between 1 and 10000 units.
    if (units == 0 || units > 10000)
        return reject("Compiled script file is corrupt (unit count)");
    std::unordered_map<std::string, std::vector<Token>> cached;
    std::unique_ptr<UnitInfo> mainUnit;
    for (uint32_t k = 0; k < units && pr.ok; ++k) {
        std::string name = pr.str();
        uint32_t count = pr.u32();
        // Each stored token takes at least 9 bytes of payload, so a count above the payload size
        // cannot be genuine; the bound also limits what reserve allocates.
        if (!pr.ok || count == 0 || count > size)
            return reject("Compiled script file is corrupt (token count)");
        std::vector<Token> toks;
        toks.reserve(count);
        for (uint32_t j = 0; j < count && pr.ok; ++j) {
            Token t;
            uint8_t kind = pr.u8();
            // Kind values past KwXor are rejected before the cast to Tok.
            if (kind > (uint8_t)Tok::KwXor)
                return reject("Compiled script file is corrupt (token kind)");
            t.kind = (Tok)kind;
            t.line = pr.u32();
            t.col = pr.u32();
            switch (t.kind) {
            case Tok::Int: t.ival = (int64_t)pr.u64(); break;
            case Tok::Float: {
                uint64_t bits = pr.u64();
                std::memcpy(&t.fval, &bits, 8);
                break;
            }
            case Tok::Str: t.str = utf8ToUtf16(pr.str()); break;
            default:
                if (t.kind == Tok::Ident || (t.kind >= Tok::KwAnd && t.kind <= Tok::KwXor)) {
                    t.text = pr.str();
                    t.upper = upperKey(t.text);
                    // An identifier must be non-empty and must not spell a keyword, so a stored
                    // name cannot become a keyword when the tokens are recompiled.
                    if (t.kind == Tok::Ident && (t.text.empty() || keywordKind(t.upper) != Tok::Ident))
                        return reject("Compiled script file is corrupt (identifier)");
                }
            }
            toks.push_back(std::move(t));
        }
        // Each stream must end with an End token, and no End may appear earlier.
        if (!pr.ok || toks.empty() || toks.back().kind != Tok::End)
            return reject("Compiled script file is corrupt (token stream)");
        for (size_t j = 0; j + 1 < toks.size(); ++j)
            if (toks[j].kind == Tok::End)
                return reject("Compiled script file is corrupt (token stream)");
        // An empty name marks the main unit, of which there may be only one; a repeated unit name
        // replaces the earlier stream in cached.
        if (name.empty()) {
            if (mainUnit)
                return reject("Compiled script file is corrupt (two main units)");
            mainUnit = std::make_unique<UnitInfo>();
            mainUnit->toks = std::move(toks);
        } else {
            cached[name] = std::move(toks);
        }
    }
    std::unordered_map<std::string, std::string> aliases;
    uint32_t nAliases = pr.u32();
    if (nAliases > 100000)
        return reject("Compiled script file is corrupt (unit names)");
    for (uint32_t k = 0; k < nAliases && pr.ok; ++k) {
        std::string alias = pr.str();
        aliases[alias] = pr.str();
    }
    // All payload bytes must be consumed and a main unit must be present.
    if (!pr.ok || pr.i != pr.n || !mainUnit)
        return reject("Compiled script file is corrupt (structure)");
    // The tokens go through the same full compile as source, so the cache saves only the
    // tokenizing.
    return compileTokens(E, std::move(mainUnit), &cached, &aliases);
}

} // namespace orvanta::script

namespace orvanta::script {
int &ansiCodePage(); // stdclasses.cpp
void Engine::setAnsiCodePage(int codePage)
{
    // Only 1251 and 1252 are kept; any other value stores 28591 through the reference that
    // ansiCodePage returns.
    orvanta::script::ansiCodePage() = (codePage == 1251 || codePage == 1252) ? codePage : 28591;
}
int Engine::ansiCodePage() { return orvanta::script::ansiCodePage(); }
} // namespace orvanta::script
