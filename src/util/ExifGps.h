#pragma once
// The position a camera wrote into a JPEG photo (the GPS part of its Exif data).
#include <QByteArray>

// False when the bytes are no JPEG with a readable position; every offset in the file is
// checked against its size, so damaged or hostile files only fail.
bool ReadExifGps(const QByteArray &jpeg, double *latitude, double *longitude);
