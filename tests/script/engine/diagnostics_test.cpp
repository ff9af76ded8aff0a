// Error messages and their positions, as a host shows them: one table for
// compile errors and one for run-time errors.
#include <gtest/gtest.h>

#include <string>

#include "script/engine/engine.h"

using namespace orvanta::script;

namespace {

// One compile-error case: the source, the exact expected message, and the position as a
// "line:column" string.
struct Case {
    const char *src;
    const char *message;
    const char *pos;
};

// Dialogs that never wait for a user: messageDlg always answers 1 and inputQuery reports a cancel,
// so a run-time case reaching a dialog returns at once.
class Quiet : public Dialogs {
public:
    void showMessage(const std::u16string &) override { }
    int messageDlg(const std::u16string &, int, int, int) override { return 1; }
    bool inputQuery(const std::u16string &, const std::u16string &, std::u16string &) override { return false; }
};

// Each source must fail to compile with exactly this message, at this position, with runtime
// false. Columns count from 1 and point at the offending token: in "begin x := 1; end." the x
// follows six characters and is reported as 1:7.
TEST(Diagnostics, CompileErrors)
{
    const Case cases[] = {
        {"begin x := 1; end.", "Undeclared identifier: 'x'", "1:7"},
        {"var i: Integer; begin i := 'a'; end.", "Incompatible types: 'Integer', 'String'", "1:25"},
        {"var s: String; begin s := 1 + 'a'; end.", "Incompatible types", "1:29"},
        {"var a: array[0..1] of Integer; begin a := 5; end.", "Incompatible types: 'Array', 'Integer'", "1:40"},
        {"var f: Double; begin Inc(f); end.", "Incompatible types: 'Integer', 'Extended'", "1:26"},
        {"begin ShowMessage(IntToStr(Abs(-1))); end.", "Incompatible types", "1:28"},
        {"var x: Integer; begin x := 1 shl 1.5; end.", "Incompatible types", "1:30"},
        {"function F: Integer; begin end; begin F := 1; end.", "Left side cannot be assigned to", "1:39"},
        {"const C = 1; begin C := 2; end.", "Left side cannot be assigned to", "1:20"},
        {"procedure P(a: Integer); begin end; begin P; end.", "Not enough actual parameters", "1:43"},
        {"procedure P; begin end; begin P(1); end.", "Too many actual parameters", "1:33"},
        {"var s: String; begin for s := 1 to 2 do ; end.", "For loop variable must be numeric variable", "1:26"},
        {"var a: Integer; a: String; begin end.", "Identifier redeclared: 'a'", "1:17"},
        {"procedure P; begin end; procedure P; begin end; begin end.", "Identifier redeclared: 'P'", "1:35"},
        {"var a: TNoSuch; begin end.", "Unknown type: 'TNoSuch'", "1:8"},
        {"begin if 1 = 1 ShowMessage('x'); end.", "'THEN' expected", "1:16"},
        {"begin while True ShowMessage('x'); end.", "'DO' expected", "1:18"},
        {"begin repeat until; end.", "Expression expected", "1:19"},
        {"begin case 1 of 1 ShowMessage('x'); end; end.", "':' expected", "1:19"},
        {"var i: Integer; begin for i := 1 too 3 do; end.", "'TO' or 'DOWNTO' expected", "1:34"},
        {"begin try ShowMessage('x'); end; end.", "'FINALLY' or 'EXCEPT' expected", "1:29"},
        {"begin ShowMessage('x') end", "'.' expected", "1:27"},
        {"begin ShowMessage('x'); end", "'.' expected", "1:28"},
        {"var s: String; begin s.Foo; end.", "Strings doesn't have properties or methods", "1:24"},
        {"var i: Integer; begin i[0] := 1; end.", "Array type required", "1:24"},
        {"var o: TObject; begin o[0] := nil; end.", "Class TObject does not have a default property", "1:24"},
        {"var L: TStringList; begin L.NoSuch; end.", "Undeclared identifier: 'NoSuch'", "1:29"},
        {"begin ShowMessage(TNoClass.Create); end.", "Undeclared identifier: 'TNoClass'", "1:19"},
        {"var o: TObject; begin if o is TNoClass then; end.", "Class type required", "1:31"},
        {"begin ShowMessage('abc); end.", "Unterminated string", "1:19"},
        {"begin { never closed", "Unterminated comment", "1:7"},
        {"begin x := 1 ? 2; end.", "Unexpected character '?'", "1:14"},
        {"begin Break; end.", "BREAK outside a loop", "1:7"},
        {"var x: Integer; begin x := ; end.", "Expression expected", "1:28"},
        {"begin if True then ShowMessage('a'); else ShowMessage('b'); end.", "Statement expected", "1:38"},
        {"begin goto done; end.", "GOTO is not supported", "1:7"},
        {"program X begin end.", "';' expected", "1:11"},
        {"begin ShowMessage('a')\n  ShowMessage('b');\nend.", "';' expected", "2:3"},
        {"var x: Integer = 'a'; begin end.", "Incompatible types: 'Integer', 'String'", "1:16"},
        {"const C: Integer = 1; begin end.", "'=' expected", "1:8"},
        {"begin ShowMessage(1, 2); end.", "Too many actual parameters", "1:22"},
        {"var x: array[0..2] of Integer begin end.", "';' expected", "1:31"},
        {"procedure P(var x: Integer); begin end; begin P(3); end.", "Variable required", "1:49"},
    };
    // A single Engine serves every case, so a failed compile must leave it ready for the next
    // source, with lastError replaced each time.
    Engine e;
    for (const Case &c : cases) {
        EXPECT_FALSE(e.compile(c.src)) << c.src;
        EXPECT_EQ(e.lastError().message, c.message) << c.src;
        EXPECT_EQ(e.lastError().position(), c.pos) << c.src;
        EXPECT_FALSE(e.lastError().runtime) << c.src;
    }
}

// Run-time cases add the script exception class, which a script's except block would see.
TEST(Diagnostics, RunTimeErrors)
{
    struct RtCase {
        const char *src;
        const char *message;
        const char *cls;
        const char *pos;
    };
    const RtCase cases[] = {
        {"var a, b: Integer;\nbegin\n  a := 1 div b;\nend.", "Division by zero", "EDivByZero", "3:3"},
        {"var a: Double;\nbegin\n  a := 0;\n  a := 1 / a;\nend.", "Floating point division by zero", "EZeroDivide",
         "4:3"},
        {"var s: String;\nbegin\n  s := 'abc';\n  s := s[5];\nend.", "String index 5 out of range (1..3)",
         "ERangeError", "4:3"},
        {"var a: array[1..3] of Integer;\nbegin\n  a[0] := 1;\nend.", "Index 0 out of bounds (1..3)", "ERangeError",
         "3:3"},
        {"var L: TStringList;\nbegin\n  L.Add('x');\nend.", "Object reference is nil", "EAccessViolation", "3:3"},
        {"begin\n  StrToInt('x1');\nend.", "'x1' is not a valid integer value", "EConvertError", "2:3"},
        {"begin\n  ShowMessage(Chr(70000));\nend.", "Character code 70000 out of range", "ERangeError", "2:3"},
        {"begin\n  ShowMessage(Sqrt(-1));\nend.", "Invalid floating point operation", "EInvalidOp", "2:3"},
        {"var v: Variant; i: Integer;\nbegin\n  v := 'abc';\n  i := v;\nend.",
         "Could not convert variant of type (String) into type (Integer)", "EVariantTypeCastError", "4:3"},
        {"begin\n  raise Exception.Create('custom');\nend.", "custom", "Exception", "2:3"},
        {"begin\n  RaiseException('plain');\nend.", "plain", "Exception", "2:3"},
        {"var a: array of Integer;\nbegin\n  SetLength(a, 2);\n  a[2] := 1;\nend.", "Index 2 out of bounds (0..1)",
         "ERangeError", "4:3"},
        {"begin\n  ShowMessage(EncodeDate(2023, 2, 29));\nend.", "Invalid argument to date encode", "EConvertError",
         "2:3"},
        {"var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.Delete(0);\nend.", "List index out of bounds (0)",
         "EStringListError", "4:3"},
        {"var f: TFileStream;\nbegin\n  f := TFileStream.Create('/nonexistent/x', fmOpenRead);\nend.",
         "Cannot open file \"/nonexistent/x\". No such file or directory", "EFOpenError", "3:3"},
    };
    // Unlike the compile table, each case gets a fresh Engine, so no variable or object state
    // carries from one script into the next.
    for (const RtCase &c : cases) {
        Engine e;
        Quiet q;
        // The dialogs are attached before compiling so that a script reaching ShowMessage neither
        // blocks nor fails for want of a host.
        e.setDialogs(&q);
        // ASSERT ends the test on a source that does not compile, since its execute result would
        // say nothing about run-time errors.
        ASSERT_TRUE(e.compile(c.src)) << c.src << ": " << e.lastError().message;
        // execute returns false when an exception leaves the script uncaught; lastError then
        // carries runtime set, the message, the class name and the position checked below.
        EXPECT_FALSE(e.execute()) << c.src;
        EXPECT_TRUE(e.lastError().runtime) << c.src;
        EXPECT_EQ(e.lastError().message, c.message) << c.src;
        EXPECT_EQ(e.lastError().className, c.cls) << c.src;
        EXPECT_EQ(e.lastError().position(), c.pos) << c.src;
    }
}

} // namespace
