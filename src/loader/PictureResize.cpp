/*
 * Detects a picture's format from its leading bytes and resizes pictures into JPEG files. Both
 * public resizers read the whole file, decode it with QImage and hand it to writeResized.
 * writeResized takes its size from ResizedPictureSize, scales the picture smoothly onto a white
 * RGB canvas and saves the canvas as JPEG. PictureResizeToJpg first picks the decoder with
 * DetectPictureFormat, while JpegResize always decodes as JPEG.
 */
#include "loader/PictureResize.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace {

// The length is stored because some signatures contain zero bytes, which strlen would stop at.
struct Signature {
    PictureFormat format;
    const char *bytes;
    int length;
};

// Rows are tried top to bottom, and the first row the data starts with wins.
const Signature kSignatures[] = {
    {PictureFormat::Bitmap, "\x42\x4D", 2},
    {PictureFormat::Icon, "\x00\x00\x01\x00", 4},
    {PictureFormat::Cursor, "\x00\x00\x02\x00", 4},
    {PictureFormat::Riff, "\x52\x49\x46\x46", 4},
    {PictureFormat::Midi, "\x4D\x54\x68\x64", 4},
    {PictureFormat::ThreeLetter, "\x48\x55\x43", 3},
    {PictureFormat::Jpeg, "\xFF\xD8\xFF", 3},
    {PictureFormat::Gif, "\x47\x49\x46\x38", 4},
    {PictureFormat::Tiff, "\x49\x49\x2A\x00", 4},
    {PictureFormat::Mo3, "\x4D\x4F\x33\x04", 4},
    {PictureFormat::Png, "\x89\x50\x4E\x47\x0D\x0A", 6},
    {PictureFormat::Pcx, "\x0A\x05", 2},
};

// `error` may be null; false is returned either way.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

bool readFile(const QString &path, QByteArray *data, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Cannot open %1: %2").arg(path, f.errorString()));
    *data = f.readAll();
    return true;
}

bool writeResized(const QImage &picture, const QString &output, int newWidth, int newHeight, int quality,
                  QString *error)
{
    // Accepted sizes run from 1 to 65535 on each side, so a 0 x 0 result from ResizedPictureSize
    // is refused here.
    const QSize size = ResizedPictureSize(picture.size(), newWidth, newHeight);
    if (size.width() <= 0 || size.height() <= 0 || size.width() > 65535 || size.height() > 65535)
        return fail(error, QStringLiteral("Cannot resize a picture to %1 x %2.").arg(size.width()).arg(size.height()));
    // The canvas has no alpha channel; filling it with white first makes transparent areas come
    // out white.
    QImage target(size, QImage::Format_RGB888);
    if (target.isNull())
        return fail(error, QStringLiteral("No memory for a %1 x %2 picture.").arg(size.width()).arg(size.height()));
    target.fill(Qt::white);
    {
        // The painter is scoped so that it finishes before the image is saved.
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A smooth (area-averaging) scale stands in for halftone stretching.
        p.drawImage(QRect(QPoint(0, 0), size), picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // Quality is clamped, so 120 becomes 100 and -5 becomes 0.
    if (!target.save(output, "JPG", qBound(0, quality, 100)))
        return fail(error, QStringLiteral("Cannot write %1.").arg(output));
    return true;
}

} // namespace

PictureFormat DetectPictureFormat(const QByteArray &data)
{
    // Data shorter than a signature skips that row rather than reading past its end.
    for (const Signature &s : kSignatures)
        if (data.size() >= s.length && std::memcmp(data.constData(), s.bytes, size_t(s.length)) == 0)
            return s.format;
    return PictureFormat::Unknown;
}

// An 800 x 600 picture with a width of 400 and a height of -1 gives 400 / (800 / 600) = 300, so
// 400 x 300; when both sizes are given they are used as-is, without keeping the aspect ratio.
QSize ResizedPictureSize(const QSize &picture, int newWidth, int newHeight)
{
    const double w = picture.width(), h = picture.height();
    // Checked before the empty-picture test, so both -1 return even an empty size unchanged.
    if (newWidth == -1 && newHeight == -1)
        return picture;
    // A picture without area cannot give an aspect ratio, and 0 x 0 is then refused by
    // writeResized.
    if (w <= 0 || h <= 0)
        return {0, 0};
    double nw = newWidth, nh = newHeight;
    if (newHeight == -1)
        nh = nw / (w / h);
    else if (newWidth == -1)
        nw = nh * (w / h);
    // Halves to even, as the default rounding mode does.
    auto round = [](double v) {
        // For a 300 x 200 picture with a height of 45, the width is 45 * 1.5 = 67.5, which rounds
        // to 68, the even neighbour.
        const double r = std::nearbyint(v);
        // An infinite or huge result becomes 0, which writeResized then refuses.
        return std::isfinite(r) && std::fabs(r) < 1e9 ? int(r) : 0;
    };
    return {round(nw), round(nh)};
}

bool PictureResizeToJpg(const QString &inputFile, const QString &outputFile, int newWidth, int newHeight, int quality,
                        QString *error)
{
    if (error)
        error->clear();
    QByteArray data;
    if (!readFile(inputFile, &data, error))
        return false;
    const char *format = nullptr;
    switch (DetectPictureFormat(data)) {
    case PictureFormat::Bitmap: format = "BMP"; break;
    case PictureFormat::Jpeg: format = "JPG"; break;
    case PictureFormat::Png: format = "PNG"; break;
    case PictureFormat::Gif: format = "GIF"; break;
    // Icons, TIFF and the other table formats land here as well.
    default: return false; // another format: nothing written, no error
    }
    const QImage picture = QImage::fromData(data, format);
    if (picture.isNull())
        return fail(error, QStringLiteral("%1 does not decode as a picture.").arg(inputFile));
    return writeResized(picture, outputFile, newWidth, newHeight, quality, error);
}

bool JpegResize(const QString &inputFile, const QString &outputFile, int newWidth, int newHeight, int quality,
                QString *error)
{
    if (error)
        error->clear();
    QByteArray data;
    if (!readFile(inputFile, &data, error))
        return false;
    // The data is decoded as JPEG whatever its leading bytes are.
    const QImage picture = QImage::fromData(data, "JPG");
    if (picture.isNull())
        return fail(error, QStringLiteral("%1 does not decode as a JPEG picture.").arg(inputFile));
    return writeResized(picture, outputFile, newWidth, newHeight, quality, error);
}
