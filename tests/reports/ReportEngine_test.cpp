// Templates of our own rendered to PDF and read back with pdftotext: the texts, their order
// and the page count are what a user sees.
#include "reports/ReportEngine.h"
#include "support/ReportFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ORVANTA_SOURCE_DIR is a string literal that is joined to the folder at compile time, so the
// checked-in templates are found from any build directory.
QString templatePath(const char *name)
{
    return QStringLiteral(ORVANTA_SOURCE_DIR "/tests/reports/templates/") + QString::fromLatin1(name);
}

// Holds one rendering as a reader sees it: the extracted text of each page, plus the warnings the
// engine gathered.
struct Rendered {
    QStringList pages; // pdftotext, one string per page
    QStringList warnings;
    // Joins every page into one text, so order checks can cross page breaks.
    QString all() const { return PdfLines(pages.join(u'\n')).join(u'\n'); }
};

// Prepares, exports to a temporary PDF and reads the PDF back. It uses EXPECT, not ASSERT, because
// gtest's ASSERT macros only compile in functions returning void. A failed step is still reported,
// and the checks that follow then find little or nothing.
Rendered render(reports::ReportEngine &engine)
{
    Rendered r;
    QString error;
    EXPECT_TRUE(engine.prepare({}, &error)) << error.toStdString();
    // The directory and its PDF are deleted when render returns; by then the pages are already
    // copied into strings.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    EXPECT_TRUE(engine.exportPdf(pdf, &error)) << error.toStdString();
    r.pages = PdfPages(pdf);
    // Warnings are collected after export, so they cover both passes.
    r.warnings = engine.warnings();
    return r;
}

// On failure it prints the whole text beside the first missing needle, so the order can be seen.
void expectInOrder(const QString &text, const QStringList &needles)
{
    QString missing;
    EXPECT_TRUE(ContainsInOrder(text, needles, &missing))
        << "missing or out of order: " << missing.toStdString() << "\n"
        << text.toStdString();
}

// Each test gets a fresh database with the tables below and a fresh engine.
class ReportPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        // US English makes amounts print with a comma for thousands and a point for decimals, as
        // in the subtotals "1,000.00" and "1,010.50".
        engine.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // Sales gives North two rows and South three. Customer 2 matches no order, and the order
        // totals are 50, 150 and 99.
        ASSERT_TRUE(db.run(QStringLiteral(
            "CREATE TABLE People(Name TEXT, City TEXT);"
            "CREATE TABLE Sales(Region TEXT, Item TEXT, Amount REAL);"
            "INSERT INTO Sales VALUES('North','Apples',10.5),('North','Pears',1000),('South','Plums',2.25),"
            "('South','Figs',3),('South','Dates',4.25);"
            "CREATE TABLE Customers(Id INTEGER, Name TEXT);"
            "INSERT INTO Customers VALUES(1,'Acme'),(2,'Nobody'),(3,'Zenith');"
            "CREATE TABLE Orders(No INTEGER, CustomerId INTEGER, Total REAL);"
            "INSERT INTO Orders VALUES(501,1,50),(502,1,150),(503,3,99);")));
        // Builds one INSERT for 40 people. Person i lives in City i % 7, so Person 1 lives in City
        // 1 and Person 7 in City 0. Only the first row has no leading comma.
        QString people = QStringLiteral("INSERT INTO People VALUES");
        for (int i = 1; i <= 40; ++i)
            people += QStringLiteral("%1('Person %2','City %3')").arg(i > 1 ? "," : "").arg(i).arg(i % 7);
        ASSERT_TRUE(db.run(people));
    }
    SqliteScript db;
    reports::ReportEngine engine;
};

TEST_F(ReportPdf, ListBreaksPagesAndFillsThePageCountAtTheEnd)
{
    QString error;
    ASSERT_TRUE(engine.loadFromFile(templatePath("list.fr3"), &error)) << error.toStdString();
    // The template calls its dataset "People"; the player hands over "Report".
    engine.setDataSet(QStringLiteral("Report"), db.dataSet(QStringLiteral("People")));
    // The template's paper size and band heights decide where pages break; the test only sets the
    // data.
    Rendered r = render(engine);
    // A5: 20 rows below the title on page 1, the other 20 under the repeated page header.
    ASSERT_EQ(r.pages.size(), 2);
    // Page 1 must hold the title, the column header, Person 1 to Person 20, and a footer that
    // already knows the final page count of 2.
    expectInOrder(PdfLines(r.pages[0]).join(u'\n'),
                  {"People list", "Name", "City", "Person 1", "City 1", "Person 20", "Page 1 of 2"});
    expectInOrder(PdfLines(r.pages[1]).join(u'\n'), {"Name", "City", "Person 21", "Person 40", "Page 2 of 2"});
    EXPECT_FALSE(r.pages[1].contains(QStringLiteral("People list"))) << "the title prints on the first page only";
    // 148 mm is the height of A5 portrait, which the template sets.
    EXPECT_EQ(engine.prepared().pages.front().paperHeightMm, 148);
}

TEST_F(ReportPdf, GroupsPrintHeadersFootersAndTotals)
{
    QString error;
    ASSERT_TRUE(engine.loadFromFile(templatePath("groups.fr3"), &error)) << error.toStdString();
    engine.setDataSet(QStringLiteral("Sales"), db.dataSet(QStringLiteral("Sales")));
    Rendered r = render(engine);
    // Worked totals: North is 10.5 + 1000 = 1,010.50 over 2 rows, and South is 2.25 + 3 + 4.25 =
    // 9.50 over 3. The grand total is 1,020 over 5 rows, so the average is 204 and the maximum
    // 1000. The grand total is expected with a point for thousands and a comma for decimals,
    // unlike the subtotals.
    ASSERT_EQ(r.pages.size(), 1);
    // Line restarts with every group; totals reset after their footer.
    expectInOrder(r.all(),
                  {"Region: North", "1. Apples", "10.50", "2. Pears", "1,000.00", "Subtotal 2 items: 1,010.50",
                   "Region: South", "1. Plums", "2.25", "2. Figs", "3. Dates", "Subtotal 3 items: 9.50",
                   "Grand total 1.020,00 avg 204 max 1000"});
}

TEST_F(ReportPdf, MasterDetailFollowsTheHostLinkAndScriptsChangeObjects)
{
    QString error;
    ASSERT_TRUE(engine.loadFromFile(templatePath("masterdetail.fr3"), &error)) << error.toStdString();
    engine.setDataSet(QStringLiteral("Customers"), db.dataSet(QStringLiteral("Customers")));
    engine.setDataSet(QStringLiteral("Orders"), db.dataSet(QStringLiteral("Orders")));
    // The arguments are detail dataset, detail field, master dataset, master field. Orders rows
    // are limited to those whose CustomerId equals the current customer's Id.
    engine.setDetailLink(QStringLiteral("Orders"), QStringLiteral("CustomerId"), QStringLiteral("Customers"),
                         QStringLiteral("Id"));
    Rendered r = render(engine);
    ASSERT_EQ(r.pages.size(), 1);
    // Only order 502 (total 150) is expected with the script's text; 501 (50) and 503 (99) print
    // as normal. "(1/1)" needs the total page count, which is known only on the second pass.
    const QString all = r.all();
    // A customer without orders is not printed; the second pass knows the page count.
    expectInOrder(all,
                  {"Customer Acme (1/1)", "Order 501 normal", "Order 502 BIG ORDER 2", "Customer Zenith (1/1)",
                   "Order 503 normal"});
    EXPECT_FALSE(all.contains(QStringLiteral("Nobody")));
    // Text set in an object's own event is undone after it prints.
    EXPECT_EQ(all.count(QStringLiteral("BIG ORDER")), 1);
}

TEST_F(ReportPdf, MissingDatasetIsNamedAndUnknownNamesPrintEmpty)
{
    QString error;
    // The master band is bound to a dataset named Ghost that is never set. Memo B, outside any
    // band, refers to a name nothing defines.
    ASSERT_TRUE(engine.loadFromData(
        "<TfrxReport><TfrxReportPage Name=\"P\">"
        "<TfrxMasterData Name=\"M\" Height=\"20\" Top=\"10\" DataSet=\"Ghost\" DataSetName=\"Ghost\">"
        "<TfrxMemoView Name=\"A\" Width=\"300\" Height=\"18\" Text=\"[Ghost.&#34;X&#34;]\"/></TfrxMasterData>"
        "<TfrxMemoView Name=\"B\" Width=\"300\" Height=\"18\" Text=\"x[NoSuchName]y\"/>"
        "</TfrxReportPage></TfrxReport>",
        QStringLiteral("ghost.fr3"), &error))
        << error.toStdString();
    Rendered r = render(engine);
    // The unknown name prints as nothing, so the 'x' and 'y' around it meet.
    EXPECT_TRUE(r.all().contains(QStringLiteral("xy")));
    // The unset dataset does not stop the run; it is reported by name among the warnings.
    EXPECT_TRUE(r.warnings.join(u'\n').contains(QStringLiteral("dataset Ghost is not available")));
    EXPECT_TRUE(r.warnings.join(u'\n').contains(QStringLiteral("NoSuchName")));
}

TEST_F(ReportPdf, ScriptErrorsStopThePrepareWithTheObjectAndEvent)
{
    QString error;
    // The script's Boom procedure raises "bad data", and Memo1 calls it before printing. Loading
    // still succeeds because the script only fails when it runs.
    ASSERT_TRUE(engine.loadFromData(
        "<TfrxReport ScriptText.Text=\"procedure Boom(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;  "
        "RaiseException('bad data');&#13;&#10;end;&#13;&#10;begin end.\"><TfrxReportPage Name=\"P\">"
        "<TfrxReportTitle Name=\"T\" Height=\"20\"><TfrxMemoView Name=\"Memo1\" Width=\"100\" Height=\"18\" "
        "OnBeforePrint=\"Boom\" Text=\"x\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>",
        QStringLiteral("boom.fr3"), &error));
    EXPECT_FALSE(engine.prepare({}, &error));
    // The error names the file, the object and the handler, in that order, each followed by ": ".
    EXPECT_TRUE(error.startsWith(QStringLiteral("boom.fr3: Memo1: Boom"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("bad data"))) << error.toStdString();
}

TEST_F(ReportPdf, ProgressTellsWhenPageOneIsReadyAndCanCancel)
{
    QString error;
    ASSERT_TRUE(engine.loadFromFile(templatePath("list.fr3"), &error));
    // Here the data is set under the template's own dataset name, with no remapping.
    engine.setDataSet(QStringLiteral("People"), db.dataSet(QStringLiteral("People")));
    int calls = 0;
    bool firstReady = false;
    // A progress callback that returns false cancels the run, so prepare fails with an error that
    // mentions the cancellation.
    EXPECT_FALSE(engine.prepare(
        [&](const reports::PrepareProgress &p) {
            ++calls;
            firstReady = p.firstPageReady;
            return false;
        },
        &error));
    // A single call shows the engine reports as soon as page one is ready and stops at the first
    // false.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(firstReady);
    EXPECT_TRUE(error.contains(QStringLiteral("cancelled")));
}

} // namespace

namespace {

// Named styles give an object their font, fill and frame, whatever the object's own
// attributes still say; a style the template does not have leaves the object as it is.
TEST(NamedStyles, ObjectsTakeTheirStylesLook)
{
    // The Title style sets colour, font, bold style and frame. Plain sets only a font height. Memo
    // C asks for a style that does not exist.
    const QByteArray xml =
        "<TfrxReport><Styles Name=\"Default\"><item Name=\"Title\" Color=\"65535\" Font.Name=\"Arial\" "
        "Font.Height=\"-20\" Font.Style=\"1\" Frame.Typ=\"15\"/><item Name=\"Plain\" Font.Height=\"-9\"/></Styles>"
        "<TfrxReportPage Name=\"P\"><TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"100\">"
        "<TfrxMemoView Name=\"A\" Width=\"200\" Height=\"30\" Style=\"title\" Font.Height=\"-13\" Text=\"a\"/>"
        "<TfrxMemoView Name=\"B\" Top=\"40\" Width=\"200\" Height=\"30\" Style=\"Plain\" Color=\"255\" Text=\"b\"/>"
        "<TfrxMemoView Name=\"C\" Top=\"80\" Width=\"200\" Height=\"18\" Style=\"Gone\" Font.Height=\"-11\" "
        "Text=\"c\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>";
    reports::ReportEngine engine;
    QString error;
    ASSERT_TRUE(engine.loadFromData(xml, QStringLiteral("styles.fr3"), &error)) << error.toStdString();
    ASSERT_TRUE(engine.prepare({}, &error)) << error.toStdString();
    const reports::PreparedReport &r = engine.prepared();
    ASSERT_EQ(r.pageCount(), 1);
    // Items are keyed by name. Each item's style field is an index into the report's shared table
    // of looks.
    std::map<QString, reports::ItemStyle> looks;
    for (const reports::PreparedItem &it : r.pages[0].items)
        looks[it.name] = r.styles[it.style];
    ASSERT_EQ(looks.size(), 3u);
    // A style height of -20 gives 20 pixels, with the sign dropped. A names "title" in lower case
    // yet takes the Title style, and its own -13 is overridden.
    EXPECT_FLOAT_EQ(looks["A"].fontPixels, 20);
    EXPECT_EQ(looks["A"].fontStyle, 1);
    // 65535 is 0x00FFFF; with the low byte read as red this gives (255, 255, 0). B's 255 gives
    // (255, 0, 0) in the same way.
    EXPECT_EQ(looks["A"].fill, QColor(255, 255, 0));
    EXPECT_EQ(looks["A"].frame.typ, 15);
    EXPECT_FLOAT_EQ(looks["B"].fontPixels, 9);
    EXPECT_EQ(looks["B"].fill, QColor(255, 0, 0)); // the style has no fill: the object's own
    // "Gone" matches no style, so C keeps its own -11.
    EXPECT_FLOAT_EQ(looks["C"].fontPixels, 11);
}

} // namespace

namespace {

// Aligned objects slide to their neighbour on that side (an object beside them in the same
// rows) or to the band's edge; a width-aligned one fills the space between its neighbours.
TEST(ObjectAlign, ObjectsSlideToTheirNeighbours)
{
    // The band is 400 wide although the page is 200, and the expected positions use 400 as the
    // right edge.
    const QByteArray xml =
        "<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"200\" LeftMargin=\"0\" RightMargin=\"0\">"
        "<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"60\" Width=\"400\">"
        "<TfrxMemoView Name=\"A\" Align=\"baLeft\" Left=\"50\" Width=\"100\" Height=\"20\" Text=\"a\"/>"
        "<TfrxMemoView Name=\"B\" Align=\"baWidth\" Left=\"160\" Width=\"50\" Height=\"20\" Text=\"b\"/>"
        "<TfrxMemoView Name=\"C\" Left=\"300\" Width=\"50\" Height=\"20\" Text=\"c\"/>"
        "<TfrxMemoView Name=\"D\" Align=\"baRight\" Left=\"200\" Top=\"30\" Width=\"40\" Height=\"20\" Text=\"d\"/>"
        "<TfrxMemoView Name=\"E\" Align=\"baCenter\" Left=\"0\" Top=\"30\" Width=\"100\" Height=\"20\" Text=\"e\"/>"
        "</TfrxReportTitle></TfrxReportPage></TfrxReport>";
    reports::ReportEngine engine;
    QString error;
    ASSERT_TRUE(engine.loadFromData(xml, QStringLiteral("align.fr3"), &error)) << error.toStdString();
    ASSERT_TRUE(engine.prepare({}, &error)) << error.toStdString();
    std::map<QString, std::pair<float, float>> placed; // left, width
    for (const reports::PreparedItem &it : engine.prepared().pages[0].items)
        placed[it.name] = {it.x, it.w};
    // A (baLeft) has nothing to its left in rows 0-20, so it moves from 50 to 0. B fills from A's
    // new right edge (0 + 100 = 100) to C's left edge (300), giving width 200. Had A not moved
    // first, B would start at 150. D (rows 30-50) has no neighbour on its right, so 400 - 40 =
    // 360. E is centred: (400 - 100) / 2 = 150.
    const std::pair<const char *, std::pair<float, float>> expected[] = {
        {"A", {0, 100}}, {"B", {100, 200}}, {"C", {300, 50}}, {"D", {360, 40}}, {"E", {150, 100}}};
    for (const auto &[name, where] : expected) {
        SCOPED_TRACE(name);
        // ASSERT stops this case before operator[] below would insert a zero entry for a missing
        // name.
        ASSERT_TRUE(placed.count(QString::fromLatin1(name)));
        EXPECT_FLOAT_EQ(placed[QString::fromLatin1(name)].first, where.first);
        EXPECT_FLOAT_EQ(placed[QString::fromLatin1(name)].second, where.second);
    }
}

} // namespace
