/*
 * Paints prepared report pages with QPainter in report pixels, 96 to the inch, on any device. For
 * each item it fills the background, draws the content of its kind (text, line, shape, picture,
 * check mark or custom painter), then draws the frame. Text takes the cheapest route that works:
 * first one shaped line, then wrapped lines painted without a clip when they all lie in the box,
 * and only otherwise a clipped path that also handles rotation and HTML. A FontCache lives for one
 * painting run and is shared by every item in it. PaintPages gives each page its own paper and
 * scale before painting it, and ExportPdf uses PaintPages for PDF files.
 */
#include "reports/ReportRenderer.h"

#include "reports/FontMap.h"
#include "reports/TextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace reports {

namespace {

// Converts the page's millimetre offsets into report pixels: 10 mm is about 37.8 px.
constexpr double kPxPerMm = 96.0 / 25.4;

// Styles 1 to 4 pick Qt dash patterns. Style 0, style 5 (which drawFrame draws as a double line)
// and unknown values are solid.
Qt::PenStyle penStyle(int style)
{
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

QPen framePen(const FrameStyle &f)
{
    // A width below 0.1 is raised so a zero-width frame still shows. The square cap extends each
    // edge by half the pen width, so the edges meet at the corners without notches.
    QPen pen(f.color, qMax(0.1f, f.width), penStyle(f.style));
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

void drawFrame(QPainter &p, const QRectF &r, const FrameStyle &f)
{
    // The shadow is two bands, one on the right and one below, each shifted by the shadow width so
    // it looks cast down and to the right. It is drawn before the lines so the frame lies on top.
    if (f.shadow) {
        const double s = f.shadowWidth;
        p.fillRect(QRectF(r.right(), r.top() + s, s, r.height()), f.shadowColor);
        p.fillRect(QRectF(r.left() + s, r.bottom(), r.width(), s), f.shadowColor);
    }
    // typ is a set of edge bits: 1 left, 2 right, 4 top, 8 bottom. So 15 draws all four edges and
    // 0 draws no lines, though the shadow above is still drawn.
    if (!f.typ)
        return;
    p.setPen(framePen(f));
    p.setBrush(Qt::NoBrush);
    // inward points into the box, so the second stroke of a double line lies inside the frame, one
    // frame width from the first.
    auto edge = [&](QPointF a, QPointF b, QPointF inward) {
        if (f.style == 5) { // double: two thin lines
            QPen thin = framePen(f);
            thin.setWidthF(qMax(0.1, f.width / 3.0));
            p.setPen(thin);
            p.drawLine(a, b);
            p.drawLine(a + inward * f.width, b + inward * f.width);
            p.setPen(framePen(f));
        } else {
            p.drawLine(a, b);
        }
    };
    if (f.typ & 1)
        edge(r.topLeft(), r.bottomLeft(), {1, 0});
    if (f.typ & 2)
        edge(r.topRight(), r.bottomRight(), {-1, 0});
    if (f.typ & 4)
        edge(r.topLeft(), r.topRight(), {0, 1});
    if (f.typ & 8)
        edge(r.bottomLeft(), r.bottomRight(), {0, -1});
}

void drawHtml(QPainter &p, const QRectF &area, const QString &text, const ItemStyle &s, const QFont &font)
{
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    QString html = text;
    // HTML would collapse plain line breaks, so they become <br>. The pair \r\n is replaced first
    // so that it does not produce two breaks.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>")).replace(u'\n', QStringLiteral("<br>"));
    const char *align = s.hAlign == HAlign::Right ? "right" : s.hAlign == HAlign::Center ? "center" : "left";
    // Alignment and colour sit on a wrapping div, so the fragment inherits them unless its own
    // markup overrides them.
    doc.setHtml(QStringLiteral("<div align=\"%1\" style=\"color:%2\">%3</div>")
                    .arg(QLatin1String(align), s.textColor.name(), html));
    // Fixing the width makes the document wrap and report its real height, which the vertical
    // alignment below needs.
    doc.setTextWidth(area.width());
    double h = doc.size().height();
    double y = area.top();
    if (s.vAlign == VAlign::Bottom)
        y = area.bottom() - h;
    else if (s.vAlign == VAlign::Center)
        y = area.top() + (area.height() - h) / 2;
    p.save();
    p.translate(area.left(), y);
    QAbstractTextDocumentLayout::PaintContext ctx;
    // The layout takes its default text colour from the paint context's palette, not from the
    // painter's pen.
    ctx.palette.setColor(QPalette::Text, s.textColor);
    doc.documentLayout()->draw(&p, ctx);
    p.restore();
}

// The font and its metrics of each style, made once per painting run: building a QFont and
// its metrics for every memo of a long report costs more than drawing its text.
struct StyleFont {
    QFont font;
    QFontMetricsF fm;
};

class FontCache {
public:
    // Slots are indexed by style number and filled lazily, and the vector grows to the highest
    // index seen. A filled slot is never rebuilt, so one index must always come with the same
    // style during a cache's life. Unique pointers keep the returned references valid when the
    // vector grows.
    const StyleFont &of(quint32 index, const ItemStyle &s)
    {
        if (index >= m_fonts.size())
            m_fonts.resize(size_t(index) + 1);
        auto &slot = m_fonts[index];
        if (!slot) {
            const QFont f = s.font();
            slot = std::make_unique<StyleFont>(StyleFont{f, QFontMetricsF(f)});
        }
        return *slot;
    }

private:
    std::vector<std::unique_ptr<StyleFont>> m_fonts;
};

// Left edge for a line w wide. For an area starting at x 10 and 100 px wide, a 40 px line gets 70
// with Right, 40 with Center, and 10 with Left or Block.
double lineX(const ItemStyle &s, const QRectF &area, double w)
{
    if (s.hAlign == HAlign::Right)
        return area.right() - w;
    if (s.hAlign == HAlign::Center)
        return area.left() + (area.width() - w) / 2;
    return area.left();
}

// total is the height of the whole block. With Center, a block taller than the area starts above
// area.top and overhangs evenly at both ends.
double firstLineY(const ItemStyle &s, const QRectF &area, double total)
{
    if (s.vAlign == VAlign::Bottom)
        return area.bottom() - total;
    if (s.vAlign == VAlign::Center)
        return area.top() + (area.height() - total) / 2;
    return area.top();
}

void paintLines(QPainter &p, const QStringList &lines, const QList<double> &widths, const QRectF &box,
                const QRectF &area, const ItemStyle &s, const StyleFont &sf)
{
    const QFont &font = sf.font;
    const QFontMetricsF &fm = sf.fm;
    p.setFont(font);
    p.setPen(s.textColor);
    // The line pitch is the font height plus the extra spacing, and the block height leaves out
    // the spacing after the last line: three 15 px lines with spacing 2 give 3 × 17 − 2 = 49 px.
    const double lh = fm.height() + s.lineSpacing;
    double y = firstLineY(s, area, lines.size() * lh - s.lineSpacing);
    for (qsizetype i = 0; i < lines.size(); ++i, y += lh) {
        const QString &line = lines[i];
        if (s.underlines) {
            p.save();
            p.setPen(QPen(s.textColor, 0.5));
            // The rule spans the whole box, not just the text area, and sits one pitch below the
            // line's top.
            p.drawLine(QPointF(box.left(), y + lh), QPointF(box.right(), y + lh));
            p.restore();
        }
        // An empty line still advances y and keeps its underline.
        if (line.isEmpty())
            continue;
        const double w = widths[i];
        const double x = lineX(s, area, w);
        // Justifies every line except the last and any line followed by an empty line, spreading
        // the slack over the line's spaces.
        if (s.hAlign == HAlign::Block && i + 1 < lines.size() && !lines[i + 1].isEmpty()) {
            const qsizetype spaces = line.count(u' ');
            if (spaces > 0 && w < area.width()) {
                QFont spaced = font;
                // A 180 px line with 4 spaces in a 200 px area gets 5 px extra per space.
                spaced.setWordSpacing((area.width() - w) / double(spaces));
                p.setFont(spaced);
                p.drawText(QPointF(x, y + fm.ascent()), line);
                p.setFont(font);
                // Skips the plain drawText below; the loop header still advances y.
                continue;
            }
        }
        p.drawText(QPointF(x, y + fm.ascent()), line);
    }
}

// True when text placed at (x, y) with that size lies inside its box, give or take half a
// pixel: it then needs no clip.
bool within(const QRectF &box, double x, double y, double w, double h)
{
    return x >= box.left() - 0.5 && x + w <= box.right() + 0.5 && y >= box.top() - 0.5 && y + h <= box.bottom() + 0.5;
}

// Most memos hold one line that fits: shape it once, measure and draw from that one layout
// (measuring with the metrics and then drawing shapes every text twice).
bool drawOneLine(QPainter &p, const QString &text, const QRectF &box, const QRectF &area, const ItemStyle &s,
                 const StyleFont &sf)
{
    // These cases need per-line handling (rules, justification, explicit breaks) that a
    // single-line layout does not give.
    if (s.underlines || s.hAlign == HAlign::Block || text.contains(u'\n') || text.contains(u'\r'))
        return false;
    QTextLayout layout(text, sf.font);
    layout.setCacheEnabled(true); // else ending the layout drops the glyphs, and drawing shapes again
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return false;
    }
    // A very wide line together with NoWrap keeps the text on one line, so naturalTextWidth
    // reports its full width.
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    const double w = line.naturalTextWidth();
    if (w > area.width() + 0.01)
        return false; // wraps: the general path breaks it as the layout measured it
    const double h = sf.fm.height();
    const double x = lineX(s, area, w), y = firstLineY(s, area, h);
    // A line that overhangs its box would need a clip, and only the general path sets one up.
    if (!within(box, x, y, w, h))
        return false;
    p.setPen(s.textColor);
    // The layout puts the baseline at its line's ascent; the general path at the metrics'.
    layout.draw(&p, QPointF(x, y + sf.fm.ascent() - line.ascent()));
    return true;
}

void drawText(QPainter &p, const PreparedItem &it, const ItemStyle &s, const StyleFont &sf)
{
    if (it.text.isEmpty())
        return;
    QRectF box(it.x, it.y, it.w, it.h);
    // Brings any angle into 0 to 359, so -90 becomes 270.
    const int rot = ((s.rotation % 360) + 360) % 360;
    QStringList lines;
    QList<double> widths;
    // The unclipped routes handle only plain, unrotated text; rotated or HTML text always goes to
    // the clipped path below.
    if (!rot && !s.html) {
        const QRectF area = box.adjusted(s.gapX, s.gapY, -s.gapX, -s.gapY);
        if (drawOneLine(p, it.text, box, area, s, sf))
            return;
        // Text that lies inside its box needs no clip; a clip per memo doubles the size of a
        // PDF and the time to write it.
        lines = WrapText(it.text, sf.fm, area.width() + 0.01, s.wordWrap, &widths);
        const double lh = sf.fm.height() + s.lineSpacing;
        const double total = lines.size() * lh - s.lineSpacing;
        const double y = firstLineY(s, area, total);
        bool inside = true;
        // Each line is tested against the whole block height measured from the first line's top.
        // Any overhang sends the item to the clipped path, which reuses the lines already wrapped
        // here.
        for (qsizetype i = 0; inside && i < lines.size(); ++i)
            inside = within(box, lineX(s, area, widths[i]), y, widths[i], total);
        if (inside) {
            paintLines(p, lines, widths, box, area, s, sf);
            return;
        }
    }
    p.save();
    // The clip is one pixel larger than the box on every side, so strokes on the border are not
    // cut. IntersectClip keeps any clip the caller already set.
    p.setClipRect(box.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
    // Rotated text is laid out in an unrotated box of swapped sides.
    if (rot) {
        // Rotation is about the box centre. Qt turns positive angles clockwise on a y-down device,
        // so the negated angle turns the text counter-clockwise.
        p.translate(box.center());
        p.rotate(-rot);
        // At 90 or 270 degrees the sides swap, so text in a 100×20 box is laid out in a 20×100
        // box. Other angles keep the sides and rely on the clip.
        if (rot == 90 || rot == 270)
            box = QRectF(-box.height() / 2, -box.width() / 2, box.height(), box.width());
        else
            box = QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height());
    }
    const QRectF area = box.adjusted(s.gapX, s.gapY, -s.gapX, -s.gapY);
    if (s.html) {
        drawHtml(p, area, it.text, s, sf.font);
    } else {
        if (rot) {
            widths.clear();
            // Rotated text is wrapped again because its area width has changed. Unrotated plain
            // text reaches this point with the lines already wrapped above; the 0.01 slack matches
            // drawOneLine's width test.
            lines = WrapText(it.text, sf.fm, area.width() + 0.01, s.wordWrap, &widths);
        }
        paintLines(p, lines, widths, box, area, s, sf);
    }
    p.restore();
}

void drawShape(QPainter &p, const PreparedItem &it, const ItemStyle &s)
{
    QRectF r(it.x, it.y, it.w, it.h);
    // An invalid fill colour means no fill.
    p.setBrush(s.fill.isValid() ? QBrush(s.fill) : QBrush(Qt::NoBrush));
    p.setPen(framePen(s.frame));
    // Shape codes: 1 rounded rectangle with radius curve, 2 ellipse, 3 upward triangle, 4 diamond,
    // 5 and 6 the two diagonals; 0 and unknown codes draw a rectangle.
    switch (it.shape) {
    case 1: p.drawRoundedRect(r, it.curve, it.curve); break;
    case 2: p.drawEllipse(r); break;
    case 3: p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()})); break;
    case 4:
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                 QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        break;
    case 5: p.drawLine(r.bottomLeft(), r.topRight()); break;
    case 6: p.drawLine(r.topLeft(), r.bottomRight()); break;
    default: p.drawRect(r);
    }
}

void drawPicture(QPainter &p, const PreparedReport &rep, const PreparedItem &it)
{
    // index selects the image in the report's shared image list; an index out of range or a null
    // image draws nothing.
    if (it.index >= rep.images.size())
        return;
    const QImage &img = rep.images[it.index];
    if (img.isNull())
        return;
    QRectF r(it.x, it.y, it.w, it.h);
    QRectF target;
    // Stretch fills the box, and with KeepAspect the image is scaled to fit and placed top-left
    // unless Center is set. Without Stretch the image keeps its pixel size, so a 200×100 image in
    // a 50×50 box shows only a corner of it (its middle when centred).
    if (it.flags & PreparedItem::Stretch) {
        target = r;
        if (it.flags & PreparedItem::KeepAspect) {
            QSizeF sz = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
            target = QRectF(r.topLeft(), sz);
            if (it.flags & PreparedItem::Center)
                target.moveCenter(r.center());
        }
    } else {
        target = QRectF(r.topLeft(), QSizeF(img.size()));
        if (it.flags & PreparedItem::Center)
            target.moveCenter(r.center());
    }
    p.save();
    // The clip keeps an image larger than its box inside the box.
    p.setClipRect(r, Qt::IntersectClip);
    p.drawImage(target, img);
    p.restore();
}

void drawCheck(QPainter &p, const PreparedItem &it, const ItemStyle &s)
{
    if (!(it.flags & PreparedItem::Checked))
        return;
    // The mark fills the middle 60% of the box, drawn with a pen a tenth of the box width and at
    // least 1 px.
    QRectF r = QRectF(it.x, it.y, it.w, it.h).adjusted(it.w * 0.2, it.h * 0.2, -it.w * 0.2, -it.h * 0.2);
    p.setPen(QPen(s.textColor, qMax(1.0, it.w / 10)));
    // extra picks the mark: 1 a tick, 3 a plus, any other value a cross.
    switch (it.extra) {
    case 1: // check mark
        p.drawPolyline(
            QPolygonF({QPointF(r.left(), r.center().y()), QPointF(r.center().x(), r.bottom()), r.topRight()}));
        break;
    case 3: // plus
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        break;
    default: // cross
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.topRight());
    }
}

void renderItem(const PreparedReport &report, const PreparedItem &it, QPainter &p, FontCache &fonts)
{
    // Static, so an item whose style index lies beyond the report's list can still refer to a live
    // style.
    static const ItemStyle kDefaultStyle;
    // An unknown style uses the default, and its font is cached at the slot just past the real
    // styles so it never shares an entry with a real style.
    const bool known = it.style < report.styles.size();
    const ItemStyle &s = known ? report.styles[it.style] : kDefaultStyle;
    QRectF r(it.x, it.y, it.w, it.h);
    switch (it.kind) {
    case PreparedItem::Text:
    case PreparedItem::Box:
    case PreparedItem::Picture:
    case PreparedItem::CheckBox:
    case PreparedItem::Custom:
        // Only these kinds get a background fill; lines and shapes draw their own fill or none.
        if (s.fill.isValid())
            p.fillRect(r, s.fill);
        break;
    default: break;
    }
    switch (it.kind) {
    case PreparedItem::Text:
        // The placeholders are replaced on a copy, so the prepared item itself keeps them.
        if (it.flags & PreparedItem::HasPlaceholder) {
            // Still being prepared: the page count is not known yet.
            PreparedItem shown = it;
            shown.text.replace(PlaceholderTotalPages(), QStringLiteral("…"))
                .replace(PlaceholderTotalPagesLogical(), QStringLiteral("…"))
                .remove(PlaceholderCopyName());
            drawText(p, shown, s, fonts.of(known ? it.style : quint32(report.styles.size()), s));
        } else {
            drawText(p, it, s, fonts.of(known ? it.style : quint32(report.styles.size()), s));
        }
        break;
    case PreparedItem::Line:
        p.setPen(framePen(s.frame));
        p.drawLine(QPointF(it.x, it.y), QPointF(it.x + it.w, it.y + it.h));
        // Lines and shapes return here because their pen already is the frame, so no frame is
        // drawn around them.
        return;
    case PreparedItem::Shape: drawShape(p, it, s); return;
    case PreparedItem::Picture: drawPicture(p, report, it); break;
    case PreparedItem::CheckBox: drawCheck(p, it, s); break;
    case PreparedItem::Custom:
        // A missing custom painter is skipped. save and restore keep its painter changes from
        // reaching later items.
        if (it.index < report.customs.size() && report.customs[it.index]) {
            p.save();
            report.customs[it.index]->paint(p, r);
            p.restore();
        }
        break;
    case PreparedItem::Box: break;
    }
    drawFrame(p, r, s.frame);
}

void renderPage(const PreparedReport &report, int page, QPainter &painter, FontCache &fonts)
{
    // A page out of range paints nothing.
    if (page < 0 || page >= report.pageCount())
        return;
    painter.save();
    // The hints are set inside save and restore, so the caller's own hints return afterwards.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PreparedItem &it : report.pages[size_t(page)].items)
        renderItem(report, it, painter, fonts);
    painter.restore();
}

} // namespace

void RenderItem(const PreparedReport &report, const PreparedItem &it, QPainter &p)
{
    // Each call builds a fresh cache, so fonts are not reused between calls; PaintPages instead
    // keeps one cache across all its pages.
    FontCache fonts;
    renderItem(report, it, p, fonts);
}

void RenderPage(const PreparedReport &report, int page, QPainter &painter)
{
    FontCache fonts;
    renderPage(report, page, painter, fonts);
}

bool ExportPdf(const PreparedReport &report, const QString &path, QString *error)
{
    {
        // Opening for writing first (which truncates the file) reports a path that cannot be
        // written together with the system's reason. The probe closes at the brace, before the
        // writer opens the same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            if (error)
                *error = path + QStringLiteral(": ") + probe.errorString();
            return false;
        }
    }
    QPdfWriter writer(path);
    // The device works in 600 dpi units, so PaintPages scales report pixels by 600 / 96 = 6.25.
    constexpr int kResolution = 600;
    writer.setResolution(kResolution);
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("Orvanta Player"));
    if (report.pages.empty()) {
        // An empty report takes the paper of a default PreparedPage.
        writer.setPageLayout(PageLayoutOf(PreparedPage(), QPageSize::ExactMatch));
        QPainter painter(&writer); // one blank page: an empty report is still a document
        painter.end();
        return true;
    }
    if (!PaintPages(report, writer, 0, report.pageCount() - 1, QPageSize::ExactMatch)) {
        if (error)
            *error = path + QStringLiteral(": cannot write the PDF");
        return false;
    }
    return true;
}

QPageLayout PageLayoutOf(const PreparedPage &page, QPageSize::SizeMatchPolicy match)
{
    // Sides are clamped to 1–5000 mm and the size is always given with the short side first, the
    // orientation set apart: a 297×210 mm page gives a 210×297 size in Landscape. A square page is
    // Portrait.
    const double w = qBound(1.0, page.paperWidthMm, 5000.0), h = qBound(1.0, page.paperHeightMm, 5000.0);
    const QPageSize size(QSizeF(qMin(w, h), qMax(w, h)), QPageSize::Millimeter, QString(), match);
    return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

bool PaintPages(const PreparedReport &report, QPagedPaintDevice &device, int first, int last,
                QPageSize::SizeMatchPolicy match)
{
    // first..last must be valid 0-based page indices, since they are used without a check. The
    // first page's layout is set before begin, so the device opens with that paper.
    device.setPageLayout(PageLayoutOf(report.pages[size_t(first)], match));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    FontCache fonts;
    for (int i = first; i <= last; ++i) {
        const PreparedPage &pg = report.pages[size_t(i)];
        // Each later page sets its layout before newPage, so the new page opens with its own
        // paper.
        if (i > first) {
            device.setPageLayout(PageLayoutOf(pg, match));
            device.newPage();
        }
        // Maps report pixels to device units (6.25 at 600 dpi). The page's left and top offsets,
        // given in millimetres, then move the origin in report pixels.
        const double scale = painter.device()->logicalDpiX() / 96.0;
        painter.save();
        painter.scale(scale, scale);
        painter.translate(pg.leftMm * kPxPerMm, pg.topMm * kPxPerMm);
        renderPage(report, i, painter, fonts);
        painter.restore();
    }
    painter.end();
    return true;
}

} // namespace reports
