#include "reports/preview/ReportPrint.h"

#include "reports/ReportRenderer.h"

#include <QPrinter>

namespace reports {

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
    // A printer may take the nearest standard paper to the template's.
    if (!PaintPages(report, printer, first, last, QPageSize::FuzzyMatch)) {
        if (error)
            *error = QStringLiteral("The printer \"%1\" cannot be used.").arg(printer.printerName());
        return false;
    }
    return true;
}

} // namespace reports
