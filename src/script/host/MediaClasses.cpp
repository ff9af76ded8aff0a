#include "script/host/MediaClasses.h"

#include "script/host/MemberTable.h"
#include "script/host/ScriptObjects.h"
#include "script/lib/LibMachine.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QVideoWidget>

using namespace scriptobj;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

ScriptMediaPlayer::ScriptMediaPlayer(QObject *parent) : QObject(parent)
{
    // Before anything of Qt Multimedia starts (a video widget starts it too).
    orvanta::lib::ChooseMediaBackend();
}

// Made on first use: starting the media back end costs time and prints its own lines, and
// most runs never play anything.
QMediaPlayer *ScriptMediaPlayer::player()
{
    if (m_player)
        return m_player;
    m_player = new QMediaPlayer(this);
    // A machine without a sound device plays silently (the media still runs to its end and
    // notifies).
    if (orvanta::lib::SoundDeviceAvailable()) {
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
    }
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia)
            finish(nvSuccessful);
        else if (s == QMediaPlayer::InvalidMedia)
            finish(nvFailure);
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
        m_error = text;
        finish(nvFailure);
    });
    if (m_video)
        m_player->setVideoOutput(m_video);
    if (!m_audio) {
        // Silent play keeps time itself, so that the sound still ends and notifies.
        m_silentEnd = new QTimer(this);
        m_silentEnd->setSingleShot(true);
        connect(m_silentEnd, &QTimer::timeout, this, [this] {
            m_player->stop();
            finish(nvSuccessful);
        });
        connect(m_player, &QMediaPlayer::durationChanged, this, [this] { armSilentEnd(); });
    }
    return m_player;
}

void ScriptMediaPlayer::armSilentEnd()
{
    if (!m_silentEnd)
        return;
    m_silentEnd->stop();
    if (m_player->playbackState() == QMediaPlayer::PlayingState && m_player->duration() > 0)
        m_silentEnd->start(int(std::max<qint64>(0, m_player->duration() - m_player->position())));
}

ScriptMediaPlayer::~ScriptMediaPlayer()
{
    if (m_video)
        delete m_video.data();
}

QObject *ScriptMediaPlayer::display() const { return m_display.data(); }

void ScriptMediaPlayer::setDisplay(QObject *control)
{
    m_display = qobject_cast<QWidget *>(control);
    if (m_video) {
        delete m_video.data();
        m_video = nullptr;
    }
    if (m_display) {
        m_video = new QVideoWidget(m_display);
        if (m_player)
            m_player->setVideoOutput(m_video);
        placeVideo();
        m_video->show();
    } else if (m_player) {
        m_player->setVideoOutput(nullptr);
    }
}

void ScriptMediaPlayer::placeVideo()
{
    if (!m_video || !m_display)
        return;
    m_video->setGeometry(m_displayRect.isEmpty() ? m_display->rect() : m_displayRect);
}

void ScriptMediaPlayer::setDisplayRect(const QRect &r)
{
    m_displayRect = r;
    placeVideo();
}

int ScriptMediaPlayer::position() const { return m_player ? int(m_player->position()) : 0; }
void ScriptMediaPlayer::setPosition(int ms) { player()->setPosition(std::max(0, ms)); }
int ScriptMediaPlayer::length() const { return m_player ? int(m_player->duration()) : 0; }

int ScriptMediaPlayer::mode() const
{
    if (!m_opened || !m_player)
        return 0;
    switch (m_player->playbackState()) {
    case QMediaPlayer::PlayingState: return 2;
    case QMediaPlayer::PausedState: return 5;
    default: return m_player->position() > 0 ? 1 : 6;
    }
}

void ScriptMediaPlayer::open()
{
    const QFileInfo file(m_fileName);
    if (m_fileName.isEmpty() || !file.isFile() || !file.isReadable()) {
        m_opened = false;
        throw ScriptError(QStringLiteral("Cannot open the media file \"%1\"").arg(m_fileName).toStdString(),
                          "EMCIDeviceError");
    }
    if (player()->playbackState() != QMediaPlayer::StoppedState)
        finish(nvSuperseded); // the sound still playing makes way for the new one
    m_error.clear();
    player()->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    m_opened = true;
}

void ScriptMediaPlayer::play()
{
    if (!m_opened)
        throw ScriptError("The media player is not open", "EMCIDeviceError");
    player()->play();
    armSilentEnd();
}

void ScriptMediaPlayer::playFile(const QString &name)
{
    m_fileName = name;
    open();
    play();
}

void ScriptMediaPlayer::pause()
{
    if (!m_player)
        return;
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else if (m_player->playbackState() == QMediaPlayer::PausedState)
        m_player->play(); // as the Pause button does: pressed again, it resumes
    armSilentEnd();
}

void ScriptMediaPlayer::stop()
{
    if (m_player && m_player->playbackState() != QMediaPlayer::StoppedState) {
        m_player->stop();
        armSilentEnd();
        finish(nvAborted);
    }
}

void ScriptMediaPlayer::close()
{
    stop();
    if (m_player)
        m_player->setSource(QUrl());
    m_opened = false;
}

void ScriptMediaPlayer::finish(NotifyValue value)
{
    m_notifyValue = value;
    if (!m_notify)
        return;
    m_notify = false;
    emit notified();
}

namespace {

ScriptMediaPlayer *mp(HostCall &c) { return objectAs<ScriptMediaPlayer>(c); }

const ScriptMember kMediaMembers[] = {
    ScriptMember::constructor(
        "constructor Create(AOwner: TComponent)",
        [](HostCall &c) { c.result = Value::object(adopt(c, new ScriptMediaPlayer(ownerArg(c)), "TMediaPlayer")); }),
    ScriptMember::method("procedure PlayFile(FileName: string)",
                         [](HostCall &c) { mp(c)->playFile(QString::fromStdU16String(c.args.at(0).toStr())); }),
    ScriptMember::method("procedure Play", [](HostCall &c) { mp(c)->play(); }),
    ScriptMember::method("procedure Pause", [](HostCall &c) { mp(c)->pause(); }),
    ScriptMember::method("procedure Stop", [](HostCall &c) { mp(c)->stop(); }),
    ScriptMember::method("procedure Close", [](HostCall &c) { mp(c)->close(); }),
    ScriptMember::method("procedure Open", [](HostCall &c) { mp(c)->open(); }),
    ScriptMember::method("procedure DisplayRect(left, right, width, height: integer)",
                         [](HostCall &c) {
                             auto v = [&](size_t i) {
                                 return int(std::clamp<qint64>(c.args.at(i).toInt(), -100000, 100000));
                             };
                             mp(c)->setDisplayRect(QRect(v(0), v(1), std::max(0, v(2)), std::max(0, v(3))));
                         }),
    ScriptMember::property("NotifyValue", "TMPNotifyValues",
                           [](HostCall &c) { c.result = Value::integer(mp(c)->notifyValue()); }),
    ScriptMember::property(
        "Notify", "Boolean", [](HostCall &c) { c.result = Value::boolean(mp(c)->notify()); },
        [](HostCall &c) { mp(c)->setNotify(c.args.back().toBool()); }),
    ScriptMember::property("Error", "String",
                           [](HostCall &c) { c.result = Value::string(mp(c)->lastError().toStdU16String()); }),
};

} // namespace

void RegisterMediaClasses(orvanta::script::Engine &e, HostObjects &objects)
{
    objects.bindClass(&ScriptMediaPlayer::staticMetaObject, "TMediaPlayer", "TControl");
    AddMembers(e.addClass("TMediaPlayer", "TControl"), kMediaMembers)
        .event("OnNotify",
               signalEvent(objects, objects.alive(), [](QObject *o, QObject *a, std::function<void()> fire) {
                   QObject::connect(static_cast<ScriptMediaPlayer *>(o), &ScriptMediaPlayer::notified, a, fire);
               }));
    // The run's hidden player, which scripts reach as MediaPlayer.
    static QPointer<ScriptMediaPlayer> shared;
    if (!shared) {
        shared = new ScriptMediaPlayer(QCoreApplication::instance());
        shared->setObjectName(QStringLiteral("MediaPlayer"));
    }
    e.registerObject(shared.data(), "TMediaPlayer");
    e.addObject("MediaPlayer", objects.handleOf(shared.data()), "TMediaPlayer");
}
