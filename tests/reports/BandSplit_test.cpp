// Bands taller than the space left on a sheet: with AllowSplit the part that fits prints
// there and the rest continues on the next sheets, a memo breaking between its lines; a band
// taller than a whole sheet splits the same way instead of running off the paper.
#include "reports/ReportEngine.h"

#include <gtest/gtest.h>

namespace {

// A sheet 70 mm high without margins: 264.6 px.
constexpr double kSheet = 70 * 96 / 25.4;

struct Prepared {
    std::vector<std::vector<reports::PreparedItem>> pages;
    // Every line of the memo named `name`, with the page it printed on, in printing order.
    std::vector<std::pair<int, QString>> lines(const QString &name) const
    {
        std::vector<std::pair<int, QString>> out;
        for (size_t p = 0; p < pages.size(); ++p)
            for (const reports::PreparedItem &it : pages[p])
                if (it.name == name)
                    for (const QString &l : QString(it.text).remove(u'\r').split(u'\n'))
                        out.emplace_back(int(p), l);
        return out;
    }
    const reports::PreparedItem *find(const QString &name, int *page = nullptr) const
    {
        for (size_t p = 0; p < pages.size(); ++p)
            for (const reports::PreparedItem &it : pages[p])
                if (it.name == name) {
                    if (page)
                        *page = int(p);
                    return &it;
                }
        return nullptr;
    }
};

Prepared prepare(const QString &bands)
{
    reports::ReportEngine engine;
    QString error;
    const QString xml = QStringLiteral("<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"100\" PaperHeight=\"70\" "
                                       "LeftMargin=\"0\" RightMargin=\"0\" TopMargin=\"0\" BottomMargin=\"0\">%1"
                                       "</TfrxReportPage></TfrxReport>")
                            .arg(bands);
    EXPECT_TRUE(engine.loadFromData(xml.toUtf8(), QStringLiteral("split.fr3"), &error)) << error.toStdString();
    EXPECT_TRUE(engine.prepare({}, &error)) << error.toStdString();
    Prepared r;
    for (int p = 0; p < engine.pageCount(); ++p)
        r.pages.push_back(engine.prepared().pages[size_t(p)].items);
    return r;
}

QString numberedLines(int n)
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("Line %1").arg(i);
    return l.join(QStringLiteral("&#13;&#10;"));
}

// A one-record band at `top` of the data area (a header band of that height above it) with a
// stretching memo of `lines` lines, a box beside it and a memo under it.
QString tallBand(double spaceAbove, int lines, bool allowSplit)
{
    QString x;
    if (spaceAbove > 0)
        x += QStringLiteral("<TfrxMasterData Name=\"Above\" Top=\"0\" Height=\"%1\" RowCount=\"1\">"
                            "<TfrxMemoView Name=\"Before\" Width=\"100\" Height=\"18\" Text=\"Before\"/>"
                            "</TfrxMasterData>")
                 .arg(spaceAbove);
    x += QStringLiteral("<TfrxMasterData Name=\"Tall\" Top=\"300\" Height=\"60\" RowCount=\"1\" AllowSplit=\"%1\">"
                        "<TfrxMemoView Name=\"Notes\" Width=\"200\" Height=\"20\" StretchMode=\"smActualHeight\" "
                        "Text=\"%2\"/>"
                        "<TfrxMemoView Name=\"After\" Top=\"30\" Width=\"200\" Height=\"18\" Text=\"After\"/>"
                        "</TfrxMasterData>")
             .arg(allowSplit ? QStringLiteral("True") : QStringLiteral("False"), numberedLines(lines));
    return x;
}

TEST(BandSplit, TallBandsContinueOnTheNextSheetsWithoutLosingLines)
{
    struct Case {
        const char *what;
        double spaceAbove;
        int lines;
        bool allowSplit;
        int firstPage; // where the memo's first line prints
        int pages;
    };
    const Case cases[] = {
        {"AllowSplit starts in the space left", 150, 20, true, 0, 2},
        {"without AllowSplit a band that fits a sheet moves whole", 150, 8, false, 1, 2},
        {"a band taller than a sheet splits anyway, from a fresh sheet", 150, 30, false, 1, 3},
        {"a band taller than a sheet at the top of the first", 0, 30, false, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Prepared r = prepare(tallBand(c.spaceAbove, c.lines, c.allowSplit));
        EXPECT_EQ(int(r.pages.size()), c.pages);
        const auto lines = r.lines(QStringLiteral("Notes"));
        ASSERT_EQ(int(lines.size()), c.lines);
        EXPECT_EQ(lines.front().first, c.firstPage);
        for (int i = 0; i < c.lines; ++i) {
            EXPECT_EQ(lines[size_t(i)].second, QStringLiteral("Line %1").arg(i + 1));
            if (i)
                EXPECT_GE(lines[size_t(i)].first, lines[size_t(i) - 1].first);
        }
        // Every piece lies on its sheet; the memo under the notes follows their last line.
        for (const auto &page : r.pages)
            for (const reports::PreparedItem &it : page)
                EXPECT_LE(it.y + it.h, kSheet + 0.5) << it.name.toStdString() << " " << it.text.toStdString();
        int afterPage = -1, lastPage = lines.back().first;
        const reports::PreparedItem *after = r.find(QStringLiteral("After"), &afterPage);
        ASSERT_TRUE(after);
        EXPECT_EQ(afterPage, lastPage);
        for (const reports::PreparedItem &it : r.pages[size_t(lastPage)])
            if (it.name == u"Notes")
                EXPECT_GE(after->y, it.y + it.h - 0.5);
    }
}

} // namespace
