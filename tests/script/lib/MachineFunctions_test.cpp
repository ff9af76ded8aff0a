// Sounds, ICMP echo, hints, the self-closing message box and console output, through a
// project script run by the player's host, as users write them.
#include "app/TfrmMainVorn.h"
#include "controls/TdbPageControl.h"
#include "controls/TdbTabSheet.h"
#include "core/Dialogs.h"
#include "db/sqlite/SqliteConnection.h"
#include "script/host/TScript.h"
#include "script/lib/LibMachine.h"
#include "settings/AppContext.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedProject.h"
#include "support/TestProject.h"
#include "util/IcmpPing.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A main form with edTop on it and edInner on tsTwo, the second tab of pcPages. The hint test
// needs a control that sits on a page that is not shown.
const QByteArray Forms = "<main><frmMain Caption='Main' Width='400' Height='300' ScriptEnabled='True'>"
                         "<TdbEdit Name='edTop' Left='0' Top='0' Width='100' Height='22'/>"
                         "<TdbPageControl Name='pcPages' Left='0' Top='40' Width='300' Height='200'>"
                         "<TdbTabSheet Name='tsOne' Caption='One'/><TdbTabSheet Name='tsTwo' Caption='Two'>"
                         "<TdbEdit Name='edInner' Left='8' Top='8' Width='100' Height='22'/></TdbTabSheet>"
                         "</TdbPageControl></frmMain></main>";

// PingLocal joins every result with commas into one string that the test compares whole. PingEx
// reports its average through Avg, preset to -1 or -7 so the test can see whether it was written.
// Sounds plays one known beep, two others and three files. Boxes returns the numeric answer of the
// timed box.
const char *Script = R"(
function PingLocal: string;
var Avg: Double;
begin
  Result := BoolToStr(Ping('127.0.0.1', True, 2000), True);
  Avg := -1;
  Result := Result + ',' + BoolToStr(PingEx('localhost', 3, Avg), True) + ',' + BoolToStr(Avg >= 0, True);
  Avg := -7;
  Result := Result + ',' + BoolToStr(PingEx('localhost', 0, Avg), True) + ',' + FloatToStr(Avg);
  Result := Result + ',' + BoolToStr(Ping(''), True);
  try Ping('', True); except Result := Result + ',' + ExceptionMessage; end;
end;

function Sounds(Wav, Junk: string): string;
begin
  MessageBeep(7);
  MessageBeep(-1);
  MessageBeep(3);
  Result := BoolToStr(PlaySound(Wav), True) + ',' + BoolToStr(PlaySound(Junk), True) + ','
    + BoolToStr(PlaySound(Wav + '.missing'), True);
end;

function Boxes(Ms: Integer): string;
begin
  Result := IntToStr(MessageDlgTimeOut('Saved.', 'Info', MB_YESNO or MB_ICONINFORMATION, Ms));
end;

procedure Hints;
begin
  ShowHint(edInner, 'Fill this in');
  ShowHint(edTop, 'At a point', 10, 20);
end;

begin
end.
)";

class MachineFunctions : public ScriptedProjectTest {
protected:
    void SetUp() override { openProject(Forms, Script); }
    // Clears the engine error first, so an error left by an earlier call is not charged to this
    // one. After the call it expects no script error and prints the function name and message if
    // there is one.
    QString call(const char *name, const QVariantList &args = {})
    {
        script->engine().clearError();
        const QString r = script->CallFunction(QString::fromLatin1(name), args).toString();
        EXPECT_TRUE(script->engine().lastError().ok) << name << ": " << script->engine().lastError().message;
        return r;
    }
};

TEST_F(MachineFunctions, PingAnswersOnLoopbackAndNamesItsErrors)
{
    // Probes ICMP directly first and skips where the process cannot send it, so the script is only
    // judged where a ping can work.
    const PingResult probe = IcmpPing(QStringLiteral("127.0.0.1"), 2000);
    if (!probe.sent)
        GTEST_SKIP() << "ICMP is not allowed here: " << probe.error.toStdString();
    EXPECT_TRUE(probe.echoReply) << probe.error.toStdString();
    // Times 0 is True and leaves the average alone; an empty host is False, or an error.
    EXPECT_EQ(call("PingLocal"), QStringLiteral("True,True,True,True,-7,False,No host name was given"));
}

TEST_F(MachineFunctions, SoundsPlayFilesAndIgnoreUnknownBeeps)
{
    QTemporaryDir dir;
    // A tenth of a second of silence, as a WAV file.
    QByteArray wav("RIFF");
    const quint32 samples = 2205;
    auto le32 = [&](quint32 v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    auto le16 = [&](quint16 v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    // RIFF size is 36 header bytes after this field plus the data: 36 + 2205 × 2 = 4446.
    le32(36 + samples * 2);
    wav.append("WAVEfmt ");
    // PCM, mono, 22050 Hz, 44100 bytes per second (22050 × 2), 2-byte frames of 16 bits; 2205
    // samples at 22050 Hz is 0.1 s.
    le32(16), le16(1), le16(1), le32(22050), le32(44100), le16(2), le16(16);
    wav.append("data");
    le32(samples * 2);
    wav.append(QByteArray(samples * 2, '\0'));
    const QString good = dir.filePath(QStringLiteral("ok.wav")), junk = dir.filePath(QStringLiteral("junk.wav"));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav);
    f.close();
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("this is not a sound at all");
    j.close();

    // RequestedSounds keeps growing across the process, so only the entries after this count
    // belong to this call.
    const qsizetype before = orvanta::lib::RequestedSounds().size();
    // Where the machine has no sound device nothing can be played.
    const bool audible = !QMediaDevices::audioOutputs().isEmpty();
    EXPECT_EQ(call("Sounds", {good, junk}),
              audible ? QStringLiteral("True,False,False") : QStringLiteral("False,False,False"));
    const QStringList asked = orvanta::lib::RequestedSounds().mid(before);
    // 7 and -1 ask for nothing; 3 (the error sound) for one file, then the three plays.
    ASSERT_EQ(asked.size(), 4) << asked.join(QLatin1Char(' ')).toStdString();
    // The first request, from MessageBeep(3), names a file that exists on disk.
    EXPECT_TRUE(QFile::exists(asked.at(0))) << asked.at(0).toStdString();
}

TEST_F(MachineFunctions, TimedBoxAnswersOrClosesItself)
{
    // The scripted dialogs answer No, so the box returns its number without waiting.
    dialogs->answers = {Dialogs::No};
    EXPECT_EQ(call("Boxes", {5000}), QStringLiteral("7")); // IDNO
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].icon, Dialogs::Information);

    // The real box, left alone, closes itself with IDTIMEOUT.
    Dialogs::install(nullptr);
    // With a 150 ms limit and nobody answering, the box closes itself and returns 32000.
    EXPECT_EQ(call("Boxes", {150}), QStringLiteral("32000"));
}

TEST_F(MachineFunctions, HintOpensThePageOfItsControl)
{
    auto *pages = main->findChild<TdbPageControl *>(QStringLiteral("pcPages"));
    ASSERT_TRUE(pages);
    // Start on the first page so the hint must switch pages.
    pages->setActivePageIndex(0);
    call("Hints");
    EXPECT_EQ(pages->currentWidget(), main->findChild<TdbTabSheet *>(QStringLiteral("tsTwo")));
    // Both hints are recorded as dialogs of kind "hint", and the second is placed at the point the
    // script gave.
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("hint"));
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Fill this in"));
    EXPECT_EQ(dialogs->shown[1].at, QPoint(10, 20));
}

// A batch script prints with WriteLn and Write on standard output.
TEST(BatchScript, WriteLnPrintsToStandardOutput)
{
    // Runs the player as a separate process in batch mode, so real standard output can be read.
    TestProject project;
    project.write(QStringLiteral("forms.xml"), "<main><frmMain Caption='Main' Width='200' Height='100'/></main>");
    project.write(QStringLiteral("job.pas"),
                  "begin WriteLn('total: ' + IntToStr(6 * 7)); Write('a'); Write(1.5); "
                  "WriteLn; WriteLn('Привет'); end.");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets the system environment plus this variable set to 1.
    env.insert(QStringLiteral("ORVANTA_NO_KEYCHAIN"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORVANTA_PLAYER_EXE),
            {QStringLiteral("--batch"), QStringLiteral("--script"), project.path() + QStringLiteral("job.pas"),
             project.path()});
    // Waits up to 60 s for the process to finish.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // WriteLn with no arguments ends the line that Write started, and Write(1.5) prints "1.5". The
    // output is read as UTF-8 so the Cyrillic line compares equal.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("total: 42\na1.5\nПривет\n"));
}

} // namespace
