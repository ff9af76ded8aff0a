// Word-processing documents edited in place: the text as the word processor counts it,
// find and replace across runs, insertions at positions, saving that keeps what was not
// changed, conversions, and damaged files.
#include "reports/word/WordDocument.h"
#include "support/ReportFixtures.h"
#include "support/WordFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using reports::word::ReadParagraphs;
using reports::word::WordDocument;

namespace {

const QString kBody = QStringLiteral("Hello [NAME]\rDear [NAME],\tx\rcell\r\r");

class WordDocumentTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    QString write(const QString &name, const ZipEntries &entries)
    {
        EXPECT_TRUE(WriteZip(path(name), entries));
        return path(name);
    }
    std::unique_ptr<WordDocument> open(const QString &file)
    {
        QString error;
        auto d = WordDocument::open(file, &error);
        EXPECT_TRUE(d) << error.toStdString();
        return d;
    }
    // Both formats of the same document.
    std::vector<std::pair<const char *, QString>> both()
    {
        return {{"docx", write(QStringLiteral("in.docx"), wordfixtures::Docx())},
                {"odt", write(QStringLiteral("in.odt"), wordfixtures::Odt())}};
    }
    QString save(WordDocument &d, const QString &name, QString *warning = nullptr)
    {
        QString error, ignored;
        EXPECT_TRUE(d.saveAs(path(name), &error, warning ? warning : &ignored)) << error.toStdString();
        return path(name);
    }

    QTemporaryDir dir;
};

bool wellFormed(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        r.readNext();
    return !r.hasError();
}

TEST_F(WordDocumentTest, TextIsTheBodyParagraphByParagraphWithoutBoxesNotesOrFieldCodes)
{
    for (const auto &[format, file] : both()) {
        SCOPED_TRACE(format);
        auto d = open(file);
        EXPECT_EQ(d->text(), kBody);
        EXPECT_EQ(d->paragraphs(), QStringList({"Hello [NAME]", "Dear [NAME],\tx", "cell", ""}));
    }
}

TEST_F(WordDocumentTest, ReplaceFindsTextAcrossRunsAndKeepsTheFormattingWhereTheMatchStarts)
{
    struct Case {
        const char *find, *replacement;
        bool all;
        bool found;
        const char *text;
    } cases[] = {
        {"Hello", "Bye", true, true, "Bye [NAME]\rDear [NAME],\tx\rcell\r\r"},
        {"[NAME]", "Ann", true, true, "Hello Ann\rDear Ann,\tx\rcell\r\r"},
        {"[name]", "Ann", false, true, "Hello Ann\rDear [NAME],\tx\rcell\r\r"},
        {"lo [NA", "p [", true, true, "Help [ME]\rDear [NAME],\tx\rcell\r\r"},
        {",^tx", "!", true, true, "Hello [NAME]\rDear [NAME]!\rcell\r\r"},
        {"Dear", "To^pDear", true, true, "Hello [NAME]\rTo\rDear [NAME],\tx\rcell\r\r"},
        {"cell", "a  b", true, true, "Hello [NAME]\rDear [NAME],\tx\ra  b\r\r"},
        {"[NAME]", "", true, true, "Hello \rDear ,\tx\rcell\r\r"},
        {"NAME", "NAME NAME", true, true, "Hello [NAME NAME]\rDear [NAME NAME],\tx\rcell\r\r"},
        {"boxed", "x", true, false, "Hello [NAME]\rDear [NAME],\tx\rcell\r\r"},
        {"]^pDear", "x", true, false, "Hello [NAME]\rDear [NAME],\tx\rcell\r\r"},
        {"", "x", true, false, "Hello [NAME]\rDear [NAME],\tx\rcell\r\r"},
    };
    for (const auto &[format, file] : both())
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(format) + " " + c.find);
            auto d = open(file);
            EXPECT_EQ(d->findAndReplace(QString::fromUtf8(c.find), QString::fromUtf8(c.replacement), c.all), c.found);
            EXPECT_EQ(d->text(), QString::fromUtf8(c.text));
            // What was written reads back the same.
            auto again = open(save(*d, QStringLiteral("out.") + QLatin1String(format)));
            EXPECT_EQ(again->text(), QString::fromUtf8(c.text));
        }
}

TEST_F(WordDocumentTest, ReplacementGoesIntoTheRunOfTheMatchsFirstCharacter)
{
    auto d = open(write(QStringLiteral("in.docx"), wordfixtures::Docx()));
    // Starts in the bold run "lo": the replacement is bold, the plain runs keep the rest.
    ASSERT_TRUE(d->findAndReplace(QStringLiteral("lo [NA"), QStringLiteral("p ["), true));
    // Starts in the plain run "Dear [NA" and ends in the italic one.
    ASSERT_TRUE(d->findAndReplace(QStringLiteral("[NAME],"), QStringLiteral("Sir:"), true));
    const QString xml = QString::fromUtf8(ZipPart(save(*d, QStringLiteral("out.docx")), "word/document.xml"));
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">p [</w:t></w:r>")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:t xml:space=\"preserve\">Dear Sir:</w:t>"))) << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral("<w:i/>"))) << "the italic run lost all its text and went";

    auto o = open(write(QStringLiteral("in.odt"), wordfixtures::Odt()));
    ASSERT_TRUE(o->findAndReplace(QStringLiteral("lo [NA"), QStringLiteral("p ["), true));
    const QString content = QString::fromUtf8(ZipPart(save(*o, QStringLiteral("out.odt")), "content.xml"));
    EXPECT_TRUE(content.contains(QStringLiteral("Hel<text:span text:style-name=\"Bold\">p [</text:span>ME]")))
        << content.toStdString();
}

TEST_F(WordDocumentTest, SavingInTheSameFormatKeepsEveryOtherPartByteForByte)
{
    for (const auto &[format, file] : both()) {
        SCOPED_TRACE(format);
        auto d = open(file);
        ASSERT_TRUE(d->findAndReplace(QStringLiteral("[NAME]"), QStringLiteral("Ann & <Bob>"), true));
        const QString out = save(*d, QStringLiteral("out.") + QLatin1String(format));
        EXPECT_EQ(d->path(), QFileInfo(out).absoluteFilePath());
        const ZipEntries before = ReadZip(file), after = ReadZip(out);
        ASSERT_EQ(before.size(), after.size());
        const QString main = QLatin1String(format) == QLatin1String("docx") ? QStringLiteral("word/document.xml")
                                                                            : QStringLiteral("content.xml");
        for (qsizetype i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].first, before[i].first) << "parts stay in their order";
            if (before[i].first != main) {
                EXPECT_EQ(after[i].second, before[i].second) << before[i].first.toStdString();
            }
        }
        EXPECT_TRUE(wellFormed(ZipPart(out, main)));
        EXPECT_EQ(open(out)->text(), QStringLiteral("Hello Ann & <Bob>\rDear Ann & <Bob>,\tx\rcell\r\r"));
    }
    const QByteArray docx = ZipPart(path(QStringLiteral("out.docx")), QStringLiteral("word/document.xml"));
    for (const char *kept :
         {"w14:paraId=\"0A1B2C3D\"", "<w:pStyle w:val=\"Title\"/>", "<w:sectPr>",
          "<w:bookmarkStart w:id=\"0\" w:name=\"here\"/>", "<w:txbxContent>", "<w:instrText> PAGE </w:instrText>",
          "<w:tab w:val=\"left\" w:pos=\"720\"/>", "Ann &amp; &lt;Bob&gt;"})
        EXPECT_TRUE(docx.contains(kept)) << kept;
    const QByteArray odt = ZipPart(path(QStringLiteral("out.odt")), QStringLiteral("content.xml"));
    for (const char *kept : {"<text:note-body>", "<draw:image xlink:href=\"Pictures/p.png\"/>",
                             "text:outline-level=\"1\"", "<office:automatic-styles/>"})
        EXPECT_TRUE(odt.contains(kept)) << kept;
    // OpenDocument wants its mimetype first and stored.
    EXPECT_EQ(ReadZip(path(QStringLiteral("out.odt"))).first().first, QStringLiteral("mimetype"));
}

TEST_F(WordDocumentTest, InsertionsCountPositionsInCharactersOfTheText)
{
    struct Case {
        int pos;
        const char *text, *expected;
    } cases[] = {
        {0, ">", ">Hello [NAME]\rDear [NAME],\tx\rcell\r\r"},
        {3, "p", "Helplo [NAME]\rDear [NAME],\tx\rcell\r\r"},
        {12, "!", "Hello [NAME]!\rDear [NAME],\tx\rcell\r\r"},
        {13, "Oh ", "Hello [NAME]\rOh Dear [NAME],\tx\rcell\r\r"},
        {25, "y", "Hello [NAME]\rDear [NAME],y\tx\rcell\r\r"},
        {26, "z", "Hello [NAME]\rDear [NAME],\tzx\rcell\r\r"},
        {6, "\r", "Hello \r[NAME]\rDear [NAME],\tx\rcell\r\r"},
        {5, "a\r\nb\tc", "Helloa\rb\tc [NAME]\rDear [NAME],\tx\rcell\r\r"},
        {33, "end", "Hello [NAME]\rDear [NAME],\tx\rcell\rend\r"},
        {34, "past", "Hello [NAME]\rDear [NAME],\tx\rcell\rpast\r"},
        {9, "\x01ok\x0b", "Hello [NAok\vME]\rDear [NAME],\tx\rcell\r\r"},
    };
    for (const auto &[format, file] : both())
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(format) + " at " + std::to_string(c.pos));
            auto d = open(file);
            QString error;
            ASSERT_TRUE(d->insert(c.pos, QString::fromUtf8(c.text), &error));
            EXPECT_EQ(d->text(), QString::fromUtf8(c.expected));
            const QString out = save(*d, QStringLiteral("out.") + QLatin1String(format));
            EXPECT_TRUE(
                wellFormed(ZipPart(out,
                                   QLatin1String(format) == QLatin1String("docx") ? QStringLiteral("word/document.xml")
                                                                                  : QStringLiteral("content.xml"))));
            EXPECT_EQ(open(out)->text(), QString::fromUtf8(c.expected));
        }
    auto d = open(path(QStringLiteral("in.docx")));
    QString error;
    EXPECT_FALSE(d->insert(-1, QStringLiteral("x"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(WordDocumentTest, ASplitParagraphKeepsItsStyleAndTheSectionStaysWithTheLastPart)
{
    QByteArray body = wordfixtures::DocxBody();
    // A section that ends at the first paragraph.
    body.replace("<w:pStyle w:val=\"Title\"/></w:pPr>", "<w:pStyle w:val=\"Title\"/><w:sectPr/></w:pPr>");
    auto d = open(write(QStringLiteral("in.docx"), wordfixtures::Docx(body)));
    QString error;
    ASSERT_TRUE(d->insert(3, QStringLiteral("\r"), &error));
    const QString xml = QString::fromUtf8(ZipPart(save(*d, QStringLiteral("out.docx")), "word/document.xml"));
    EXPECT_EQ(xml.count(QStringLiteral("<w:pStyle w:val=\"Title\"/>")), 2);
    EXPECT_EQ(xml.count(QStringLiteral("<w:sectPr/>")), 1);
    EXPECT_GT(xml.indexOf(QStringLiteral("<w:sectPr/>")), xml.indexOf(QStringLiteral(">Hel<")))
        << "the section's mark is the second part's" << xml.toStdString();
    EXPECT_EQ(xml.count(QStringLiteral("w14:paraId")), 1) << "a copied identifier would clash";
    EXPECT_EQ(d->paragraphs().mid(0, 2), QStringList({"Hel", "lo [NAME]"}));
}

TEST_F(WordDocumentTest, AppendedParagraphsFollowTheLastOneOrFillItWhenEmpty)
{
    for (const auto &[format, file] : both()) {
        SCOPED_TRACE(format);
        auto d = open(file);
        d->appendParagraphs({QStringLiteral("one"), QStringLiteral("two")});
        EXPECT_EQ(d->text(), QStringLiteral("Hello [NAME]\rDear [NAME],\tx\rcell\rone\rtwo\r"));
        d->appendParagraphs({QStringLiteral("three")});
        d->append(QStringLiteral("!"));
        EXPECT_TRUE(d->text().endsWith(QStringLiteral("two\rthree!\r")));
    }
    auto blank = WordDocument::blank();
    EXPECT_EQ(blank->text(), QStringLiteral("\r"));
    blank->append(QStringLiteral("first"));
    EXPECT_EQ(blank->text(), QStringLiteral("first\r"));
}

TEST_F(WordDocumentTest, ParagraphsOfAnotherFileComeFromDocumentsAndPlainText)
{
    QFile txt(path(QStringLiteral("notes.txt")));
    ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
    txt.write("\xEF\xBB\xBF"
              "line one\r\nline \xC3\xA9two\n");
    txt.close();
    QString error;
    EXPECT_EQ(ReadParagraphs(txt.fileName(), &error), QStringList({"line one", QString::fromUtf8("line étwo")}));
    EXPECT_EQ(ReadParagraphs(write(QStringLiteral("in.odt"), wordfixtures::Odt()), &error)->size(), 4);
    EXPECT_FALSE(ReadParagraphs(path(QStringLiteral("missing.txt")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(WordDocumentTest, TemplatesBecomeDocumentsWithoutAFile)
{
    ZipEntries dotx = wordfixtures::Docx();
    dotx[0].second.replace("wordprocessingml.document.main+xml", "wordprocessingml.template.main+xml");
    ZipEntries ott = wordfixtures::Odt();
    ott[0].second = "application/vnd.oasis.opendocument.text-template";
    ott[1].second.replace("opendocument.text\"", "opendocument.text-template\"");
    struct Case {
        const char *name;
        ZipEntries entries;
        const char *savedAs, *part, *expected;
    } cases[] = {
        {"letter.dotx", dotx, "made.docx", "[Content_Types].xml", "wordprocessingml.document.main+xml"},
        {"letter.ott", ott, "made.odt", "mimetype", "application/vnd.oasis.opendocument.text"},
        {"letter.ott", ott, "made.odt", "META-INF/manifest.xml",
         "media-type=\"application/vnd.oasis.opendocument.text\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.part);
        QString error;
        auto d = WordDocument::fromTemplate(write(QString::fromUtf8(c.name), c.entries), &error);
        ASSERT_TRUE(d) << error.toStdString();
        EXPECT_TRUE(d->path().isEmpty());
        EXPECT_EQ(d->text(), kBody);
        const QByteArray part = ZipPart(save(*d, QString::fromUtf8(c.savedAs)), QString::fromUtf8(c.part));
        EXPECT_TRUE(part.contains(c.expected)) << part.toStdString();
        EXPECT_FALSE(part.contains("template"));
    }
}

TEST_F(WordDocumentTest, OtherFormatsAndPdfCarryTheTextAndSayWhatWasNotKept)
{
    auto d = open(write(QStringLiteral("in.docx"), wordfixtures::Docx()));
    ASSERT_TRUE(d->findAndReplace(QStringLiteral("[NAME]"), QStringLiteral("Ann"), true));
    QString warning;
    const QString odt = save(*d, QStringLiteral("as.odt"), &warning);
    EXPECT_TRUE(warning.contains(QStringLiteral("tables"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("pictures")));
    EXPECT_EQ(open(odt)->text(), QStringLiteral("Hello Ann\rDear Ann,\tx\rcell\r\r"));
    EXPECT_EQ(d->format(), WordDocument::Format::Docx) << "the document itself stays what it was";
    EXPECT_TRUE(d->path().endsWith(QStringLiteral("in.docx")));

    const QString pdf = save(*d, QStringLiteral("as.pdf"), &warning);
    EXPECT_TRUE(warning.contains(QStringLiteral("tables and pictures"))) << warning.toStdString();
    const QStringList pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(ContainsInOrder(pages[0], {"Hello Ann", "Dear Ann,", "cell"}));

    // Plain text needs no excuse.
    auto blank = WordDocument::blank();
    blank->append(QStringLiteral("only text"));
    save(*blank, QStringLiteral("plain.pdf"), &warning);
    EXPECT_TRUE(warning.isEmpty());

    QString error;
    EXPECT_FALSE(d->saveAs(path(QStringLiteral("x.rtf")), &error, &warning));
    EXPECT_TRUE(error.contains(QStringLiteral(".docx, .odt or .pdf")));
}

TEST_F(WordDocumentTest, AFailedSaveLeavesTheOldFileAsItWas)
{
    const QString file = write(QStringLiteral("in.docx"), wordfixtures::Docx());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    auto d = open(file);
    ASSERT_TRUE(d->findAndReplace(QStringLiteral("Hello"), QStringLiteral("Bye"), true));
    QString error, warning;
    EXPECT_FALSE(d->saveAs(path(QStringLiteral("no/such/folder/x.docx")), &error, &warning));
    EXPECT_FALSE(error.isEmpty());
    // A folder where the file should go cannot be replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.docx")));
    EXPECT_FALSE(d->saveAs(path(QStringLiteral("taken.docx")), &error, &warning));
    EXPECT_FALSE(d->saveAs(path(QStringLiteral("missing/x.pdf")), &error, &warning));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(d->text().left(3), QStringLiteral("Bye")) << "the edit is not lost either";
}

TEST_F(WordDocumentTest, DamagedOrForeignFilesAreRefusedWithAReason)
{
    const QByteArray good = [&] {
        QFile f(write(QStringLiteral("good.docx"), wordfixtures::Docx()));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ZipEntries noMain = wordfixtures::Docx();
    noMain.removeAt(2);
    ZipEntries noRels = wordfixtures::Docx();
    noRels.removeAt(1);
    noRels.removeAt(1); // and no document either
    ZipEntries ods = wordfixtures::Odt();
    ods[0].second = "application/vnd.oasis.opendocument.spreadsheet";
    struct Case {
        const char *name;
        QByteArray bytes;   // written as they are, or
        ZipEntries entries; // a package
        const char *reason; // part of the message
    } cases[] = {
        {"missing.docx", {}, {}, "does not exist"},
        {"truncated.docx", good.left(good.size() / 2), {}, "damaged"},
        {"text.docx", "just some text", {}, "not a .docx or .odt"},
        {"empty.odt", "", {}, "not a .docx or .odt"},
        {"old.doc", "\xD0\xCF\x11\xE0", {}, "only .docx and .odt"},
        {"nomain.docx", {}, noMain, "no word/document.xml"},
        {"nothing.docx", {}, noRels, "no word/document.xml"},
        {"malformed.docx", {}, wordfixtures::Docx("<w:document xmlns:w='x'><w:body><w:p>"), "not well-formed"},
        {"foreign.docx", {}, wordfixtures::Docx("<html><body/></html>"), "not a word-processing"},
        {"laughs.docx",
         {},
         wordfixtures::Docx(R"(<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaa">]><d>&a;</d>)"),
         "document type declaration"},
        {"sheet.odt", {}, ods, "not a text document"},
        {"nobody.odt",
         {},
         wordfixtures::Odt(
             R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"/>)"),
         "no text body"},
        {"zip.docx", {}, {{QStringLiteral("readme"), "hello"}}, "not a .docx or .odt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name));
        if (!c.entries.isEmpty()) {
            write(QString::fromUtf8(c.name), c.entries);
        } else if (QByteArray(c.reason) != "does not exist") {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        QString error;
        EXPECT_FALSE(WordDocument::open(file, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_FALSE(WordDocument::fromTemplate(file, &error));
    }
}

TEST_F(WordDocumentTest, EveryCutOfThePackageOrOfItsXmlIsRefusedAndNeverCrashes)
{
    const QByteArray xml = wordfixtures::DocxBody();
    for (qsizetype cut = 0; cut < xml.size(); cut += 11) {
        SCOPED_TRACE(cut);
        QString error;
        EXPECT_FALSE(WordDocument::open(write(QStringLiteral("cut.docx"), wordfixtures::Docx(xml.left(cut))), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QFile f(write(QStringLiteral("whole.odt"), wordfixtures::Odt()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray zip = f.readAll();
    for (qsizetype cut = 0; cut < zip.size(); cut += 17) {
        SCOPED_TRACE(cut);
        QFile out(path(QStringLiteral("cut.odt")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(zip.left(cut));
        out.close();
        QString error;
        EXPECT_FALSE(WordDocument::open(out.fileName(), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
