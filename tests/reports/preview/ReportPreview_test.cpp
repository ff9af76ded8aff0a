// The preview: the outline of a template that has one, nested as its bands and leading to
// their pages; and a report that takes a while opens at its first pages while the rest is
// still being prepared, with Cancel stopping it quietly.
#include "reports/preview/ReportPreview.h"
#include "reports/ReportEngine.h"
#include "reports/preview/ReportOutput.h"
#include "support/ReportFixtures.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

constexpr int kRows = 600;

// Records in groups of 100 with subgroups of 20; the outline names the group, the subgroup
// and each record. The footer shows the page count, which is known only at the end.
class OutlinedReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString sql = QStringLiteral("CREATE TABLE D(N INTEGER, Grp INTEGER, Sub INTEGER);");
        for (int i = 0; i < kRows; ++i)
            sql += QStringLiteral("INSERT INTO D VALUES(%1,%2,%3);").arg(i).arg(i / 100).arg(i / 20);
        ASSERT_TRUE(db.run(sql));
        const QByteArray xml =
            "<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" "
            "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">"
            "<TfrxGroupHeader Name=\"G1\" Top=\"10\" Height=\"20\" Condition=\"D.&#34;Grp&#34;\" "
            "OutlineText=\"'Group ' + IntToStr(&#60;D.&#34;Grp&#34;&#62;)\"/>"
            "<TfrxGroupHeader Name=\"G2\" Top=\"40\" Height=\"20\" Condition=\"D.&#34;Sub&#34;\" "
            "OutlineText=\"'Part ' + IntToStr(&#60;D.&#34;Sub&#34;&#62;)\"/>"
            "<TfrxMasterData Name=\"M\" Top=\"70\" Height=\"18\" DataSet=\"D\" DataSetName=\"D\" "
            "OutlineText=\"D.&#34;N&#34;\"><TfrxMemoView Name=\"N\" Width=\"100\" Height=\"18\" "
            "Text=\"[D.&#34;N&#34;]\"/></TfrxMasterData>"
            "<TfrxPageFooter Name=\"F\" Top=\"200\" Height=\"20\"><TfrxMemoView Name=\"Count\" Width=\"200\" "
            "Height=\"18\" Text=\"Page [Page#] of [TotalPages#]\"/></TfrxPageFooter>"
            "</TfrxReportPage></TfrxReport>";
        QString error;
        ASSERT_TRUE(engine.loadFromData(xml, QStringLiteral("outline.fr3"), &error)) << error.toStdString();
        engine.setDataSet(QStringLiteral("D"), db.dataSet(QStringLiteral("D")));
    }

    // The page on which record `n` printed.
    int pageOfRecord(int n) const
    {
        for (int p = 0; p < engine.pageCount(); ++p)
            for (const reports::PreparedItem &it : engine.prepared().pages[size_t(p)].items)
                if (it.name == u"N" && it.text == QString::number(n))
                    return p;
        return -1;
    }

    SqliteScript db;
    reports::ReportEngine engine;
};

TEST_F(OutlinedReport, EntriesNestAsTheBandsAndLeadToTheirPages)
{
    QString error;
    ASSERT_TRUE(engine.prepare({}, &error)) << error.toStdString();
    const auto &outline = engine.prepared().outline;
    ASSERT_EQ(int(outline.size()), 6 + 30 + kRows);
    // Group, its first part, the part's records, the next part…
    EXPECT_EQ(outline[0].text, QStringLiteral("Group 0"));
    EXPECT_EQ(outline[0].level, 0);
    EXPECT_EQ(outline[1].text, QStringLiteral("Part 0"));
    EXPECT_EQ(outline[1].level, 1);
    EXPECT_EQ(outline[2].text, QStringLiteral("0"));
    EXPECT_EQ(outline[2].level, 2);
    EXPECT_EQ(outline[22].text, QStringLiteral("Part 1"));
    EXPECT_EQ(outline[22].level, 1);
    for (const reports::OutlineEntry &e : outline)
        if (e.level == 2)
            EXPECT_EQ(e.page, pageOfRecord(e.text.toInt())) << e.text.toStdString();

    reports::ReportPreview preview(engine);
    preview.resize(800, 600);
    preview.show();
    QApplication::processEvents();
    auto *tree = preview.findChild<QTreeWidget *>();
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(tree->isHidden());
    ASSERT_EQ(tree->topLevelItemCount(), 6);
    QTreeWidgetItem *lastGroup = tree->topLevelItem(5);
    EXPECT_EQ(lastGroup->text(0), QStringLiteral("Group 5"));
    ASSERT_EQ(lastGroup->childCount(), 5);
    EXPECT_EQ(lastGroup->child(4)->childCount(), 20);
    QTreeWidgetItem *record = lastGroup->child(4)->child(19); // the last record
    EXPECT_EQ(record->text(0), QString::number(kRows - 1));
    emit tree->itemClicked(record, 0);
    EXPECT_EQ(preview.currentPage(), pageOfRecord(kRows - 1));
}

// Runs `whileOpen` on every turn of the event loop while a preview window is up.
struct PreviewWatcher {
    std::function<void(reports::ReportPreview *)> whileOpen;
    QTimer timer;
    PreviewWatcher()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<reports::ReportPreview *>(w); p && p->isVisible())
                    whileOpen(p);
        });
        timer.start(0);
    }
};

TEST_F(OutlinedReport, PreviewOpensAtTheFirstPagesAndCancelStopsQuietly)
{
    ScriptedDialogs *dialogs = ScriptedDialogs::install();
    {
        SCOPED_TRACE("watched to the end");
        int firstSeenPages = -1, finalPages = -1;
        bool sawPreparing = false;
        PreviewWatcher watch;
        watch.whileOpen = [&](reports::ReportPreview *p) {
            if (firstSeenPages < 0)
                firstSeenPages = engine.pageCount();
            if (p->preparing()) {
                sawPreparing = true;
                return;
            }
            finalPages = p->findChild<QSpinBox *>()->maximum();
            p->accept();
        };
        EXPECT_TRUE(PrepareAndPreviewReport(engine, nullptr, 0));
        EXPECT_TRUE(sawPreparing);
        EXPECT_GE(firstSeenPages, 1);
        EXPECT_LT(firstSeenPages, engine.pageCount()); // shown before the last page was ready
        EXPECT_EQ(finalPages, engine.pageCount());
        EXPECT_TRUE(engine.prepared().pageTexts(0).contains(QStringLiteral("Page 1 of %1").arg(engine.pageCount())));
    }
    {
        SCOPED_TRACE("closed while preparing");
        PreviewWatcher watch;
        watch.whileOpen = [](reports::ReportPreview *p) { p->close(); };
        EXPECT_FALSE(PrepareAndPreviewReport(engine, nullptr, 0));
        EXPECT_LT(engine.pageCount(), 10);
        EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(u'|').toStdString();
    }
}

} // namespace
