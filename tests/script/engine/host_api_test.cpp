// The host side of the engine: registering classes and functions, calling
// into scripts, errors, handles, the compiled cache and the limits that keep
// bad input from crashing the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "script/engine/engine.h"

using namespace orvanta::script;

namespace {

struct Fake {
    std::u16string caption = u"start";
    std::map<std::pair<int64_t, int64_t>, std::u16string> cells;
    int64_t style = 0;
    std::string onClick;
};

struct Recorder : Dialogs {
    std::vector<std::string> shown;
    int answer = 6; // mrYes
    std::string input = "typed";
    bool inputOk = true;
    int lastButtons = -1;
    void showMessage(const std::u16string &t) override { shown.push_back(utf16ToUtf8(t)); }
    int messageDlg(const std::u16string &t, int, int buttons, int) override
    {
        shown.push_back(utf16ToUtf8(t));
        lastButtons = buttons;
        return answer;
    }
    bool inputQuery(const std::u16string &, const std::u16string &prompt, std::u16string &v) override
    {
        shown.push_back(utf16ToUtf8(prompt));
        if (inputOk)
            v = utf8ToUtf16(input);
        return inputOk;
    }
};

// An engine with a fake control class of the kind the player registers.
class HostTest : public ::testing::Test {
protected:
    Engine engine;
    Recorder dialogs;
    Fake fake;
    uint32_t fakeHandle = 0;
    std::vector<std::string> calls; // "NAME(args)" as the callbacks saw them

    void SetUp() override
    {
        engine.setDialogs(&dialogs);
        engine.addEnumSet("TFontStyles", "fsBold, fsItalic, fsUnderline");
        engine.addEnum("TKind", "kNone, kOne, kTwo");
        auto log = [this](HostCall &c) {
            std::string s = std::string(c.name) + "(";
            for (size_t i = 0; i < c.args.size(); ++i)
                s += (i ? "," : "") + c.args[i].toUtf8();
            calls.push_back(s + ")");
        };
        engine.addClass("TFake", "TComponent")
            .property(
                "Caption", "String",
                [](HostCall &c) { c.result = Value::string(static_cast<Fake *>(c.instance)->caption); },
                [](HostCall &c) { static_cast<Fake *>(c.instance)->caption = c.args[0].toStr(); })
            .property(
                "Style", "TFontStyles",
                [](HostCall &c) { c.result = Value::integer(static_cast<Fake *>(c.instance)->style); },
                [](HostCall &c) { static_cast<Fake *>(c.instance)->style = c.args[0].toInt(); })
            .property("Unserved", "Integer", [](HostCall &) {}) // a getter that knows nothing leaves the 0
            .indexedProperty(
                "Cells", "Integer, Integer", "String",
                [this, log](HostCall &c) {
                    log(c);
                    auto *f = static_cast<Fake *>(c.instance);
                    auto key = std::make_pair(c.args[0].toInt(), c.args[1].toInt());
                    if (c.name == "CELLS.SET")
                        f->cells[key] = c.args[2].toStr();
                    else
                        c.result = Value::string(f->cells[key]);
                },
                false, true)
            .method("procedure Swap(var A, B: Integer)",
                    [log](HostCall &c) {
                        log(c);
                        std::swap(c.args[0], c.args[1]);
                    })
            .method("function Sum(A: Integer; B: Integer = 10; C: Integer = 100): Integer",
                    [log](HostCall &c) {
                        log(c);
                        c.result = Value::integer(c.args[0].toInt() + c.args[1].toInt() + c.args[2].toInt());
                    })
            .method("procedure Mystery", [](HostCall &) {})
            .event("OnClick", [this](EventSet &ev) { static_cast<Fake *>(ev.instance)->onClick = ev.handler; });
        fakeHandle = engine.registerObject(&fake, "TFake");
        engine.addObject("Fake1", fakeHandle, "TFake");
        engine.addFunction("function Twice(N: Integer; Extra: Integer = 0): Integer",
                           [](HostCall &c) { c.result = Value::integer(c.args[0].toInt() * 2 + c.args[1].toInt()); });
        engine.addFunction("function Calculator(const Expression: string): Variant",
                           [](HostCall &c) { c.result = c.engine.evaluate(c.args[0].toUtf8()); });
    }

    void run(const std::string &src)
    {
        ASSERT_TRUE(engine.compile(src)) << engine.lastError().message << " at " << engine.lastError().position();
        ASSERT_TRUE(engine.execute()) << engine.lastError().message << " at " << engine.lastError().position();
    }
};

TEST_F(HostTest, PropertiesIndexedPropertiesAndDefaults)
{
    run(R"(
begin
  Fake1.Caption := Fake1.Caption + '!';
  Fake1.Cells[1, 0] := 'a';
  Fake1[2, 3] := Fake1.Cells[1, 0] + 'b';
  ShowMessage(Fake1[2, 3]);
  ShowMessage(Fake1.Sum(1));
  ShowMessage(Fake1.Sum(1, 2));
  ShowMessage(Fake1.Unserved);
  Fake1.Style := [fsBold, fsUnderline];
  ShowMessage(Fake1.Style and fsUnderline);
end.)");
    EXPECT_EQ(utf16ToUtf8(fake.caption), "start!");
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"ab", "111", "103", "0", "4"}));
    EXPECT_EQ(fake.style, 5);
    // Upper-case names, indexes first, the value last, defaults filled in.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"CELLS.SET(1,0,a)", "CELLS.GET(1,0)", "CELLS.SET(2,3,ab)", "CELLS.GET(2,3)",
                                        "SUM(1,10,100)", "SUM(1,2,100)"}));
}

TEST_F(HostTest, VarParametersOfHostMethodsAreCopiedBack)
{
    run(R"(
var a, b: Integer;
    arr: array[0..1] of Integer;
begin
  a := 1; b := 2;
  Fake1.Swap(a, b);
  arr[0] := 7; arr[1] := 8;
  Fake1.Swap(arr[0], arr[1]);
  ShowMessage(IntToStr(a) + IntToStr(b) + IntToStr(arr[0]) + IntToStr(arr[1]));
end.)");
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"2187"});
}

TEST_F(HostTest, VarArgumentMustBeAVariable)
{
    EXPECT_FALSE(engine.compile("begin Fake1.Swap(1, 2); end."));
    EXPECT_EQ(engine.lastError().message, "Variable required");
    EXPECT_EQ(engine.lastError().position(), "1:18");
}

TEST_F(HostTest, EventsHandOverTheProcedureName)
{
    run(R"(
procedure Clicked(Sender: TObject);
begin
  ShowMessage('clicked ' + TFake(Sender).Caption);
end;
begin
  Fake1.OnClick := @Clicked;
end.)");
    EXPECT_EQ(fake.onClick, "Clicked");
    // The host's adapter later calls the procedure with the sender as an integer reference.
    engine.call(fake.onClick, {Value::integer(fakeHandle)});
    EXPECT_TRUE(engine.lastError().ok) << engine.lastError().message;
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"clicked start"});
    run("begin Fake1.OnClick := nil; end.");
    EXPECT_EQ(fake.onClick, "");
}

TEST_F(HostTest, EventHandlerMustBeAProcedure)
{
    EXPECT_FALSE(engine.compile("function F: Integer; begin end; begin Fake1.OnClick := @F; end."));
    EXPECT_EQ(engine.lastError().message, "Event handler must be a procedure");
}

TEST_F(HostTest, CallFunctionAndCopyBackOfVarParameters)
{
    run(R"(
var Total: Integer;
function Greet(var s: String; n: Integer): Integer;
begin
  s := s + '!';
  Result := n * 2;
  Total := Total + n;
end;
procedure Nothing;
begin
end;
begin
  Total := 100;
end.)");
    std::vector<Value> p{Value::fromUtf8("hi"), Value::integer(21)};
    Value r = engine.callVar("Greet", p);
    EXPECT_EQ(r.toInt(), 42);
    EXPECT_EQ(p[0].toUtf8(), "hi!");
    EXPECT_TRUE(engine.call("Missing", {Value::integer(1)}).isNull());
    EXPECT_TRUE(engine.lastError().ok);
    EXPECT_TRUE(engine.call("Nothing", {}).isNull());
    // Globals live on between calls; the first form leaves the caller's array alone.
    engine.call("greet", {Value::fromUtf8("x"), Value::integer(5)});
    EXPECT_EQ(engine.variable("Total").toInt(), 126);
    EXPECT_TRUE(engine.setVariable("total", Value::fromUtf8("7")));
    EXPECT_EQ(engine.variable("TOTAL").type(), VType::Int);
    EXPECT_EQ(engine.variable("Total").toInt(), 7);
}

TEST_F(HostTest, EvaluateSeesGlobalsAndRoutines)
{
    run(R"(
var x: Integer;
function Half(n: Integer): Integer; begin Result := n div 2; end;
begin
  x := 20;
  ShowMessage(Calculator('x * 2 + Half(x) + Twice(1)'));
end.)");
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"52"});
    // Inside a routine the expression sees its parameters and locals too.
    run(R"(
var x: Integer;
function Scaled(factor: Integer): Integer;
var offset: Integer;
begin
  offset := 3;
  Result := Calculator('factor * x + offset');
end;
begin
  x := 20;
  ShowMessage(Scaled(2));
end.)");
    EXPECT_EQ(dialogs.shown.back(), "43");
    EXPECT_EQ(engine.evaluate("x + 1").toInt(), 21);
    EXPECT_TRUE(engine.evaluate("x +").isNull());
    EXPECT_FALSE(engine.lastError().ok);
    EXPECT_EQ(engine.lastError().message, "Expression expected");
}

TEST_F(HostTest, ScriptRoutineHidesTheLibraryFunctionOfTheSameName)
{
    run(R"(
function StrToIntDef(s: String; d: Integer): Integer;
begin
  Result := -1;
end;
begin
  ShowMessage(StrToIntDef('5', 0));
  ShowMessage(Twice(4, 1));
end.)");
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"-1", "9"}));
}

TEST_F(HostTest, DialogsGoThroughTheHost)
{
    run(R"(
var s: String;
begin
  if MessageDlg('Sure?', mtConfirmation, [mbYes, mbNo], 0) = mrYes then ShowMessage('yes');
  s := 'old';
  if InputQuery('Title', 'Name?', s) then ShowMessage(s);
  ShowMessage(InputBox('T', 'P', 'dflt'));
end.)");
    EXPECT_EQ(dialogs.lastButtons, 3);
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"Sure?", "yes", "Name?", "typed", "P", "typed"}));
}

TEST_F(HostTest, DeadHandleIsAScriptErrorNotACrash)
{
    ASSERT_TRUE(engine.compile(R"(
procedure Touch;
begin
  Fake1.Caption := 'x';
end;
begin
end.)"));
    ASSERT_TRUE(engine.execute());
    engine.invalidate(fakeHandle);
    EXPECT_FALSE(engine.isValid(fakeHandle));
    engine.call("Touch", {});
    const ErrorInfo &e = engine.lastError();
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.runtime);
    EXPECT_NE(e.message.find("no longer valid"), std::string::npos) << e.message;
    EXPECT_EQ(e.position(), "4:3");
    // A new object in the same table never answers to the dead handle.
    Fake other;
    uint32_t h2 = engine.registerObject(&other, "TFake");
    EXPECT_NE(h2, fakeHandle);
    EXPECT_EQ(engine.resolve(fakeHandle), nullptr);
}

TEST_F(HostTest, ErrorsFromANestedCallTravelBackIntoTheScript)
{
    engine.addFunction("procedure Fire(Name: String)", [](HostCall &c) { c.engine.call(c.args[0].toUtf8(), {}); });
    run(R"(
procedure Bad;
begin
  RaiseException('inner');
end;
begin
  try
    Fire('Bad');
  except
    ShowMessage('caught ' + ExceptionMessage);
  end;
end.)");
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"caught inner"});
}

TEST_F(HostTest, CompileErrorsCarryMessagePositionAndUnit)
{
    engine.setUnitLoader([](const std::string &name) -> std::optional<std::string> {
        if (name == "lib.pas")
            return std::string("procedure P;\nbegin\n  Undefined := 1;\nend;\nbegin end.");
        return std::nullopt;
    });
    EXPECT_FALSE(engine.compile("uses 'lib.pas';\nbegin\nend."));
    EXPECT_EQ(engine.lastError().message, "Undeclared identifier: 'Undefined'");
    EXPECT_EQ(engine.lastError().position(), "3:3");
    EXPECT_EQ(engine.lastError().unit, "lib.pas");
    EXPECT_FALSE(engine.lastError().runtime);
    EXPECT_FALSE(engine.isCompiled());
    EXPECT_TRUE(engine.call("P", {}).isNull());

    EXPECT_FALSE(engine.compile("uses 'nowhere.pas';\nbegin end."));
    EXPECT_EQ(engine.lastError().message, "Cannot find unit 'nowhere.pas'");
    EXPECT_EQ(engine.lastError().position(), "1:6");
}

TEST_F(HostTest, RunTimeErrorReportsTheInnermostStatement)
{
    ASSERT_TRUE(engine.compile(R"(
function Divide(a, b: Integer): Integer;
begin
  Result := 0;
  Result := a div b;
end;
begin
  ShowMessage(Divide(1, 0));
end.)"));
    EXPECT_FALSE(engine.execute());
    const ErrorInfo &e = engine.lastError();
    EXPECT_TRUE(e.runtime);
    EXPECT_EQ(e.message, "Division by zero");
    EXPECT_EQ(e.className, "EDivByZero");
    EXPECT_EQ(e.position(), "5:3");
}

TEST_F(HostTest, RunawayRecursionStopsWithAClearError)
{
    ASSERT_TRUE(engine.compile("procedure R(n: Integer); begin R(n + 1); end; begin R(0); end."));
    EXPECT_FALSE(engine.execute());
    EXPECT_NE(engine.lastError().message.find("Stack overflow"), std::string::npos) << engine.lastError().message;
    // The engine is still usable afterwards.
    run("begin ShowMessage('fine'); end.");
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"fine"});
}

TEST_F(HostTest, DeepNestingIsACompileErrorNotAStackOverflow)
{
    struct Case {
        const char *what;
        std::string src;
    };
    const int n = 100000;
    std::string parens = "var x: Integer; begin x := " + std::string(n, '(') + "1" + std::string(n, ')') + "; end.";
    std::string blocks = "begin ";
    for (int i = 0; i < n; ++i)
        blocks += "begin ";
    for (int i = 0; i < n; ++i)
        blocks += "end; ";
    blocks += "end.";
    std::string chain = "var x: Integer; begin x := 1";
    for (int i = 0; i < n; ++i)
        chain += " + x";
    chain += "; end.";
    std::string ifs = "var x: Integer; begin ";
    for (int i = 0; i < n; ++i)
        ifs += "if x = 1 then x := 2 else ";
    ifs += "x := 3; end.";
    std::string calls = "var x: Integer; begin x := ";
    for (int i = 0; i < n; ++i)
        calls += "Twice(";
    calls += "1" + std::string(n, ')') + "; end.";
    for (const Case &c : {Case{"parens", parens}, Case{"blocks", blocks}, Case{"chain", chain}, Case{"if-else", ifs},
                          Case{"calls", calls}}) {
        EXPECT_FALSE(engine.compile(c.src)) << c.what;
        const std::string &m = engine.lastError().message;
        EXPECT_TRUE(m.find("too deep") != std::string::npos || m.find("too complex") != std::string::npos)
            << c.what << ": " << m;
    }
}

TEST_F(HostTest, HugeLiteralsAreFine)
{
    std::string big(1 << 20, 'x');
    run("var s: String; begin s := '" + big + "'; ShowMessage(Length(s)); end.");
    // A long chain of constant pieces stays one flat concatenation.
    std::string chain = "begin ShowMessage(Length('a'";
    for (int i = 0; i < 100000; ++i)
        chain += " + 'b'";
    run(chain + ")); end.");
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"1048576", "100001"}));
}

TEST_F(HostTest, CompiledCacheRunsWithoutTheSource)
{
    engine.setUnitLoader([](const std::string &name) -> std::optional<std::string> {
        if (name == "u.pas")
            return std::string(
                "function Twice3(n: Integer): Integer; begin Result := n * 3; end; begin ShowMessage('unit'); end.");
        return std::nullopt;
    });
    ASSERT_TRUE(engine.compile("uses 'u.pas';\nvar k: Integer = 4;\nbegin ShowMessage(Twice3(k)); end."));
    std::vector<uint8_t> image = engine.saveCompiled();
    ASSERT_FALSE(image.empty());

    Engine fresh;
    Recorder d2;
    fresh.setDialogs(&d2);
    ASSERT_TRUE(fresh.loadCompiled(image)) << fresh.lastError().message;
    ASSERT_TRUE(fresh.execute());
    EXPECT_EQ(d2.shown, (std::vector<std::string>{"unit", "12"}));
}

TEST_F(HostTest, RejectedCacheIsACompileError)
{
    ASSERT_TRUE(engine.compile("begin ShowMessage('x'); end."));
    const std::vector<uint8_t> good = engine.saveCompiled();
    struct Case {
        const char *what;
        std::vector<uint8_t> data;
        const char *expect;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "bad signature"});
    cases.push_back(
        {"source text", std::vector<uint8_t>{'b', 'e', 'g', 'i', 'n', ' ', 'e', 'n', 'd', '.'}, "bad signature"});
    auto truncated = good;
    truncated.resize(good.size() - 3);
    cases.push_back({"truncated", truncated, "truncated"});
    auto flipped = good;
    flipped.back() ^= 1;
    cases.push_back({"flipped payload byte", flipped, "checksum"});
    auto format = good;
    format[8] = 99;
    cases.push_back({"future format", format, "format version 99"});
    auto version = good;
    version[16] ^= 0x20; // inside the engine version text
    cases.push_back({"other engine", version, "written by"});
    for (auto &c : cases) {
        Engine e;
        EXPECT_FALSE(e.loadCompiled(c.data)) << c.what;
        EXPECT_FALSE(e.lastError().runtime) << c.what;
        EXPECT_NE(e.lastError().message.find(c.expect), std::string::npos) << c.what << ": " << e.lastError().message;
        EXPECT_FALSE(e.execute()) << c.what;
    }
}

TEST_F(HostTest, StringListsAndIniFilesUseUtf8Files)
{
    auto dir = std::filesystem::temp_directory_path() / ("orvanta-host-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    engine.addConst("TempDir", Value::fromUtf8(dir.string() + "/"));
    run(R"(
var L: TStringList; Ini: TIniFile; M: TMemoryStream; F: TFileStream; Mem: TMemIniFile; s: String;
begin
  L := TStringList.Create;
  L.Add('Привет');
  L.Add('second=2');
  L.SaveToFile(TempDir + 'list.txt');
  L.Clear;
  L.LoadFromFile(TempDir + 'list.txt');
  ShowMessage(IntToStr(L.Count) + ' ' + L[0] + ' ' + L.Values['second']);
  Ini := TIniFile.Create(TempDir + 'a.ini');
  Ini.WriteString('Main', 'Name', 'Ünï');
  Ini.WriteInteger('Main', 'Count', 42);
  Ini.Free;
  Ini := TIniFile.Create(TempDir + 'a.ini');
  ShowMessage(Ini.ReadString('main', 'name', '?') + IntToStr(Ini.ReadInteger('Main', 'Count', 0)) + Ini.ReadString('X', 'Y', 'dflt'));
  Ini.Free;
  M := TMemoryStream.Create;
  L.SaveToStream(M);
  ShowMessage(M.Size);
  M.Free;
  L.Free;
  F := TFileStream.Create(TempDir + 'raw.bin', fmCreate);
  F.Write('abc', 3);
  F.Free;
  F := TFileStream.Create(TempDir + 'raw.bin', fmOpenRead);
  F.Read(s, 10);
  ShowMessage(s + IntToStr(F.Size));
  F.Free;
  Mem := TMemIniFile.Create(TempDir + 'm.ini');
  Mem.WriteBool('S', 'On', True);
  Mem.Free;
  Mem := TMemIniFile.Create(TempDir + 'm.ini');
  ShowMessage(Mem.ValueExists('S', 'On'));
  Mem.WriteBool('S', 'On', True);
  Mem.UpdateFile;
  Mem.Free;
  Mem := TMemIniFile.Create(TempDir + 'm.ini');
  ShowMessage(Mem.ReadBool('S', 'On', False));
  Mem.Free;
end.)");
    std::ifstream f(dir / "list.txt", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "Привет\nsecond=2\n");
    // A TMemIniFile writes only on UpdateFile; a TIniFile on every change.
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"2 Привет 2", "Ünï42dflt", "22", "abc3", "False", "True"}));
    std::filesystem::remove_all(dir);
}

TEST_F(HostTest, ObjectsFreedByTheScriptAreGone)
{
    run(R"(
var L: TStringList;
begin
  L := TStringList.Create;
  L.Free;
  try
    L.Add('x');
  except
    ShowMessage(ExceptionClassName);
  end;
  L := nil;
  L.Free;
end.)");
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"EAccessViolation"});
}

} // namespace

namespace {

TEST_F(HostTest, StepLimitStopsEndlessLoops)
{
    engine.limits().maxSteps = 10000;
    struct Case {
        const char *what;
        const char *src;
    };
    for (const Case &c : {Case{"while", "begin while True do ; end."}, Case{"repeat", "begin repeat until False; end."},
                          Case{"for", "var i: Integer; begin for i := 0 to 2000000000 do ; end."},
                          Case{"mutual recursion", "procedure A; begin A; end; begin A; end."}}) {
        ASSERT_TRUE(engine.compile(c.src)) << c.what;
        EXPECT_FALSE(engine.execute()) << c.what;
        const std::string &m = engine.lastError().message;
        EXPECT_TRUE(m.find("step limit") != std::string::npos || m.find("Stack overflow") != std::string::npos)
            << c.what << ": " << m;
    }
    // The count starts afresh for every entry into the script.
    engine.limits().maxSteps = 50;
    run("var i: Integer; begin for i := 1 to 40 do ; end.");
    run("var i: Integer; begin for i := 1 to 40 do ; end.");
}

TEST_F(HostTest, OversizedStringsAndArraysAreScriptErrors)
{
    for (const char *src : {"var s: String; begin s := 'ab'; while True do s := s + s; end.",
                            "var s: String; begin SetLength(s, 2000000000); end.",
                            "var a: array of Integer; begin SetLength(a, 2000000000); end.",
                            "var m: array[0..100000, 0..100000] of Integer; begin end.",
                            "begin ShowMessage(StringOfChar('x', 2000000000)); end."}) {
        if (!engine.compile(src)) {
            EXPECT_NE(engine.lastError().message.find("too large"), std::string::npos)
                << src << ": " << engine.lastError().message;
            continue;
        }
        EXPECT_FALSE(engine.execute()) << src;
        EXPECT_EQ(engine.lastError().className, "EOutOfMemory") << src << ": " << engine.lastError().message;
    }
}

} // namespace

namespace {

TEST_F(HostTest, ANewProgramFreesTheObjectsOfTheOldOne)
{
    run("var L: TStringList; begin L := TStringList.Create; end.");
    uint32_t list = engine.variable("L").toHandle();
    ASSERT_TRUE(engine.isValid(list));
    ASSERT_TRUE(engine.compile("begin end."));
    EXPECT_FALSE(engine.isValid(list));
    EXPECT_TRUE(engine.isValid(fakeHandle)); // what the host registered stays
}

} // namespace

namespace {

// A routine found once is called without a lookup until the script is compiled again; a
// reference from the old program then does nothing, and a new lookup finds the new routine.
TEST(RoutineRefs, StayValidUntilTheNextCompile)
{
    Engine e;
    ASSERT_TRUE(e.compile("var n: Integer;\nprocedure Bump(k: Integer); begin n := n + k; end;\n"
                          "function Get: Integer; begin Result := n; end;\nbegin n := 0; end."));
    ASSERT_TRUE(e.execute());
    const Engine::RoutineRef bump = e.findRoutine("bump");
    ASSERT_TRUE(bump);
    EXPECT_FALSE(e.findRoutine("Missing"));
    std::vector<Value> args{Value::integer(2)};
    for (int i = 0; i < 3; ++i)
        e.call(bump, args);
    EXPECT_EQ(e.call("Get", {}).toInt(), 6);

    ASSERT_TRUE(e.compile("var n: Integer;\nprocedure Bump(k: Integer); begin n := n - k; end;\n"
                          "function Get: Integer; begin Result := n; end;\nbegin n := 100; end."));
    ASSERT_TRUE(e.execute());
    EXPECT_FALSE(e.isCurrent(bump));
    EXPECT_TRUE(e.call(bump, args).isNull());
    EXPECT_EQ(e.call("Get", {}).toInt(), 100);
    const Engine::RoutineRef again = e.findRoutine("Bump");
    ASSERT_TRUE(e.isCurrent(again));
    e.call(again, args);
    EXPECT_EQ(e.call("Get", {}).toInt(), 98);

    // Errors behave as for a call by name.
    ASSERT_TRUE(e.compile("procedure Boom; begin raise Exception.Create('bad'); end;\nbegin end."));
    const Engine::RoutineRef boom = e.findRoutine("Boom");
    std::vector<Value> none;
    e.call(boom, none);
    EXPECT_FALSE(e.lastError().ok);
    EXPECT_NE(e.lastError().message.find("bad"), std::string::npos);
}

} // namespace
