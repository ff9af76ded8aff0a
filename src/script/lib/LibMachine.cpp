// Sounds, ICMP echo, balloon hints, the self-closing message box and console output: the
// functions that reach the machine rather than the database or the files.
#include "script/lib/LibMachine.h"
#include "controls/TAForm.h"
#include "controls/TdbPageControl.h"
#include "controls/TdbTabSheet.h"
#include "core/Dialogs.h"
#include "script/lib/LibCommon.h"
#include "util/IcmpPing.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <memory>

namespace orvanta::lib {

namespace {

// ---- sounds

struct SoundState {
    std::unique_ptr<QTemporaryDir> tones; // our own tones, written once per run
    QPointer<QMediaPlayer> player;
    QStringList requested;
};
SoundState &sounds()
{
    static SoundState s;
    return s;
}

// A short sine tone (or two) as a 16-bit mono WAV file, for desktops without a sound theme.
QByteArray toneWav(std::initializer_list<std::pair<double, int>> parts)
{
    constexpr int rate = 22050;
    QByteArray pcm;
    QDataStream out(&pcm, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (const auto &[freq, ms] : parts) {
        const int n = rate * ms / 1000;
        for (int i = 0; i < n; ++i) {
            const double fade = std::min(1.0, std::min(i, n - i) / (rate * 0.005)); // no clicks
            out << qint16(std::lround(9000 * fade * std::sin(2 * M_PI * freq * i / rate)));
        }
    }
    QByteArray wav;
    QDataStream w(&wav, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    w.writeRawData("RIFF", 4);
    w << quint32(36 + pcm.size());
    w.writeRawData("WAVEfmt ", 8);
    w << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    w.writeRawData("data", 4);
    w << quint32(pcm.size());
    w.writeRawData(pcm.constData(), int(pcm.size()));
    return wav;
}

// The file for a beep kind: the desktop's sound theme when it is installed, else our tone.
QString beepFile(int kind)
{
    static const char *const themeNames[] = {"bell", "dialog-information", "dialog-warning", "dialog-error"};
    const QString theme =
        QStringLiteral("/usr/share/sounds/freedesktop/stereo/%1.oga").arg(QLatin1String(themeNames[kind]));
    if (QFileInfo(theme).isReadable())
        return theme;
    SoundState &s = sounds();
    if (!s.tones) {
        s.tones = std::make_unique<QTemporaryDir>();
        if (!s.tones->isValid())
            return QString();
    }
    const QString path = s.tones->filePath(QStringLiteral("beep%1.wav").arg(kind));
    if (!QFileInfo::exists(path)) {
        QByteArray wav;
        switch (kind) {
        case 0: wav = toneWav({{880, 120}}); break;
        case 1: wav = toneWav({{660, 90}, {990, 120}}); break;
        case 2: wav = toneWav({{990, 90}, {660, 140}}); break;
        default: wav = toneWav({{330, 260}}); break;
        }
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size())
            return QString();
    }
    return path;
}

// Plays asynchronously; one sound at a time, as a new one replaces the one still playing.
// False when the file cannot be read or holds no media the back end can play.
bool playFile(const QString &path)
{
    SoundState &s = sounds();
    s.requested.append(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        return false;
    if (!SoundDeviceAvailable())
        return false; // nothing could be heard
    if (!s.player) {
        s.player = new QMediaPlayer(QCoreApplication::instance());
        s.player->setAudioOutput(new QAudioOutput(s.player));
    }
    QMediaPlayer *p = s.player;
    p->stop();
    p->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    // Loading a local file takes a moment on the back end's thread; wait for its verdict so
    // the script learns whether the sound started, but never for long.
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(p, &QMediaPlayer::mediaStatusChanged, &loop, [&loop](QMediaPlayer::MediaStatus st) {
        if (st != QMediaPlayer::LoadingMedia)
            loop.quit();
    });
    QObject::connect(p, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    if (p->mediaStatus() == QMediaPlayer::LoadingMedia) {
        guard.start(3000);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (p->error() != QMediaPlayer::NoError || p->mediaStatus() == QMediaPlayer::InvalidMedia)
        return false;
    p->play();
    return p->error() == QMediaPlayer::NoError;
}

// ---- controls

bool hasBell() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

QWidget *controlArg(HostCall &c, size_t i, const char *function)
{
    const Value &v = c.args.at(i);
    const uint32_t h = v.isObject() ? v.rawHandle() : 0;
    QWidget *w = nullptr;
    if (h && c.engine.isValid(h) && c.engine.inherits(c.engine.classOf(h), "TControl"))
        w = qobject_cast<QWidget *>(static_cast<QObject *>(c.engine.resolve(h)));
    if (!w)
        fail(QStringLiteral("%1 needs a control").arg(QLatin1String(function)));
    return w;
}

void writeOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString printable(const Value &v)
{
    return v.isArray() ? QStringLiteral("(array)") : QString::fromStdString(v.toUtf8());
}

} // namespace

QStringList RequestedSounds() { return sounds().requested; }

void ChooseMediaBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

bool SoundDeviceAvailable()
{
    ChooseMediaBackend(); // asking for the devices starts the back end
    return !QMediaDevices::audioOutputs().isEmpty();
}

void MessageBeep(HostCall &c)
{
    const qint64 kind = c.args.at(0).toInt();
    if (kind < 0 || kind > 3)
        return;
    if (!playFile(beepFile(int(kind))) && hasBell())
        QApplication::beep(); // at least the bell where no sound can be played
}

void PlaySound(HostCall &c) { c.result = Value::boolean(playFile(arg(c, 0))); }

void Ping(HostCall &c)
{
    const PingResult r = IcmpPing(arg(c, 0), int(std::clamp<qint64>(c.args.at(2).toInt(), 1, 600000)));
    if (!r.echoReply && c.args.at(1).toBool())
        fail(r.error);
    c.result = Value::boolean(r.echoReply);
}

void PingEx(HostCall &c)
{
    const qint64 times = c.args.at(1).toInt();
    c.result = Value::boolean(true);
    if (times <= 0)
        return;
    const QString host = arg(c, 0);
    bool all = true;
    double total = 0;
    for (qint64 i = 0; i < times; ++i) {
        const PingResult r = IcmpPing(host, 999);
        // An echo that failed counts as not answered; the series goes on.
        if (r.echoReply)
            total += r.roundTripMs;
        else
            all = false;
        QCoreApplication::processEvents();
    }
    c.args.at(2) = Value::number(total / double(times));
    c.result = Value::boolean(all);
}

void ShowHint(HostCall &c)
{
    QWidget *w = controlArg(c, 0, "ShowHint");
    // A control on a hidden page would point the balloon at nothing: show its page first.
    if (auto *sheet = qobject_cast<TdbTabSheet *>(w->parentWidget()))
        if (TdbPageControl *pages = sheet->pageControl())
            pages->setActivePage(sheet);
    if (w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
        w->setFocus(Qt::OtherFocusReason);
    const qint64 x = c.args.at(2).toInt(), y = c.args.at(3).toInt();
    if (x == -1 && y == -1)
        Dialogs::instance().balloonHint(w, QString(), arg(c, 1));
    else
        Dialogs::instance().balloonHintAt(w, QPoint(int(x), int(y)), QString(), arg(c, 1));
}

void WriteLn(HostCall &c) { writeOut(printable(c.args.at(0)) + QLatin1Char('\n')); }
void Write(HostCall &c) { writeOut(printable(c.args.at(0))); }

} // namespace orvanta::lib
