#pragma once
// TMediaPlayer for scripts, and the object "MediaPlayer" (one hidden player of the run),
// over Qt Multimedia. FileName, Display (the control video shows on), Position and Length
// (milliseconds), Mode and Notify are published; PlayFile, Play, Pause, Stop, Close, Open,
// DisplayRect, NotifyValue and OnNotify are added. With Notify set, the next operation that
// ends (the media played to its end, failed, was stopped or replaced) sets NotifyValue,
// fires OnNotify once and clears Notify.
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QRect>

class QAudioOutput;
class QTimer;
class QVideoWidget;
class QWidget;

class ScriptMediaPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)
    Q_PROPERTY(QObject *Display READ display WRITE setDisplay)
    Q_PROPERTY(int Position READ position WRITE setPosition)
    Q_PROPERTY(int Length READ length)
    Q_PROPERTY(int Mode READ mode)
    Q_PROPERTY(bool Notify MEMBER m_notify)

public:
    // The values of TMPNotifyValues.
    enum NotifyValue { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

    explicit ScriptMediaPlayer(QObject *parent = nullptr);
    ~ScriptMediaPlayer() override;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }
    QObject *display() const;
    void setDisplay(QObject *control);
    int position() const;
    void setPosition(int ms);
    int length() const;
    // TMPModes: mpNotReady 0, mpStopped 1, mpPlaying 2, mpRecording 3, mpSeeking 4,
    // mpPaused 5, mpOpen 6.
    int mode() const;

    void open();
    void play();
    void playFile(const QString &name);
    void pause();
    void stop();
    void close();
    void setDisplayRect(const QRect &r);
    int notifyValue() const { return m_notifyValue; }
    bool notify() const { return m_notify; }
    void setNotify(bool on) { m_notify = on; }
    QString lastError() const { return m_error; }

signals:
    void notified();

private:
    QMediaPlayer *player();
    void armSilentEnd();
    void finish(NotifyValue value);
    void placeVideo();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QTimer *m_silentEnd = nullptr; // on a machine without a sound device
    QPointer<QWidget> m_display;
    QPointer<QVideoWidget> m_video;
    QRect m_displayRect;
    QString m_fileName;
    QString m_error;
    bool m_notify = false;
    bool m_opened = false;
    int m_notifyValue = nvSuccessful;
};

void RegisterMediaClasses(orvanta::script::Engine &e, HostObjects &objects);
