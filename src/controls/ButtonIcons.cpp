/*
 * Draws the twelve button pictures with QPainter instead of loading image files. ButtonIconIndex
 * maps a name to its position in the name list, ButtonIcon turns that position into a QIcon by
 * calling render at 16 and 32 pixels, and render scales a painter so that drawIcon paints every
 * picture in the same 16-unit coordinates. The order of the name list and the case numbers of
 * drawIcon's switch must stay in step, as the index is the only link between a name and its
 * picture.
 */
#include "controls/ButtonIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>

namespace {

// The names in index order, built once on first use; a name's position 0..11 is the case number
// that drawIcon paints for it.
const QStringList &iconNames()
{
    static const QStringList names = {"New",     "Edit",   "Delete", "OK",   "Cancel", "Search",
                                      "Printer", "Report", "Save",   "Exit", "Excel",  "Database"};
    return names;
}

// Every picture is drawn on a 16-unit grid and scaled to the pixmap size.
void drawIcon(QPainter &p, int index)
{
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1.0));
    // Draws a page with a folded top-right corner, filled with the given colour: the outline cuts
    // the corner from (10, 1.5) to (13, 4.5), and the two lines after it draw the fold. New, Edit
    // and Report start from this page. At the 16-pixel size the .5 coordinates put a 1-unit line
    // across one whole pixel row or column instead of two half-covered ones.
    auto sheet = [&](const QColor &fill) {
        QPainterPath path;
        path.moveTo(3, 1.5);
        path.lineTo(10, 1.5);
        path.lineTo(13, 4.5);
        path.lineTo(13, 14.5);
        path.lineTo(3, 14.5);
        path.closeSubpath();
        p.setBrush(fill);
        p.drawPath(path);
        p.drawLine(QPointF(10, 1.5), QPointF(10, 4.5));
        p.drawLine(QPointF(10, 4.5), QPointF(13, 4.5));
    };
    // An index with no case leaves the pixmap fully transparent; ButtonIcon never gets that far,
    // as it rejects indices outside 0..11 first.
    switch (index) {
    case 0: // New: a blank sheet with a star
        sheet(Qt::white);
        p.setPen(QPen(QColor(230, 160, 0), 1.6));
        p.drawLine(QPointF(11, 9), QPointF(15, 13));
        p.drawLine(QPointF(15, 9), QPointF(11, 13));
        p.drawLine(QPointF(13, 8.5), QPointF(13, 13.5));
        break;
    case 1: { // Edit: a pencil over a sheet
        sheet(QColor(245, 245, 245));
        QPainterPath pencil;
        pencil.moveTo(5, 13);
        pencil.lineTo(6, 10);
        pencil.lineTo(13, 3);
        pencil.lineTo(15, 5);
        pencil.lineTo(8, 12);
        pencil.closeSubpath();
        p.setBrush(QColor(240, 190, 60));
        p.drawPath(pencil);
        break;
    }
    case 2: // Delete: a red cross
        p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case 3: // OK: a green tick
        p.setPen(QPen(QColor(30, 150, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
        break;
    case 4: // Cancel: a struck-through circle
        p.setPen(QPen(QColor(200, 30, 30), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 6, 6);
        p.drawLine(QPointF(3.8, 3.8), QPointF(12.2, 12.2));
        break;
    case 5: // Search: a magnifying glass
        p.setPen(QPen(ink, 1.5));
        p.setBrush(QColor(190, 220, 250));
        p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        p.setPen(QPen(QColor(120, 80, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
        break;
    case 6: // Printer
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(150, 150, 160));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        p.setPen(QPen(QColor(40, 180, 40), 1));
        p.drawPoint(QPointF(12.5, 8.5));
        break;
    case 7: // Report: a sheet with lines and a bar
        sheet(Qt::white);
        p.setPen(QPen(QColor(60, 90, 160), 1));
        for (double y : {6.5, 8.5, 10.5, 12.5})
            p.drawLine(QPointF(5, y), QPointF(11, y));
        break;
    case 8: // Save: a floppy disk
        p.setBrush(QColor(50, 80, 160));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        break;
    case 9: // Exit: a door with an arrow
        p.setBrush(QColor(160, 110, 60));
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.setPen(QPen(QColor(30, 150, 40), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(8, 8), QPointF(15, 8));
        p.drawPolyline(QPolygonF({QPointF(12.5, 5.5), QPointF(15, 8), QPointF(12.5, 10.5)}));
        break;
    case 10: // Excel: a green grid
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(QPen(QColor(30, 120, 60), 1));
        for (double x : {5.5, 10.0})
            p.drawLine(QPointF(x, 2.5), QPointF(x, 13.5));
        for (double y : {6.0, 9.75})
            p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
        // Painted after the grid lines, so the filled header band covers the top part of both
        // column lines.
        p.fillRect(QRectF(1.5, 2.5, 13, 3.5), QColor(30, 120, 60));
        break;
    case 11: // Database: a cylinder
        p.setBrush(QColor(220, 180, 70));
        p.drawRect(QRectF(2.5, 4, 11, 9));
        p.drawEllipse(QRectF(2.5, 10.5, 11, 4));
        // The bottom ellipse, drawn after the body, has already covered the body's bottom edge;
        // this outline-less rectangle, half a unit inside the sides and ending at 12.5, the
        // ellipse's centre line, now paints over the ellipse's upper arc. Only the side lines and
        // the curved bottom stay visible before the lighter top is drawn with an outline again.
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(3, 4, 10, 8.5));
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(245, 215, 120));
        p.drawEllipse(QRectF(2.5, 2, 11, 4));
        break;
    default: break;
    }
}

// Makes a transparent size x size pixmap and scales the painter by size / 16, e.g. 2.0 for 32
// pixels, so the grid point (8, 8) lands on pixel (16, 16); antialiasing smooths the scaled
// strokes.
QPixmap render(int index, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    drawIcon(p, index);
    return pm;
}

} // namespace

int ButtonIconIndex(const QString &name)
{
    // "none" is tested before the list search, so it gives -1 while an unknown name gives -2. The
    // search is case-sensitive: "ok" gives -2.
    if (name == QLatin1String("none"))
        return -1;
    const int i = iconNames().indexOf(name);
    return i >= 0 ? i : -2;
}

QIcon ButtonIcon(int index)
{
    // Both -1 and -2 from ButtonIconIndex end here with a null icon.
    if (index < 0 || index >= ButtonIconCount)
        return {};
    // Drawn on each call: pixmaps kept in static storage would outlive the application.
    QIcon icon;
    // With both sizes in the icon, Qt can use the 32-pixel picture where a larger one is wanted
    // instead of enlarging the 16-pixel one.
    icon.addPixmap(render(index, 16));
    icon.addPixmap(render(index, 32));
    return icon;
}
