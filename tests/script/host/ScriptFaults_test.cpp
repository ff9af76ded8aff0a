// A project's script that goes wrong in the player: an event that never ends, a recursion
// without end (also through the player's own events), a script that allocates without end,
// a script that frees what the player still uses. The player shows a script error and goes
// on; nothing crashes.
#include "app/TfrmMainVorn.h"
#include "controls/TdbButton.h"
#include "controls/TdbEdit.h"
#include "core/RunMode.h"
#include "db/sqlite/SqliteConnection.h"
#include "script/host/TScript.h"
#include "settings/ScriptSettings.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedForms.h"
#include "support/TestProject.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace {

using orvanta::script::Value;

const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='300' Height='200' ScriptEnabled='True'>"
    "<TdbEdit Name='edOut' Left='0' Top='0' Width='100' Height='22'/>"
    "<TdbButton Name='btnLoop' Left='0' Top='30' Width='80' Height='25' dbActionType='adbNone' dbOnClick='Loop'/>"
    "<TdbButton Name='btnDeep' Left='0' Top='60' Width='80' Height='25' dbActionType='adbNone' dbOnClick='Deep'/>"
    "<TdbButton Name='btnAgain' Left='0' Top='90' Width='80' Height='25' dbActionType='adbNone'"
    " dbOnClick='Again'/>"
    "<TdbButton Name='btnSelf' Left='0' Top='120' Width='80' Height='25' dbActionType='adbNone'"
    " dbOnClick='FreeMyself'/>"
    "<TdbStringGrid Name='grid' Left='100' Top='0' Width='150' Height='100'/>"
    "</frmMain></main>";

const char *Script = R"(
var Depth, Ticks, Freed: Integer;
    T: TTimer;
    Made: TButton;
    s: string;
    sl: TStringList;

procedure Loop(Sender: TObject; var Cancel: Boolean);
begin
  while True do Ticks := Ticks + 1;
end;

function Level(n: Integer): Integer;
var a, b: Integer; t: string;
begin
  Depth := n;
  a := n + 1; t := IntToStr(a); b := Length(t);
  Result := Level(a) + b;
end;

procedure Deep(Sender: TObject; var Cancel: Boolean);
begin
  Level(1);
end;

// Recursion through the player: the handler clicks its own button.
procedure Again(Sender: TObject; var Cancel: Boolean);
begin
  Depth := Depth + 1;
  btnAgain.Click;
end;

procedure Counting(Sender: TObject);
begin
  Ticks := Ticks + 1000000;
end;

procedure LongButFinite;
var i: Integer;
begin
  T := TTimer.Create(frmMain);
  T.Interval := 1;
  T.OnTimer := @Counting;
  T.Enabled := True;
  for i := 1 to 200000 do Ticks := Ticks + 1;
  edOut.Text := 'done';
end;

procedure StopTimer;
begin
  T.Enabled := False;
end;

procedure Doubling; begin s := 'ab'; while True do s := s + s; end;
procedure HugeArray; var a: array of Integer; begin SetLength(a, 1000000000); end;
procedure EndlessList; begin sl := TStringList.Create; while True do sl.Add('line'); end;
procedure Hoard; begin sl := TStringList.Create; while True do sl.Add(StringOfChar('m', 1000000)); end;
procedure ReleaseHoard; begin sl.Free; sl := nil; end;

procedure FreeMain; begin frmMain.Free; end;
procedure FreeComponent; begin frmMain.edOut.Free; end;
procedure FreeByName; begin edOut.Free; end;
procedure FreeFirstForm; begin Screen.Forms[0].Free; end;
procedure FreeApplication; begin Application.Free; end;
procedure FreeGrid; begin grid.Free; end;
procedure FreeGridPart; begin grid.Columns.Free; end;
procedure FreeTitleFont; var C: TChart; begin C := TChart.Create(frmMain); C.Title.Font.Free; end;
procedure FreeMyself(Sender: TObject; var Cancel: Boolean); begin TdbButton(Sender).Free; end;
procedure FreeAndNilMain; var f: TObject; begin f := frmMain; FreeAndNil(f); end;

procedure MadeClick(Sender: TObject);
begin
  Freed := Freed + 1;
  TButton(Sender).Free;
end;
procedure MakeButton;
begin
  Made := TButton.Create(frmMain);
  Made.Parent := frmMain;
  Made.OnClick := @MadeClick;
end;
procedure UseMade; begin Made.Caption := 'again'; end;
procedure FreeMadeTwice; begin Made := TButton.Create(frmMain); Made.Free; Made.Free; end;

function StillThere: string;
begin
  edOut.Text := 'still';
  Result := frmMain.Caption + '/' + frmMain.edOut.Text + '/' + Screen.Forms[0].Name + '/' + grid.Name;
end;

begin
end.
)";

// Fixture that builds a project folder with the form and script above plus an in-memory SQLite
// connection. Each test then calls start, which opens the forms and runs the script. The files
// must be written in SetUp before start reads them.
class ScriptFaults_ : public ::testing::Test {
protected:
    // Player state is reset first so nothing from an earlier test leaks in. The dialogs are then
    // installed so every error box lands in dialogs->shown with its caption and text, where the
    // tests read it.
    void SetUp() override
    {
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        project.write(QStringLiteral("forms.xml"), Forms);
        project.write(QStringLiteral("Script/script.pas"), Script);
        app.ProjectFolder = project.path();
        // The database is the in-memory SQLite one, so no file is left behind. app keeps only a
        // pointer to the connection that SQLConnection() returns.
        SQLConnection().open(QStringLiteral(":memory:"), true);
        app.connection = &SQLConnection();
    }
    void TearDown() override
    {
        // The main form is destroyed before the shared player state is reset, so the next test
        // starts from nothing.
        main.reset();
        ResetPlayerState();
    }
    // settings.ini is written only when settings is non-empty, so calling start() with no argument
    // keeps whatever settings.ini a test wrote just before. The ASSERT stops only this helper, not
    // the calling test; its message is every recorded dialog text joined by newlines.
    void start(const QByteArray &settings = QByteArray())
    {
        if (!settings.isEmpty())
            project.write(QStringLiteral("settings.ini"), settings);
        OpenScriptedForms(project.path(), main, script, &app);
        ASSERT_TRUE(script->RunScript()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    }
    // findChild searches the whole tree of children under the main form for an object with this
    // name.
    template<class T> T *find(const char *name) { return main->findChild<T *>(QString::fromLatin1(name)); }
    // Reads a script global by name and converts it to an integer, for example Ticks or Depth.
    int64_t global(const char *name) { return script->engine().variable(name).toInt(); }
    // Runs a procedure as the player runs one; the text of the error box it ended with.
    QString failure(const char *procedure)
    {
        // Only a box raised during this call counts, because the count is compared before and
        // after. An empty result means the procedure ended without an error box, and the tests use
        // it as success. The value CallFunction returns is dropped here.
        const qsizetype before = dialogs->shown.size();
        script->CallFunction(QString::fromLatin1(procedure), {});
        return dialogs->shown.size() > before ? dialogs->shown.last().text : QString();
    }

    TestProject project;
    ScriptedDialogs *dialogs = nullptr;
    AppContext app;
    std::unique_ptr<TfrmMainVorn> main;
    // Set by OpenScriptedForms in start; null until then.
    TScript *script = nullptr;
};

// Each case traced: interactive with no key gives 30 s and batch gives 0 (off); an explicit key
// wins in both modes (5, 7); 0 and -3 give 0; the unreadable "soon" falls back to 30.
TEST_F(ScriptFaults_, TimeLimitComesFromSettingsAndIsOffInBatchModeUnlessSet)
{
    struct Case {
        bool batch;
        QByteArray settings;
        double seconds;
    };
    for (const Case &c : {Case{false, "", 30}, Case{true, "", 0}, Case{false, "[script]\ntimelimit=5\n", 5},
                          Case{true, "[script]\ntimelimit=7\n", 7}, Case{false, "[script]\ntimelimit=0\n", 0},
                          Case{false, "[script]\ntimelimit=-3\n", 0}, Case{false, "[script]\ntimelimit=soon\n", 30}}) {
        // Each case needs a fresh player because start opens the forms anew.
        main.reset();
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        // The first field chooses batch mode for this case.
        RunMode::set({c.batch, false});
        // An empty case still writes "[x]\n". start() with no argument writes nothing, so
        // otherwise the previous case's timelimit would stay in force.
        project.write(QStringLiteral("settings.ini"), c.settings.isEmpty() ? QByteArray("[x]\n") : c.settings);
        start();
        EXPECT_DOUBLE_EQ(script->engine().limits().maxSeconds, c.seconds) << c.settings.toStdString();
    }
    // Back to the default run mode so later tests do not run in batch mode.
    RunMode::set({});
}

TEST_F(ScriptFaults_, MemoryGuardComesFromSettings)
{
    constexpr size_t MB = size_t(1) << 20;
    // Both the expected default reserve and the limits come from the same machine size, so the
    // test holds on any host.
    const size_t reserve = ScriptSettings::reserveFor(ScriptSettings::machineMemoryBytes());
    struct Case {
        QByteArray settings;
        size_t maxResident; // SIZE_MAX: whatever the machine's container allows
        size_t minAvailable;
    };
    // Cases: no key gives a resident cap below machine memory plus the reserve; 512 gives 512 MB;
    // 0 turns both guards off, including the reserve; the unreadable "lots" behaves like no key.
    for (const Case &c :
         {Case{"", SIZE_MAX, reserve}, Case{"[script]\nmemorylimit=512\n", 512 * MB, reserve},
          Case{"[script]\nmemorylimit=0\n", 0, 0}, Case{"[script]\nmemorylimit=lots\n", SIZE_MAX, reserve}}) {
        main.reset();
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        // Overwrites settings.ini in every case, for the same reason as in the time-limit test.
        project.write(QStringLiteral("settings.ini"), c.settings.isEmpty() ? QByteArray("[x]\n") : c.settings);
        start();
        const auto &limits = script->engine().limits();
        // SIZE_MAX is only a marker here: the exact cap depends on the host, so only "below the
        // machine's memory" is checked.
        if (c.maxResident == SIZE_MAX)
            EXPECT_LT(limits.maxResidentBytes, ScriptSettings::machineMemoryBytes()) << c.settings.toStdString();
        else
            EXPECT_EQ(limits.maxResidentBytes, c.maxResident) << c.settings.toStdString();
        EXPECT_EQ(limits.minAvailableBytes, c.minAvailable) << c.settings.toStdString();
    }
    // The reserve follows the machine's size within its bounds.
    EXPECT_EQ(ScriptSettings::reserveFor(512 * MB), 64 * MB);
    // Worked values: 512 MB gives 64 MB, 2048 MB gives 128 MB and 24576 MB gives 256 MB of
    // reserve.
    EXPECT_EQ(ScriptSettings::reserveFor(2048 * MB), 128 * MB);
    EXPECT_EQ(ScriptSettings::reserveFor(24576 * MB), 256 * MB);
    // A container's limit counts where it is below the machine's memory; "max" and v1's
    // "no limit" number do not.
    const size_t machine = ScriptSettings::machineMemoryBytes(project.path() + QStringLiteral("none"));
    ASSERT_GT(machine, 0u);
    struct Group {
        const char *file;
        QByteArray content;
        size_t expected;
    };
    // 1073741824 bytes is 1024 MB and 536870912 is 512 MB, each capped by the machine's size.
    // "max" and the very large v1 value leave the machine size unchanged.
    for (const Group &g : {Group{"memory.max", "1073741824\n", std::min<size_t>(machine, 1024 * MB)},
                           Group{"memory.max", "max\n", machine},
                           Group{"memory/memory.limit_in_bytes", "9223372036854771712\n", machine},
                           Group{"memory/memory.limit_in_bytes", "536870912\n", std::min<size_t>(machine, 512 * MB)}}) {
        // A fresh folder per group, so only the one file written here can affect the result.
        TestProject root;
        root.write(QString::fromLatin1(g.file), g.content);
        EXPECT_EQ(ScriptSettings::machineMemoryBytes(root.path()), g.expected) << g.file << " " << g.content.data();
    }
}

// A script that keeps many long strings, each well within its cap, is stopped at the memory
// limit of settings.ini with a message that says where to raise it; the player goes on.
TEST_F(ScriptFaults_, AHoardingScriptStopsAtTheMemoryLimit)
{
    // On Linux, the first two fields of /proc/self/statm are the total and resident sizes in
    // pages.
    FILE *f = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(f, nullptr);
    unsigned long long size = 0, resident = 0;
    ASSERT_EQ(std::fscanf(f, "%llu %llu", &size, &resident), 2);
    std::fclose(f);
    // The limit is set 160 MB above what the test process already holds. For example, 40000
    // resident pages of 4096 bytes is about 156 MB, giving a limit of 316 MB. Hoard adds strings
    // of 1,000,000 characters, so it reaches this limit quickly.
    const unsigned long long limitMb = resident * sysconf(_SC_PAGESIZE) / (1u << 20) + 160;
    start("[script]\nmemorylimit=" + QByteArray::number(limitMb) + "\n");
    const QString text = failure("Hoard");
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Out of memory: the script was stopped at the program's memory limit of ")
                        + QString::number(limitMb) + QStringLiteral(" MB")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("raise memorylimit (MB) in settings.ini, section [script]")))
        << text.toStdString();
    EXPECT_TRUE(script->LastCallFailed());
    // Freeing the list hands its memory back, so StillThere is not stopped by the same limit.
    EXPECT_EQ(failure("ReleaseHoard"), QString());
    EXPECT_EQ(failure("StillThere"), QString());
    // "still" proves StillThere actually ran after the failure.
    EXPECT_EQ(find<TdbEdit>("edOut")->text(), QStringLiteral("still"));
}

// A click whose handler never ends: the box names the procedure and the settings key, and
// the player goes on (the next event runs with a fresh budget).
TEST_F(ScriptFaults_, EndlessEventStopsWithAClearErrorAndThePlayerGoesOn)
{
    // 0.05 s lets Loop spin for about 50 ms before the engine stops it.
    start("[script]\ntimelimit=0.05\n");
    find<TdbButton>("btnLoop")->click();
    // Exactly one box: the stopped handler does not raise a second one.
    ASSERT_EQ(dialogs->shown.size(), 1);
    const QString text = dialogs->shown[0].text;
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Script error"));
    EXPECT_TRUE(text.contains(QStringLiteral("time limit of 0.05 s in Loop"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("timelimit"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("settings.ini, section [script]"))) << text.toStdString();
    EXPECT_TRUE(script->LastCallFailed());
    // A positive count shows the loop really ran before it was stopped.
    EXPECT_GT(global("Ticks"), 0);
    EXPECT_EQ(failure("StillThere"), QString());
    EXPECT_EQ(find<TdbEdit>("edOut")->text(), QStringLiteral("still"));
}

// While a long event runs, the pulse paints but delivers nothing else: the script's own timer
// does not fire in the middle of the event, and no input reaches it.
TEST_F(ScriptFaults_, PaintingDuringALongEventNeverReentersTheScript)
{
    start();
    // Pulse 0 makes the engine paint at each check of the clock, the case most likely to let other
    // events in.
    script->engine().setPulse(TScript::PaintWhileBusy, 0); // at every look at the clock
    EXPECT_EQ(failure("LongButFinite"), QString());
    // LongButFinite starts a 1 ms timer whose handler adds 1,000,000. Had it fired even once
    // during the loop, Ticks would be at least 1,200,000 instead of exactly 200000.
    EXPECT_EQ(global("Ticks"), 200000) << "the timer's handler ran inside the event";
    EXPECT_EQ(find<TdbEdit>("edOut")->text(), QStringLiteral("done"));
    // The busy cursor set by the pulse is still in place right after the call.
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "the pulse shows the busy cursor";
    // Disables the timer so the processEvents below cannot run Counting.
    EXPECT_EQ(failure("StopTimer"), QString());
    QCoreApplication::processEvents(); // the busy cursor goes once control is back in the loop
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ScriptFaults_, EndlessRecursionIsAScriptErrorAlsoThroughThePlayer)
{
    // Deep recurses inside the script through Level. Again recurses through the player by clicking
    // its own button.
    start();
    for (const char *button : {"btnDeep", "btnAgain"}) {
        // Depth is reset per button, so "more than 50" measures only this button's recursion.
        script->engine().setVariable("Depth", Value::integer(0));
        const qsizetype before = dialogs->shown.size();
        find<TdbButton>(button)->click();
        ASSERT_EQ(dialogs->shown.size(), before + 1) << button << ": one box, not one per level";
        const QString text = dialogs->shown.last().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Stack overflow in "))) << button << ": " << text.toStdString();
        EXPECT_GT(global("Depth"), 50) << button;
    }
    // After the loop, the last box belongs to btnAgain, so it must name Again.
    EXPECT_TRUE(dialogs->shown.last().text.contains(QStringLiteral("Again")))
        << dialogs->shown.last().text.toStdString();
    EXPECT_EQ(failure("StillThere"), QString());
}

TEST_F(ScriptFaults_, ScriptsThatAllocateWithoutEndGetOutOfMemoryErrors)
{
    start();
    // Small caps, so that the test does not eat the machine's memory on the way.
    script->engine().limits().maxStringLength = 1 << 20;
    script->engine().limits().maxListCount = 10000;
    for (const char *procedure : {"Doubling", "HugeArray", "EndlessList"}) {
        const QString text = failure(procedure);
        EXPECT_FALSE(text.isEmpty()) << procedure;
        // Either wording is accepted: a "too ..." message for a cap, or "Out of memory".
        EXPECT_TRUE(text.contains(QStringLiteral("too")) || text.contains(QStringLiteral("Out of memory")))
            << procedure << ": " << text.toStdString();
        EXPECT_TRUE(script->LastCallFailed()) << procedure;
        EXPECT_EQ(failure("StillThere"), QString()) << "after " << procedure;
    }
}

// Objects the player owns refuse Free; every form, control and part is still there and
// answers afterwards.
TEST_F(ScriptFaults_, FreeingThePlayersObjectsIsRefused)
{
    start();
    struct Case {
        const char *procedure, *names;
    };
    // Form and controls are named in the message by their Name. Parts without their own name
    // (TApplication, TNxColumns, TTeeFont) are named by class.
    for (const Case &c :
         {Case{"FreeMain", "frmMain"}, Case{"FreeComponent", "edOut"}, Case{"FreeByName", "edOut"},
          Case{"FreeFirstForm", "frmMain"}, Case{"FreeApplication", "TApplication"}, Case{"FreeGrid", "grid"},
          Case{"FreeGridPart", "TNxColumns"}, Case{"FreeTitleFont", "TTeeFont"}, Case{"FreeAndNilMain", "frmMain"}}) {
        const QString text = failure(c.procedure);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot free "))) << c.procedure << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.names))) << c.procedure << ": " << text.toStdString();
        // StillThere touches the form, the edit, Screen.Forms[0] and the grid, so each must
        // survive the refused Free.
        EXPECT_EQ(failure("StillThere"), QString()) << "after " << c.procedure;
    }
    // A player's button freeing itself in its own OnClick: refused too, and it stays usable.
    const qsizetype before = dialogs->shown.size();
    find<TdbButton>("btnSelf")->click();
    ASSERT_EQ(dialogs->shown.size(), before + 1);
    EXPECT_TRUE(dialogs->shown.last().text.startsWith(QStringLiteral("Cannot free btnSelf")));
    // Runs any pending deferred deletion, so a deleteLater from the handler would take effect
    // before the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(find<TdbButton>("btnSelf"), nullptr);
    // The expected value is made of the caption, the edit's text set by StillThere, the first
    // form's name and the grid's name.
    EXPECT_EQ(script->CallFunction(QStringLiteral("StillThere"), {}).toString(),
              QStringLiteral("Main/still/frmMain/grid"));
}

// What the script made itself it may free, also from the object's own event: the object goes
// once the event is over, and a later use is an error, not a crash.
TEST_F(ScriptFaults_, ScriptsOwnObjectsAreFreedAfterTheEvent)
{
    start();
    EXPECT_EQ(failure("MakeButton"), QString());
    // objectOf maps the script's handle to the Qt object. The QPointer becomes null once that
    // object is destroyed, which makes the deletion observable.
    QPointer<QObject> made = script->objects().objectOf(script->engine().variable("Made").toHandle());
    auto *button = qobject_cast<QAbstractButton *>(made.data());
    ASSERT_NE(button, nullptr);
    // The click runs MadeClick, which counts the call in Freed and frees its own Sender.
    button->click();
    EXPECT_EQ(global("Freed"), 1);
    EXPECT_FALSE(made.isNull()) << "still there until the event is over";
    // Running the deferred deletions destroys the button, now that its event is over.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(made.isNull());
    // UseMade touches the destroyed button. FreeMadeTwice frees a new button twice. Both must fail
    // with an error that is not the refusal given for player objects.
    for (const char *procedure : {"UseMade", "FreeMadeTwice"}) {
        const QString text = failure(procedure);
        EXPECT_FALSE(text.isEmpty()) << procedure;
        EXPECT_FALSE(text.startsWith(QStringLiteral("Cannot free"))) << procedure << ": " << text.toStdString();
    }
    // Runs any deletion FreeMadeTwice left pending before the final check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(failure("StillThere"), QString());
}

} // namespace
