#pragma once
// What the writers share: the template's font names, units, the text an item shows, an item
// drawn as a picture.
#include "reports/PreparedReport.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>

namespace reports::exporting {

constexpr double kPxPerMm = 96.0 / 25.4;
constexpr double kPtPerPx = 72.0 / 96.0;

// The Windows name a mapped family stands for (Liberation Sans → Arial), so that a file
// opened on another system asks for the font the template named.
QString DocumentFontName(const QString &family);
// The style of an item (a default style when the index is out of range).
const ItemStyle &StyleOf(const PreparedReport &report, const PreparedItem &item);
// The text an item shows, with any page-count placeholder left empty.
QString ShownText(const PreparedItem &item);
// True for items that the text writers can only show as a picture (pictures, codes, shapes,
// check boxes, lines).
bool DrawnAsPicture(const PreparedItem &item);
// Where ItemImage's picture of the item begins, in the item's coordinates (a line gets room
// for its pen around it).
QPointF ItemImageOrigin(const PreparedItem &item);
// The item painted alone into an image `scale` times its size, transparent around it.
QImage ItemImage(const PreparedReport &report, const PreparedItem &item, double scale);
QByteArray PngBytes(const QImage &image);
// "RRGGBB" without '#'.
QString HexColor(const QColor &color);

} // namespace reports::exporting
