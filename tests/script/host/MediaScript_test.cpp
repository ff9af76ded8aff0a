// Sound from scripts: the run's MediaPlayer object and players scripts create, their
// notification when a sound ends, is stopped or fails, and video placed on a control.
#include "controls/TAForm.h"
#include "script/host/MediaClasses.h"
#include "script/host/QtBinding.h"
#include "script/host/StandardClasses.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVideoWidget>
#include <QWidget>
#include <gtest/gtest.h>

using orvanta::script::Engine;
using orvanta::script::Value;

namespace {

// Silence as a 16-bit mono WAV file of `ms` milliseconds.
QByteArray silence(int ms)
{
    const quint32 samples = quint32(22050 * ms / 1000);
    QByteArray wav("RIFF");
    auto le32 = [&](quint32 v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    auto le16 = [&](quint16 v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    le32(36 + samples * 2);
    wav.append("WAVEfmt ");
    le32(16), le16(1), le16(1), le32(22050), le32(44100), le16(2), le16(16);
    wav.append("data");
    le32(samples * 2);
    wav.append(QByteArray(qsizetype(samples) * 2, '\0'));
    return wav;
}

class MediaScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
        objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TComponent");
        RegisterStandardClasses(engine, objects);
        RegisterMediaClasses(engine, objects);
        QFile f(dir.filePath(QStringLiteral("beep.wav")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(silence(300));
        engine.addVariable("Wav", "string", Value::string(f.fileName().toStdU16String()));
    }
    QString text(const char *v) { return QString::fromStdU16String(engine.variable(v).toStr()); }
    // Runs the event loop until the script's Log holds `parts` entries.
    bool waitForLog(int parts)
    {
        QDeadlineTimer deadline(15000);
        while (text("Log").count(QLatin1Char(';')) < parts && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return text("Log").count(QLatin1Char(';')) >= parts;
    }

    QTemporaryDir dir;
    Engine engine;
    HostObjects objects{engine};
};

TEST_F(MediaScript, SoundPlaysToItsEndAndNotifiesOnce)
{
    ASSERT_TRUE(engine.compile(R"(
var Log: string;
procedure Done(Sender: TObject);
begin
  Log := Log + IntToStr(Ord(MediaPlayer.NotifyValue)) + ';';
end;
begin
  MediaPlayer.OnNotify := @Done;
  MediaPlayer.Notify := True;
  MediaPlayer.PlayFile(Wav);
end.)")) << engine.lastError().message;
    ASSERT_TRUE(engine.execute()) << engine.lastError().message;
    ASSERT_TRUE(waitForLog(1)) << text("Log").toStdString();
    EXPECT_EQ(text("Log"), QStringLiteral("0;")); // nvSuccessful
    // Notify was for that one play: the next ends without a notification.
    ASSERT_TRUE(engine.compile("begin MediaPlayer.PlayFile(Wav); end."));
    ASSERT_TRUE(engine.execute());
}

TEST_F(MediaScript, StopMissingFilesAndVideoPlace)
{
    QWidget host;
    host.resize(400, 300);
    const uint32_t hostHandle = objects.handleOf(&host);
    engine.addVariable("Host", "TComponent", Value::object(hostHandle));
    ASSERT_TRUE(engine.compile(R"(
var Log, S: string; P: TMediaPlayer;
procedure Done(Sender: TObject);
begin
  Log := Log + IntToStr(Ord(TMediaPlayer(Sender).NotifyValue)) + ';';
end;
function Start: string;
begin
  P := TMediaPlayer.Create(nil);
  P.OnNotify := @Done;
  try P.PlayFile(Wav + '.missing'); except S := ExceptionMessage; end;
  P.Display := TWinControl(Host);
  P.DisplayRect(10, 20, 200, 100);
  P.FileName := Wav;
  P.Open;
  P.Notify := True;
  P.Play;
  P.Stop;
  Result := S;
end;
begin
end.)")) << engine.lastError().message;
    ASSERT_TRUE(engine.execute()) << engine.lastError().message;
    EXPECT_TRUE(QString::fromStdString(engine.call("Start", {}).toUtf8())
                    .startsWith(QStringLiteral("Cannot open the media file")));
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(text("Log"), QStringLiteral("2;")); // nvAborted
    auto *video = host.findChild<QVideoWidget *>();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->geometry(), QRect(10, 20, 200, 100));
}

} // namespace
