// Every export format written from the same prepared report and read back by an independent
// reader (Python's zipfile and XML parsers, unrtf, tiffinfo, Qt's image readers): the
// texts in order, numbers and dates as typed cells with their formats, merged cells, page
// breaks and page counts, pictures, and a database value that must stay text in HTML.
#include "reports/export/ReportExport.h"
#include "reports/ReportEngine.h"

#include <QDate>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// With the 150 by 100 mm page, 40 rows spread over at least three pages, which SetUp asserts. The
// last row is Person 40 with an amount of 1234.5 + 39 = 1273.5.
constexpr int kRows = 40;

// Waits up to 60 seconds and returns standard output followed by standard error. A program that
// will not start or does not finish yields a marker text that fails the content checks.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// Runs the Python read-back helper in the given mode on one exported file and returns what it
// prints.
QString readBack(const char *mode, const QString &file)
{
    return run(QStringLiteral("python3"),
               {QStringLiteral(ORVANTA_SOURCE_DIR "/tests/reports/export/read_export.py"), QLatin1String(mode), file});
}

// The lines of `text` that start with `prefix`.
QStringList linesStarting(const QString &text, const QString &prefix)
{
    QStringList out;
    for (const QString &l : text.split(u'\n'))
        if (l.startsWith(prefix))
            out << l;
    return out;
}

// Each needle is searched from the end of the previous match. Worked example: in "a b a", the
// needles {"a", "a"} are found at 0 and then at 4, while {"b", "b"} fails.
bool inOrder(const QString &text, const QStringList &needles)
{
    qsizetype at = 0;
    for (const QString &n : needles) {
        at = text.indexOf(n, at);
        if (at < 0)
            return false;
        at += n.size();
    }
    return true;
}

// Every test shares one prepared report of 40 rows, prepared in US English.
class ReportExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The four columns with a flag vector that is true only for Amount.
        auto data =
            std::make_shared<reports::BufferedDataSet>(QStringList{QStringLiteral("Name"), QStringLiteral("Born"),
                                                                   QStringLiteral("Amount"), QStringLiteral("Note")},
                                                       std::vector<bool>{false, false, true, false});
        // Dates start at 2024-03-05 and step one day per row. Only the first row has a Note,
        // mixing simple tags with a script element for the HTML check.
        for (int i = 0; i < kRows; ++i)
            data->appendRow({QStringLiteral("Person %1").arg(i + 1), QDate(2024, 3, 5).addDays(i), 1234.5 + i,
                             i == 0 ? QStringLiteral("<b>bold</b><script>alert(1)</script>") : QString()});
        // A small page, so that the rows take several; a title across the columns, a code.
        const QByteArray xml =
            "<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"150\" PaperHeight=\"100\" LeftMargin=\"10\" "
            "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">"
            "<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"60\"><TfrxMemoView Name=\"Title\" Width=\"400\" "
            "Height=\"24\" Font.Height=\"-16\" Font.Style=\"1\" Frame.Typ=\"8\" Text=\"Sales list\"/>"
            "<TfrxBarCodeView Name=\"Code\" Top=\"28\" Width=\"120\" Height=\"28\" BarType=\"bcCode128\" "
            "Expression=\"'ABC-123'\"/></TfrxReportTitle>"
            "<TfrxMasterData Name=\"M\" Top=\"80\" Height=\"18\" DataSet=\"D\" DataSetName=\"D\">"
            "<TfrxMemoView Name=\"Name\" Width=\"150\" Height=\"18\" Text=\"[D.&#34;Name&#34;]\"/>"
            "<TfrxMemoView Name=\"Born\" Left=\"150\" Width=\"100\" Height=\"18\" DisplayFormat.Kind=\"fkDateTime\" "
            "DisplayFormat.FormatStr=\"dd.mm.yyyy\" Text=\"[D.&#34;Born&#34;]\"/>"
            "<TfrxMemoView Name=\"Amount\" Left=\"250\" Width=\"100\" Height=\"18\" HAlign=\"haRight\" "
            "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2n\" Text=\"[D.&#34;Amount&#34;]\"/>"
            "<TfrxMemoView Name=\"Note\" Left=\"360\" Width=\"100\" Height=\"18\" AllowHTMLTags=\"True\" "
            "Text=\"[D.&#34;Note&#34;]\"/></TfrxMasterData></TfrxReportPage></TfrxReport>";
        QString error;
        // The US locale gives the "1,234.50" grouping and the "03/05/2024" date form that the
        // checks expect.
        engine.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(engine.loadFromData(xml, QStringLiteral("sales.fr3"), &error)) << error.toStdString();
        engine.setDataSet(QStringLiteral("D"), data);
        ASSERT_TRUE(engine.prepare({}, &error)) << error.toStdString();
        ASSERT_GE(engine.pageCount(), 3);
    }

    // Exports into sales.<extension> in the temporary folder and returns that path even when the
    // export fails. The EXPECT reports the error. `written` receives the files produced, when
    // given.
    QString write(reports::ExportFormat format, QStringList *written = nullptr)
    {
        const QString path = dir.filePath(QStringLiteral("sales.") + reports::ExportExtension(format));
        QString error;
        reports::ExportOptions options;
        options.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        // At 72 dpi one report millimetre maps to 72/25.4 image pixels, which the page-image sizes
        // below rely on.
        options.imageDpi = 72;
        EXPECT_TRUE(reports::ExportReport(engine.prepared(), format, path, &error, options, written))
            << error.toStdString();
        return path;
    }

    QTemporaryDir dir;
    reports::ReportEngine engine;
};

TEST_F(ReportExports, SpreadsheetsKeepTypedCellsMergesAndPageBreaks)
{
    // One break per page boundary, so three pages give two.
    const int breaks = engine.pageCount() - 1;
    {
        SCOPED_TRACE("xlsx");
        const QString cells = readBack("xlsx", write(reports::ExportFormat::Xlsx));
        // The helper prints each cell's type between tabs, with "s" for string cells.
        EXPECT_TRUE(cells.contains(QStringLiteral("\ts\tSales list\t"))) << cells.toStdString();
        EXPECT_TRUE(cells.contains(QStringLiteral("\ts\tPerson 1\t")));
        // 2024-03-05 is day 45356 of the spreadsheet calendar; amounts keep their grouping.
        EXPECT_TRUE(cells.contains(QStringLiteral("\tn\t45356\tdd.mm.yyyy"))) << cells.toStdString();
        EXPECT_TRUE(cells.contains(QStringLiteral("\tn\t1234.5\t#,##0.00"))) << cells.toStdString();
        EXPECT_TRUE(cells.contains(QStringLiteral("\tn\t1273.5\t#,##0.00")));
        EXPECT_FALSE(linesStarting(cells, QStringLiteral("merge ")).isEmpty());
        EXPECT_EQ(linesStarting(cells, QStringLiteral("break ")).size(), breaks);
        EXPECT_TRUE(inOrder(
            cells, {QStringLiteral("Person 1\t"), QStringLiteral("Person 2\t"), QStringLiteral("Person 40\t")}));
        // Counts the entries under xl/media/ inside the xlsx zip.
        const QString media = run(QStringLiteral("python3"),
                                  {QStringLiteral("-c"),
                                   QStringLiteral("import zipfile,sys; print(sum(n.startswith('xl/media/') for n in "
                                                  "zipfile.ZipFile(sys.argv[1]).namelist()))"),
                                   dir.filePath(QStringLiteral("sales.xlsx"))});
        EXPECT_EQ(media.trimmed(), QStringLiteral("1")); // the code, as a picture
    }
    {
        SCOPED_TRACE("ods");
        const QString cells = readBack("ods", write(reports::ExportFormat::Ods));
        EXPECT_TRUE(cells.contains(QStringLiteral("\tstring\t\tSales list"))) << cells.toStdString();
        // The date cell keeps its ISO value and shows the memo's dd.mm.yyyy form.
        EXPECT_TRUE(cells.contains(QStringLiteral("\tdate\t2024-03-05T00:00:00\t05.03.2024"))) << cells.toStdString();
        EXPECT_TRUE(cells.contains(QStringLiteral("\tfloat\t1234.5\t1,234.50"))) << cells.toStdString();
        EXPECT_FALSE(linesStarting(cells, QStringLiteral("span ")).isEmpty());
        EXPECT_EQ(linesStarting(cells, QStringLiteral("break ")).size(), breaks);
    }
}

TEST_F(ReportExports, DocumentsKeepTheTextsInOrderOnTheirPages)
{
    // The list holds the US date form, but the memo's dd.mm.yyyy format is what documents show, so
    // `dates` replaces that entry.
    const QStringList order{QStringLiteral("Sales list"), QStringLiteral("Person 1"),  QStringLiteral("03/05/2024"),
                            QStringLiteral("Person 2"),   QStringLiteral("Person 40"), QStringLiteral("1,273.50")};
    QStringList dates = order;
    dates[2] = QStringLiteral("05.03.2024");
    {
        SCOPED_TRACE("odt");
        const QString text = readBack("odt", write(reports::ExportFormat::Odt));
        // The helper reports the document's page count, which must equal the engine's.
        EXPECT_TRUE(text.contains(QStringLiteral("pages %1\n").arg(engine.pageCount()))) << text.toStdString();
        EXPECT_TRUE(inOrder(text, dates)) << text.toStdString();
    }
    {
        SCOPED_TRACE("rtf");
        const QString path = write(reports::ExportFormat::Rtf);
        // Converts the RTF to plain text without pictures.
        const QString text = run(QStringLiteral("unrtf"), {QStringLiteral("--nopict"), QStringLiteral("--text"), path});
        EXPECT_TRUE(inOrder(text, dates)) << text.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray rtf = f.readAll();
        EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
        // Page breaks are section breaks, one fewer than the pages.
        EXPECT_EQ(rtf.count("\\sect\\sectd"), engine.pageCount() - 1);
        EXPECT_TRUE(rtf.contains("\\pngblip")); // the code
    }
    {
        SCOPED_TRACE("html");
        const QString path = write(reports::ExportFormat::Html);
        const QString text = readBack("html", path);
        // The helper's first lines count pages, images and script elements. The single image is
        // the code, and the Note's script must not survive as an element.
        EXPECT_TRUE(text.startsWith(QStringLiteral("pages %1\nimages 1\nscripts 0\n").arg(engine.pageCount())))
            << text.toStdString();
        EXPECT_TRUE(inOrder(text, dates)) << text.toStdString();
        // The memo's simple tags work; the rest of the database value stays text.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        // The bold tags pass through as markup, while the script tags are escaped into text.
        EXPECT_TRUE(html.contains(QStringLiteral("<b>bold</b>&lt;script&gt;alert(1)&lt;/script&gt;")));
    }
}

TEST_F(ReportExports, PageImagesOnePerPage)
{
    QStringList written;
    write(reports::ExportFormat::Jpeg, &written);
    ASSERT_EQ(written.size(), engine.pageCount());
    // Pages are written as numbered files, and the last carries the page count.
    EXPECT_TRUE(written.last().endsWith(QStringLiteral("sales_%1.jpg").arg(engine.pageCount())));
    QImage first(written.first());
    // Worked numbers: 150 / 25.4 * 72 is 425.2, so 425 px wide. 100 mm gives 283.5, so 283 px
    // high.
    EXPECT_EQ(first.width(), qRound(150 / 25.4 * 72)); // 150 mm at 72 dpi
    EXPECT_EQ(first.height(), qRound(100 / 25.4 * 72));

    const QString tiff = write(reports::ExportFormat::Tiff);
    const QString info = run(QStringLiteral("tiffinfo"), {tiff});
    // A single TIFF file holds one directory per page.
    EXPECT_EQ(info.count(QStringLiteral("TIFF Directory at offset")), engine.pageCount()) << info.toStdString();
}

TEST_F(ReportExports, AFolderThatDoesNotExistIsNamed)
{
    QString error;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/out.xlsx"));
    // The same missing-folder path is used for every format. Each export must fail, and its error
    // message must begin with that path.
    for (auto format : {reports::ExportFormat::Xlsx, reports::ExportFormat::Odt, reports::ExportFormat::Html,
                        reports::ExportFormat::Tiff}) {
        error.clear();
        EXPECT_FALSE(reports::ExportReport(engine.prepared(), format, path, &error));
        EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
    }
}

} // namespace
