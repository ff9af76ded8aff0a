/*
 * Draws one report page (paper, printable area, bands stacked with caption strips, and the objects
 * on bands and on the page) and turns mouse, keyboard and drop input into edits. Report
 * coordinates start at the printable area's top-left: band geometry is already in that space,
 * while an object's Left/Top are relative to the band that holds it. A press picks a drag mode and
 * stores the press point, moves only update m_delta and repaint, and draggedRect shows the pending
 * result. The release rounds the delta and commits it through the designer or DesignDocument as
 * one undo step.
 */
#include "reports/designer/PageCanvas.h"

#include "reports/FontMap.h"
#include "reports/designer/DesignDocument.h"
#include "reports/designer/ReportDesigner.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace reports::designer {

namespace {

constexpr double kBorder = 20;                 // grey around the paper
constexpr double kHandle = 6;                  // the resize handle at an object's lower right corner
constexpr double kBandEdge = 4;                // how close to a band's lower edge its height is dragged
constexpr double kMinSize = 4;                 // a drag shorter than this places an object at its default size
const QSizeF kDefaultMemo(94.48819, 18.89764); // 25 × 5 mm

// Defaults are Arial 13 px, no style, black; readFont overwrites only what a node actually sets.
struct FontSpec {
    QString name = QStringLiteral("Arial");
    double pixels = 13;
    int style = 0;
    QColor color = Qt::black;
};

// Font.Height wins over Font.Size; the height is stored negative, hence fabs, and a size in points
// becomes pixels at 96/72, so 10 pt gives 13.33 px.
void readFont(const Node &n, FontSpec &f)
{
    if (n.has(u"Font.Name"))
        f.name = n.attr(u"Font.Name");
    if (n.has(u"Font.Height"))
        f.pixels = std::fabs(n.number(u"Font.Height", -13));
    else if (n.has(u"Font.Size"))
        f.pixels = n.number(u"Font.Size", 10) * 96.0 / 72.0;
    // The negated test also catches NaN; a zero, absurd or unreadable height falls back to 13 px.
    if (!(f.pixels >= 1 && f.pixels <= 500))
        f.pixels = 13;
    // Only the low four style bits are kept.
    if (n.has(u"Font.Style"))
        f.style = n.integer(u"Font.Style") & 15;
    if (n.has(u"Font.Color")) {
        const QColor c = TemplateColor(n.attr(u"Font.Color"));
        // An unreadable colour resets to black instead of keeping the colour inherited from the
        // page or band.
        f.color = c.isValid() ? c : Qt::black;
    }
}

// With ParentFont (true when absent) the page, then the band, then the object each override the
// previous; without it only the object's own attributes apply over the defaults.
FontSpec fontOf(const Node &view, const Node *band, const Node &page)
{
    FontSpec f;
    if (view.boolean(u"ParentFont", true)) {
        readFont(page, f);
        if (band)
            readFont(*band, f);
    }
    readFont(view, f);
    return f;
}

// Fill.BackColor is preferred over Color; an invalid QColor means no fill, and callers test
// isValid.
QColor fillOf(const Node &n)
{
    if (n.has(u"Fill.BackColor"))
        return TemplateColor(n.attr(u"Fill.BackColor"));
    if (n.has(u"Color"))
        return TemplateColor(n.attr(u"Color"));
    return QColor();
}

// The first four characters of the class name are dropped; a data set name is shown in parentheses
// and takes precedence over a condition in brackets.
QString captionOf(const Node &band)
{
    QString caption = band.className.mid(4) + QStringLiteral(": ") + band.name();
    const QString data = band.attr(u"DataSetName");
    if (!data.isEmpty())
        caption += QStringLiteral("  (") + data + QLatin1Char(')');
    else if (band.has(u"Condition"))
        caption += QStringLiteral("  [") + band.attr(u"Condition") + QLatin1Char(']');
    return caption;
}

} // namespace

// Mouse tracking lets moves without a button change the cursor over the resize handle; the grey
// window colour is the border around the paper.
PageCanvas::PageCanvas(ReportDesigner *designer, Node *page, QWidget *parent)
    : QWidget(parent), m_designer(designer), m_page(page)
{
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xa0, 0xa0, 0xa0));
    setPalette(pal);
    relayout();
}

// Band bottoms are relative to the printable area, so its top is added to compare them with the
// paper height; the larger of the two, capped at 20000, plus a border on both sides gives the
// height.
QSize PageCanvas::sizeHint() const
{
    const QRectF paper = PaperRect(*m_page);
    double bottom = paper.height();
    const QRectF printable = PrintableRect(*m_page);
    for (Node *band : BandsOf(*m_page))
        bottom = std::max(bottom, printable.top() + GeometryOf(*band).bottom() + kBandGap);
    // Bands far down a page (a sloppy file) make the view long, not endless.
    bottom = std::min(bottom, 20000.0);
    return QSize(int(std::ceil(paper.width() + 2 * kBorder)), int(std::ceil(bottom + 2 * kBorder)));
}

// The minimum size is set too, so a layout cannot shrink the canvas below the page.
void PageCanvas::relayout()
{
    setMinimumSize(sizeHint());
    resize(sizeHint());
    update();
}

// An empty class name means select-and-drag mode; any other name makes the next press draw a new
// object.
void PageCanvas::setTool(const QString &className)
{
    m_tool = className;
    setCursor(className.isEmpty() ? Qt::ArrowCursor : Qt::CrossCursor);
}

// With a 10 mm margin (37.8 px), the widget point (57.8, 57.8) maps to report (0, 0): 20 px border
// plus margin.
QPointF PageCanvas::toReport(const QPointF &widgetPos) const
{
    return widgetPos - QPointF(kBorder, kBorder) - PrintableRect(*m_page).topLeft();
}

// The inverse of toReport, rounded to whole widget pixels.
QPoint PageCanvas::toWidget(const QPointF &reportPos) const
{
    return (reportPos + QPointF(kBorder, kBorder) + PrintableRect(*m_page).topLeft()).toPoint();
}

// Contains searches the whole subtree, so nested objects also get their band's top-left; the band
// itself and anything not under a band get (0, 0), the printable area's corner.
QPointF PageCanvas::originOf(const Node *node) const
{
    for (const auto &c : m_page->children)
        if (IsBand(*c) && Contains(*c, node) && c.get() != node)
            return absoluteRect(c.get()).topLeft();
    return QPointF(0, 0);
}

// Bands are already in report coordinates; a band with no positive width is stretched to the
// printable width.
QRectF PageCanvas::absoluteRect(const Node *node) const
{
    QRectF r = GeometryOf(*node);
    if (IsBand(*node)) {
        if (r.width() <= 0)
            r.setWidth(PrintableRect(*m_page).width());
        return r;
    }
    return r.translated(originOf(node));
}

// Only direct children that are views, in child order, which is also their painting order.
QList<Node *> PageCanvas::viewsOf(const Node *parent) const
{
    QList<Node *> views;
    for (const auto &c : parent->children)
        if (IsView(*c))
            views.append(c.get());
    return views;
}

// Gaps between bands hit nothing; the first band in Top order containing the point wins.
Node *PageCanvas::bandAt(const QPointF &pos) const
{
    for (Node *band : BandsOf(*m_page))
        if (absoluteRect(band).contains(pos))
            return band;
    return nullptr;
}

Node *PageCanvas::viewAt(const QPointF &pos) const
{
    // The topmost first: objects on the page are drawn over the bands, later siblings over
    // earlier ones.
    QList<Node *> all;
    for (Node *band : BandsOf(*m_page))
        all += viewsOf(band);
    all += viewsOf(m_page);
    // Walking backwards returns the object painted last, the one the user sees on top.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        // Lines can be zero wide or high: give them a margin to grab.
        const QRectF r = absoluteRect(*it).normalized().adjusted(-2, -2, 2, 2);
        if (r.contains(pos))
            return *it;
    }
    return nullptr;
}

// Only selected nodes follow a pending move or resize; a resize keeps the top-left corner and
// never shrinks below 1 px, and other drag modes leave the rectangle as stored.
QRectF PageCanvas::draggedRect(const Node *node) const
{
    QRectF r = absoluteRect(node);
    if (!m_designer->selection().contains(const_cast<Node *>(node)))
        return r;
    if (m_drag == Drag::Move)
        r.translate(m_delta);
    else if (m_drag == Drag::Resize)
        r.setSize(QSizeF(std::max(1.0, r.width() + m_delta.x()), std::max(1.0, r.height() + m_delta.y())));
    return r;
}

void PageCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRectF paper = PaperRect(*m_page).translated(kBorder, kBorder);
    // A dark copy offset by 3 px is the paper's shadow.
    p.fillRect(paper.translated(3, 3), QColor(0x60, 0x60, 0x60));
    p.fillRect(paper, Qt::white);
    // From here the painter's origin is the printable area's top-left, so absoluteRect values are
    // drawn as they are.
    p.translate(kBorder + PrintableRect(*m_page).left(), kBorder + PrintableRect(*m_page).top());
    const QRectF printable(QPointF(0, 0), PrintableRect(*m_page).size());
    p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 0, Qt::DashLine));
    p.drawRect(printable);

    const QList<Node *> &selection = m_designer->selection();
    QFont captionFont = font();
    captionFont.setPixelSize(11);
    for (Node *band : BandsOf(*m_page)) {
        QRectF r = absoluteRect(band);
        // While the band's edge is dragged the band previews its new height, never below zero.
        if (m_drag == Drag::BandHeight && band == m_dragBand)
            r.setHeight(std::max(0.0, r.height() + m_delta.y()));
        const bool selected = selection.contains(band);
        p.fillRect(r, QColor(0xf5, 0xf8, 0xfc));
        p.setPen(QPen(QColor(0x9a, 0xa8, 0xbc), 0));
        p.drawRect(r);
        // The caption strip sits in the gap above the band.
        const QRectF strip(r.left(), r.top() - kBandGap + 2, std::min(r.width(), 360.0), kBandGap - 3);
        p.fillRect(strip, selected ? QColor(0x3a, 0x6e, 0xc8) : QColor(0xd6, 0xdf, 0xec));
        p.setPen(selected ? Qt::white : QColor(0x20, 0x30, 0x50));
        p.setFont(captionFont);
        p.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, captionOf(*band));
        // Band objects are clipped to the band plus one pixel so frames on its edges still show;
        // objects placed on the page itself are not clipped.
        p.save();
        p.setClipRect(r.adjusted(-1, -1, 1, 1));
        for (Node *view : viewsOf(band))
            paintView(p, *view, draggedRect(view), band);
        p.restore();
    }
    for (Node *view : viewsOf(m_page))
        paintView(p, *view, draggedRect(view), nullptr);

    // Selection marks on top of everything.
    for (Node *node : selection) {
        // Bands show selection through their caption colour, and nodes on other pages are skipped.
        if (!Contains(*m_page, node) || IsBand(*node))
            continue;
        const QRectF r = draggedRect(node).normalized();
        p.setPen(QPen(QColor(0x1e, 0x5a, 0xd0), 0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1e, 0x5a, 0xd0));
        for (const QPointF &c : {r.topLeft(), r.topRight(), r.bottomLeft()})
            p.drawRect(QRectF(c - QPointF(2, 2), QSizeF(4, 4)));
        // The larger square at the lower right marks the resize handle that mousePressEvent tests.
        p.drawRect(QRectF(r.bottomRight() - QPointF(kHandle / 2, kHandle / 2), QSizeF(kHandle, kHandle)));
    }
    // The rubber band of an object being drawn with a tool.
    if (m_drag == Drag::Create) {
        p.setPen(QPen(Qt::darkBlue, 0, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(m_pressPos, m_pressPos + m_delta).normalized());
    }
}

void PageCanvas::paintView(QPainter &p, const Node &view, const QRectF &rect, const Node *band) const
{
    const QRectF r = rect.normalized();
    const QString &cls = view.className;
    // A missing Frame.Width gives 1; any value is kept between 0.1 and 50.
    const double frameWidth = std::clamp(view.number(u"Frame.Width", 1), 0.1, 50.0);
    QColor frameColor = TemplateColor(view.attr(u"Frame.Color", QStringLiteral("0")));
    if (!frameColor.isValid())
        frameColor = Qt::black;
    const QPen framePen(frameColor, frameWidth);

    // Lines use the raw, unnormalized rectangle, so a negative width or height draws left or
    // upward; without Diagonal a line is horizontal when at least as wide as tall, else vertical.
    if (cls == u"TfrxLineView") {
        p.setPen(framePen);
        if (view.boolean(u"Diagonal", false))
            p.drawLine(rect.topLeft(), rect.bottomRight());
        else if (std::fabs(rect.width()) >= std::fabs(rect.height()))
            p.drawLine(rect.topLeft(), QPointF(rect.right(), rect.top()));
        else
            p.drawLine(rect.topLeft(), QPointF(rect.left(), rect.bottom()));
        return;
    }
    const QColor fill = fillOf(view);
    if (cls == u"TfrxShapeView") {
        p.setPen(framePen);
        p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        const QString shape = view.attr(u"Shape", QStringLiteral("skRectangle"));
        if (shape == u"skEllipse")
            p.drawEllipse(r);
        else if (shape == u"skRoundRectangle")
            p.drawRoundedRect(r, 8, 8);
        else
            p.drawRect(r);
        // The brush is reset so later drawRect outlines on this painter are not filled.
        p.setBrush(Qt::NoBrush);
        return;
    }
    if (fill.isValid())
        p.fillRect(r, fill);

    // Frame.Typ bits pick the sides: 1 left, 2 right, 4 top, 8 bottom; 5 draws left and top.
    const int typ = view.integer(u"Frame.Typ", 0);
    if (typ & 15) {
        p.setPen(framePen);
        if (typ & 1)
            p.drawLine(r.topLeft(), r.bottomLeft());
        if (typ & 2)
            p.drawLine(r.topRight(), r.bottomRight());
        if (typ & 4)
            p.drawLine(r.topLeft(), r.topRight());
        if (typ & 8)
            p.drawLine(r.bottomLeft(), r.bottomRight());
    } else {
        // Unframed objects get a faint outline so that they can be found and grabbed.
        p.setPen(QPen(QColor(0xb8, 0xb8, 0xb8), 0, Qt::DotLine));
        p.drawRect(r);
    }

    // An object counts as text when it has Text or Memo.Text, or when its class name contains Memo
    // even without text.
    const bool hasText = view.has(u"Text") || view.has(u"Memo.Text") || cls.contains(u"Memo");
    if (!hasText) {
        // Pictures, barcodes and the rest: a labelled placeholder.
        p.setPen(QColor(0x80, 0x80, 0x80));
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        // The label is the class name minus its four-character prefix and a trailing View.
        QString label = cls.mid(4);
        if (label.endsWith(u"View"))
            label.chop(4);
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, label + QLatin1Char('\n') + view.name());
        return;
    }
    const FontSpec f = fontOf(view, band, *m_page);
    p.setFont(ReportFont(MappedFontFamily(f.name), f.pixels, f.style));
    p.setPen(f.color);
    // Text wins over Memo.Text; CRLF line breaks become single newlines for QPainter.
    QString text = view.has(u"Text") ? view.attr(u"Text") : view.attr(u"Memo.Text");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString h = view.attr(u"HAlign"), v = view.attr(u"VAlign");
    // Unknown or missing alignments fall back to left and top.
    Qt::Alignment align = h == u"haRight" ? Qt::AlignRight : h == u"haCenter" ? Qt::AlignHCenter : Qt::AlignLeft;
    align |= v == u"vaBottom" ? Qt::AlignBottom : v == u"vaCenter" ? Qt::AlignVCenter : Qt::AlignTop;
    // The gaps inset the text on both sides: 2 px across and 1 px down by default.
    const double gapX = view.number(u"GapX", 2), gapY = view.number(u"GapY", 1);
    QTextOption option(align);
    option.setWrapMode(view.boolean(u"WordWrap", true) ? QTextOption::WordWrap : QTextOption::NoWrap);
    p.save();
    p.setClipRect(r);
    p.drawText(r.adjusted(gapX, gapY, -gapX, -gapY), text, option);
    p.restore();
}

// ---- mouse and keyboard

void PageCanvas::mousePressEvent(QMouseEvent *event)
{
    // Focus is taken so arrow keys, Delete and Enter reach keyPressEvent after a click.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = toReport(event->position());
    m_pressPos = pos;
    m_delta = QPointF();
    m_dragBand = nullptr;
    // With a tool chosen, every press starts drawing a new object, whatever lies under it.
    if (!m_tool.isEmpty()) {
        m_drag = Drag::Create;
        update();
        return;
    }
    const QList<Node *> &selection = m_designer->selection();
    // Handles are tested before objects so a handle overlapping another object still resizes; the
    // hit square spans kHandle on each side of the corner.
    for (Node *node : selection) {
        if (IsBand(*node) || !Contains(*m_page, node))
            continue;
        const QPointF corner = absoluteRect(node).normalized().bottomRight();
        if (QRectF(corner - QPointF(kHandle, kHandle), QSizeF(2 * kHandle, 2 * kHandle)).contains(pos)) {
            m_drag = Drag::Resize;
            return;
        }
    }
    if (Node *view = viewAt(pos)) {
        // Shift toggles the object in the selection without starting a drag.
        if (event->modifiers() & Qt::ShiftModifier) {
            QList<Node *> s = selection;
            if (s.contains(view))
                s.removeAll(view);
            else
                s.append(view);
            m_designer->select(s);
            m_drag = Drag::None;
            return;
        }
        // Pressing on an already selected object keeps the whole selection, so the group moves
        // together.
        if (!selection.contains(view))
            m_designer->select({view});
        m_drag = Drag::Move;
        return;
    }
    if (Node *band = bandAt(pos)) {
        m_designer->select({band});
        // Inside a band, a press within kBandEdge of its bottom drags the height; elsewhere it
        // only selects the band.
        m_drag = absoluteRect(band).bottom() - pos.y() <= kBandEdge ? Drag::BandHeight : Drag::None;
        m_dragBand = band;
        return;
    }
    // A band's lower edge can be grabbed just below it as well.
    for (Node *band : BandsOf(*m_page)) {
        const QRectF r = absoluteRect(band);
        if (pos.x() >= r.left() && pos.x() <= r.right() && std::fabs(pos.y() - r.bottom()) <= kBandEdge) {
            m_designer->select({band});
            m_drag = Drag::BandHeight;
            m_dragBand = band;
            return;
        }
    }
    // A press on empty paper clears the selection.
    m_designer->select({});
    m_drag = Drag::None;
}

void PageCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = toReport(event->position());
    // Without a drag or with the button released, moves only update the cursor: within kHandle of
    // a selected object's lower-right corner it shows the resize arrow.
    if (m_drag == Drag::None || !(event->buttons() & Qt::LeftButton)) {
        bool overHandle = false;
        for (Node *node : m_designer->selection())
            if (!IsBand(*node) && Contains(*m_page, node)
                && QLineF(absoluteRect(node).normalized().bottomRight(), pos).length() <= kHandle)
                overHandle = true;
        // A chosen tool keeps its cross cursor.
        if (m_tool.isEmpty())
            setCursor(overHandle ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
        return;
    }
    m_delta = pos - m_pressPos;
    update();
}

void PageCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::None)
        return;
    // The delta is taken from the release point, since the last move event may lag behind it.
    m_delta = toReport(event->position()) - m_pressPos;
    const Drag drag = m_drag;
    // The mode is cleared before committing so draggedRect stops adding the delta to the updated
    // geometry.
    m_drag = Drag::None;
    // Deltas are rounded to hundredths of a pixel: 3.14159 becomes 3.14, and a drag under 0.005 px
    // rounds to nothing and changes nothing.
    const QPointF d(std::round(m_delta.x() * 100) / 100, std::round(m_delta.y() * 100) / 100);
    switch (drag) {
    case Drag::Move:
        if (!d.isNull())
            moveSelection(d);
        break;
    case Drag::Resize:
        if (!d.isNull())
            m_designer->nudge(0, 0, d.x(), d.y());
        break;
    case Drag::BandHeight:
        if (m_dragBand && d.y() != 0) {
            DesignDocument &doc = m_designer->document();
            QList<DesignDocument::Change> changes;
            // The new height cannot go below zero.
            const double height = std::max(0.0, m_dragBand->number(u"Height") + d.y());
            changes.append({m_dragBand, QStringLiteral("Height"), FormatNumber(height)});
            // The bands below move with the edge, so that none overlaps the next.
            const double grown = height - m_dragBand->number(u"Height");
            for (Node *band : BandsOf(*m_page))
                if (band != m_dragBand && band->number(u"Top") > m_dragBand->number(u"Top"))
                    changes.append({band, QStringLiteral("Top"), FormatNumber(band->number(u"Top") + grown)});
            doc.change(tr("Band height"), changes);
        }
        break;
    case Drag::Create: {
        // Normalizing lets a drag go up or left; only when both sides are under kMinSize is it a
        // click, and the default memo size is used, so a thin line drag keeps its shape.
        QRectF r = QRectF(m_pressPos, m_pressPos + m_delta).normalized();
        if (r.width() < kMinSize && r.height() < kMinSize)
            r = QRectF(m_pressPos, kDefaultMemo);
        // The object goes into the band under its top-left corner, or onto the page, and its
        // rectangle is made relative to that band.
        Node *band = bandAt(r.topLeft());
        Node *parent = band ? band : m_page;
        const QString cls = m_tool;
        setTool(QString());
        const QPointF origin = band ? absoluteRect(band).topLeft() : QPointF();
        m_designer->createView(cls, parent, r.translated(-origin));
        emit toolFinished();
        break;
    }
    case Drag::None: break;
    }
    m_delta = QPointF();
    update();
}

// Objects on the page itself, or with no band under their new corner, are never reparented.
void PageCanvas::moveSelection(const QPointF &delta)
{
    // An object whose corner lands on another band moves into that band; one dragged off
    // every band stays where it was.
    QList<DesignDocument::Reparent> moves;
    QList<DesignDocument::Change> changes;
    for (Node *n : m_designer->selection()) {
        if (IsBand(*n) || !Contains(*m_page, n))
            continue;
        const QPointF corner = absoluteRect(n).topLeft() + delta;
        Node *parent = ParentOf(*m_page, n);
        Node *target = bandAt(corner);
        if (!target || target == parent || !parent || !IsBand(*parent))
            target = parent;
        else
            moves.append(DesignDocument::Reparent{n, target});
        // The new Left/Top are relative to the target band, or to the printable area for page
        // objects.
        const QPointF origin = target && IsBand(*target) ? absoluteRect(target).topLeft() : QPointF();
        QPointF place = corner - origin;
        // Bands sit at fractional positions: in a new band the object starts on a whole pixel.
        if (target != parent)
            place = QPointF(std::round(place.x()), std::round(place.y()));
        changes.append({n, QStringLiteral("Left"), FormatNumber(place.x())});
        changes.append({n, QStringLiteral("Top"), FormatNumber(place.y())});
    }
    // When nothing changes band, the collected Left/Top changes are dropped and nudge moves the
    // selection by the delta; otherwise every selected object's new position goes with the
    // reparenting as one step.
    if (moves.isEmpty())
        m_designer->nudge(delta.x(), delta.y(), 0, 0);
    else
        m_designer->document().moveNodes(tr("Move"), moves, changes);
}

void PageCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Double-click edits text only on objects with a Text attribute or a Memo class.
    Node *view = viewAt(toReport(event->position()));
    if (view && (view->has(u"Text") || view->className.contains(u"Memo")))
        m_designer->editMemoText(view);
}

void PageCanvas::keyPressEvent(QKeyEvent *event)
{
    // Shift turns the arrow keys from moving into resizing.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Ctrl moves a grid step at a time.
    const double step = (event->modifiers() & Qt::ControlModifier) ? 8 : 1;
    double dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    case Qt::Key_Delete: m_designer->deleteSelection(); return;
    case Qt::Key_Escape:
        setTool(QString());
        m_designer->select({});
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter edits text only when exactly one non-band node is selected.
        if (m_designer->selection().size() == 1 && !IsBand(*m_designer->selection().first()))
            m_designer->editMemoText(m_designer->selection().first());
        return;
    // Other keys go to QWidget so shortcuts elsewhere still work.
    default: QWidget::keyPressEvent(event); return;
    }
    if (shift)
        m_designer->nudge(0, 0, dx, dy);
    else
        m_designer->nudge(dx, dy, 0, 0);
}

void PageCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag carrying text is accepted on entry; dragMoveEvent then narrows it to bands.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void PageCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    // Refusing outside bands shows the forbidden cursor, and such drops are never delivered here.
    if (event->mimeData()->hasText() && bandAt(toReport(event->position())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PageCanvas::dropEvent(QDropEvent *event)
{
    const QPointF pos = toReport(event->position());
    Node *band = bandAt(pos);
    const QString text = event->mimeData()->text();
    if (!band || text.isEmpty()) {
        event->ignore();
        return;
    }
    // The dropped text becomes a memo of default size with its top-left at the drop point,
    // relative to the band.
    const QPointF inBand = pos - absoluteRect(band).topLeft();
    m_designer->createView(QStringLiteral("TfrxMemoView"), band, QRectF(inBand, kDefaultMemo), text);
    event->acceptProposedAction();
}

} // namespace reports::designer
