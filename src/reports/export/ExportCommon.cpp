/*
 * Helpers shared by the exporters: font families mapped to common document fonts, an item's style
 * looked up with a fallback, its text with page placeholders removed, and which item kinds are
 * drawn as pictures. For those kinds, ItemImageOrigin and ItemImage go together: the image is
 * painted with the painter shifted by that origin, so an exporter places the image at it. PngBytes
 * and HexColor encode the results.
 */
#include "reports/export/ExportCommon.h"

#include "reports/ReportRenderer.h"

#include <QBuffer>
#include <QPainter>

namespace reports::exporting {

// The narrow family is tested first, since "Liberation Sans Narrow" also starts with "Liberation
// Sans"; an empty family becomes Arial.
QString DocumentFontName(const QString &family)
{
    if (family.startsWith(QLatin1String("Liberation Sans Narrow")))
        return QStringLiteral("Arial Narrow");
    if (family.startsWith(QLatin1String("Liberation Sans")))
        return QStringLiteral("Arial");
    if (family.startsWith(QLatin1String("Liberation Serif")))
        return QStringLiteral("Times New Roman");
    if (family.startsWith(QLatin1String("Liberation Mono")))
        return QStringLiteral("Courier New");
    if (family == QLatin1String("DejaVu Sans"))
        return QStringLiteral("Verdana");
    return family.isEmpty() ? QStringLiteral("Arial") : family;
}

const ItemStyle &StyleOf(const PreparedReport &report, const PreparedItem &item)
{
    static const ItemStyle kDefault;
    // A style index past the end of the list gets a default-constructed style.
    return item.style < report.styles.size() ? report.styles[item.style] : kDefault;
}

QString ShownText(const PreparedItem &item)
{
    // Only items flagged as holding placeholders are copied; the rest return their text unchanged.
    if (!(item.flags & PreparedItem::HasPlaceholder))
        return item.text;
    QString t = item.text;
    t.remove(PlaceholderTotalPages()).remove(PlaceholderTotalPagesLogical()).remove(PlaceholderCopyName());
    return t;
}

bool DrawnAsPicture(const PreparedItem &item)
{
    switch (item.kind) {
    case PreparedItem::Picture:
    case PreparedItem::Custom:
    case PreparedItem::Shape:
    case PreparedItem::CheckBox:
    case PreparedItem::Line: return true;
    default: return false;
    }
}

namespace {
// A line has no area: its picture gets room for its pen.
double imagePad(const PreparedItem &item) { return item.kind == PreparedItem::Line ? 2 : 0; }
} // namespace

QPointF ItemImageOrigin(const PreparedItem &item)
{
    const double pad = imagePad(item);
    // min covers a negative width or height: x=10, w=-4 gives a left edge of 6, less 2 more for a
    // line.
    return {std::min(item.x, item.x + item.w) - pad, std::min(item.y, item.y + item.h) - pad};
}

QImage ItemImage(const PreparedReport &report, const PreparedItem &item, double scale)
{
    const double pad = imagePad(item);
    // A horizontal line with w=100 and h=0 gets 104 by 4 before scaling; a zero size still gives
    // at least 1.
    const double w = std::max(1.0, double(std::abs(item.w)) + 2 * pad),
                 h = std::max(1.0, double(std::abs(item.h)) + 2 * pad);
    QImage image(std::max(1, int(std::ceil(w * scale))), std::max(1, int(std::ceil(h * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(-ItemImageOrigin(item));
    RenderItem(report, item, p);
    p.end();
    return image;
}

QByteArray PngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// name() gives "#rrggbb"; the '#' is dropped and the letters are upper-cased, so red gives
// "FF0000".
QString HexColor(const QColor &color) { return color.name(QColor::HexRgb).mid(1).toUpper(); }

} // namespace reports::exporting
