#pragma once
// The sound files the player was asked to play in this run, newest last (for tests).
#include <QStringList>

namespace orvanta::lib {
QStringList RequestedSounds();
}
