#pragma once
// Picture formats by their leading bytes, and the two resizing operations of the script
// library: PictureResizeToJpg (bitmap, JPEG, PNG or GIF in, JPEG out) and JpegResize (JPEG
// in and out).
//
// New size rule: both requested sizes -1 keep the picture's W x H; a height of -1 becomes
// width / (W / H), a width of -1 becomes height * (W / H); rounded to the nearest integer,
// halves to even.
#include <QByteArray>
#include <QSize>
#include <QString>

enum class PictureFormat {
    Unknown = -1,
    Bitmap = 0,
    Icon,
    Cursor,
    Riff,
    Midi,
    ThreeLetter,
    Jpeg,
    Gif,
    Tiff,
    Mo3,
    Png,
    Pcx
};
// The first row of the signature table the data starts with.
PictureFormat DetectPictureFormat(const QByteArray &data);

QSize ResizedPictureSize(const QSize &picture, int newWidth, int newHeight);

// Both return false with `error` set when the input is missing or does not decode, or the
// size or the output is unusable; the script library raises that error. PictureResizeToJpg
// returns false with `error` empty, writing nothing, for a file of another format.
bool PictureResizeToJpg(const QString &inputFile, const QString &outputFile, int newWidth, int newHeight, int quality,
                        QString *error = nullptr);
bool JpegResize(const QString &inputFile, const QString &outputFile, int newWidth, int newHeight, int quality,
                QString *error = nullptr);
