/*
 * Reads the project's picture pack and puts each picture into the TdbImage its entry name points
 * at. ReadImagePack walks the little-endian header fields with readInt32 and keeps one position
 * `pos` moving through the whole buffer. No compressed length is stored, so inflateEntry has to
 * find where each zlib stream ends before the next entry can be read. Each unpacked entry goes to
 * a sink. LoadImagePack uses LoadPicture as that sink, which searches the top-level windows for
 * the target image. Parsing stops at the first fault, and pictures already applied stay in place.
 */
#include "loader/ImagePack.h"

#include "controls/TdbImage.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <cstring>
#include <limits>
#include <zlib.h>

namespace {

// `pos` only moves when all four bytes are there, so a failed read leaves it unchanged.
bool readInt32(const QByteArray &data, qint64 &pos, qint32 *value)
{
    // Subtracting from the size, rather than adding 4 to `pos`, keeps the bound check from
    // overflowing.
    if (pos < 0 || data.size() - pos < 4)
        return false;
    quint32 v = 0;
    // The pack is little-endian whatever the machine.
    const auto *b = reinterpret_cast<const unsigned char *>(data.constData() + pos);
    // For example, bytes 01 02 00 00 give 0x201 = 513.
    v = quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
    *value = qint32(v);
    // The signed cast lets FF FF FF FF read as -1, the size that marks an entry without data.
    pos += 4;
    return true;
}

// Inflates one zlib stream starting at `pos` into exactly `size` bytes; `pos` ends directly
// after the stream.
bool inflateEntry(const QByteArray &data, qint64 &pos, qint64 size, QByteArray *out, QString *why)
{
    // The stream may run to the end of the buffer, so everything after `pos` is a candidate.
    const qint64 available = data.size() - pos;
    // Deflate cannot expand by more than about 1032 to 1, so a size beyond that of the bytes
    // left cannot be honest; refusing it first keeps a forged size from allocating.
    if (size > MaxPackedPictureSize || size > available * 1032 + 64) {
        *why = QStringLiteral("its size %1 cannot come from the %2 bytes left").arg(size).arg(available);
        return false;
    }
    // inflate writes straight into `out`, so the buffer gets its final length up front.
    out->resize(qsizetype(size));
    z_stream zs;
    // Zeroed allocator fields make zlib use its default allocators.
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) {
        *why = QStringLiteral("zlib could not start");
        return false;
    }
    // Calls inflateEnd on every return path below, including the early failures.
    struct End {
        z_stream *z;
        ~End() { inflateEnd(z); }
    } end{&zs};

    // Sizes fit in uInt: the size is capped above and the pack was read into memory.
    const auto *in = reinterpret_cast<const Bytef *>(data.constData() + pos);
    zs.next_in = const_cast<Bytef *>(in);
    // All remaining bytes are offered because the stream's length is unknown; inflate stops at the
    // stream's end and leaves the rest unread.
    zs.avail_in = uInt(qMin<qint64>(available, std::numeric_limits<uInt>::max()));
    zs.next_out = reinterpret_cast<Bytef *>(out->data());
    zs.avail_out = uInt(size);
    bool finished = false;
    while (!finished) {
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            finished = true;
            break;
        }
        // Z_BUF_ERROR only means no progress was possible this round, and the output and input
        // checks below decide what that means.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            *why = rc == Z_DATA_ERROR || rc == Z_NEED_DICT
                ? QStringLiteral("bad compressed data (%1)").arg(QString::fromLatin1(zs.msg ? zs.msg : "no message"))
                : QStringLiteral("zlib error %1").arg(rc);
            return false;
        }
        // The output is full, but the stream has not reported its end yet.
        if (zs.avail_out == 0) {
            // All of the size is there; only the stream's end may follow, no more data.
            unsigned char probe;
            // A one-byte spare buffer shows whether the stream still holds data past the declared
            // size.
            zs.next_out = &probe;
            zs.avail_out = 1;
            const int last = inflate(&zs, Z_NO_FLUSH);
            // The probe is untouched and the stream ended, so the data fits the size exactly.
            if (last == Z_STREAM_END && zs.avail_out == 1) {
                finished = true;
                break;
            }
            // The probe took a byte, so the stream unpacks to more than its declared size.
            if (zs.avail_out == 0) {
                *why = QStringLiteral("it unpacks to more than its size %1").arg(size);
                return false;
            }
            if (last == Z_DATA_ERROR) {
                *why =
                    QStringLiteral("bad compressed data (%1)").arg(QString::fromLatin1(zs.msg ? zs.msg : "no message"));
                return false;
            }
            *why = QStringLiteral("the file ends inside its compressed data");
            return false;
        }
        // The output still has room but no input is left, so the stream is cut short.
        if (zs.avail_in == 0) {
            *why = QStringLiteral("the file ends inside its compressed data");
            return false;
        }
    }
    // Catches a stream that ends before it fills the declared size.
    if (qint64(zs.total_out) != size) {
        *why = QStringLiteral("it unpacks to %1 bytes, not its size %2").arg(qint64(zs.total_out)).arg(size);
        return false;
    }
    // total_in counts only this stream's bytes, which moves `pos` to the next entry's name length.
    pos += qint64(zs.total_in);
    return true;
}

} // namespace

bool ReadImagePack(const QByteArray &pack, const ImagePackSink &sink, QString *error, int *entries)
{
    // `error` may be null; the message is then dropped but false is still returned.
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // Starts at 0 so the caller sees a count even when the count field itself fails.
    if (entries)
        *entries = 0;
    qint64 pos = 0;
    qint32 count = 0;
    if (!readInt32(pack, pos, &count))
        return fail(QStringLiteral("The picture pack is too short to hold its entry count."));
    if (count < 0)
        return fail(QStringLiteral("The picture pack has a negative entry count (%1).").arg(count));
    for (qint32 i = 0; i < count; ++i) {
        const QString where = QStringLiteral("Picture pack entry %1 of %2").arg(i + 1).arg(count);
        qint32 nameLength = 0;
        if (!readInt32(pack, pos, &nameLength))
            return fail(where + QStringLiteral(": the file ends before its name length."));
        // A length of 0 is allowed and gives an empty name.
        if (nameLength < 0 || nameLength > pack.size() - pos)
            return fail(where + QStringLiteral(": its name length %1 runs past the end of the file.").arg(nameLength));
        const QString name = QString::fromLocal8Bit(pack.constData() + pos, nameLength);
        pos += nameLength;
        qint32 size = 0;
        if (!readInt32(pack, pos, &size))
            return fail(where + QStringLiteral(" (%1): the file ends before its size.").arg(name));
        // Counts every entry whose header was read, including entries without data and an entry
        // whose data later fails; a fault in entry 3's data leaves 3.
        if (entries)
            *entries = i + 1;
        // No stream follows, and `pos` already points at the next entry.
        if (size == -1)
            continue; // an empty picture file: nothing follows
        if (size < -1)
            return fail(where + QStringLiteral(" (%1): its size %2 is not a size.").arg(name).arg(size));
        QByteArray picture;
        QString why;
        if (!inflateEntry(pack, pos, size, &picture, &why))
            return fail(where + QStringLiteral(" (%1): %2.").arg(name, why));
        QString sinkError;
        // The sink gets the name with a leading backslash, for example "\x.Main.Logo.png".
        if (!sink(picture, QLatin1Char('\\') + name, &sinkError))
            return fail(where + QStringLiteral(" (%1): %2").arg(name, sinkError));
    }
    return true;
}

// Splits the name on dots; "\x.Main.Logo.png" gives "\x", "Main", "Logo" and "png", and the first
// part is not used.
bool LoadPicture(const QByteArray &data, const QString &name, QString *error)
{
    const QStringList parts = name.split(QLatin1Char('.'));
    // A name with more or fewer dots is skipped without an error.
    if (parts.size() != 4)
        return true;
    TdbImage *target = nullptr;
    // Every top-level window with the form's name is searched, and findChildren also looks inside
    // nested widgets.
    for (QWidget *form : QApplication::topLevelWidgets()) {
        if (form->objectName() != parts.at(1))
            continue;
        for (TdbImage *image : form->findChildren<TdbImage *>())
            if (image->objectName() == parts.at(2))
                target = image; // the last one found wins
    }
    if (!target)
        return true;
    // Lowercased so that "PNG" and "png" choose the same decoder.
    const QString type = parts.at(3).toLower();
    const char *format = nullptr;
    if (type == QLatin1String("bmp"))
        format = "BMP";
    else if (type == QLatin1String("png"))
        format = "PNG";
    else if (type == QLatin1String("jpg") || type == QLatin1String("jpeg"))
        format = "JPG";
    else if (type == QLatin1String("gif"))
        format = "GIF";
    else
        return true;
    const QImage image = QImage::fromData(data, format);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("The %1 picture for %2.%3 does not decode.").arg(type, parts.at(1), parts.at(2));
        return false;
    }
    // setPicture is told whether the source was a bitmap.
    target->setPicture(image, type == QLatin1String("bmp"));
    return true;
}

// The whole file is read into memory, so ReadImagePack works on one buffer.
bool LoadImagePack(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists())
        return true; // a project without pictures
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray pack = file.readAll();
    file.close();
    // The entry count is not asked for here.
    return ReadImagePack(
        pack, [](const QByteArray &data, const QString &name, QString *e) { return LoadPicture(data, name, e); },
        error);
}
