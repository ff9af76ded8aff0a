// Scripts that go wrong the way real ones do: a loop without end, a recursion without end,
// a script that allocates until memory runs out, a script that frees what the host owns.
// Each must end in a script error that says what happened, and the engine must go on.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "script/engine/engine.h"

using namespace orvanta::script;

namespace {

class Faults : public ::testing::Test {
protected:
    Engine engine;

    void compile(const std::string &src) { ASSERT_TRUE(engine.compile(src)) << engine.lastError().message; }
    // Calls a routine and returns the error it ended with ("" when it ran through).
    std::string failure(const char *routine)
    {
        engine.clearError();
        engine.call(routine, {});
        return engine.lastError().ok ? std::string() : engine.lastError().className + ": " + engine.lastError().message;
    }
    int64_t global(const char *name) { return engine.variable(name).toInt(); }
    std::string smallStackError;
};

bool contains(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

const char *Loops = R"(
var Done: Integer;
procedure Spin;
begin
  while True do ;
end;
procedure OnWhile(Sender: TObject);
begin
  while True do Done := Done + 1;
end;
procedure OnRepeat(Sender: TObject);
begin
  repeat Done := Done + 1 until False;
end;
procedure OnFor(Sender: TObject);
var i, j: Integer;
begin
  for i := 0 to 2000000000 do
    for j := 0 to 2000000000 do ;
end;
procedure OnNested(Sender: TObject);
begin
  Spin;
end;
procedure OnEndlessCalls(Sender: TObject);
var i: Integer;
begin
  i := 0;
  while i = 0 do OnNested(nil);
end;
procedure Quick;
begin
  Done := 42;
end;
begin
end.
)";

TEST_F(Faults, TimeLimitStopsEndlessLoopsAndNamesTheProcedure)
{
    compile(Loops);
    engine.limits().maxSeconds = 0.02;
    engine.limits().timeLimitHint = "Raise timelimit in settings.ini.";
    struct Case {
        const char *routine;
        const char *where;
    };
    for (const Case &c : {Case{"OnWhile", "in OnWhile and"}, Case{"OnRepeat", "in OnRepeat and"},
                          Case{"OnFor", "in OnFor and"}, Case{"OnNested", "in Spin (called from OnNested)"},
                          Case{"OnEndlessCalls", "in Spin (called from OnEndlessCalls)"}}) {
        const std::string err = failure(c.routine);
        EXPECT_TRUE(contains(err, "EScriptTimeout: ")) << c.routine << ": " << err;
        EXPECT_TRUE(contains(err, c.where)) << c.routine << ": " << err;
        EXPECT_TRUE(contains(err, "Raise timelimit in settings.ini.")) << c.routine << ": " << err;
        // The engine goes on: the next call runs with a fresh budget.
        EXPECT_EQ(failure("Quick"), "");
        EXPECT_EQ(global("Done"), 42);
    }
    // The main block has the same budget.
    compile("begin while True do ; end.");
    EXPECT_FALSE(engine.execute());
    EXPECT_TRUE(contains(engine.lastError().message, "in the main block")) << engine.lastError().message;
    // try..except in the script sees the timeout like any error, and the call still ends.
    compile("var Caught: Integer; procedure Go; begin try while True do ; except Caught := 1; end; end; begin end.");
    EXPECT_EQ(failure("Go"), "");
    EXPECT_EQ(global("Caught"), 1);
    // 0 turns the limit off: a long but finite loop runs to its end.
    engine.limits().maxSeconds = 0;
    compile("var n: Integer; procedure Go; var i: Integer; begin for i := 1 to 300000 do n := n + 1; end; begin end.");
    EXPECT_EQ(failure("Go"), "");
    EXPECT_EQ(global("n"), 300000);
}

TEST_F(Faults, StepLimitNamesTheProcedureToo)
{
    compile(Loops);
    engine.limits().maxSteps = 5000;
    const std::string err = failure("OnNested");
    EXPECT_TRUE(contains(err, "EScriptTimeout")) << err;
    EXPECT_TRUE(contains(err, "step limit in Spin (called from OnNested)")) << err;
    // Exactly maxSteps steps are allowed: 4999 iterations and the call itself.
    engine.limits().maxSteps = 5000;
    compile("var n: Integer; procedure Go; begin while n < 4999 do n := n + 1; end; begin end.");
    EXPECT_EQ(failure("Go"), "");
    compile("var n: Integer; procedure Go; begin while n < 5000 do n := n + 1; end; begin end.");
    EXPECT_TRUE(contains(failure("Go"), "step limit")) << "one step too many";
}

// The host keeps its windows drawn from the pulse; what the pulse delivers must not run the
// script again in the middle of the event that is running.
TEST_F(Faults, PulseRunsDuringLongCallsAndCannotReenterTheScript)
{
    compile(R"(
var Ticks, Reentered: Integer;
procedure Busy;
var i: Integer;
begin
  for i := 1 to 20000 do Ticks := Ticks + 1;
end;
procedure FromPulse;
begin
  Reentered := Reentered + 1;
end;
begin
end.
)");
    int pulses = 0;
    bool sawPulseFlag = false;
    Value fromPulse = Value::integer(7);
    engine.setPulse(
        [&] {
            ++pulses;
            sawPulseFlag = engine.inPulse();
            fromPulse = engine.call("FromPulse", {});
        },
        0);
    EXPECT_EQ(failure("Busy"), "");
    EXPECT_GT(pulses, 0);
    EXPECT_TRUE(sawPulseFlag);
    EXPECT_TRUE(fromPulse.isNull());
    EXPECT_EQ(global("Reentered"), 0);
    EXPECT_EQ(global("Ticks"), 20000);
    EXPECT_FALSE(engine.inPulse());
    // Outside the pulse the same routine runs.
    EXPECT_EQ(failure("FromPulse"), "");
    EXPECT_EQ(global("Reentered"), 1);
    // A pulse that throws does not end the script.
    engine.setPulse([] { throw std::runtime_error("window gone"); }, 0);
    EXPECT_EQ(failure("Busy"), "");
    EXPECT_EQ(global("Ticks"), 40000);
}

const char *Recursion = R"(
var Depth: Integer;
function Deep(n: Integer): Integer;
var a, b: Integer; s: string; arr: array of Integer;
begin
  Depth := n;
  a := n * 2; b := a + 1; s := IntToStr(b);
  SetLength(arr, 3);
  arr[0] := a;
  Result := Deep(n + 1) + arr[0] + Length(s);
end;
procedure Go;
begin
  Deep(1);
end;
procedure ThroughHost;
begin
  Depth := Depth + 1;
  CallBack;
end;
begin
end.
)";

// A recursion without end is a script error, never a crash: with the depth limit, and with
// the depth limit out of the way, where the native stack budget must catch it first. Run
// on the main thread and on a thread of default size.
TEST_F(Faults, EndlessRecursionIsAStackOverflowError)
{
    engine.addFunction("procedure CallBack", [](HostCall &c) { c.engine.call("ThroughHost", {}); });
    compile(Recursion);
    struct Case {
        const char *what;
        int maxDepth;
        const char *routine, *expect;
    };
    for (const Case &c : {Case{"depth limit", 1000, "Go", "more than 1000 nested calls"},
                          Case{"stack budget", 100000000, "Go", "nest too deeply for the stack"},
                          Case{"through the host", 1000, "ThroughHost", "Stack overflow in ThroughHost"},
                          Case{"through the host, stack budget", 100000000, "ThroughHost", "Stack overflow in "}}) {
        for (const bool thread : {false, true}) {
            engine.limits().maxCallDepth = c.maxDepth;
            engine.setVariable("Depth", Value::integer(0));
            std::string err;
            auto run = [&] { err = failure(c.routine); };
            if (thread)
                std::thread(run).join();
            else
                run();
            EXPECT_TRUE(contains(err, "EStackOverflow: Stack overflow in ")) << c.what << ": " << err;
            EXPECT_TRUE(contains(err, c.expect)) << c.what << ": " << err;
            EXPECT_GT(global("Depth"), 100) << c.what;
            // How deep the budget lets a script go (ASan builds use more stack per level).
            if (c.maxDepth > 1000 && !thread)
                std::printf("%s: %lld levels\n", c.what, (long long)global("Depth"));
        }
    }
    // A thread with a small stack (1 MiB, less than the 3 MiB budget): the budget shrinks to
    // what the thread has.
    engine.limits().maxCallDepth = 100000000;
    using Self = std::remove_pointer_t<decltype(this)>;
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 1u << 20), 0);
    pthread_t small;
    auto body = [](void *self) -> void * {
        auto *t = static_cast<Self *>(self);
        t->smallStackError = t->failure("Go");
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&small, &attr, body, this), 0);
    pthread_join(small, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(contains(smallStackError, "EStackOverflow: Stack overflow in Deep")) << smallStackError;

    engine.limits().maxCallDepth = 1000;
    compile("function F(n: Integer): Integer; begin if n = 0 then Result := 0 else Result := F(n - 1) + 1; end; "
            "var r: Integer; begin r := F(900); end.");
    EXPECT_TRUE(engine.execute()) << "a deep but finite recursion still runs: " << engine.lastError().message;
    EXPECT_EQ(engine.variable("r").toInt(), 900);
}

// A host that calls back into the script from code no exception may cross hands the nested
// error to deferError; the calling script sees it when its host call returns.
TEST_F(Faults, DeferredErrorsReachTheCallingScript)
{
    engine.addFunction("procedure CallScript(const Routine: string)", [](HostCall &c) {
        try {
            c.engine.call(c.args[0].toUtf8(), {});
        } catch (const ScriptError &e) {
            c.engine.deferError(e);
        }
    });
    compile(R"(
var Caught: string; After: Integer;
procedure Fails; var x: Integer; begin x := 0; x := 1 div x; end;
procedure Recurses; begin CallScript('Recurses'); end;
procedure Guarded; begin try CallScript('Fails'); After := 1; except Caught := ExceptionClassName; end; end;
procedure Unguarded; begin CallScript('Fails'); After := 2; end;
begin
end.
)");
    EXPECT_EQ(failure("Guarded"), "");
    EXPECT_EQ(engine.variable("Caught").toUtf8(), "EDivByZero");
    EXPECT_EQ(global("After"), 0) << "the statement after the failing host call does not run";
    EXPECT_TRUE(contains(failure("Unguarded"), "EDivByZero")) << failure("Unguarded");
    EXPECT_EQ(global("After"), 0);
    EXPECT_TRUE(contains(failure("Recurses"), "EStackOverflow: Stack overflow in Recurses"));
    EXPECT_EQ(failure("Fails").substr(0, 11), "EDivByZero:") << "nothing is left over for the next call";
}

// Caps small enough for a test, so that nothing here really eats the machine's memory.
TEST_F(Faults, ScriptsThatAllocateWithoutEndGetOutOfMemoryErrors)
{
    engine.limits().maxStringLength = 1 << 16;
    engine.limits().maxArrayLength = 1 << 12;
    engine.limits().maxListCount = 1000;
    compile(R"(
var s: string; a: array of Integer; sl: TStringList; l: TList; i: Integer;
procedure Doubling; begin s := 'ab'; while True do s := s + s; end;
procedure Appending; begin s := ''; while True do s := s + 'xyz'; end;
procedure LongString; begin SetLength(s, 100000); end;
procedure BigArray; begin SetLength(a, 5000); end;
procedure Chars; begin s := StringOfChar('x', 70000); end;
procedure Dupes; begin s := DupeString('abc', 30000); end;
procedure GrowList; begin sl := TStringList.Create; while True do sl.Add('line'); end;
procedure GrowInsert; begin sl := TStringList.Create; while True do sl.Insert(0, 'line'); end;
procedure GrowObjects; begin l := TList.Create; while True do l.Add(nil); end;
procedure ListText;
begin
  sl := TStringList.Create;
  for i := 1 to 900 do sl.Add(StringOfChar('y', 100));
  s := sl.Text;
end;
procedure Small; begin s := StringOfChar('z', 1000); SetLength(a, 100); end;
begin
end.
)");
    for (const char *routine : {"Doubling", "Appending", "LongString", "BigArray", "Chars", "Dupes", "GrowList",
                                "GrowInsert", "GrowObjects", "ListText"}) {
        const std::string err = failure(routine);
        EXPECT_TRUE(contains(err, "EOutOfMemory")) << routine << ": " << err;
        EXPECT_EQ(failure("Small"), "") << "after " << routine;
    }
    // The caps belong to this engine: the defaults hold again once its call is over.
    Engine other;
    ASSERT_TRUE(other.compile("var s: string; begin s := StringOfChar('x', 200000); end."));
    EXPECT_TRUE(other.execute()) << other.lastError().message;
}

// This process's resident memory, as the guard sees it.
size_t residentNow()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    unsigned long long size = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%llu %llu", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// What no single cap sees: many strings, each well within its cap, that together would
// take the process's memory without end; and memory the host makes for the script.
TEST_F(Faults, MemoryGuardStopsWhatTheCapsCannotSee)
{
    constexpr size_t MB = size_t(1) << 20;
    std::vector<std::vector<char>> hoard; // what the host keeps for the script
    engine.addFunction("procedure HostHoards", [&](HostCall &) {
        hoard.emplace_back(2 * MB, 'h'); // filled, so that it is resident
    });
    compile(R"(
var sl: TStringList; s: string; n: Integer;
procedure Strings; begin sl := TStringList.Create; while True do begin sl.Add(StringOfChar('m', 500000)); n := n + 1; end; end;
procedure Appends; begin s := ''; while True do s := s + StringOfChar('a', 100000); end;
procedure Arrays; var a: array of string; i: Integer; begin i := 0; while True do begin SetLength(a, i + 1); a[i] := StringOfChar('r', 100000); i := i + 1; end; end;
procedure ThroughHost; begin while True do HostHoards; end;
procedure Release; begin if sl <> nil then sl.Free; sl := nil; s := ''; end;
procedure Small; begin s := StringOfChar('z', 1000); end;
begin
end.
)");
    engine.limits().memoryLimitHint = "Raise memorylimit in settings.ini.";
    struct Case {
        const char *routine;
        size_t slack; // how far past the limit the process may be when the script is stopped
    };
    for (const Case &c :
         {Case{"Strings", 32 * MB}, Case{"Appends", 32 * MB}, Case{"Arrays", 32 * MB}, Case{"ThroughHost", 512 * MB}}) {
        const char *routine = c.routine;
        const size_t held = residentNow();
        engine.limits().maxResidentBytes = held + 64 * MB;
        const std::string err = failure(routine);
        EXPECT_TRUE(contains(err,
                             "EOutOfMemory: Out of memory: the script was stopped at the program's memory "
                             "limit of "))
            << routine << ": " << err;
        EXPECT_TRUE(contains(err, "Raise memorylimit in settings.ini.")) << routine << ": " << err;
        // Stopped near the limit, not somewhere past it: the host's memory is seen within a
        // few hundredths of a second, the script's own before it is allocated.
        EXPECT_LT(residentNow(), held + 64 * MB + c.slack) << routine;
        engine.limits().maxResidentBytes = 0;
        EXPECT_EQ(failure("Release"), "") << routine;
        EXPECT_EQ(failure("Small"), "") << "after " << routine;
        hoard.clear();
    }
    EXPECT_GT(global("n"), 0);

    // The machine's reserve: more than any machine has left stops the first large allocation.
    engine.limits().minAvailableBytes = size_t(1) << 62;
    const std::string err = failure("Strings");
    EXPECT_TRUE(contains(err, "EOutOfMemory: Out of memory: the computer has only ")) << err;
    EXPECT_TRUE(contains(err, "of memory left")) << err;
    EXPECT_EQ(failure("Release"), "");
    // Small allocations cost an addition and no look: a script far from the limits runs on.
    EXPECT_EQ(failure("Small"), "");
    engine.limits().minAvailableBytes = 0;
}

// The guard decides for objects nobody said how to free; deleters and destroyers free as before.
TEST_F(Faults, FreeGuardRefusesHostObjects)
{
    int hostObject = 0, ownObject = 0;
    engine.addClass("THostThing", "TComponent");
    bool deleted = false;
    const uint32_t hostHandle = engine.registerObject(&hostObject, "THostThing");
    engine.addObject("Thing", hostHandle);
    engine.addFunction("function MakeOwn: TObject", [&](HostCall &c) {
        c.result = Value::object(c.engine.registerObject(&ownObject, "THostThing", [&](void *) { deleted = true; }));
    });
    engine.setFreeGuard([&](uint32_t h, void *p) {
        if (p == &hostObject)
            throw ScriptError("Cannot free Thing: the player owns it", "EInvalidOperation");
    });
    compile(R"(
var o: TObject;
procedure FreeThing; begin Thing.Free; end;
procedure FreeAndNilThing; var t: TObject; begin t := Thing; FreeAndNil(t); end;
procedure UseThing; begin o := Thing; if o.ClassName <> 'THostThing' then raise Exception.Create('gone'); end;
procedure FreeOwn; begin o := MakeOwn; o.Free; end;
procedure FreeOwnTwice; begin o := MakeOwn; o.Free; o.Free; end;
procedure UseAfterFree; begin o := MakeOwn; o.Free; o.ClassName; end;
begin
end.
)");
    for (const char *routine : {"FreeThing", "FreeAndNilThing"}) {
        const std::string err = failure(routine);
        EXPECT_TRUE(contains(err, "Cannot free Thing")) << routine << ": " << err;
        EXPECT_TRUE(engine.isValid(hostHandle)) << routine;
        EXPECT_EQ(failure("UseThing"), "") << "after " << routine;
    }
    EXPECT_EQ(failure("FreeOwn"), "");
    EXPECT_TRUE(deleted);
    // Freeing twice and using after free are errors the script can catch, not crashes.
    for (const char *routine : {"FreeOwnTwice", "UseAfterFree"})
        EXPECT_TRUE(contains(failure(routine), "EAccessViolation: ")) << routine;
}

} // namespace
