// Where linked files point and where they are copied, what a broken link says, and the
// picture and file controls on their own (formats, damaged pictures, the viewer, the menu).
#include "controls/StoredFile.h"
#include "controls/TdbFileToDatabase.h"
#include "controls/TdbImageDataBase.h"
#include "controls/TfrmVornImageViewer.h"
#include "settings/Lang.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Opening WriteOnly truncates, so a later call replaces the content; a failed ASSERT returns only
// from this helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Encodes in memory; a format without a writer is reported without stopping the test.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

// A plain-coloured picture; the default 40x30 is the size later checked to stay after a refused
// load.
QImage sample(int w = 40, int h = 30)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

// A leading backslash means relative to the database folder, with backslashes turned into slashes;
// an absolute path, a double-backslash network path and a bare name come back unchanged.
TEST(StoredFile, LinkedPathsResolveBelowTheDatabaseFolder)
{
    const struct {
        const char *stored;
        const char *local;
    } cases[] = {
        {"\\img\\a.png", "/data/db/img/a.png"},
        {"\\a.png", "/data/db/a.png"},
        {"/srv/pictures/a.png", "/srv/pictures/a.png"},
        {"\\\\server\\share\\a.png", "\\\\server\\share\\a.png"}, // a network path is not relative
        {"a.png", "a.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinkedPathOnDisk(QString::fromUtf8(c.stored), QStringLiteral("/data/db")), QLatin1String(c.local))
            << c.stored;
}

// Gives the target on disk and the stored text. A folder in the base is stored with a leading
// backslash, whatever separators it had. A lone slash or backslash means the base itself, and a
// folder elsewhere is stored as its absolute path.
TEST(StoredFile, CopyDestinationNeverOverwrites)
{
    // Two temporary folders: one is the base, the other an absolute copy target outside it.
    QTemporaryDir base, elsewhere;
    const QString source = base.filePath(QStringLiteral("in/c.txt"));
    QDir().mkpath(base.filePath(QStringLiteral("in")));
    writeFile(source, "contract");
    const QString b = base.path();
    const struct {
        QString copyTo;
        QString target; // relative to base, or absolute
        QString stored;
    } cases[] = {
        {QStringLiteral("files"), b + QStringLiteral("/files/c.txt"), QStringLiteral("\\files\\c.txt")},
        {QStringLiteral("\\files\\"), b + QStringLiteral("/files/c.txt"), QStringLiteral("\\files\\c.txt")},
        {QStringLiteral("files/sub"), b + QStringLiteral("/files/sub/c.txt"), QStringLiteral("\\files\\sub\\c.txt")},
        {QStringLiteral("/"), b + QStringLiteral("/c.txt"), QStringLiteral("\\c.txt")},
        {QStringLiteral("\\"), b + QStringLiteral("/c.txt"), QStringLiteral("\\c.txt")},
        {elsewhere.path(), elsewhere.path() + QStringLiteral("/c.txt"), elsewhere.path() + QStringLiteral("/c.txt")},
    };
    // Only computes a destination and copies nothing, so the next loop still starts at the bare
    // name.
    for (const auto &c : cases) {
        const CopyDestination d = CopyDestinationFor(source, b, c.copyTo);
        EXPECT_EQ(d.target, c.target) << c.copyTo.toStdString();
        EXPECT_EQ(d.stored, c.stored) << c.copyTo.toStdString();
    }

    // A taken name gets (1), then (2), before the extension; the first copy stays as it was.
    QString error;
    // Each copy takes the name just computed, so the following call counts one further: c.txt,
    // then c(1).txt, then c(2).txt.
    for (const char *expected : {"c.txt", "c(1).txt", "c(2).txt"}) {
        const CopyDestination d = CopyDestinationFor(source, b, QStringLiteral("files"));
        EXPECT_EQ(d.stored, QStringLiteral("\\files\\") + QLatin1String(expected));
        ASSERT_TRUE(CopyToDestination(source, d, &error)) << error.toStdString();
    }
    // The source now differs from the copies, yet the next name still counts past them, and the
    // first copy keeps its old bytes.
    writeFile(source, "changed");
    const CopyDestination again = CopyDestinationFor(source, b, QStringLiteral("files"));
    EXPECT_EQ(again.stored, QStringLiteral("\\files\\c(3).txt"));
    QFile first(b + QStringLiteral("/files/c.txt"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("contract"));

    // A Windows drive or share cannot be reached here: no destination, and a reason.
    for (const char *windows : {"C:\\docs", "\\\\server\\share"}) {
        // Neither a drive letter nor a share gives a target; copying to the empty destination
        // fails with an error naming a Windows path.
        const CopyDestination d = CopyDestinationFor(source, b, QLatin1String(windows));
        EXPECT_TRUE(d.target.isEmpty()) << windows;
        EXPECT_FALSE(CopyToDestination(source, d, &error));
        EXPECT_TRUE(error.contains(QLatin1String("Windows path"))) << error.toStdString();
    }
}

// LinkedPathProblem returns an empty text for a usable path and a message otherwise. wantFolder
// says which kind the link should be, and an empty path counts as missing.
TEST(StoredFile, BrokenLinksSayWhatIsWrong)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.pdf"));
    writeFile(file, "x");
    const struct {
        QString path;
        bool wantFolder;
        const char *says; // empty when the path is usable
    } cases[] = {
        {file, false, ""},
        {dir.path(), true, ""},
        {dir.filePath(QStringLiteral("gone.pdf")), false, "does not exist"},
        {dir.filePath(QStringLiteral("gone")), true, "does not exist"},
        {dir.path(), false, "is a folder, not a file"},
        {file, true, "is a file, not a folder"},
        {QString(), false, "does not exist"},
    };
    for (const auto &c : cases) {
        const QString problem = LinkedPathProblem(c.path, c.wantFolder);
        // A non-empty expectation is matched as a part of the message, not the whole.
        if (*c.says)
            EXPECT_TRUE(problem.contains(QLatin1String(c.says)))
                << c.path.toStdString() << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
    if (geteuid() != 0) { // root reads everything
        // Clears every permission bit, so the file exists but an ordinary user cannot read it.
        QFile::setPermissions(file, QFileDevice::Permissions());
        EXPECT_TRUE(LinkedPathProblem(file, false).contains(QLatin1String("cannot be read")));
    }
}

// The bytes stay whole when another program shortens the file while they are being stored.
TEST(StoredFile, FileBytesSurviveTheFileBeingShortened)
{
    // Every 4096th byte of the 3 MiB holds its block number as a char, so a lost or shifted block
    // shows in the comparison.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    QByteArray content(3 << 20, '\0');
    for (int i = 0; i < content.size(); i += 4096)
        content[i] = char(i / 4096);
    writeFile(path, content);
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(FileBytesForStatement(path, &bytes, &error)) << error.toStdString();
    // The file is cut to three bytes after the call; the test expects the returned bytes to hold
    // the whole earlier content.
    writeFile(path, QByteArray("cut"));
    EXPECT_EQ(bytes, content);

    writeFile(dir.filePath(QStringLiteral("empty.bin")), QByteArray());
    ASSERT_TRUE(FileBytesForStatement(dir.filePath(QStringLiteral("empty.bin")), &bytes, &error));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(bytes.isNull()); // an empty file is an empty value, not NULL

    // A folder is refused with a message that says so; a missing path also fails.
    EXPECT_FALSE(FileBytesForStatement(dir.path(), &bytes, &error));
    EXPECT_TRUE(error.contains(QLatin1String("folder"))) << error.toStdString();
    EXPECT_FALSE(FileBytesForStatement(dir.filePath(QStringLiteral("none")), &bytes, &error));
}

// ScriptedDialogs answers questions and input boxes from its queues and records the boxes shown;
// TearDown removes it.
class PictureControl : public ::testing::Test {
protected:
    void SetUp() override { dialogs = ScriptedDialogs::install(); }
    void TearDown() override { Dialogs::install(nullptr); }
    ScriptedDialogs *dialogs = nullptr;
    QTemporaryDir dir;
};

TEST_F(PictureControl, EveryReadableFormatLoadsByItsBytes)
{
    TdbImageDataBase image;
    // The name says JPEG, the bytes are PNG: the bytes decide.
    const struct {
        const char *format;
        const char *name;
    } cases[] = {{"PNG", "a.jpg"}, {"JPG", "b.jpg"}, {"BMP", "c.bmp"}, {"TIFF", "d.tif"}, {"WEBP", "e.webp"}};
    for (const auto &c : cases) {
        // The format list is lower-case; a missing plug-in fails this format and the loop moves
        // on.
        if (!QImageWriter::supportedImageFormats().contains(QByteArray(c.format).toLower())) {
            ADD_FAILURE() << c.format << " has no image plug-in: install qt6-image-formats-plugins";
            continue;
        }
        const QString path = dir.filePath(QLatin1String(c.name));
        const QByteArray bytes = encoded(sample(33, 21), c.format);
        writeFile(path, bytes);
        // Emptied before each load, so the size, bytes and changed flag come from this file alone.
        image.Clear();
        ASSERT_TRUE(image.LoadPicture(path)) << c.format;
        EXPECT_EQ(image.picture().size(), QSize(33, 21)) << c.format;
        EXPECT_EQ(image.pictureBytes(), bytes) << "the file is kept as it was: " << c.format;
        EXPECT_TRUE(image.dbImageIsChanged);
    }
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_F(PictureControl, DamagedPicturesLeaveTheEmptyLook)
{
    TdbImageDataBase image;
    image.resize(100, 80);
    QByteArray truncated = encoded(sample(), "PNG");
    // Keeps the first third: the start of a PNG with the rest missing.
    truncated.truncate(truncated.size() / 3);
    for (const QByteArray &bytes : {QByteArray("not a picture at all"), truncated, QByteArray()}) {
        EXPECT_FALSE(image.setPictureBytes(bytes));
        EXPECT_TRUE(image.isEmpty());
        image.grab(); // paints the empty look
    }
    // Chosen from a file, a damaged picture is refused and the shown one stays.
    ASSERT_TRUE(image.setPictureBytes(encoded(sample(), "PNG")));
    writeFile(dir.filePath(QStringLiteral("bad.png")), "\x89PNG\r\n garbage");
    QString error;
    // The lower-case loadPicture reports why; the message must say the file is not a picture.
    EXPECT_FALSE(image.loadPicture(dir.filePath(QStringLiteral("bad.png")), &error));
    EXPECT_TRUE(error.contains(QLatin1String("not a picture"))) << error.toStdString();
    EXPECT_EQ(image.picture().size(), QSize(40, 30));
}

// The file to open, then the file to save to, come from the scripted input queue.
TEST_F(PictureControl, ToolBarSaveAndDelete)
{
    TdbImageDataBase image;
    const QByteArray bytes = encoded(sample(), "PNG");
    writeFile(dir.filePath(QStringLiteral("p.png")), bytes);
    dialogs->inputs.push_back(dir.filePath(QStringLiteral("p.png")));
    image.openPicture();
    EXPECT_EQ(image.dbFileName, dir.filePath(QStringLiteral("p.png")));
    EXPECT_TRUE(image.dbImageIsChanged);

    dialogs->inputs.push_back(dir.filePath(QStringLiteral("out.png")));
    image.savePictureAs();
    QFile out(dir.filePath(QStringLiteral("out.png")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), bytes);

    // Cleared so the delete that follows can be seen to set it again.
    image.dbImageIsChanged = false;
    dialogs->answers.push_back(Dialogs::No);
    image.deletePicture();
    EXPECT_FALSE(image.isEmpty());
    dialogs->answers.push_back(Dialogs::Yes);
    image.deletePicture();
    EXPECT_TRUE(image.isEmpty());
    EXPECT_TRUE(image.dbFileName.isEmpty());
    EXPECT_TRUE(image.dbImageIsChanged);
    // With nothing left to delete, nothing is asked.
    const qsizetype asked = dialogs->shown.size();
    image.deletePicture();
    EXPECT_EQ(dialogs->shown.size(), asked);
}

TEST_F(PictureControl, ViewerShowsSmallPicturesAtTheirSizeAndZooms)
{
    TfrmVornImageViewer viewer;
    ASSERT_EQ(TfrmVornImageViewer::instance(), &viewer);
    TdbImageDataBase image;
    // With preview enabled, emitting the control's click signal opens the viewer.
    image.EnablePreview = true;
    ASSERT_TRUE(image.setPictureBytes(encoded(sample(200, 100), "PNG")));
    emit image.OnClick();
    EXPECT_TRUE(viewer.isVisible());
    // A 200x100 picture fits the screen, so it is shown unstretched at its own size, with the
    // window matching it.
    EXPECT_FALSE(viewer.stretched());
    EXPECT_EQ(viewer.size(), QSize(200, 100));
    EXPECT_EQ(viewer.pictureRect(), QRect(0, 0, 200, 100));
    viewer.setZoom(2);
    EXPECT_EQ(viewer.pictureRect().size(), QSize(400, 200));
    // Zoom 0 gives the natural size again, the same as factor 1; factor 2 doubled both sides.
    viewer.setZoom(0);
    EXPECT_EQ(viewer.pictureRect().size(), QSize(200, 100));

    // Larger than the screen: maximized, scaled into the window.
    viewer.ShowImageViewer(sample(20000, 100));
    EXPECT_TRUE(viewer.stretched());
    EXPECT_LE(viewer.pictureRect().width(), viewer.width());
    viewer.close();
    EXPECT_TRUE(viewer.picture().isNull());
}

TEST_F(PictureControl, FileMenuFollowsTheMode)
{
    TdbFileToDatabase file;
    QMenu *menu = file.popupMenu();
    auto entry = [menu](const char *name) { return menu->findChild<QAction *>(QLatin1String(name)); };
    const TLang &lang = Lang();
    // The folder link hides the second entry, so its text goes unchecked.
    const struct {
        int mode;
        QString run, second, last;
        bool secondVisible;
    } cases[] = {
        {tflStore, lang.Open_file, lang.Save_file, lang.Delete_file, true},
        {tflLinkFile, lang.Open_file, lang.Open_folder_with_file, lang.Clear, true},
        {tflLinkFolder, lang.Open, QString(), lang.Clear, false},
    };
    for (const auto &c : cases) {
        file.dbType = c.mode;
        // Re-reads dbType; the texts are expected to change only after this call.
        file.prepareMenu();
        EXPECT_EQ(entry("mniRunFile")->text(), c.run);
        EXPECT_EQ(entry("mniSaveFile")->isVisible(), c.secondVisible);
        if (c.secondVisible) {
            EXPECT_EQ(entry("mniSaveFile")->text(), c.second);
        }
        EXPECT_EQ(entry("mniDeleteFile")->text(), c.last);
    }
    // With no record, a stored file cannot be opened or saved.
    file.dbType = tflStore;
    file.runFile();
    file.saveFile();
    ASSERT_EQ(dialogs->shown.size(), 2);
    for (const ShownBox &box : dialogs->shown)
        EXPECT_EQ(box.text, lang.There_is_no_file_to_save);
    EXPECT_FALSE(file.rightButton()->isEnabled());
}

} // namespace
