#pragma once
// One renderer for every output that paints: the preview, printing and PDF all walk the
// prepared pages through these functions.
#include "reports/PreparedReport.h"

#include <QPageLayout>
#include <QPageSize>
#include <QString>

class QPagedPaintDevice;
class QPainter;

namespace reports {

// Paints a page with (0, 0) at the printable origin, one unit per report pixel (96 dpi);
// the caller sets up the painter's transform.
void RenderPage(const PreparedReport &report, int page, QPainter &painter);
// Paints one item (used by RenderPage).
void RenderItem(const PreparedReport &report, const PreparedItem &item, QPainter &painter);

// The report as a PDF: vector text that can be selected and searched, embedded fonts, each
// page with its own paper size and orientation.
bool ExportPdf(const PreparedReport &report, const QString &path, QString *error);

// A page's paper as a layout without margins (the pages place their objects themselves);
// printers may take the nearest standard size, a PDF keeps the exact one.
QPageLayout PageLayoutOf(const PreparedPage &page, QPageSize::SizeMatchPolicy match);
// Paints pages first..last (0-based) on a PDF writer or a printer, each page with its own
// paper and orientation; false when the device cannot be painted on.
bool PaintPages(const PreparedReport &report, QPagedPaintDevice &device, int first, int last,
                QPageSize::SizeMatchPolicy match);

} // namespace reports
