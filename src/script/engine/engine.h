// Public interface of the script engine: what a host registers, how it runs a
// script, calls into it, and reads its errors. No GUI types appear here; a
// host binds its own objects through handles and callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine/value.h"

namespace orvanta::script {

class Engine;
struct EngineImpl;
class CompiledExpression;

// Everything a host callback sees. Arguments come in declaration order, with
// omitted optional arguments already filled from their defaults. Writing to an
// argument that the declaration marks `var` changes the caller's variable.
struct HostCall {
    Engine &engine;
    uint32_t self = 0;          // object handle of the instance; 0 for global functions and constructors
    void *instance = nullptr;   // the pointer registered for `self`
    std::string_view className; // class the member was found on (for constructors: the class created)
    std::string_view name;      // upper-case member name; indexed properties arrive as "NAME.GET" / "NAME.SET"
    std::vector<Value> &args;   // for "NAME.SET" the new value is the last element
    Value result = Value::integer(0);
};
using HostFn = std::function<void(HostCall &)>;

// An event assignment: `Obj.OnClick := @Handler` hands the handler name (empty
// for nil) to the host, which installs an adapter that later calls
// Engine::call(name, args).
struct EventSet {
    Engine &engine;
    uint32_t self;
    void *instance;
    std::string_view eventName; // upper-case
    std::string handler;        // routine name as declared in the script, "" to clear
};
using EventFn = std::function<void(EventSet &)>;

// Lets a class answer for members it did not register one by one, such as
// properties found by reflection or child components found by name. Called at
// compile time (instance may be unknown) and at run time for late binding.
// A property read without the general host call (no HostCall, no std::function): for the
// properties scripts read in loops, such as an edit's text. `data` is the host's own state
// for the getter; it lives as long as the member. Errors are thrown as from any host call.
using FastGetFn = Value (*)(const void *data, uint32_t self, void *instance);
struct FastGetter {
    FastGetFn fn = nullptr;
    std::shared_ptr<const void> data;
};

struct DynamicMember {
    std::string type = "Variant"; // declared type name of the value
    bool readable = true, writable = true;
    HostFn getter, setter; // setter receives the value as args[0]
    FastGetter fast;       // when set, reads take it instead of getter
    // The value is an object that stays the same for the same instance while both objects
    // live (a form's component): a read site keeps it until some object handle dies.
    bool stable = false;
};
using MemberResolver = std::function<std::optional<DynamicMember>(std::string_view upperName)>;

class ClassBuilder {
public:
    // Declaration text as in a script, e.g. "constructor Create(AOwner: TComponent)".
    // The callback sets result to the new object's handle.
    ClassBuilder &constructor(std::string_view decl, HostFn fn);
    // "function Add(const S: string): Integer", "procedure Clear".
    ClassBuilder &method(std::string_view decl, HostFn fn);
    // A plain property; a missing setter makes it read-only, a missing getter write-only.
    ClassBuilder &property(std::string_view name, std::string_view type, HostFn getter, HostFn setter = {});
    // An indexed property served as "NAME.GET" (args = indexes) and "NAME.SET"
    // (args = indexes, value). indexTypes is a comma list such as "Integer, Integer".
    ClassBuilder &indexedProperty(std::string_view name, std::string_view indexTypes, std::string_view type,
                                  HostFn handler, bool readOnly = false, bool isDefault = false);
    ClassBuilder &defaultProperty(std::string_view name);
    ClassBuilder &event(std::string_view name, EventFn fn);
    ClassBuilder &resolver(MemberResolver fn);
    // Called by TObject.Free for objects of this class (and descendants) that the
    // engine does not own; the handle is invalidated afterwards either way.
    ClassBuilder &destroyer(std::function<void(void *)> fn);

private:
    friend class Engine;
    ClassBuilder(EngineImpl *e, void *cls) : e_(e), cls_(cls) { }
    EngineImpl *e_;
    void *cls_;
};

// Message boxes and input boxes go through the host. The engine's default
// answers with the default button and writes the text to stderr.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(const std::u16string &text) = 0;
    // dlgType: mtWarning 0 .. mtCustom 4; buttons: mb* bit mask. Returns an mr* code.
    virtual int messageDlg(const std::u16string &text, int dlgType, int buttons, int helpCtx) = 0;
    // Returns false when cancelled; value holds the default on entry.
    virtual bool inputQuery(const std::u16string &caption, const std::u16string &prompt, std::u16string &value) = 0;
};

struct ErrorInfo {
    bool ok = true;
    bool runtime = false; // false: compile error
    std::string message;
    std::string className; // exception class for run-time errors
    std::string unit;      // unit file name, empty for the main script
    int line = 0, col = 0;
    std::string position() const { return std::to_string(line) + ":" + std::to_string(col); }
};

struct Limits {
    int maxCallDepth = 1000;                 // script routine nesting at run time
    size_t maxStackBytes = 3u * 1024 * 1024; // native stack the interpreter may use
    int maxNesting = 400;                    // syntax nesting when compiling
    // Loop iterations plus routine calls allowed for one entry into the script;
    // 0 means no limit. A watchdog for hosts that run untrusted scripts.
    uint64_t maxSteps = 0;
    // Wall-clock seconds one entry into the script (the main block, an event handler, a
    // call) may run; 0 means no limit. The clock is read every few thousand steps, so a
    // script waiting inside one host call (a query, a dialog) is not stopped by it.
    double maxSeconds = 0;
    // Ends the message of an exceeded time limit: how the user raises it.
    std::string timeLimitHint;
    // What one script may hold: characters of one string, elements of one array, lines
    // of one string list. Beyond that is an EOutOfMemory script error, not an allocation.
    size_t maxStringLength = size_t(1) << 27;
    int64_t maxArrayLength = int64_t(1) << 24;
    size_t maxListCount = size_t(1) << 24;
    // The memory guard, for what the caps above cannot see (a list of many long strings):
    // a script that would take the process's resident memory past maxResidentBytes, or the
    // machine's available memory below minAvailableBytes, ends with EOutOfMemory instead of
    // being ended by the system. The guard looks after every few megabytes the script
    // allocates and every few hundredths of a second; 0 turns either check off.
    size_t maxResidentBytes = 0;
    size_t minAvailableBytes = 0;
    // Ends the message of the guard's error: how the user raises the limit.
    std::string memoryLimitHint;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // ---- registration (before compile) ----
    void addEnum(std::string_view typeName, std::string_view members);    // "a, b, c" -> 0, 1, 2
    void addEnumSet(std::string_view typeName, std::string_view members); // "x, y" -> 1, 2, 4
    void addConst(std::string_view name, const Value &v, std::string_view type = {});
    ClassBuilder addClass(std::string_view name, std::string_view ancestor);
    bool hasClass(std::string_view name) const;
    void addFunction(std::string_view decl, HostFn fn);
    // A named object: `Screen`, `Form1`. The handle must come from registerObject.
    void addObject(std::string_view name, uint32_t handle, std::string_view className = {});
    void addVariable(std::string_view name, std::string_view type, const Value &v);

    // ---- object handles ----
    // Returns the existing handle when ptr is already registered.
    uint32_t registerObject(void *ptr, std::string_view className, std::function<void(void *)> deleter = {});
    void invalidate(uint32_t handle);
    // What TObject.Free does: runs the object's deleter or its class's destroyer and kills
    // the handle. For objects a host keeps on behalf of another (a list an object owns).
    void freeObject(uint32_t handle);
    bool isValid(uint32_t handle) const;
    void *resolve(uint32_t handle) const; // nullptr for 0 or a dead handle
    std::string classOf(uint32_t handle) const;
    bool inherits(std::string_view className, std::string_view ancestor) const;

    // ---- the engine's string lists (TStrings / TStringList objects) ----
    // The lines of a string list; false when the value is no string list.
    bool readStrings(const Value &list, std::vector<std::u16string> &lines) const;
    // Replaces the lines of a string list; false when the value is no string list.
    bool writeStrings(const Value &list, const std::vector<std::u16string> &lines);
    // Lets the engine's lists take their lines from a host object that stands for a string
    // list (`SL.Assign(Memo1.Lines)`); the reader answers false for objects it does not know.
    void setHostStringsReader(std::function<bool(const Value &list, std::vector<std::u16string> &lines)> reader);

    // ---- the engine's streams (TStream, TMemoryStream, TFileStream objects) ----
    // The bytes and position of a stream, for hosts that work on a stream in place; a host
    // that changes the bytes calls markStreamChanged so a file stream writes them back.
    struct StreamBytes {
        std::string *data;
        size_t *position;
    };
    std::optional<StreamBytes> streamBytes(const Value &stream);
    void markStreamChanged(const Value &stream);

    // ---- compiling and running ----
    void setIncludePath(std::vector<std::string> dirs);
    // Supplies unit text before the include path is searched.
    void setUnitLoader(std::function<std::optional<std::string>(const std::string &name)> fn);
    void setDialogs(Dialogs *d); // not owned; nullptr restores the default
    Dialogs &dialogs();
    Limits &limits();
    // Called about every intervalMs while the script runs (looked at along with the step
    // count), for a host that keeps its windows drawn during a long event. Calls into the
    // script made while the pulse runs do nothing and yield Null: the script is busy.
    void setPulse(std::function<void()> fn, int intervalMs = 250);
    bool inPulse() const;
    // Asked by TObject.Free and FreeAndNil for an object that has neither a deleter of its
    // own nor a destroyer of its class. It throws a ScriptError to refuse; the handle then
    // stays valid. Without a guard such a Free only forgets the handle.
    void setFreeGuard(std::function<void(uint32_t handle, void *ptr)> fn);
    // fileName, when given, is where the main script's own `uses` look first.
    // Objects created by a previous program (not those the host registered) are freed.
    bool compile(std::string_view source, std::string_view fileName = {});
    bool isCompiled() const;
    bool execute(); // runs the unit initialisations and the main block
    const ErrorInfo &lastError() const;
    void clearError();

    // Call a script routine. A missing name does nothing and yields Null. Run-time
    // errors are stored in lastError() and yield Null, except when the call comes
    // from inside a running script (a host callback calling back), where the
    // error travels back into the calling script like any exception.
    Value call(std::string_view name, std::vector<Value> args);
    // Same, then copies the final value of every parameter back into args.
    Value callVar(std::string_view name, std::vector<Value> &args);
    bool hasRoutine(std::string_view name) const;
    // A routine looked up once and called many times (event handlers). A reference stays
    // valid while the program it was found in is loaded; calling a stale or empty one does
    // nothing and yields Null. Errors behave as for call().
    struct RoutineRef {
        const void *routine = nullptr;
        uint64_t program = 0;
        explicit operator bool() const { return routine != nullptr; }
    };
    RoutineRef findRoutine(std::string_view name) const;
    bool isCurrent(const RoutineRef &ref) const;
    Value call(const RoutineRef &ref, std::vector<Value> &args);
    bool isProcedure(std::string_view name) const;
    // For a host that calls back into the script from code no exception may cross (a Qt
    // signal between a script's host call and the handler it raised): it catches the
    // ScriptError the nested call threw and hands it here. The error is raised in the
    // calling script when the host callback that led to the nested call returns, so that
    // try..except there sees it as if it had travelled through. The first one kept wins.
    void deferError(const ScriptError &e);
    // Evaluates an expression against the program's globals and the registered
    // vocabulary. Errors behave as for call().
    Value evaluate(std::string_view expression);
    // The same in two steps, for hosts that evaluate one expression many times (report
    // memos, once per record). Compiling fails with nullptr and lastError(). A compiled
    // expression belongs to the program it was compiled against: after the next compile
    // it evaluates to Null.
    std::shared_ptr<const CompiledExpression> compileExpression(std::string_view expression);
    Value evaluate(const CompiledExpression &expression);
    // Script global (or host variable) by name; Unassigned when unknown.
    Value variable(std::string_view name) const;
    bool setVariable(std::string_view name, const Value &v);

    // ---- compiled cache (script.dcu) ----
    std::vector<uint8_t> saveCompiled() const;
    // Compiles from a cache image. A rejected or corrupt image is a compile error.
    bool loadCompiled(const std::vector<uint8_t> &data);
    // File forms of the two above; an unreadable or unwritable file is an error
    // in lastError() (a compile error for loading).
    bool saveCompiledFile(const std::string &path);
    bool loadCompiledFile(const std::string &path);
    static const char *version();
    // The single-byte code page of LoadFromFileAnsi/SaveToFileAnsi for the whole process:
    // 1251 (Cyrillic), 1252 (Western, the default) or 28591 (Latin-1).
    static void setAnsiCodePage(int codePage);
    static int ansiCodePage();

    EngineImpl &impl() { return *impl_; }

private:
    std::unique_ptr<EngineImpl> impl_;
};

} // namespace orvanta::script
