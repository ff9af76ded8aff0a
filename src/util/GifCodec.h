#pragma once
// Animated GIF files through giflib: frames with their delays (hundredths of a second, as
// the file holds them) and the loop count of the looping extension.
#include <QImage>
#include <QList>
#include <QString>

struct GifAnimation {
    struct Frame {
        QImage image;  // the whole picture as this frame shows it (ARGB)
        int delay = 0; // hundredths of a second
    };
    QList<Frame> frames;
    int loops = -1; // repetitions of the looping extension (0: for ever); -1: none in the file
};

// Each frame gets its own colour table of at most 256 colours; transparent pixels get one
// entry of their own. False with `error` set when the file cannot be written.
bool WriteGif(const QString &fileName, const GifAnimation &gif, QString *error = nullptr);
// Reads every frame, composed the way a viewer shows it (disposal methods honoured).
// False with `error` set for a missing, truncated or damaged file.
bool ReadGif(const QString &fileName, GifAnimation &gif, QString *error = nullptr);
