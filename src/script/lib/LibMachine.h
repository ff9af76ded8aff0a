#pragma once
// Sound and video for the player and its scripts.
#include <QStringList>

namespace orvanta::lib {

// The sound files the player was asked to play in this run, newest last (for tests).
QStringList RequestedSounds();

// Chooses the FFmpeg media back end, unless the user chose one: the GStreamer back end
// crashes where its plug-in packages are missing, the FFmpeg one needs nothing beyond Qt's
// own package. Takes effect only before anything of Qt Multimedia starts.
void ChooseMediaBackend();
// A sound device is there to play on. Without one, the FFmpeg back end of this Qt takes
// the process down when it writes the first samples.
bool SoundDeviceAvailable();

} // namespace orvanta::lib
