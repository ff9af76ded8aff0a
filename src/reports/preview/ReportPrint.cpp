#include "reports/preview/ReportPrint.h"

#include "reports/ReportRenderer.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace reports {

namespace {
constexpr double kPxPerMm = 96.0 / 25.4;

QPageLayout layoutOf(const PreparedPage &pg)
{
    const double w = qBound(1.0, pg.paperWidthMm, 5000.0), h = qBound(1.0, pg.paperHeightMm, 5000.0);
    const QPageSize size(QSizeF(qMin(w, h), qMax(w, h)), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}
} // namespace

bool PrintReport(const PreparedReport &report, QPrinter &printer, QString *error)
{
    int first = 0, last = report.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = std::min(last, printer.toPage() - 1);
    }
    if (first > last)
        return true;
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(report.pages[size_t(first)]));
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("The printer \"%1\" cannot be used.").arg(printer.printerName());
        return false;
    }
    for (int i = first; i <= last; ++i) {
        const PreparedPage &pg = report.pages[size_t(i)];
        if (i > first) {
            printer.setPageLayout(layoutOf(pg));
            printer.newPage();
        }
        const double scale = printer.resolution() / 96.0;
        painter.save();
        painter.scale(scale, scale);
        painter.translate(pg.leftMm * kPxPerMm, pg.topMm * kPxPerMm);
        RenderPage(report, i, painter);
        painter.restore();
    }
    painter.end();
    return true;
}

} // namespace reports
