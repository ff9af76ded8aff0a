// Data bands in several columns (labels): records go across, then down, and a row that
// does not fit starts the next sheet.
#include "reports/ReportEngine.h"
#include "support/ReportFixtures.h"

#include <gtest/gtest.h>

namespace {

// Where one label printed: the prepared page index and the label's top-left corner in pixels. Page
// -1 marks a record that never printed.
struct Placed {
    int page;
    float x, y;
};

// Where each record's label printed, in record order; the page is 264.6 px high (70 mm).
std::vector<Placed> labels(const QString &bands, int records, int perGroup)
{
    SqliteScript db;
    // Grp is N divided by perGroup. With perGroup 4, records 0–3 are group 0 and 4–7 are group 1,
    // while 100 keeps eight records in one group.
    QString sql = QStringLiteral("CREATE TABLE D(N INTEGER, Grp INTEGER);");
    for (int i = 0; i < records; ++i)
        sql += QStringLiteral("INSERT INTO D VALUES(%1,%2);").arg(i).arg(i / perGroup);
    EXPECT_TRUE(db.run(sql));
    reports::ReportEngine engine;
    QString error;
    // With no margins the data area is the whole 210 × 70 mm sheet, which is 793.7 px across and
    // 264.6 px down.
    const QString xml = QStringLiteral("<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"210\" PaperHeight=\"70\" "
                                       "LeftMargin=\"0\" RightMargin=\"0\" TopMargin=\"0\" BottomMargin=\"0\">%1"
                                       "</TfrxReportPage></TfrxReport>")
                            .arg(bands);
    EXPECT_TRUE(engine.loadFromData(xml.toUtf8(), QStringLiteral("labels.fr3"), &error)) << error.toStdString();
    engine.setDataSet(QStringLiteral("D"), db.dataSet(QStringLiteral("D")));
    EXPECT_TRUE(engine.prepare({}, &error)) << error.toStdString();
    // Every entry starts at page -1, so a record missing from every page fails the page check
    // instead of passing with a default.
    std::vector<Placed> out(size_t(records), Placed{-1, 0, 0});
    for (int p = 0; p < engine.pageCount(); ++p)
        for (const reports::PreparedItem &it : engine.prepared().pages[size_t(p)].items)
            if (it.name == u"Label") {
                // The label text is '#' followed by N. Dropping the first character leaves the
                // record number, and numbers outside the table are ignored.
                const int n = it.text.mid(1).toInt();
                if (n >= 0 && n < records)
                    out[size_t(n)] = {p, it.x, it.y};
            }
    return out;
}

// Three 200 px columns with 10 px gaps put the label (Left 5) at x 5, 215 and 425. Rows are 100
// px, so two fit in 264.6 px and a third (200 to 300) goes to the next sheet. The expected rows
// start at y 0 although Top is 50.
const char *const kLabelBand = "<TfrxMasterData Name=\"M\" Top=\"50\" Height=\"100\" Columns=\"3\" ColumnWidth=\"200\" "
                               "ColumnGap=\"10\" DataSet=\"D\" DataSetName=\"D\">"
                               "<TfrxMemoView Name=\"Label\" Left=\"5\" Width=\"150\" Height=\"18\" "
                               "Text=\"#[D.&#34;N&#34;]\"/></TfrxMasterData>";

TEST(BandColumns, RecordsGoAcrossThenDownThenToTheNextSheet)
{
    struct Case {
        const char *what;
        QString bands;
        int records, perGroup;
        std::vector<Placed> expected;
    };
    // In the group case the 20 px header puts rows at y 20 and 120. Record 4 opens a new group and
    // so a new row; after another 20 px header that row would end at 340, past 264.6, so it starts
    // sheet 1 at y 0. Without a column width, 793.7 px is halved to 396.85.
    const Case cases[] = {
        {"three across, two rows a sheet",
         QString::fromLatin1(kLabelBand),
         8,
         100,
         {{0, 5, 0}, {0, 215, 0}, {0, 425, 0}, {0, 5, 100}, {0, 215, 100}, {0, 425, 100}, {1, 5, 0}, {1, 215, 0}}},
        // A group header ends the row; the row that no longer fits below it goes over.
        {"groups of four",
         QStringLiteral("<TfrxGroupHeader Name=\"G\" Top=\"10\" Height=\"20\" Condition=\"D.&#34;Grp&#34;\"/>")
             + QString::fromLatin1(kLabelBand),
         8,
         4,
         {{0, 5, 20}, {0, 215, 20}, {0, 425, 20}, {0, 5, 120}, {1, 5, 0}, {1, 215, 0}, {1, 425, 0}, {1, 5, 100}}},
        // Without a column width the page width is shared out.
        {"no column width",
         QStringLiteral("<TfrxMasterData Name=\"M\" Top=\"50\" Height=\"100\" Columns=\"2\" DataSet=\"D\" "
                        "DataSetName=\"D\"><TfrxMemoView Name=\"Label\" Width=\"150\" Height=\"18\" "
                        "Text=\"#[D.&#34;N&#34;]\"/></TfrxMasterData>"),
         3,
         100,
         {{0, 0, 0}, {0, float(210 * 96 / 25.4 / 2), 0}, {0, 0, 100}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Placed> got = labels(c.bands, c.records, c.perGroup);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].page, c.expected[i].page) << "record " << i;
            // A 0.01 px tolerance absorbs float rounding, such as the halved page width.
            EXPECT_NEAR(got[i].x, c.expected[i].x, 0.01) << "record " << i;
            EXPECT_NEAR(got[i].y, c.expected[i].y, 0.01) << "record " << i;
        }
    }
}

} // namespace
