#pragma once
// One renderer for every output that paints: the preview, printing and PDF all walk the
// prepared pages through these functions.
#include "reports/PreparedReport.h"

#include <QString>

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

} // namespace reports
