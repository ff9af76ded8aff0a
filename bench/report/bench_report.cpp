// A report of 10,000 records in 200 groups (a group header, three memos per record, a group
// total) with "Page N of M" on every page, prepared by the report engine and written to PDF,
// against laying out and drawing the same texts at the same places with QPainter into
// QPdfWriter directly, in the same run. Also the memory the prepared report holds per memo.
// Both sides run under the player's allocator policy (KeepFreedMemoryForReuse).
#include "reports/FontMap.h"
#include "reports/ReportEngine.h"
#include "util/MemoryPolicy.h"

#include "../BenchTools.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Records = 10000;
constexpr int PerGroup = 50;
constexpr int Rounds = 3;

// Band heights and the page, in report pixels (96 dpi): A4 with 10 mm margins.
constexpr double PxPerMm = 96.0 / 25.4;
constexpr double PageHeight = 277 * PxPerMm;
constexpr double GroupHeight = 22, RowHeight = 18, TotalHeight = 20, FooterHeight = 20;

QString groupName(int g) { return QStringLiteral("Group %1").arg(g, 3, 10, QLatin1Char('0')); }
QString itemName(int i) { return QStringLiteral("Item number %1 of the catalogue").arg(i); }
double amount(int i) { return (i % 97) + 0.25 * (i % 4); }

std::shared_ptr<reports::BufferedDataSet> data()
{
    auto ds = std::make_shared<reports::BufferedDataSet>(
        QStringList{QStringLiteral("Grp"), QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Amount")},
        std::vector<bool>{false, true, false, true});
    for (int i = 0; i < Records; ++i)
        ds->appendRow({groupName(i / PerGroup), i, itemName(i), amount(i)});
    return ds;
}

QByteArray reportTemplate()
{
    auto memo = [](const char *name, double left, double width, double height, const char *text, int style = 0) {
        return QByteArray("<TfrxMemoView Name=\"") + name + "\" Left=\"" + QByteArray::number(left) + "\" Width=\""
            + QByteArray::number(width) + "\" Height=\"" + QByteArray::number(height)
            + "\" Font.Name=\"Arial\" Font.Height=\"-13\" Font.Style=\"" + QByteArray::number(style) + "\" Text=\""
            + text + "\"/>";
    };
    QByteArray x = "<TfrxReport><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" "
                   "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">";
    x += "<TfrxGroupHeader Name=\"GH\" Top=\"20\" Height=\"22\" Condition=\"Data.&#34;Grp&#34;\">"
        + memo("G", 0, 400, 22, "[Data.&#34;Grp&#34;]", 1) + "</TfrxGroupHeader>";
    x += "<TfrxMasterData Name=\"MasterData1\" Top=\"60\" Height=\"18\" DataSet=\"Data\" DataSetName=\"Data\">"
        + memo("Id", 0, 80, 18, "[Data.&#34;Id&#34;]") + memo("Name", 90, 400, 18, "[Data.&#34;Name&#34;]")
        + memo("Amount", 500, 100, 18, "[Data.&#34;Amount&#34;]") + "</TfrxMasterData>";
    x += "<TfrxGroupFooter Name=\"GF\" Top=\"100\" Height=\"20\">"
        + memo("T", 300, 300, 20, "Total [SUM(&#60;Data.&#34;Amount&#34;&#62;,MasterData1)]", 1) + "</TfrxGroupFooter>";
    x += "<TfrxPageFooter Name=\"PF\" Top=\"200\" Height=\"20\">"
        + memo("P", 0, 300, 20, "Page [Page#] of [TotalPages#]") + "</TfrxPageFooter>";
    x += "</TfrxReportPage></TfrxReport>";
    return x;
}

// The engine's way: template, dataset, prepare, PDF. Returns the pages written.
int viaEngine(const QByteArray &xml, const std::shared_ptr<reports::BufferedDataSet> &ds, const QString &pdf,
              long *growthKb = nullptr, double *prepareMs = nullptr)
{
    reports::ReportEngine engine;
    QString error;
    engine.setLocale(QLocale::c());
    if (!engine.loadFromData(xml, QStringLiteral("bench.fr3"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    engine.setDataSet(QStringLiteral("Data"), ds);
    const long before = rssKb();
    const auto t0 = std::chrono::steady_clock::now();
    if (!engine.prepare({}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    if (prepareMs)
        *prepareMs = msSince(t0);
    if (growthKb)
        *growthKb = rssKb() - before;
    const auto tp = std::chrono::steady_clock::now();
    if (!engine.exportPdf(pdf, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    if (qEnvironmentVariableIsSet("BENCH_ROUNDS"))
        std::printf("  pdf %.1f\n", msSince(tp));
    return engine.pageCount();
}

// The baseline: the same bands stacked by hand, the totals summed in the loop, the page
// count known after the layout, then every text drawn where the engine puts it.
int direct(const QString &pdf)
{
    struct Text {
        float x, y, w, h;
        bool bold;
        QString text;
    };
    std::vector<std::vector<Text>> pages(1);
    const double bottom = PageHeight - FooterHeight;
    double y = 0;
    auto place = [&](double h) {
        if (y + h > bottom + 0.01 && y > 0.5) {
            pages.emplace_back();
            y = 0;
        }
        const double at = y;
        y += h;
        return float(at);
    };
    double total = 0;
    for (int i = 0; i < Records; ++i) {
        if (i % PerGroup == 0) {
            const float at = place(GroupHeight);
            pages.back().push_back({0, at, 400, 22, true, groupName(i / PerGroup)});
            total = 0;
        }
        const float at = place(RowHeight);
        pages.back().push_back({0, at, 80, 18, false, QString::number(i)});
        pages.back().push_back({90, at, 400, 18, false, itemName(i)});
        pages.back().push_back({500, at, 100, 18, false, QString::number(amount(i))});
        total += amount(i);
        if (i % PerGroup == PerGroup - 1) {
            const float at2 = place(TotalHeight);
            pages.back().push_back({300, at2, 300, 20, true, QStringLiteral("Total %1").arg(total)});
        }
    }
    QPdfWriter writer(pdf);
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p(&writer);
    const QString family = reports::MappedFontFamily(QStringLiteral("Arial"));
    const QFont plain = reports::ReportFont(family, 13, 0), bold = reports::ReportFont(family, 13, 1);
    const int count = int(pages.size());
    for (int n = 0; n < count; ++n) {
        if (n > 0)
            writer.newPage();
        p.save();
        p.scale(600 / 96.0, 600 / 96.0);
        p.translate(10 * PxPerMm, 10 * PxPerMm);
        for (const Text &t : pages[size_t(n)]) {
            p.setFont(t.bold ? bold : plain);
            p.drawText(QRectF(t.x + 2, t.y + 1, t.w - 4, t.h - 2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       t.text);
        }
        p.setFont(plain);
        p.drawText(QRectF(2, PageHeight - FooterHeight + 1, 296, 18), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Page %1 of %2").arg(n + 1).arg(count));
        p.restore();
    }
    p.end();
    return count;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    KeepFreedMemoryForReuse(); // as the player does: both sides below run under its allocator policy
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bench.pdf"));
    const QByteArray xml = reportTemplate();
    const auto ds = data();
    // For profiling one side alone (perf record, callgrind): --only engine|direct|setup [runs].
    const QStringList args = app.arguments();
    if (const qsizetype only = args.indexOf(QStringLiteral("--only")); only >= 0 && only + 1 < args.size()) {
        const int times = args.size() > only + 2 ? std::max(1, args[only + 2].toInt()) : 1;
        for (int i = 0; i < times; ++i) {
            if (args[only + 1] == QLatin1String("engine"))
                viaEngine(xml, ds, pdf);
            else if (args[only + 1] == QLatin1String("direct"))
                direct(pdf);
        }
        return 0;
    }

    // Memory first, in a fresh state: the resident growth while preparing.
    long growthKb = 0;
    const int pages = viaEngine(xml, ds, pdf, &growthKb);
    const int memos = Records * 3 + (Records / PerGroup) * 2 + pages;

    std::vector<double> engineMs, prepareMs, directMs;
    int directPages = 0;
    qint64 engineBytes = 0, directBytes = 0;
    for (int round = 0; round < Rounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        double prep = 0;
        viaEngine(xml, ds, pdf, nullptr, &prep);
        engineMs.push_back(msSince(t0));
        prepareMs.push_back(prep);
        engineBytes = QFileInfo(pdf).size();
        t0 = std::chrono::steady_clock::now();
        directPages = direct(pdf);
        directMs.push_back(msSince(t0));
        if (qEnvironmentVariableIsSet("BENCH_ROUNDS"))
            std::printf("round %d: engine %.1f (prepare %.1f), direct %.1f\n", round, engineMs.back(), prep,
                        directMs.back());
        directBytes = QFileInfo(pdf).size();
    }
    const double e = median(engineMs), d = median(directMs);
    std::printf("%d records, %d groups, %d memos; %d pages (%d drawn directly); median of %d rounds\n", Records,
                Records / PerGroup, memos, pages, directPages, Rounds);
    std::printf("%-44s %10.1f ms\n", "report engine: prepare and PDF", e);
    std::printf("%-44s %10.1f ms\n", "  of which preparing", median(prepareMs));
    std::printf("%-44s %10.1f ms\n", "QPainter into QPdfWriter directly", d);
    std::printf("%-44s %7lld / %lld kB\n", "PDF size, engine / direct", engineBytes / 1024, directBytes / 1024);
    std::printf("%-44s %10.2fx\n", "ratio", e / d);
    std::printf("%-44s %10.1f MB\n", "resident growth while preparing", growthKb / 1024.0);
    std::printf("%-44s %10.0f B\n", "per memo", growthKb * 1024.0 / memos);
    return 0;
}
