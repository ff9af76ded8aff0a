// Pictures and files of a record end to end on both databases: a record form with a stored
// picture, a linked picture, a stored file, a linked file and a linked folder, filled, saved,
// shown again and changed through the same buttons a user clicks.
#include "actions/OnButtonClick.h"
#include "actions/ShowRecord.h"
#include "app/TfrmMainVorn.h"
#include "controls/ModalForms.h"
#include "controls/StoredFile.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbEdit.h"
#include "controls/TdbFileToDatabase.h"
#include "controls/TdbImageDataBase.h"
#include "loader/FormsLoader.h"
#include "settings/Lang.h"
#include "support/DialectFixture.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <deque>
#include <functional>

namespace {

// Each picture or file field has a companion <field>_filename column, read by the tests below.
const QByteArray Tables = "[customers]\n-name=TEXT\n_photo=IMAGE\n_logo=IMAGE\n_contract=FILE\n_scan=FILE\n"
                          "_folder=FILE\n";

// imgPhoto and fileContract store their data. imgLogo and fileScan link to copies in pictures and
// files. fileFolder links a folder. imgOdd, which the save leaves out, shows how a picture reads
// the folder type.
const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='300' Height='200'>"
    "<TdbButton Name='btnNew' Left='8' Top='8' Width='80' Height='25' dbActionType='adbNewRecord' "
    "dbFormName='frmCustomer'/>"
    "</frmMain>"
    "<frmCustomer Caption='Customer' Width='500' Height='400'>"
    "<TdbEdit Name='edName' Left='8' Top='8' Width='200' Height='22' dbTable='customers' dbField='name'/>"
    "<TdbImageDataBase Name='imgPhoto' Left='8' Top='40' Width='120' Height='90' dbTable='customers' "
    "dbField='photo'/>"
    "<TdbImageDataBase Name='imgLogo' Left='140' Top='40' Width='120' Height='90' dbTable='customers' "
    "dbField='logo' dbType='tflLinkFile' dbCopyTo='pictures' EnablePreview='False' ShowButtons='False'/>"
    "<TdbImageDataBase Name='imgOdd' Left='270' Top='40' Width='20' Height='20' dbType='tflLinkFolder'/>"
    "<TdbFileToDatabase Name='fileContract' Left='8' Top='140' Width='200' dbTable='customers' "
    "dbField='contract'/>"
    "<TdbFileToDatabase Name='fileScan' Left='8' Top='170' Width='200' dbTable='customers' dbField='scan' "
    "dbType='tflLinkFile' dbCopyTo='files'/>"
    "<TdbFileToDatabase Name='fileFolder' Left='8' Top='200' Width='200' dbTable='customers' dbField='folder' "
    "dbType='tflLinkFolder'/>"
    "<TdbButton Name='btnSave' Left='300' Top='8' Width='80' Height='25' dbActionType='adbSaveRecord' "
    "dbGeneralTable='customers' dbListControls='edName,imgPhoto,imgLogo,fileContract,fileScan,fileFolder'/>"
    "</frmCustomer>"
    "</main>";

// Encodes a one-colour image as PNG bytes in memory.
QByteArray png(int w, int h, Qt::GlobalColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Bytes no text conversion survives: every byte value, quotes and a statement's end.
QByteArray binary(qsizetype size)
{
    QByteArray b;
    b.reserve(size);
    const QByteArray tail("'); DROP TABLE customers; --\\");
    while (b.size() < size - tail.size())
        b.append(char(b.size() * 7 % 256));
    return b + tail;
}

class RecordFiles : public DialectFixture {
protected:
    void SetUp() override
    {
        DialectFixture::SetUp();
        if (IsSkipped())
            return;
        // False is SQLite, whose file lies in the fixture's folder, so relative links and copies
        // lie beside it.
        if (!GetParam())
            app.DatabaseFile = dir.path() + QStringLiteral("/t.db");
        createTables(Tables);
        main = std::make_unique<TfrmMainVorn>();
        attach(main.get());
        project.write(QStringLiteral("forms.xml"), Forms);
        QString error;
        ASSERT_TRUE(LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
        // Runs the oldest queued action on each modal form, in the order the actions were queued.
        SetModalHook([this](TAForm *f) {
            if (hooks.empty())
                return;
            auto act = std::move(hooks.front());
            hooks.pop_front();
            act(f);
        });
        QDir().mkpath(outside());
        QDir().mkpath(work.path() + QStringLiteral("/opened"));
        // Files opened for the user are written to this folder, so tests can read what was handed
        // to the desktop.
        SetOpenedFilesFolder(work.path() + QStringLiteral("/opened"));
    }
    void TearDown() override
    {
        // The opened-files folder and the hook are reset before the forms and the fixture go away.
        SetOpenedFilesFolder(QString());
        SetModalHook(nullptr);
        main.reset();
        DialectFixture::TearDown();
    }

    // Where relative links and copies lie: beside the SQLite file, or in the project folder.
    QString base() const { return LinkedPathBase(app); }
    // Files the user picks, outside the database's folder.
    QString outside() const { return work.path() + QStringLiteral("/picked/"); }
    // Writes the bytes where the user would pick them and returns the full path; a failed open
    // fails the test but still gives the path.
    QString pick(const QString &name, const QByteArray &bytes)
    {
        const QString path = outside() + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A missing file reads as "<unreadable>", so comparisons with expected bytes fail instead
        // of matching an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    template<class T> T *on(const char *name)
    {
        TAForm *f = TAForm::findForm(QStringLiteral("frmCustomer"));
        return f ? f->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // Runs `act` on the record form a new-record click opens.
    void newRecord(std::function<void()> act)
    {
        // Queued before the click, so the action runs while the new record's form is open.
        hooks.push_back([act](TAForm *) { act(); });
        OnButtonClick(main->findChild<TdbButton *>(QStringLiteral("btnNew")));
    }
    void showRecord(qint64 id, std::function<void()> act)
    {
        hooks.push_back([act](TAForm *) { act(); });
        // Opens record id on frmCustomer as the show-record action would.
        ShowRecord(TAForm::findForm(QStringLiteral("frmCustomer")), QStringLiteral("customers"), id);
    }
    void save() { OnButtonClick(on<TdbButton>("btnSave")); }
    QVariant cell(const char *column, qint64 id)
    {
        auto rs = db().query(QStringLiteral("SELECT %1 FROM %2 WHERE id=%3")
                                 .arg(q(QLatin1String(column)), q(QStringLiteral("customers")))
                                 .arg(id));
        // A missing row reads as "<no row>", distinct from a NULL column.
        return rs->eof() ? QVariant(QStringLiteral("<no row>")) : rs->value(0);
    }
    qint64 count()
    {
        return db().query(QStringLiteral("SELECT COUNT(*) FROM ") + q("customers"))->value(0).toLongLong();
    }
    QStringList messages() const
    {
        QStringList out;
        // Only message boxes, i.e. questions and errors, not files handed to the desktop.
        for (const ShownBox &b : dialogs->shown)
            if (b.kind == QLatin1String("message"))
                out << b.text;
        return out;
    }
    QStringList opened() const
    {
        QStringList out;
        for (const ShownBox &b : dialogs->shown)
            if (b.kind == QLatin1String("desktop"))
                out << b.text;
        return out;
    }

    QTemporaryDir work;
    std::unique_ptr<TfrmMainVorn> main;
    std::deque<std::function<void(TAForm *)>> hooks;
};

TEST_P(RecordFiles, FormsFileKeys)
{
    auto *photo = on<TdbImageDataBase>("imgPhoto");
    auto *logo = on<TdbImageDataBase>("imgLogo");
    ASSERT_TRUE(photo && logo);
    EXPECT_TRUE(photo->EnablePreview); // on unless the forms file says otherwise
    EXPECT_TRUE(photo->dbShowButtons);
    EXPECT_EQ(photo->dbType, tflStore);
    EXPECT_FALSE(logo->EnablePreview);
    EXPECT_FALSE(logo->dbShowButtons);
    EXPECT_EQ(logo->dbType, tflLinkFile);
    EXPECT_EQ(logo->dbCopyTo, QStringLiteral("pictures"));
    // A picture has no folder mode: that text stores the picture.
    EXPECT_EQ(on<TdbImageDataBase>("imgOdd")->dbType, tflStore);
    EXPECT_EQ(on<TdbFileToDatabase>("fileFolder")->dbType, tflLinkFolder);
    EXPECT_EQ(on<TdbFileToDatabase>("fileScan")->dbType, tflLinkFile);
    // A stored file's name is shown but cannot be typed.
    EXPECT_TRUE(on<TdbFileToDatabase>("fileContract")->isReadOnly());
}

TEST_P(RecordFiles, PictureStoredShownReplacedAndDeleted)
{
    const QByteArray first = png(64, 48, Qt::red), second = png(30, 20, Qt::blue);
    // The picture is a PNG whose name says JPEG: the bytes decide.
    const QString firstFile = pick(QStringLiteral("face.jpg"), first);
    newRecord([&] {
        on<TdbEdit>("edName")->setText(QStringLiteral("Ann"));
        // The queued input answers the file dialog that openPicture shows.
        dialogs->inputs.push_back(firstFile);
        on<TdbImageDataBase>("imgPhoto")->openPicture();
        save();
    });
    ASSERT_EQ(count(), 1) << messages().join(QLatin1Char('\n')).toStdString();
    // The column holds exactly the picked bytes and the name without its folder.
    EXPECT_EQ(cell("photo", 1).toByteArray(), first);
    EXPECT_EQ(cell("photo_filename", 1).toString(), QStringLiteral("face.jpg"));

    showRecord(1, [&] {
        auto *photo = on<TdbImageDataBase>("imgPhoto");
        EXPECT_EQ(photo->picture().size(), QSize(64, 48));
        EXPECT_EQ(photo->dbFileName, QStringLiteral("face.jpg"));
        // A picture just loaded from the record counts as unchanged.
        EXPECT_FALSE(photo->dbImageIsChanged);
        dialogs->inputs.push_back(pick(QStringLiteral("new.png"), second));
        photo->openPicture();
        save();
    });
    EXPECT_EQ(cell("photo", 1).toByteArray(), second);
    EXPECT_EQ(cell("photo_filename", 1).toString(), QStringLiteral("new.png"));

    // Saving other fields leaves an unchanged picture alone.
    showRecord(1, [&] {
        EXPECT_EQ(on<TdbImageDataBase>("imgPhoto")->picture().size(), QSize(30, 20));
        on<TdbEdit>("edName")->setText(QStringLiteral("Anna"));
        save();
    });
    EXPECT_EQ(cell("photo", 1).toByteArray(), second);

    showRecord(1, [&] {
        // Yes answers the delete confirmation.
        dialogs->answers.push_back(Dialogs::Yes);
        on<TdbImageDataBase>("imgPhoto")->deletePicture();
        save();
    });
    // Both columns are cleared while the name saved earlier stays.
    EXPECT_TRUE(cell("photo", 1).isNull());
    EXPECT_TRUE(cell("photo_filename", 1).isNull());
    EXPECT_EQ(cell("name", 1).toString(), QStringLiteral("Anna"));
    showRecord(1, [&] { EXPECT_TRUE(on<TdbImageDataBase>("imgPhoto")->isEmpty()); });
    // The one question asked was the delete's.
    EXPECT_EQ(messages(), QStringList{Lang().Are_you_sure_you_want_to_delete_the_image_from_the_database});
}

TEST_P(RecordFiles, StoredFileSavedOpenedAndWrittenOut)
{
    // Big enough to go to the server in pieces.
    const QByteArray contract = binary(3 << 20);
    const QString picked = pick(QStringLiteral("contract.pdf"), contract);
    newRecord([&] {
        on<TdbEdit>("edName")->setText(QStringLiteral("Bob"));
        dialogs->inputs.push_back(picked);
        // The left button picks the file through the queued input.
        on<TdbFileToDatabase>("fileContract")->leftButton()->trigger();
        EXPECT_EQ(on<TdbFileToDatabase>("fileContract")->text(), QStringLiteral("contract.pdf"));
        save();
    });
    ASSERT_EQ(count(), 1) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(cell("contract", 1).toByteArray() == contract);
    EXPECT_EQ(cell("contract_filename", 1).toString(), QStringLiteral("contract.pdf"));

    const QString savedOut = work.path() + QStringLiteral("/copy.pdf");
    showRecord(1, [&] {
        auto *file = on<TdbFileToDatabase>("fileContract");
        EXPECT_EQ(file->text(), QStringLiteral("contract.pdf"));
        EXPECT_EQ(file->dbID, 1);
        EXPECT_TRUE(file->rightButton()->isEnabled());
        // runFile writes the stored bytes into the opened-files folder and hands that copy to the
        // desktop; saveFile writes them to the path queued for its dialog.
        file->runFile();
        dialogs->inputs.push_back(savedOut);
        file->saveFile();
    });
    EXPECT_EQ(opened(), QStringList{work.path() + QStringLiteral("/opened/contract.pdf")});
    EXPECT_TRUE(read(work.path() + QStringLiteral("/opened/contract.pdf")) == contract);
    EXPECT_TRUE(read(savedOut) == contract);

    // Deleting it, then saving, empties both columns.
    showRecord(1, [&] {
        dialogs->answers.push_back(Dialogs::Yes);
        on<TdbFileToDatabase>("fileContract")->deleteFile();
        EXPECT_TRUE(on<TdbFileToDatabase>("fileContract")->text().isEmpty());
        save();
    });
    EXPECT_TRUE(cell("contract", 1).isNull());
    EXPECT_TRUE(cell("contract_filename", 1).isNull());
    EXPECT_TRUE(messages().contains(Lang().Do_you_really_want_to_delete_the_file_from_the_database));

    // The record is there, its file is not: nothing is written and the user hears why.
    dialogs->shown.clear();
    showRecord(1, [&] {
        on<TdbFileToDatabase>("fileContract")->runFile();
        dialogs->inputs.push_back(work.path() + QStringLiteral("/none.pdf"));
        on<TdbFileToDatabase>("fileContract")->saveFile();
    });
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_FALSE(QFile::exists(work.path() + QStringLiteral("/none.pdf")));
    // Both runFile and saveFile report the missing file, and the queued path is never created.
    EXPECT_EQ(messages(), QStringList({Lang().There_is_no_file_to_save, Lang().There_is_no_file_to_save}));
}

TEST_P(RecordFiles, LinkedFilesAreCopiedBesideTheDatabase)
{
    const QString scan = pick(QStringLiteral("scan.txt"), "scanned");
    const QString logo = pick(QStringLiteral("logo.png"), png(10, 10, Qt::green));
    QDir().mkpath(outside() + QStringLiteral("letters"));
    // The same scan and logo are linked for two records, so each copy after the first needs a free
    // name.
    for (const char *name : {"Ann", "Bob"}) {
        newRecord([&] {
            on<TdbEdit>("edName")->setText(QLatin1String(name));
            dialogs->inputs.push_back(scan);
            on<TdbFileToDatabase>("fileScan")->LeftButtonClick();
            dialogs->inputs.push_back(logo);
            on<TdbImageDataBase>("imgLogo")->openPicture();
            dialogs->inputs.push_back(outside() + QStringLiteral("letters"));
            on<TdbFileToDatabase>("fileFolder")->LeftButtonClick();
            save();
        });
    }
    ASSERT_EQ(count(), 2) << messages().join(QLatin1Char('\n')).toStdString();
    // The second copy takes a free name; the first is never overwritten.
    EXPECT_EQ(cell("scan_filename", 1).toString(), QStringLiteral("\\files\\scan.txt"));
    EXPECT_EQ(cell("scan_filename", 2).toString(), QStringLiteral("\\files\\scan(1).txt"));
    EXPECT_EQ(cell("logo_filename", 2).toString(), QStringLiteral("\\pictures\\logo(1).png"));
    EXPECT_TRUE(cell("scan", 1).isNull());
    EXPECT_TRUE(cell("logo", 1).isNull());
    // The folder is not copied; its absolute path is stored as picked.
    EXPECT_EQ(cell("folder_filename", 1).toString(), outside() + QStringLiteral("letters"));
    EXPECT_EQ(read(base() + QStringLiteral("files/scan(1).txt")), QByteArray("scanned"));

    showRecord(2, [&] {
        EXPECT_EQ(on<TdbImageDataBase>("imgLogo")->picture().size(), QSize(10, 10));
        auto *file = on<TdbFileToDatabase>("fileScan");
        EXPECT_EQ(file->text(), QStringLiteral("scan(1).txt"));
        file->runFile();
        file->saveFile(); // the folder that holds it
        auto *folder = on<TdbFileToDatabase>("fileFolder");
        EXPECT_EQ(folder->text(), outside() + QStringLiteral("letters"));
        folder->runFile();
    });
    // The scan's copy, the folder holding it, and the linked folder are opened in turn.
    EXPECT_EQ(opened(),
              QStringList({base() + QStringLiteral("files/scan(1).txt"),
                           QDir::cleanPath(base() + QStringLiteral("files")), outside() + QStringLiteral("letters")}));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
}

TEST_P(RecordFiles, BrokenLinksAndDamagedPicturesChangeNothing)
{
    // A real folder and a real file at base() make the links below point at the wrong kind of
    // entry.
    QDir().mkpath(base() + QStringLiteral("afolder"));
    QFile(base() + QStringLiteral("afile.txt")).open(QIODevice::WriteOnly);
    // The links are bound: a backslash in MySQL's text literals escapes.
    db().exec(QStringLiteral("INSERT INTO %1 (name, photo, photo_filename, logo_filename, scan_filename, "
                             "folder_filename) VALUES ('Ann', :photo, 'broken.png', :logo, :scan, :folder)")
                  .arg(q("customers")),
              {{QStringLiteral("photo"), QByteArray("\x89PNG\r\n\x1a\n but nothing more")},
               {QStringLiteral("logo"), QStringLiteral("\\afolder")},
               {QStringLiteral("scan"), QStringLiteral("\\files\\gone.pdf")},
               {QStringLiteral("folder"), QStringLiteral("\\afile.txt")}});
    // The row's columns as text, to show that nothing was written.
    auto snapshot = [&] {
        QStringList row;
        for (const char *c : {"name", "photo", "photo_filename", "logo_filename", "scan_filename", "folder_filename"})
            row << cell(c, 1).toString();
        return row;
    };
    const QStringList before = snapshot();
    showRecord(1, [&] {
        EXPECT_TRUE(on<TdbImageDataBase>("imgPhoto")->isEmpty());
        EXPECT_TRUE(on<TdbImageDataBase>("imgLogo")->isEmpty());
        on<TdbFileToDatabase>("fileScan")->runFile();
        on<TdbFileToDatabase>("fileScan")->saveFile();
        on<TdbFileToDatabase>("fileFolder")->runFile();
        save();
    });
    EXPECT_TRUE(opened().isEmpty());
    const QStringList said = messages();
    // Five messages, in order: the damaged photo and the logo linking a folder, both when the
    // record is loaded. Then the missing scan for runFile and for saveFile, and the folder link
    // that is a file.
    ASSERT_EQ(said.size(), 5) << said.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(said[0].contains(QLatin1String("imgPhoto"))) << said[0].toStdString();
    EXPECT_TRUE(said[1].contains(QLatin1String("is a folder, not a file"))) << said[1].toStdString();
    EXPECT_TRUE(said[2].contains(QLatin1String("gone.pdf\" does not exist"))) << said[2].toStdString();
    EXPECT_TRUE(said[3].contains(QLatin1String("gone.pdf\" does not exist"))) << said[3].toStdString();
    EXPECT_TRUE(said[4].contains(QLatin1String("is a file, not a folder"))) << said[4].toStdString();
    EXPECT_EQ(snapshot(), before);
}

TEST_P(RecordFiles, FileLargerThanTheServerTakesIsRefusedAndTheFormKeepsItsValues)
{
    // The largest value this connection accepts in one statement.
    const qint64 largest = db().largestValueBytes();
    if (!GetParam())
        GTEST_SKIP() << "SQLite takes values up to " << largest << " bytes: no file of a test is refused";
    ASSERT_GT(largest, 0);
    // The check below builds a buffer of largest + 1 bytes in memory, which is why the limit is
    // capped at 64 MiB.
    ASSERT_LE(largest, qint64(64) << 20) << "the private server's max_allowed_packet is larger than the test expects";
    // A sparse file: its size costs no disk and no time.
    const QString path = outside() + QStringLiteral("huge.bin");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit.
        ASSERT_TRUE(f.resize(largest + 1));
    }
    newRecord([&] {
        on<TdbEdit>("edName")->setText(QStringLiteral("Huge"));
        dialogs->inputs.push_back(path);
        on<TdbFileToDatabase>("fileContract")->LeftButtonClick();
        // The save is refused before anything is sent. The form stays open with the typed name and
        // the full picked path.
        save();
        EXPECT_TRUE(TAForm::findForm(QStringLiteral("frmCustomer"))->isVisible());
        EXPECT_EQ(on<TdbEdit>("edName")->text(), QStringLiteral("Huge"));
        EXPECT_EQ(on<TdbFileToDatabase>("fileContract")->dbFileName, path);
    });
    EXPECT_EQ(count(), 0);
    ASSERT_EQ(messages().size(), 1);
    // The message names the limit in bytes and the server setting behind it.
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("(%1 bytes) in one value").arg(largest)))
        << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].contains(QLatin1String("max_allowed_packet"))) << messages()[0].toStdString();

    // Sent anyway, the server's refusal is an error of the statement, and the connection
    // stays usable.
    QByteArray bytes(qsizetype(largest + 1), 'x');
    EXPECT_THROW(db().exec(QStringLiteral("INSERT INTO %1 (name, contract) VALUES ('x', :b)").arg(q("customers")),
                           {{QStringLiteral("b"), bytes}}),
                 SqlError);
    EXPECT_EQ(count(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothDialects, RecordFiles, ::testing::Values(false, true), DialectName);

} // namespace
