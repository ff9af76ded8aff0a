// The picture pack reader against small packs built here, the picture signatures and the
// resizing size rule.
#include "loader/ImagePack.h"
#include "controls/TAForm.h"
#include "controls/TdbImage.h"
#include "loader/PictureResize.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <zlib.h>

namespace {

// Every integer in a pack is four bytes, little-endian.
QByteArray int32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

// compressBound gives the worst-case output size. The buffer is then cut to the length compress2
// wrote at level 9. The return code is not checked.
QByteArray zlibOf(const QByteArray &data)
{
    uLongf len = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(len), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()), 9);
    out.resize(qsizetype(len));
    return out;
}

// An entry as the builder writes it; an empty `data` is an empty picture file (size -1).
QByteArray entry(const QByteArray &name, const QByteArray &data)
{
    // The layout is an int32 name length, the name bytes, an int32 uncompressed size and then the
    // zlib stream. The stream carries no length of its own, so the reader has to find where it
    // ends from the stream itself.
    QByteArray e = int32(qint32(name.size())) + name;
    if (data.isEmpty())
        return e + int32(-1);
    return e + int32(qint32(data.size())) + zlibOf(data);
}

QByteArray pack(const QList<QByteArray> &entries)
{
    // A pack is an int32 entry count followed by the entries back to back. An empty list gives
    // just a 4-byte zero.
    QByteArray p = int32(qint32(entries.size()));
    for (const QByteArray &e : entries)
        p += e;
    return p;
}

// The image is one colour, encoded as PNG in memory. The tests tell pictures apart by their size
// and by the colour of a pixel.
QByteArray pngOf(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// The form Form1 owns Image1 and Image2. Entry names are matched against these object names.
class ImagePack : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TAForm>();
        form->setObjectName(QStringLiteral("Form1"));
        image1 = new TdbImage(form.get());
        image1->setObjectName(QStringLiteral("Image1"));
        image2 = new TdbImage(form.get());
        image2->setObjectName(QStringLiteral("Image2"));
    }

    // ReadImagePack is given LoadPicture as its loader for each entry. The error is always
    // collected into a local string, so callers may pass null for it.
    bool load(const QByteArray &bytes, QString *error = nullptr, int *entries = nullptr)
    {
        QString e;
        const bool ok = ReadImagePack(
            bytes, [](const QByteArray &d, const QString &n, QString *err) { return LoadPicture(d, n, err); }, &e,
            entries);
        if (error)
            *error = e;
        return ok;
    }

    std::unique_ptr<TAForm> form;
    TdbImage *image1 = nullptr;
    TdbImage *image2 = nullptr;
};

TEST_F(ImagePack, LoadsEntriesIntoTheirImages)
{
    int entries = -1;
    // An empty pack succeeds, reports 0 entries and leaves every picture untouched.
    EXPECT_TRUE(load(pack({}), nullptr, &entries));
    EXPECT_EQ(entries, 0);
    EXPECT_TRUE(image1->picture().isNull());

    // Upper-case type, an empty entry between two pictures, a three-part name, an image of
    // another name and an unknown form: only the two good entries load.
    const QByteArray bytes = pack({
        entry("x.Form1.Image1.PNG", pngOf(3, 2, Qt::red)),
        entry("x.Form1.Image2.png", QByteArray()),
        entry("Form1.Image2.png", pngOf(9, 9, Qt::blue)),
        entry("x.Form1.Other.png", pngOf(9, 9, Qt::blue)),
        entry("x.NoForm.Image2.png", pngOf(9, 9, Qt::blue)),
        entry("x.Form1.Image2.png", pngOf(5, 4, Qt::green)),
    });
    QString error;
    EXPECT_TRUE(load(bytes, &error, &entries)) << error.toStdString();
    // The entry count covers all six records read, including the ones that were skipped.
    EXPECT_EQ(entries, 6);
    EXPECT_EQ(image1->picture().size(), QSize(3, 2));
    // Image2 ends up with the last entry's 5x4 green picture.
    EXPECT_EQ(image2->picture().size(), QSize(5, 4));
    EXPECT_EQ(image2->picture().pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(ImagePack, TheLaterOfTwoEntriesStays)
{
    EXPECT_TRUE(load(
        pack({entry("a.Form1.Image1.png", pngOf(2, 2, Qt::red)), entry("b.Form1.Image1.png", pngOf(7, 7, Qt::blue))})));
    // Both entries name Image1, and the second one, 7x7, replaces the first.
    EXPECT_EQ(image1->picture().size(), QSize(7, 7));
}

TEST_F(ImagePack, FaultsStopWithAnErrorAndKeepWhatLoaded)
{
    const QByteArray first = entry("x.Form1.Image1.png", pngOf(3, 3, Qt::red));
    const QByteArray second = entry("x.Form1.Image2.png", pngOf(6, 6, Qt::blue));
    QByteArray badZlib = second;
    // One byte is flipped 12 bytes from the end of the second entry, which falls inside its
    // compressed data.
    badZlib[badZlib.size() - 12] = char(badZlib[badZlib.size() - 12] ^ 0x55);
    // The name is "x.Fo" (length 4) and the size is 10, followed by a stream that is not valid
    // zlib.
    QByteArray badHeader = int32(4) + "x.Fo" + int32(10) + QByteArray("\x78\xda\xff\xff\xff\xff\xff", 7);
    // Both entries carry the zlib stream of the 6 bytes "abcdef". In `longer` the size field says
    // 3; in `shorter` it says 100.
    const QByteArray longer = int32(18) + "x.Form1.Image2.png" + int32(3) + zlibOf("abcdef");
    const QByteArray shorter = int32(18) + "x.Form1.Image2.png" + int32(100) + zlibOf("abcdef");
    const QByteArray notAPicture = entry("x.Form1.Image2.png", "this is no png");

    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // In every case the first entry is valid, and the fault comes after it.
    const Case cases[] = {
        {"truncated inside a stream", pack({first, second}).left(pack({first}).size() + second.size() - 5)},
        {"truncated in a size", pack({first, second}).left(pack({first}).size() + 20)},
        {"count larger than the entries", pack({first}).replace(0, 4, int32(3))},
        {"corrupt deflate data", pack({first, badZlib})},
        {"corrupt zlib header", pack({first}).replace(0, 4, int32(2)) + badHeader},
        {"stream longer than its size", pack({first, longer})},
        {"stream shorter than its size", pack({first, shorter})},
        {"name length beyond the file", pack({first}).replace(0, 4, int32(2)) + int32(0x7fffffff) + "abc"},
        {"negative name length", pack({first}).replace(0, 4, int32(2)) + int32(-5)},
        {"absurd size", pack({first}).replace(0, 4, int32(2)) + int32(4) + "x.Fo" + int32(0x7fffffff) + zlibOf("a")},
        {"size below -1", pack({first}).replace(0, 4, int32(2)) + int32(4) + "x.Fo" + int32(-2)},
        {"picture that does not decode", pack({first, notAPicture})},
    };
    // The pictures are cleared before each case, so a 3x3 Image1 shows that the first entry loaded
    // during this run, before the fault stopped the reader.
    for (const Case &c : cases) {
        image1->setPicture(QImage());
        image2->setPicture(QImage());
        QString error;
        EXPECT_FALSE(load(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(image1->picture().size(), QSize(3, 3)) << c.what << ": the first entry stays";
        EXPECT_TRUE(image2->picture().isNull()) << c.what;
    }

    QString error;
    // A count of -1, a file too short to hold a count, and a huge count with no entries after it
    // must all fail.
    EXPECT_FALSE(load(int32(-1), &error));
    EXPECT_FALSE(load(QByteArray("\x01\x00", 2), &error));
    EXPECT_FALSE(load(int32(0x7fffffff), &error)) << "a huge count with no entries";
}

TEST_F(ImagePack, FromAFile)
{
    QTemporaryDir dir;
    QString error;
    // A missing pack file returns true.
    EXPECT_TRUE(LoadImagePack(dir.filePath("graphics.dll"), &error)) << "no pack is no error";
    QFile f(dir.filePath("graphics.dll"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pack({entry("x.Form1.Image1.png", pngOf(4, 4, Qt::red))}));
    f.close();
    EXPECT_TRUE(LoadImagePack(f.fileName(), &error)) << error.toStdString();
    EXPECT_EQ(image1->picture().size(), QSize(4, 4));
}

TEST_F(ImagePack, PackingToolWritesWhatTheReaderReads)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("pictures"));
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath("pictures/" + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("x.Form1.Image1.png", pngOf(6, 5, Qt::red));
    write("x.Form1.Image2.gif", QByteArray()); // an empty file: an entry without data
    write("notes.txt", "left out");
    // The packing script runs under python3 with a 30-second limit. The empty gif file becomes an
    // entry without data, so Image2 stays empty.
    QProcess tool;
    tool.start(QStringLiteral("python3"),
               {QStringLiteral(ORVANTA_SOURCE_DIR "/tools/pack-images"), dir.filePath("pictures"),
                dir.filePath("graphics.dll")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QString error;
    EXPECT_TRUE(LoadImagePack(dir.filePath("graphics.dll"), &error)) << error.toStdString();
    EXPECT_EQ(image1->picture().size(), QSize(6, 5));
    EXPECT_TRUE(image2->picture().isNull());
}

TEST(PictureResize, SignatureTable)
{
    struct Case {
        QByteArray bytes;
        PictureFormat format;
    };
    // Input shorter than a format's full signature is Unknown, even when the bytes it has match
    // the start of that signature.
    const Case cases[] = {
        {"BM\x10\x00", PictureFormat::Bitmap},
        {QByteArray("\x00\x00\x01\x00", 4), PictureFormat::Icon},
        {QByteArray("\x00\x00\x02\x00", 4), PictureFormat::Cursor},
        {"RIFFxxxx", PictureFormat::Riff},
        {"MThd", PictureFormat::Midi},
        {"HUC", PictureFormat::ThreeLetter},
        {"\xFF\xD8\xFF\xE0", PictureFormat::Jpeg},
        {"GIF89a", PictureFormat::Gif},
        {QByteArray("II*\x00", 4), PictureFormat::Tiff},
        {"MO3\x04", PictureFormat::Mo3},
        {"\x89PNG\r\n\x1a\n", PictureFormat::Png},
        {"\x0A\x05\x01", PictureFormat::Pcx},
        {"\x89PNG\r", PictureFormat::Unknown}, // too short for its signature
        {"B", PictureFormat::Unknown},
        {"", PictureFormat::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DetectPictureFormat(c.bytes), c.format) << c.bytes.toHex().toStdString();
}

TEST(PictureResize, SizeRule)
{
    const QSize pic(400, 300);
    // -1 means the side is derived from the other one by the picture's proportions. A width of 200
    // gives a height of 300*200/400 = 150, and a height of 150 gives a width of 200. When both
    // sides are -1 the size is kept, and when both are given they are used as they are.
    EXPECT_EQ(ResizedPictureSize(pic, 200, -1), QSize(200, 150));
    EXPECT_EQ(ResizedPictureSize(pic, -1, -1), QSize(400, 300));
    EXPECT_EQ(ResizedPictureSize(pic, 100, 100), QSize(100, 100));
    EXPECT_EQ(ResizedPictureSize(pic, -1, 150), QSize(200, 150));
    // Halves go to the even neighbour: 5 / (4/1) = 1.25 -> 1; 10 / (4/1) = 2.5 -> 2; 14 / 4 = 3.5 -> 4.
    EXPECT_EQ(ResizedPictureSize(QSize(4, 1), 10, -1), QSize(10, 2));
    EXPECT_EQ(ResizedPictureSize(QSize(4, 1), 14, -1), QSize(14, 4));
    EXPECT_EQ(ResizedPictureSize(QSize(1, 2), -1, 5), QSize(2, 5)) << "2.5 -> 2";
    EXPECT_EQ(ResizedPictureSize(QSize(1, 2), -1, 7), QSize(4, 7)) << "3.5 -> 4";
}

TEST(PictureResize, WritesJpegOrNothing)
{
    QTemporaryDir dir;
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(dir.filePath("in.png"), "PNG"));
    ASSERT_TRUE(img.save(dir.filePath("in.jpg"), "JPG"));
    QString error;
    // PictureResizeToJpg takes a PNG as input. JpegResize is given a JPEG here, while the PNG
    // passed to it below is an error.
    EXPECT_TRUE(PictureResizeToJpg(dir.filePath("in.png"), dir.filePath("out.jpg"), 200, -1, 80, &error));
    QImage out(dir.filePath("out.jpg"), "JPG");
    EXPECT_EQ(out.size(), QSize(200, 150));
    EXPECT_TRUE(JpegResize(dir.filePath("in.jpg"), dir.filePath("out2.jpg"), 100, 100, 50, &error));
    EXPECT_EQ(QImage(dir.filePath("out2.jpg")).size(), QSize(100, 100));

    // An icon is another format: false, nothing written, nothing to raise.
    QFile ico(dir.filePath("in.ico"));
    ASSERT_TRUE(ico.open(QIODevice::WriteOnly));
    ico.write(QByteArray("\x00\x00\x01\x00\x01\x00", 6));
    ico.close();
    // The input has an icon signature. The call returns false, writes no output and leaves the
    // error text empty.
    EXPECT_FALSE(PictureResizeToJpg(ico.fileName(), dir.filePath("ico.jpg"), 10, 10, 80, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("ico.jpg")));

    // Missing input and data that does not decode are errors to raise.
    EXPECT_FALSE(PictureResizeToJpg(dir.filePath("none.png"), dir.filePath("x.jpg"), 10, 10, 80, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(JpegResize(dir.filePath("in.png"), dir.filePath("x.jpg"), 10, 10, 80, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
