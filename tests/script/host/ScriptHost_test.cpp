// The project's script in a loaded project: the main block, forms and components by name,
// the routers' arguments and write-backs, the click hooks, OnSQLException, run-time errors,
// the compiled cache and batch scripts.
#include "actions/OnButtonClick.h"
#include "actions/SqlRun.h"
#include "app/TfrmMainVorn.h"
#include "controls/ModalForms.h"
#include "controls/TdbButton.h"
#include "controls/TdbEdit.h"
#include "controls/TdbStringGridEx.h"
#include "core/RunMode.h"
#include "core/ScriptSeam.h"
#include "db/SqlExec.h"
#include "db/sqlite/SqliteConnection.h"
#include "loader/FormsLoader.h"
#include "script/host/TScript.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedForms.h"
#include "support/TestProject.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

// The project's forms. frmMain has ScriptEnabled, and each dbOn* attribute names a procedure in
// Script: key, key-press and enter hooks on edName, before and after click hooks on btnGo, a
// failing hook on btnBoom and one procedure for every grid hook. frmOther is a second top-level
// form whose edOther is reached by its bare name. Renaming a procedure on either side makes its
// router test fail.
const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='300' Height='200' ScriptEnabled='True'>"
    "<TdbEdit Name='edName' Left='0' Top='0' Width='100' Height='22' dbOnKeyDown='NameKeyDown'"
    " dbOnKeyPress='NameKeyPress' dbOnEnter='NameEnter'/>"
    "<TdbEdit Name='edOut' Left='0' Top='30' Width='100' Height='22'/>"
    "<TdbButton Name='btnGo' Left='0' Top='60' Width='80' Height='25' dbActionType='adbNone'"
    " dbOnClick='BeforeGo' dbOnAfterClick='AfterGo'/>"
    "<TdbButton Name='btnBoom' Left='0' Top='90' Width='80' Height='25' dbActionType='adbNone' dbOnClick='Boom'/>"
    "<TdbStringGrid Name='grid' Left='100' Top='0' Width='150' Height='100' dbOnRowMove='GridRowMove'"
    " dbOnAfterRowMove='GridAfterMove' dbOnBeforeEdit='GridBeforeEdit' dbOnApplyEditText='GridApply'"
    " dbOnEditAccept='GridEditAccept' dbOnInputAccept='GridInputAccept' dbOnInputSelectCell='GridInputCell'/>"
    "</frmMain><frmOther Caption='Other' Width='200' Height='100'>"
    "<TdbEdit Name='edOther' Left='0' Top='0' Width='100' Height='22'/></frmOther></main>";

// Calls is a trace that each hook appends to and calls() reads back; CancelNext lets a test choose
// BeforeGo's Cancel from C++. NameKeyDown zeroes key 81, NameKeyPress turns 'a' into 'b', Boom
// divides by zero to raise a run-time error, and OnSQLException answers True only when the failing
// SQL contains 'handled'. The main block writes edOut through frmMain and copies frmOther's
// caption into edOther.
const char *Script = R"(
var Calls: string;
    CancelNext: boolean;

procedure NameKeyDown(Sender: TObject; var Key: Integer; Shift, Alt, Ctrl: Boolean);
begin
  Calls := Calls + 'down' + IntToStr(Key) + ';';
  if Key = 81 then Key := 0;
end;

procedure NameKeyPress(Sender: TObject; var Key: string);
begin
  if Key = 'a' then Key := 'b';
end;

procedure NameEnter(Sender: TObject);
begin
  Calls := Calls + 'enter:' + TComponent(Sender).Name + ';';
end;

procedure GridRowMove(Sender: TObject; FromPos, ToPos: Integer; var Accept: Boolean);
begin
  Calls := Calls + 'move' + IntToStr(FromPos) + '>' + IntToStr(ToPos) + ';';
  Accept := FromPos <> 0;
end;

procedure GridAfterMove(Sender: TObject; FromPos, ToPos: Integer);
begin
  Calls := Calls + 'moved;';
end;

procedure GridBeforeEdit(Sender: TObject; ACol, ARow: Integer; var Accept: Boolean);
begin
  Accept := ACol > 0;
end;

procedure GridApply(Sender: TObject; ACol, ARow: Integer; var Value: string);
begin
  Value := UpperCase(Value);
end;

procedure GridEditAccept(Sender: TObject; ACol, ARow: Integer; Value: string; var Accept: Boolean);
begin
  Accept := Value <> '';
end;

procedure GridInputAccept(Sender: TObject; var Accept: Boolean);
begin
  Accept := False;
end;

procedure GridInputCell(Sender: TObject; ACol: Integer);
begin
  Calls := Calls + 'input' + IntToStr(ACol) + ';';
end;

procedure BeforeGo(Sender: TObject; var Cancel: Boolean);
begin
  Calls := Calls + 'before;';
  Cancel := CancelNext;
end;

procedure AfterGo(Sender: TObject);
begin
  Calls := Calls + 'after;';
end;

procedure Boom(Sender: TObject; var Cancel: Boolean);
var x: Integer;
begin
  x := 0;
  x := 10 div x;
end;

function OnSQLException(Sender: TObject; Msg, SQL: string): Boolean;
begin
  Calls := Calls + 'sqlerror;';
  Result := Pos('handled', SQL) > 0;
end;

begin
  frmMain.edOut.Text := 'main block ran';
  edOther.Text := frmOther.Caption;
end.
)";

// Each test starts from a fresh temporary project holding Forms and Script, with the forms open
// and the script attached but not yet run. Tests call RunScript themselves, so the main block runs
// inside the test and a failure can be reported there.
class ScriptHost_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Player state is reset both before and after each test, so state left by an earlier test
        // does not carry into this one.
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        project.write(QStringLiteral("forms.xml"), Forms);
        project.write(QStringLiteral("Script/script.pas"), Script);
        // The forms and script files are written before OpenScriptedForms runs, so the loader
        // reads this test's Forms and Script from the temporary project folder; app must also hold
        // the folder and the connection by then, because OpenScriptedForms is handed &app.
        app.ProjectFolder = project.path();
        // Each test gets its own empty in-memory SQLite database, so no table exists;
        // SqlErrorsGoToTheScriptFirst relies on that when it queries the table nowhere.
        SQLConnection().open(QStringLiteral(":memory:"), true);
        app.connection = &SQLConnection();
        OpenScriptedForms(project.path(), main, script, &app);
    }
    void TearDown() override
    {
        // The main form is destroyed before player state is reset.
        main.reset();
        ResetPlayerState();
    }
    // Reads the script's global Calls through the engine and converts the UTF-16 result into a
    // QString.
    QString calls() { return QString::fromStdU16String(script->engine().variable("Calls").toStr()); }
    // Searches only the main form's children by object name. Qt's findChild returns nullptr when
    // no child of type T has that name.
    template<class T> T *find(const char *name) { return main->findChild<T *>(QString::fromLatin1(name)); }
    // frmOther is not a child of the main form, so it is found among every open form by object
    // name; nullptr when it is not open.
    TAForm *other()
    {
        for (TAForm *f : TAForm::allForms())
            if (f->objectName() == QLatin1String("frmOther"))
                return f;
        return nullptr;
    }

    TestProject project;
    // Captures each box the program shows and supplies queued answers; it is replaced each time
    // forms are reopened.
    ScriptedDialogs *dialogs = nullptr;
    AppContext app;
    std::unique_ptr<TfrmMainVorn> main;
    // Set by OpenScriptedForms; tests reach the engine and the run calls through it.
    TScript *script = nullptr;
};

TEST_F(ScriptHost_, MainBlockSeesFormsAndComponentsByName)
{
    // The dialog texts are streamed into the failure message, so a compile error's box shows up in
    // the test output.
    ASSERT_TRUE(script->RunScript()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(find<TdbEdit>("edOut")->text(), QStringLiteral("main block ran"));
    EXPECT_EQ(other()->findChild<TdbEdit *>(QStringLiteral("edOther"))->text(), QStringLiteral("Other"));
}

TEST_F(ScriptHost_, RoutersPassArgumentsAndTakeBackKeys)
{
    ASSERT_TRUE(script->RunScript());
    auto *edit = find<TdbEdit>("edName");
    int key = 81; // Q: the procedure swallows it
    // The router passes key by reference and writes Key back after the procedure runs: 81 comes
    // back as 0.
    emit edit->OnKeyDown(key, 0);
    EXPECT_EQ(key, 0);
    // Any key other than 81 comes back unchanged.
    key = 65;
    emit edit->OnKeyDown(key, 0);
    EXPECT_EQ(key, 65);
    QChar ch(u'a');
    // The key-press router takes back a string Key as a QChar: 'a' becomes 'b'.
    emit edit->OnKeyPress(ch);
    EXPECT_EQ(ch, QChar(u'b'));
    emit edit->OnEnter();
    // NameKeyPress adds nothing to the trace, so only the two key-downs and the enter appear, in
    // call order.
    EXPECT_EQ(calls(), QStringLiteral("down81;down65;enter:edName;"));
}

TEST_F(ScriptHost_, GridRoutersTakeBackAcceptAndText)
{
    ASSERT_TRUE(script->RunScript());
    auto *grid = find<TdbStringGridEx>("grid");
    bool accept = true;
    // GridRowMove sets Accept to FromPos <> 0, so a move from row 0 is refused and a move from row
    // 1 is allowed.
    emit grid->OnRowMove(0, 2, accept);
    EXPECT_FALSE(accept);
    accept = true;
    emit grid->OnRowMove(1, 2, accept);
    EXPECT_TRUE(accept);
    emit grid->OnAfterRowMove(1, 2);
    accept = true;
    // GridBeforeEdit accepts only ACol > 0, so column 0 refuses the edit.
    emit grid->OnBeforeEdit(0, 1, accept);
    EXPECT_FALSE(accept);
    QString value = QStringLiteral("abc");
    // Value is taken back after the script upper-cases it: "abc" becomes "ABC".
    emit grid->OnApplyEditText(1, 1, value);
    EXPECT_EQ(value, QStringLiteral("ABC"));
    accept = true;
    // GridEditAccept refuses an empty Value.
    emit grid->OnEditAccept(1, 1, QString(), accept);
    EXPECT_FALSE(accept);
    accept = true;
    // GridInputAccept always answers False, so the true passed in comes back false.
    emit grid->OnInputAccept(accept);
    EXPECT_FALSE(accept);
    emit grid->OnInputSelectCell(2);
    // Only the procedures that append to Calls show up in the trace: the two row moves, the
    // after-move and the input cell.
    EXPECT_EQ(calls(), QStringLiteral("move0>2;move1>2;moved;input2;"));
}

TEST_F(ScriptHost_, ClickHooksCancelAndFollow)
{
    ASSERT_TRUE(script->RunScript());
    auto *go = find<TdbButton>("btnGo");
    // The button is given an action, with a result control that does not exist. The test then
    // expects no box at all once BeforeGo has cancelled the click.
    go->dbActionType = adbSearch;
    go->dbResultControl = QStringLiteral("nowhere");
    // With CancelNext True, BeforeGo sets Cancel, and neither the action nor AfterGo follows.
    script->engine().setVariable("CancelNext", orvanta::script::Value::boolean(true));
    go->click();
    EXPECT_EQ(calls(), QStringLiteral("before;"));
    EXPECT_TRUE(dialogs->shown.isEmpty());
    script->engine().setVariable("CancelNext", orvanta::script::Value::boolean(false));
    go->dbActionType = adbNone;
    go->click();
    EXPECT_EQ(calls(), QStringLiteral("before;before;")); // adbNone: no after-click
}

TEST_F(ScriptHost_, SqlErrorsGoToTheScriptFirst)
{
    ASSERT_TRUE(script->RunScript());
    // The table nowhere does not exist, so ExecSQL fails. The SQL contains 'handled', so
    // OnSQLException answers True and no box follows.
    EXPECT_FALSE(ExecSQL(SQLConnection(), QStringLiteral("SELECT handled FROM nowhere"), main.get(), main.get()));
    EXPECT_TRUE(dialogs->shown.isEmpty()); // the script answered True
    // No box is shown yet here; the answer queued now is for the box that follows when the script
    // answers False for the next query.
    dialogs->answers.push_back(Dialogs::No);
    EXPECT_FALSE(ExecSQL(SQLConnection(), QStringLiteral("SELECT x FROM nowhere"), main.get(), main.get()));
    ASSERT_EQ(dialogs->shown.size(), 1);
    // When the script answers False, the program shows its own error box, whose text contains
    // "Error message".
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("Error message")));
    // Both failures reached OnSQLException, whatever it answered.
    EXPECT_EQ(calls(), QStringLiteral("sqlerror;sqlerror;"));
}

TEST_F(ScriptHost_, RunTimeErrorsAreShownAndTheProgramGoesOn)
{
    ASSERT_TRUE(script->RunScript());
    // Boom divides by zero, which raises a run-time error inside the click hook.
    find<TdbButton>("btnBoom")->click();
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Script error"));
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("Boom"))) << dialogs->shown[0].text.toStdString();
    // The failed call is recorded on the host, while the program stays usable.
    EXPECT_TRUE(script->LastCallFailed());
    // The script still answers afterwards.
    find<TdbButton>("btnGo")->click();
    // The next click still runs BeforeGo after the earlier failure.
    EXPECT_TRUE(calls().contains(QStringLiteral("before;")));
}

TEST_F(ScriptHost_, CompileErrorsAndTheCompiledCache)
{
    // A compile error: the box, no main block.
    project.write(QStringLiteral("Script/script.pas"), "begin x := ; end.");
    // A compile error makes RunScript return false and shows one box. The message contains " at "
    // and the position.
    EXPECT_FALSE(script->RunScript());
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Script error"));
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral(" at ")));
    const QString dcu = project.path() + QStringLiteral("Script/script.dcu");
    // A failed compile writes no cache.
    EXPECT_FALSE(QFile::exists(dcu));

    // Debug mode writes the cache from the source; with the source gone the cache runs.
    auto fresh = [&] {
        main.reset();
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        OpenScriptedForms(project.path(), main, script, &app);
    };
    fresh();
    project.write(QStringLiteral("Script/script.pas"), Script);
    // The second flag turns debug mode on, in which a successful compile writes script.dcu next to
    // the source.
    RunMode::set({false, true});
    ASSERT_TRUE(script->RunScript());
    EXPECT_TRUE(QFile::exists(dcu));
    fresh();
    // With the source removed, only the cache is left, and the main block must still run from it.
    QFile::remove(project.path() + QStringLiteral("Script/script.pas"));
    ASSERT_TRUE(script->RunScript()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(find<TdbEdit>("edOut")->text(), QStringLiteral("main block ran"));
    // A damaged cache is a compile error, never a crash.
    fresh();
    // A cache that is not a compiled script is reported as a compile error with one box.
    project.write(QStringLiteral("Script/script.dcu"), "not a compiled script");
    EXPECT_FALSE(script->RunScript());
    EXPECT_EQ(dialogs->shown.size(), 1);
    // Debug mode with a compile error: the error also goes to the builder, and the cache
    // that was there stays as it was. Without debug mode nothing is sent.
    QStringList sent;
    // Records each compile error passed on to the builder as message@line:column, so the position
    // can be checked.
    SetScriptErrorTransfer([&sent](const QString &message, int line, int column) {
        sent << message + QStringLiteral("@%1:%2").arg(line).arg(column);
    });
    // The same compile error is run first without and then with debug mode. Only the debug run may
    // send.
    for (const bool debug : {false, true}) {
        fresh();
        RunMode::set({false, debug});
        project.write(QStringLiteral("Script/script.pas"), "begin\n  x := ; end.");
        EXPECT_FALSE(script->RunScript());
    }
    // Clears the transfer so that later runs send nothing to this lambda.
    SetScriptErrorTransfer({});
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].endsWith(QStringLiteral("@2:3"))) << sent[0].toStdString();
    QFile cache(dcu);
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    // The failed debug compile left the damaged cache byte for byte as it was.
    EXPECT_EQ(cache.readAll(), QByteArray("not a compiled script"));
    cache.close();
    QFile::remove(project.path() + QStringLiteral("Script/script.pas"));

    // Neither file: no script, silently.
    fresh();
    QFile::remove(dcu);
    // With neither script.pas nor script.dcu there is no script: RunScript succeeds and shows no
    // box.
    EXPECT_TRUE(script->RunScript());
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_F(ScriptHost_, BatchScriptsRunWithTheFormsAndHalt)
{
    ASSERT_TRUE(script->RunScript());
    // A batch script sees the open forms, both through frmMain and by bare component name. Halt's
    // argument becomes RunBatchScript's return value.
    project.write(QStringLiteral("job.pas"), "begin frmMain.edOut.Text := 'job'; Halt(3); end.");
    EXPECT_EQ(script->RunBatchScript(project.path() + QStringLiteral("job.pas")), 3);
    EXPECT_EQ(find<TdbEdit>("edOut")->text(), QStringLiteral("job"));
    project.write(QStringLiteral("ok.pas"), "begin edOut.Text := 'fine'; end.");
    // A batch script that ends normally returns 0.
    EXPECT_EQ(script->RunBatchScript(project.path() + QStringLiteral("ok.pas")), 0);
    project.write(QStringLiteral("bad.pas"), "begin nonsense end.");
    // A batch script that fails to compile returns 1.
    EXPECT_EQ(script->RunBatchScript(project.path() + QStringLiteral("bad.pas")), 1);
}

// ShowModal answers with the ModalResult the form was given while open, mrCancel otherwise.
TEST_F(ScriptHost_, ShowModalReturnsTheModalResult)
{
    ASSERT_TRUE(script->RunScript());
    project.write(QStringLiteral("modal.pas"), "begin Halt(frmOther.ShowModal); end.");
    // The hook runs while frmOther is open and sets the property that ShowModal reads back, 6
    // here.
    SetModalHook([](TAForm *f) { f->setProperty("_orvModalResult", 6); }); // as a button with mrYes would
    EXPECT_EQ(script->RunBatchScript(project.path() + QStringLiteral("modal.pas")), 6);
    SetModalHook([](TAForm *) {});
    // A hook that sets nothing leaves mrCancel, which comes back as 2.
    EXPECT_EQ(script->RunBatchScript(project.path() + QStringLiteral("modal.pas")), 2);
    // The hook is cleared so that it does not outlive the test.
    SetModalHook(nullptr);
}

// The *Ansi file methods write and read the configured Windows code page.
TEST_F(ScriptHost_, AnsiFilesUseTheConfiguredCodePage)
{
    ASSERT_TRUE(script->RunScript());
    const QString file = project.path() + QStringLiteral("ansi.txt");
    const QString text =
        QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD1\x96\xD1\x82 \xE2\x82\xAC"); // "Привіт €"
    // The code page and the bytes expected at the start of the written file.
    struct Case {
        int codePage;
        QByteArray bytes;
    } cases[] = {
        {1251, QByteArray("\xCF\xF0\xE8\xE2\xB3\xF2 \x88")},
        {1252, QByteArray("?????? \x80")}, // Cyrillic is not in the Western page
    };
    for (const Case &c : cases) {
        // setAnsiCodePage is a static setting on Engine, so it is restored to 1252 after the loop.
        orvanta::script::Engine::setAnsiCodePage(c.codePage);
        // The script saves the text as ANSI, clears the list and loads the file back. It halts
        // with 5 when the trimmed text differs; Trim drops the line break that the list's text
        // carries after the last line.
        project.write(QStringLiteral("ansi.pas"),
                      ("var L: TStringList; begin L := TStringList.Create; L.Text := '" + text.toUtf8()
                       + "'; L.SaveToFileAnsi('" + file.toUtf8() + "'); L.Clear; L.LoadFromFileAnsi('" + file.toUtf8()
                       + "'); if Trim(L.Text) <> '" + text.toUtf8() + "' then Halt(5); L.Free; end."));
        const int code = script->RunBatchScript(project.path() + QStringLiteral("ansi.pas"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Only the first bytes are compared, because the file also holds the line ending after the
        // text.
        EXPECT_EQ(f.readAll().left(c.bytes.size()), c.bytes) << c.codePage;
        EXPECT_EQ(code, c.codePage == 1251 ? 0 : 5) << c.codePage; // only 1251 brings the text back
    }
    // Resets the static code page to 1252, so the value set in the loop does not carry into later
    // tests.
    orvanta::script::Engine::setAnsiCodePage(1252);
}

// Registry key and value names reach the script's string lists.
TEST_F(ScriptHost_, RegistryNamesFillStringLists)
{
    // Each check halts with its own code, 2, 3 or 4, and only a full pass reaches Halt(9).
    // GetKeyNames lists only the direct subkeys of NamesTest, so Deep is not listed and the text
    // is 'Alpha' + #10 + 'Beta' + #10. Alpha holds the two values one and two, so Count is 2 and
    // L[1] is 'two'.
    ASSERT_TRUE(script->RunScript());
    project.write(
        QStringLiteral("reg.pas"),
        "var R: TRegistry; L: TStringList;\n"
        "begin\n"
        "  R := TRegistry.Create; L := TStringList.Create;\n"
        "  R.OpenKey('Software\\NamesTest\\Alpha', True); R.WriteString('one', '1'); R.WriteInteger('two', 2);\n"
        "  R.CloseKey; R.OpenKey('Software\\NamesTest\\Beta\\Deep', True); R.WriteString('x', 'y'); R.CloseKey;\n"
        "  R.OpenKey('Software\\NamesTest', False); R.GetKeyNames(L);\n"
        "  if L.Text <> 'Alpha' + #10 + 'Beta' + #10 then Halt(2);\n"
        "  R.CloseKey; R.OpenKey('Software\\NamesTest\\Alpha', False); R.GetValueNames(L);\n"
        "  if L.Count <> 2 then Halt(3);\n"
        "  if L[1] <> 'two' then Halt(4);\n"
        "  Halt(9);\n"
        "end.\n");
    EXPECT_EQ(script->RunBatchScript(project.path() + QStringLiteral("reg.pas")), 9)
        << dialogs->texts().join(QStringLiteral("\n")).toStdString();
}

// An edit showing a web address looks like a link; cleared, it looks as the project set it.
TEST_F(ScriptHost_, WebAddressesInEditsLookLikeLinks)
{
    // No script runs here. The edit changes its own look whenever its text is set.
    auto *out = find<TdbEdit>("edOut");
    out->setText(QStringLiteral("https://example.org"));
    EXPECT_EQ(out->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(out->font().underline());
    out->setText(QStringLiteral("plain"));
    EXPECT_NE(out->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(out->font().underline());
}

// What scripts see of controls under the names of the VCL: geometry, visibility, caption and
// text, colour, font, hint; the values are the widget's own, both ways.
TEST_F(ScriptHost_, ControlsOfferTheirVclProperties)
{
    ASSERT_TRUE(script->RunScript());
    project.write(QStringLiteral("props.pas"),
                  "begin\n"
                  "  edOut.Left := 40; edOut.Width := 150; edOut.Text := 'typed';\n"
                  "  edOut.Font.Size := 14; edOut.Font.Style := 1; edOut.Color := $0000FF;\n"
                  "  edOut.Hint := 'help'; edOut.Enabled := False;\n"
                  "  frmMain.Caption := 'Renamed ' + IntToStr(edOut.Left + edOut.Width);\n"
                  "  if edOut.Font.Size <> 14 then Halt(2);\n"
                  "  if not edName.Visible then Halt(3);\n"
                  "  edName.Visible := False;\n"
                  "end.\n");
    // The script halts with 2 or 3 when a value read back differs from the one written, and
    // otherwise ends with 0.
    EXPECT_EQ(script->RunBatchScript(project.path() + QStringLiteral("props.pas")), 0)
        << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    auto *out = find<TdbEdit>("edOut");
    EXPECT_EQ(out->geometry().left(), 40);
    EXPECT_EQ(out->width(), 150);
    EXPECT_EQ(out->text(), QStringLiteral("typed"));
    EXPECT_TRUE(out->font().bold());
    EXPECT_EQ(out->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(out->toolTip(), QStringLiteral("help"));
    EXPECT_FALSE(out->isEnabled());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Renamed 190"));
    EXPECT_TRUE(find<TdbEdit>("edName")->isHidden());
}

// A read site keeps frmMain.edOut between reads; once the component is gone the next read is
// a script error, not a read of freed memory. Texts of Qt's own classes are read directly.
TEST_F(ScriptHost_, KeptComponentsAndTextReadsFollowTheControls)
{
    ASSERT_TRUE(script->RunScript());
    // ReadOut reads frmMain.edOut.Text three times at one read site. Changing the text between
    // calls checks that the kept component gives the current text, not a stored one.
    project.write(QStringLiteral("reads.pas"),
                  "function ReadOut: string; var i: Integer; begin Result := '';\n"
                  "  for i := 1 to 3 do Result := Result + frmMain.edOut.Text + ';'; end;\n"
                  "begin\n"
                  "  frmMain.edOut.Text := 'a';\n"
                  "  if ReadOut <> 'a;a;a;' then Halt(2);\n"
                  "  frmMain.edOut.Text := 'b';\n"
                  "  if ReadOut <> 'b;b;b;' then Halt(3);\n"
                  "  if frmMain.btnGo.Caption <> frmMain.btnGo.Text then Halt(4);\n"
                  "end.\n");
    EXPECT_EQ(script->RunBatchScript(project.path() + QStringLiteral("reads.pas")), 0)
        << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    find<TdbButton>("btnGo")->setText(QStringLiteral("Go!"));
    auto &engine = script->engine();
    // Compiles straight into the engine, so ReadOut and ReadButton can be called from C++ after
    // edOut has been deleted.
    engine.compile("function ReadOut: string; var i: Integer; begin Result := '';\n"
                   "  for i := 1 to 3 do Result := Result + frmMain.edOut.Text + ';'; end;\n"
                   "function ReadButton: string; begin Result := frmMain.btnGo.Text; end;\n"
                   "begin end.");
    find<TdbEdit>("edOut")->setText(QStringLiteral("c"));
    EXPECT_EQ(engine.call("ReadOut", {}).toStr(), u"c;c;c;");
    EXPECT_EQ(engine.call("ReadButton", {}).toStr(), u"Go!");
    // Deletes the edit that ReadOut's read site keeps.
    delete find<TdbEdit>("edOut");
    // Clears any earlier error, so lastError can only come from the next call.
    engine.clearError();
    std::string message;
    // The failed read can come back either as a thrown ScriptError or as an error left on the
    // engine, so the test accepts both.
    try {
        engine.call("ReadOut", {});
        message = engine.lastError().ok ? "" : engine.lastError().message;
    } catch (const orvanta::script::ScriptError &e) {
        message = e.message;
    }
    EXPECT_NE(message.find("no longer exists"), std::string::npos) << message;
    // Reads of btnGo still work after edOut is gone.
    EXPECT_EQ(engine.call("ReadButton", {}).toStr(), u"Go!");
}

} // namespace

#include "db/Schema.h"
#include "db/SqlDialect.h"

#include <QProcess>

namespace {

// The example project driven by a batch script: its main block, a search through the button,
// the grid-change procedure, a grid filled by script on a form opened by script, Halt's code,
// and the database checked afterwards.
TEST(ExampleScript, BatchJobDrivesTheShop)
{
    ResetPlayerState();
    TestProject project;
    // Copies the shop example project into a temporary folder, so that the job's database change
    // stays out of the example.
    project.copyFrom(QStringLiteral("examples/shop"));
    {
        // Scoped so that this connection object is gone before the player process opens the same
        // file.
        SqliteConnection db;
        db.open(project.path() + QStringLiteral("sqlite.db"), true);
        // Creates the tables described in tables.ini, then runs sample-data.sql one non-empty line
        // at a time.
        for (const QString &sql : SqliteDialect().createTables(project.path() + QStringLiteral("tables.ini")))
            db.exec(sql);
        QFile data(project.path() + QStringLiteral("sample-data.sql"));
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        for (const QByteArray &line : data.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                db.exec(QString::fromUtf8(line));
    }
    // Each check halts with its own code from 2 to 9. Only a run that passes them all reaches
    // Halt(7), after the UPDATE.
    project.write(QStringLiteral("job.pas"),
                  "begin\n"
                  "  if Pos('Type a name', frmMain.lblSubtitle.Caption) = 0 then Halt(2);\n"
                  "  frmMain.edName.Text := 'ol';\n" // live search: the edit clicks the Search button
                  "  if frmMain.gridCustomers.RowCount <> 1 then Halt(3);\n"
                  "  if Pos('1 of 7 customers', frmMain.lblSubtitle.Caption) = 0 then Halt(4);\n"
                  "  if not (fsBold in frmMain.gridCustomers.Cell[0, 0].FontStyle) then Halt(8);\n" // a VIP
                  "  if frmMain.gridCustomers.Cell[5, 0].TextColor <> clGreen then Halt(9);\n"      // 1520.50
                  "  frmMain.btnStats.Click;\n"
                  "  if frmStats.gridStats.RowCount <> 3 then Halt(5);\n"
                  "  SQLExecute('UPDATE customers SET notes = ''seen by the job'' WHERE id = 1');\n"
                  "  Halt(7);\n"
                  "end.\n");
    // Output and errors are merged, so the player's output shows up when the exit code is wrong.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Runs the player executable named by ORVANTA_PLAYER_EXE in batch mode on job.pas, with the
    // project folder as its last argument.
    p.start(QStringLiteral(ORVANTA_PLAYER_EXE),
            {QStringLiteral("--batch"), QStringLiteral("--script"), project.path() + QStringLiteral("job.pas"),
             project.path()});
    // Gives the player up to 60 000 ms to finish.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 7) << p.readAll().toStdString();
    SqliteConnection db;
    // Opened with false this time: the database must already exist. The player's UPDATE must be in
    // it.
    db.open(project.path() + QStringLiteral("sqlite.db"), false);
    EXPECT_EQ(db.query(QStringLiteral("SELECT notes FROM customers WHERE id = 1"))->value(0).toString(),
              QStringLiteral("seen by the job"));
}

} // namespace

// Every class a project's script may name is known to the engine, so that no script fails to
// compile for a class name alone.
TEST_F(ScriptHost_, EveryRegisteredClassIsKnown)
{
    // The class names that a project's script may use.
    const char *names[] = {"TScreen",
                           "TdbEdit",
                           "TdbEditCount",
                           "TdbMemo",
                           "TdbCheckBox",
                           "TdbDateTimePicker",
                           "TdbMonthCalendar",
                           "TdbComboBox",
                           "TdbImage",
                           "TdbImageDataBase",
                           "TdbFileToDatabase",
                           "TEditButton",
                           "TdbLabel",
                           "TdbPanel",
                           "TdbGroupBox",
                           "TdbPageControl",
                           "TdbTabSheet",
                           "TdbTreeView",
                           "TMainMenu",
                           "TfrxPDFExport",
                           "TfrxRTFExport",
                           "TfrxXLSExport",
                           "TfrxHTMLExport",
                           "TfrxODTExport",
                           "TfrxODSExport",
                           "TfrxJPEGExport",
                           "TfrxTIFFExport",
                           "TMyConnectionOptions",
                           "TMyConnection",
                           "TCustomMyConnection",
                           "TMyQuery",
                           "TSQLConnection",
                           "TStatusBar",
                           "TList",
                           "TField",
                           "TFields",
                           "TOpenDialog",
                           "TApplication",
                           "TPicture",
                           "TBitmap",
                           "TImage",
                           "TBrush",
                           "TParam",
                           "TParams",
                           "TDAParams",
                           "TStringList",
                           "TMenuItem",
                           "TCell",
                           "TNxTextColumn",
                           "TNxListColumn",
                           "TNxDateColumn",
                           "TNxCustomColumn",
                           "TNxColumns",
                           "TNxGraphicColumn",
                           "TNxNumberColumn",
                           "TColumnFooter",
                           "TColumnPart",
                           "TColumnHeader",
                           "TNxSlideBounds",
                           "TRow",
                           "TMapOptions",
                           "TLocation",
                           "TBounds",
                           "TMapLabel",
                           "TMarker",
                           "TMarkers",
                           "TPolylineItem",
                           "TPolylines",
                           "TPolyline",
                           "TPathItem",
                           "TPath",
                           "TMapPolygon",
                           "TPolygonItem",
                           "TPolygons",
                           "TdbMap",
                           "TDataSet",
                           "TClientDataSet",
                           "TMargins",
                           "TfrxDBDataset",
                           "TfrxReportDataSets",
                           "TfrxDesigner",
                           "TfrxCustomExportFilter",
                           "TfrxReport",
                           "TTurboSmsUa",
                           "TClickatellCom",
                           "TWord",
                           "TRegistry",
                           "TdbButton",
                           "TSizeConstraints",
                           "TAForm",
                           "TfrmMainVorn",
                           "TWinControl",
                           "TNxScrollBar",
                           "TNxCheckBoxColumn",
                           "TdbStringGridEx",
                           "TComPort",
                           "TTreeView",
                           "TTreeNode",
                           "TMediaPlayer",
                           "TWebBrowser",
                           "TGanttSeries",
                           "TAxisGridPen",
                           "TCustomTeePanel",
                           "TChartValueList",
                           "TChartAxis",
                           "TChartAxes",
                           "TChartSeries",
                           "TTeeFont",
                           "TChart",
                           "TSeriesPointer",
                           "TChartPen",
                           "TTicks",
                           "TChartHiddenPen",
                           "THorizLineSeries",
                           "THorizAreaSeries",
                           "TChartShape",
                           "TBubbleSeries",
                           "TArrowSeries",
                           "TRegExp",
                           "TPrinter",
                           "TImageList",
                           "TIdPOP3",
                           "TIdMessage",
                           "TIdMessageParts",
                           "TIdEMailAddressItem",
                           "TIdAttachment",
                           "TIdText",
                           "TGIFImage",
                           "TWebGMapsAddress",
                           "TWebGMapsReverseGeocoding",
                           "TWebGMapsGeocoding",
                           "TDBXSqliteTransaction",
                           "TMyConnectionSSLOptions",
                           "TMemIniFile",
                           "TSearchObj"};
    ASSERT_TRUE(script->RunScript());
    QStringList missing;
    // Every name missing from the engine is collected, so one failure lists them all.
    for (const char *name : names)
        if (!script->engine().hasClass(name))
            missing << QString::fromLatin1(name);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
}
