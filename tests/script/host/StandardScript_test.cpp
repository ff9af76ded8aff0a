// The standard classes scripts use beside the player's controls: Screen and Application,
// the members every form adds, TRegistry over the registry file, and widgets, timers and
// file dialogs that scripts create themselves.
#include "controls/TAForm.h"
#include "script/host/QtBinding.h"
#include "script/host/StandardClasses.h"
#include "settings/Registry.h"
#include "settings/Settings.h"
#include "support/ScriptedDialogs.h"
#include "util/IniFile.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using orvanta::script::Engine;
using orvanta::script::Value;

namespace {

// Fixture giving each test a fresh engine and object registry with the standard classes
// registered, an empty registry file, and helpers that add named forms, run whole programs and
// read script variables back.
class StandardScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Deleting the registry file first keeps keys written by an earlier test from answering
        // the reads and KeyExists checks of this one.
        QFile::remove(Registry::fileName());
        // Bindings follow the class chain: QObject is bound as TComponent under TPersistent, then
        // TAForm under TComponent, and the standard classes are registered only after both.
        objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
        objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TComponent");
        RegisterStandardClasses(engine, objects);
    }

    // A form the script sees under its name, with one loaded component on it.
    TAForm *addForm(const QString &name)
    {
        // The form is owned by m_forms and lives until the fixture is torn down; the line edit is
        // its Qt child and goes with it.
        auto *f = new TAForm;
        f->setObjectName(name);
        auto *edit = new QLineEdit(f);
        edit->setObjectName(QStringLiteral("edName"));
        // The edit gets a kind and its name in componentNames, as a loaded component has; the
        // tests then expect FindComponent, ComponentCount and ControlCount to report it.
        edit->setProperty("_orvKind", QStringLiteral("TdbEdit"));
        f->componentNames.insert(edit->objectName());
        m_forms.emplace_back(f);
        // The form becomes a script global under its own name, reached through the handle the
        // registry gives it.
        engine.addObject(name.toStdString(), objects.handleOf(f));
        return f;
    }

    // Compiles and runs; the error message, empty when it ran.
    std::string run(const std::string &source)
    {
        // Execute runs only after a successful compile; a failure that leaves no message still
        // returns the non-empty "error", so an empty result always means the program compiled and
        // ran.
        if (!engine.compile(source) || !engine.execute())
            return engine.lastError().message.empty() ? "error" : engine.lastError().message;
        return {};
    }
    QString text(const char *variable) { return QString::fromStdU16String(engine.variable(variable).toStr()); }
    template<typename T> T *object(const char *variable)
    {
        // Maps the variable's handle back to its QObject through the registry; the cast yields
        // null when the object is missing or is not a T, which the tests check before use.
        return qobject_cast<T *>(objects.objectOf(engine.variable(variable).toHandle()));
    }

    Engine engine; // declared before objects: the object registry goes first
    HostObjects objects{engine};
    // Declared last, so the forms are destroyed first, before the registry and engine that hold
    // handles to them.
    std::vector<std::unique_ptr<TAForm>> m_forms;
};

TEST_F(StandardScript, ScreenListsTheFormsAndApplicationItsSettingsFile)
{
    addForm(QStringLiteral("frmA"));
    addForm(QStringLiteral("frmB"));
    // Captured after both forms exist, so N has to match every form TAForm knows of, not only
    // these two; the last index, FormCount - 1, must be frmB, the form added last.
    const QList<TAForm *> all = TAForm::allForms();
    ASSERT_EQ(run("var R, S: string; N: Integer;\n"
                  "begin N := Screen.FormCount; R := Screen.Forms[Screen.FormCount - 1].Name;\n"
                  "  S := Application.SettingsFile; end."),
              "");
    EXPECT_EQ(engine.variable("N").toInt(), all.size());
    EXPECT_EQ(text("R"), QStringLiteral("frmB"));
    EXPECT_EQ(text("S"), Settings::SettingsFile(TAForm::contextOf(TAForm::mainForm())));
    // Valid indexes run from 0 to FormCount - 1, so FormCount and -1 sit just outside each end and
    // both reads must fail.
    EXPECT_NE(run("var F: TAForm; begin F := Screen.Forms[Screen.FormCount]; end."), "");
    EXPECT_NE(run("var F: TAForm; begin F := Screen.Forms[-1]; end."), "");
}

TEST_F(StandardScript, FormsFindTheirComponentsAndCountTheirControls)
{
    addForm(QStringLiteral("frmA"));
    // FindComponent is asked for 'EDNAME' and must return edName, so the lookup ignores case; an
    // unknown name yields nil rather than an error, and Components and Controls both list the
    // single edit.
    ASSERT_EQ(run("var R, Missing: string; N, C: Integer;\n"
                  "begin\n"
                  "  R := frmA.FindComponent('EDNAME').Name;\n"
                  "  if frmA.FindComponent('nothing') = nil then Missing := 'nil';\n"
                  "  N := frmA.ComponentCount; C := frmA.ControlCount;\n"
                  "  R := R + ',' + frmA.Components[0].Name + ',' + frmA.Controls[0].Name;\n"
                  "end."),
              "");
    EXPECT_EQ(text("R"), QStringLiteral("edName,edName,edName"));
    EXPECT_EQ(text("Missing"), QStringLiteral("nil"));
    EXPECT_EQ(engine.variable("N").toInt(), 1);
    EXPECT_EQ(engine.variable("C").toInt(), 1);
    // With one component, index 1 is past the end; both that and a BorderStyle of 9 must end in
    // script errors.
    EXPECT_NE(run("begin frmA.Components[1].Name := 'x'; end."), "");
    EXPECT_NE(run("begin frmA.BorderStyle := 9; end."), "");
}

TEST_F(StandardScript, RegistryRoundTripInTheRegistryFile)
{
    // OpenKey gets the key first with a leading backslash and then without one, and both reach the
    // same key; after RootKey switches to HKEY_LOCAL_MACHINE the same path must not exist.
    ASSERT_EQ(run("var R: TRegistry; S: string; I: Integer; B, Gone, Other: Boolean; F: Double;\n"
                  "begin\n"
                  "  R := TRegistry.Create;\n"
                  "  R.RootKey := HKEY_CURRENT_USER;\n"
                  "  if not R.OpenKey('\\Software\\Test', True) then raise Exception.Create('open');\n"
                  "  R.WriteString('Name', 'Ann'); R.WriteInteger('Count', 42); R.WriteBool('On', True);\n"
                  "  R.WriteFloat('Rate', 1.5); R.WriteString('Temp', 'x');\n"
                  "  R.CloseKey;\n"
                  "  R.OpenKey('Software\\Test', False);\n"
                  "  S := R.ReadString('Name'); I := R.ReadInteger('Count'); B := R.ReadBool('On'); F := "
                  "R.ReadFloat('Rate');\n"
                  "  R.DeleteValue('Temp'); Gone := not R.ValueExists('Temp');\n"
                  "  R.RootKey := HKEY_LOCAL_MACHINE;\n"
                  "  Other := R.KeyExists('\\Software\\Test');\n"
                  "  R.Free;\n"
                  "end."),
              "");
    EXPECT_EQ(text("S"), QStringLiteral("Ann"));
    EXPECT_EQ(engine.variable("I").toInt(), 42);
    EXPECT_TRUE(engine.variable("B").toBool());
    EXPECT_DOUBLE_EQ(engine.variable("F").toFloat(), 1.5);
    EXPECT_TRUE(engine.variable("Gone").toBool());
    EXPECT_FALSE(engine.variable("Other").toBool()) << "each root is a namespace of its own";
    // The player reads the same values.
    EXPECT_EQ(Registry::readString(QStringLiteral("Software\\Test\\"), QStringLiteral("Name")), QStringLiteral("Ann"));

    // A new TRegistry is used without setting RootKey; opening Deeper with True creates it under
    // Software\Test, and DeleteKey on Software\Test must take Deeper with it.
    ASSERT_EQ(run("var R: TRegistry; Sub, Gone: Boolean;\n"
                  "begin R := TRegistry.Create; R.OpenKey('Software\\Test\\Deeper', True);\n"
                  "  R.CloseKey; Sub := R.KeyExists('Software\\Test\\Deeper');\n"
                  "  R.DeleteKey('Software\\Test'); Gone := not R.KeyExists('Software\\Test\\Deeper'); end."),
              "");
    EXPECT_TRUE(engine.variable("Sub").toBool());
    EXPECT_TRUE(engine.variable("Gone").toBool());
}

TEST_F(StandardScript, RegistryRefusesWhatWouldLeaveItsKeyOrBreakTheFile)
{
    // Each case is a whole program, and fails says whether run must report an error; the first
    // three expect OpenKey to return False without error for a key with .., one naming another
    // root, and one holding brackets and a line break.
    struct Case {
        const char *script;
        bool fails;
    } cases[] = {
        {"var R: TRegistry; begin R := TRegistry.Create; if R.OpenKey('Software\\..\\..\\x', True) then raise "
         "Exception.Create('opened'); end.",
         false},
        {"var R: TRegistry; begin R := TRegistry.Create; if R.OpenKey('HKEY_LOCAL_MACHINE\\x', True) then raise "
         "Exception.Create('opened'); end.",
         false},
        {"var R: TRegistry; begin R := TRegistry.Create; if R.OpenKey('a]' + #10 + '[b', True) then raise "
         "Exception.Create('opened'); end.",
         false},
        {"var R: TRegistry; begin R := TRegistry.Create; R.WriteString('a', 'b'); end.", true},
        {"var R: TRegistry; begin R := TRegistry.Create; R.OpenKey('k', True); R.WriteString('a=b', 'c'); end.", true},
        {"var R: TRegistry; begin R := TRegistry.Create; R.OpenKey('k', True); R.WriteString('a', 'x' + #10 + "
         "'[evil]'); end.",
         true},
        {"var R: TRegistry; begin R := TRegistry.Create; R.OpenKey('k', True); R.ReadInteger('missing'); end.", true},
        {"var R: TRegistry; begin R := TRegistry.Create; R.RootKey := 12345; end.", true},
        {"var R: TRegistry; begin R := TRegistry.Create; R.Free; R.OpenKey('k', True); end.", true},
    };
    // The other cases must fail: writing before any OpenKey, a value name with '=', a value with a
    // line break, reading a missing integer, an unknown root, and a freed object.
    for (const Case &c : cases)
        EXPECT_EQ(run(c.script).empty(), !c.fails) << c.script;
    // After every case the file is read back as an ini file, and no section name may contain evil
    // or .., so nothing refused reached its structure.
    const IniFile ini(Registry::fileName());
    for (const QString &s : ini.sections())
        EXPECT_FALSE(s.contains(QLatin1String("evil")) || s.contains(QLatin1String(".."))) << s.toStdString();
    EXPECT_FALSE(ini.hasSection(QStringLiteral("evil")));
}

TEST_F(StandardScript, RegistrySectionsPerRoot)
{
    // These are the standard Windows values of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE; 7 is
    // neither root and is refused.
    const quint32 hkcu = 0x80000001u, hklm = 0x80000002u;
    struct Case {
        quint32 root;
        const char *current, *key, *section; // section "" = refused
    } cases[] = {
        {hkcu, "", "Software\\X", "Software\\X\\"},
        {hkcu, "", "\\Software\\X\\", "Software\\X\\"},
        {hkcu, "Software", "X", "Software\\X\\"},
        {hkcu, "Software", "\\Y", "Y\\"},
        {hkcu, "", "Software/X", "Software\\X\\"},
        {hklm, "", "Software\\X", "HKEY_LOCAL_MACHINE\\Software\\X\\"},
        {hkcu, "", "HKEY_LOCAL_MACHINE\\Software", ""},
        {hkcu, "", "Software\\..\\X", ""},
        {hkcu, "", "a[b", ""},
        {7, "", "Software", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RegistrySection(c.root, QString::fromUtf8(c.current), QString::fromUtf8(c.key)),
                  QString::fromUtf8(c.section))
            << c.key;
}

TEST_F(StandardScript, ScriptFormWithButtonRunsItsProcedureWhenClicked)
{
    // B is created owned by F and then parented to it; OnClick gets the address of Go, which
    // appends the Sender's caption on each click.
    ASSERT_EQ(run("var F: TForm; B: TButton; Clicked: string;\n"
                  "procedure Go(Sender: TObject);\n"
                  "begin Clicked := Clicked + TButton(Sender).Caption + ';'; end;\n"
                  "begin\n"
                  "  F := TForm.Create(nil); F.Caption := 'Mine'; F.Width := 200;\n"
                  "  B := TButton.Create(F); B.Parent := F; B.Caption := 'Go'; B.Left := 10;\n"
                  "  B.OnClick := @Go;\n"
                  "end."),
              "");
    auto *form = object<TAForm>("F");
    auto *button = object<QPushButton>("B");
    ASSERT_TRUE(form && button);
    // The Qt parent is the form's client area, while the script still sees F as both Parent and
    // Owner.
    EXPECT_EQ(button->parentWidget(), form->clientArea());
    EXPECT_TRUE(engine.evaluate("B.Parent = F").toBool());
    EXPECT_TRUE(engine.evaluate("B.Owner = F").toBool());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mine"));
    EXPECT_EQ(form->width(), 200);
    // A form the script creates joins the list TAForm keeps of its forms.
    EXPECT_TRUE(TAForm::allForms().contains(form));
    button->click();
    button->click();
    EXPECT_EQ(text("Clicked"), QStringLiteral("Go;Go;"));
    EXPECT_EQ(engine.evaluate("F.FindComponent('x') = nil").toBool(), true);

    // A cleared handler runs nothing.
    ASSERT_TRUE(engine.compile("var B2: TButton; C: Integer; procedure P(Sender: TObject); begin C := C + 1; end;\n"
                               "begin B2 := TButton.Create(nil); B2.OnClick := @P; B2.OnClick := nil; end."));
    // Assigning nil after a procedure must leave no handler, so the click below has to leave C at
    // 0.
    ASSERT_TRUE(engine.execute());
    object<QPushButton>("B2")->click();
    EXPECT_EQ(engine.variable("C").toInt(), 0);
}

TEST_F(StandardScript, ErrorsInEventProceduresAreShownAndStopThere)
{
    // The recorder takes the place of the player's dialogs and keeps each one shown; the test
    // installs nullptr at its end.
    ScriptedDialogs *dialogs = ScriptedDialogs::install();
    // Boom divides by zero; B.Click from the main body must show that error and return, so the
    // body goes on and sets After.
    ASSERT_EQ(run("var B: TButton; After: string;\n"
                  "procedure Boom(Sender: TObject); var x: Integer; begin x := 0; x := 10 div x; end;\n"
                  "begin B := TButton.Create(nil); B.OnClick := @Boom; B.Click; After := 'went on'; end."),
              "");
    EXPECT_EQ(text("After"), QStringLiteral("went on"));
    object<QPushButton>("B")->click(); // from the user this time
    // One dialog comes from the script's click and one from the Qt click, and the second's text
    // has to name Boom.
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Script error"));
    EXPECT_TRUE(dialogs->shown[1].text.contains(QLatin1String("Boom"))) << dialogs->shown[1].text.toStdString();
    Dialogs::install(nullptr);
}

TEST_F(StandardScript, WidgetsKeepTheirLinesAndItems)
{
    // Lines and Items act as string lists: Lines[0] := replaces a line, Items.Text with CR LF
    // splits into two items, and a combo box's Text follows its ItemIndex.
    ASSERT_EQ(run("var M: TMemo; C: TComboBox; L: TListBox; X: TCheckBox; R: string;\n"
                  "begin\n"
                  "  M := TMemo.Create(nil); M.Lines.Add('one'); M.Lines.Add('two'); M.Lines[0] := 'uno';\n"
                  "  C := TComboBox.Create(nil); C.Items.Add('red'); C.Items.Add('green'); C.ItemIndex := 1;\n"
                  "  L := TListBox.Create(nil); L.Items.Text := 'a' + #13#10 + 'b'; L.ItemIndex := 0;\n"
                  "  X := TCheckBox.Create(nil); X.Checked := True; X.Caption := 'Tick';\n"
                  "  R := M.Text + '|' + IntToStr(M.Lines.Count) + '|' + C.Text + '|' + IntToStr(L.Items.Count) + '|' "
                  "+ L.Items[L.ItemIndex]\n"
                  "    + '|' + X.Caption;\n"
                  "  if X.Checked then R := R + '|checked';\n"
                  "end."),
              "");
    // M.Text joins the memo's lines with a line feed.
    EXPECT_EQ(text("R"), QStringLiteral("uno\ntwo|2|green|2|a|Tick|checked"));
    // The memo has two lines, so index 5 is out of range; a button may not be its own parent.
    EXPECT_NE(run("var M: TMemo; begin M := TMemo.Create(nil); M.Lines[5] := 'x'; end."), "");
    EXPECT_NE(run("var B: TButton; begin B := TButton.Create(nil); B.Parent := B; end."), "");
}

TEST_F(StandardScript, TimerFiresOnlyWhenEnabledWithAHandler)
{
    // The timer is never enabled explicitly, yet with an interval and a handler it must be
    // running; Tick disables it from inside on its second call.
    ASSERT_EQ(
        run("var T: TTimer; Ticks: Integer;\n"
            "procedure Tick(Sender: TObject); begin Ticks := Ticks + 1; if Ticks = 2 then T.Enabled := False; end;\n"
            "begin T := TTimer.Create(nil); T.Interval := 5; T.OnTimer := @Tick; end."),
        "");
    auto *timer = object<QTimer>("T");
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    // Events are processed until two ticks or ten seconds, waiting up to 50 ms each round, so a
    // timer that never fires fails the check instead of hanging.
    const QDeadlineTimer deadline(10000);
    while (engine.variable("Ticks").toInt() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(engine.variable("Ticks").toInt(), 2);
    EXPECT_FALSE(timer->isActive());

    // With Enabled set False and no handler, the timer must stay inactive.
    ASSERT_EQ(run("var T: TTimer; begin T := TTimer.Create(nil); T.Enabled := False; T.Interval := 5; end."), "");
    EXPECT_FALSE(object<QTimer>("T")->isActive()) << "no handler, not enabled";
}

TEST_F(StandardScript, FreedObjectsAreScriptErrors)
{
    // Each program uses an object after Free and must fail; the last two create classes a script
    // may not create.
    const char *cases[] = {
        "var B: TButton; begin B := TButton.Create(nil); B.Free; B.Caption := 'x'; end.",
        "var B: TButton; begin B := TButton.Create(nil); B.Free; B.Click; end.",
        "var M: TMemo; begin M := TMemo.Create(nil); M.Free; M.Lines.Add('x'); end.",
        "var T: TTimer; begin T := TTimer.Create(nil); T.Free; T.Interval := 3; end.",
        "var F: TForm; begin F := TForm.Create(nil); F.Free; F.Show; end.",
        "var D: TOpenDialog; begin D := TOpenDialog.Create(nil); D.Free; D.Execute; end.",
        // Objects that only the player makes.
        "var S: TScreen; begin S := TScreen.Create; S.Name := 'x'; end.",
        "var L: TControlLines; begin L := TControlLines.Create; L.Add('x'); end.",
    };
    for (const char *script : cases)
        EXPECT_NE(run(script), "") << script;
}

TEST_F(StandardScript, FileDialogsAskThePlayersDialogs)
{
    ScriptedDialogs *dialogs = ScriptedDialogs::install();
    // Answers are handed out in order: the open dialog gets the path, the save dialog a null
    // QString, after which the script expects Execute to return False and FileName to stay keep.
    dialogs->inputs = {QStringLiteral("/tmp/chosen.txt"), QString()};
    ASSERT_EQ(run("var D: TOpenDialog; S: TSaveDialog; R: string;\n"
                  "begin D := TOpenDialog.Create(nil); D.Filter := 'Text|*.txt'; D.Title := 'Pick';\n"
                  "  if D.Execute then R := D.FileName;\n"
                  "  S := TSaveDialog.Create(nil); S.FileName := 'keep';\n"
                  "  if not S.Execute then R := R + '|' + S.FileName; end."),
              "");
    EXPECT_EQ(text("R"), QStringLiteral("/tmp/chosen.txt|keep"));
    ASSERT_EQ(dialogs->shown.size(), 2);
    // Each dialog is recorded with its kind, and the open dialog's caption is the script's Title.
    EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("open"));
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Pick"));
    EXPECT_EQ(dialogs->shown[1].kind, QStringLiteral("save"));
    Dialogs::install(nullptr);
}

// A project form outlives the engines that bind events to it, and a second engine comes and
// goes while the first one runs: the first engine's events (a form's own, a tree view's) reach
// it while it lives, and nothing once it is gone.
TEST(StandardScriptEngines, EventsReachTheirOwnEngineOnlyWhileItLives)
{
    // The form is made outside any engine and outlives both; setUp repeats the fixture's bindings
    // for each engine and adds the form as frmA.
    auto form = std::make_unique<TAForm>();
    form->setObjectName(QStringLiteral("frmA"));
    auto setUp = [&form](Engine &e, HostObjects &objects) {
        objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
        objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TComponent");
        RegisterStandardClasses(e, objects);
        e.addObject("frmA", objects.handleOf(form.get()));
    };
    auto first = std::make_unique<Engine>();
    auto firstObjects = std::make_unique<HostObjects>(*first);
    setUp(*first, *firstObjects);
    {
        // The second engine creates a tree view on frmA and is destroyed at the end of this block;
        // the first engine's events below must still reach the first engine.
        Engine second;
        HostObjects secondObjects(second);
        setUp(second, secondObjects);
        ASSERT_TRUE(second.compile("var T: TTreeView; begin T := TTreeView.Create(frmA); end.") && second.execute());
        ASSERT_TRUE(first->compile("var Shown, Changed: Integer; T: TTreeView;\n"
                                   "procedure Show(Sender: TObject); begin Shown := Shown + 1; end;\n"
                                   "procedure Change(Sender: TObject; Node: TTreeNode);\n"
                                   "begin Changed := Changed + 1; end;\n"
                                   "begin frmA.OnShow := @Show;\n"
                                   "  T := TTreeView.Create(frmA); T.Items.Add(nil, 'a'); T.Items.Add(nil, 'b');\n"
                                   "  T.OnChange := @Change; end.")
                    && first->execute())
            << first->lastError().message;
    }
    auto *tree = qobject_cast<QTreeWidget *>(firstObjects->objectOf(first->variable("T").toHandle()));
    ASSERT_TRUE(tree);

    // Moving the current item to the second node and back to the first counts two changes; showing
    // the form counts one OnShow.
    tree->setCurrentItem(tree->topLevelItem(1));
    tree->setCurrentItem(tree->topLevelItem(0));
    form->show();
    EXPECT_EQ(first->variable("Changed").toInt(), 2);
    EXPECT_EQ(first->variable("Shown").toInt(), 1);
    form->hide();

    // The registry goes before its engine, as in the fixture; the form is then shown again with no
    // engine left to run Show, and must still become visible.
    firstObjects.reset();
    first.reset();
    form->show(); // would run a procedure of the engine that is gone
    EXPECT_TRUE(form->isVisible());
}

} // namespace
