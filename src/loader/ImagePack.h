#pragma once
// The project's picture pack (graphics.dll): a count, then entries of a name, the unpacked
// size (-1 for no data) and one zlib stream, back to back, with no stored compressed length.
// Each picture goes to the TdbImage its name points at ("x.Form.Image.ext").
#include <QByteArray>
#include <QString>
#include <functional>

// Loads the pack into the pictures of the forms. False with a message when the file cannot be
// read, is truncated or corrupt, or a picture does not decode; entries loaded before stay.
bool LoadImagePack(const QString &path, QString *error);

// One entry of a pack: its name with the backslash in front, and the unpacked picture file.
using ImagePackSink = std::function<bool(const QByteArray &data, const QString &name, QString *error)>;
// Reads pack bytes and hands every entry with data to `sink`, in order. Stops with false at
// the first fault (of the pack or of the sink). `entries` receives the number of entries read.
bool ReadImagePack(const QByteArray &pack, const ImagePackSink &sink, QString *error, int *entries = nullptr);

// Finds the TdbImage "x.Form.Image.ext" names among the top-level windows and decodes the
// picture by the type. A name without four parts, a missing form or image, or another type
// loads nothing and is no error; false only when the data does not decode.
bool LoadPicture(const QByteArray &data, const QString &name, QString *error = nullptr);

// The largest picture file the pack may hold, unpacked.
constexpr qint64 MaxPackedPictureSize = 256 * 1024 * 1024;
