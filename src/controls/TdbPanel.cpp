/*
 * Paints a frame made of an optional single line, an outer bevel, a gap of BorderWidth pixels and
 * an inner bevel, then draws the caption inside what is left. Each frame setter clamps or
 * normalises its value and then calls updateMargins. updateMargins sets equal contents margins
 * from frameExtent, so child widgets sit inside the frame, and schedules a repaint. paintEvent
 * shrinks one rectangle through the same layers, in the same order that frameExtent counts them.
 */
#include "controls/TdbPanel.h"

#include "controls/VclTypes.h"

#include <QPainter>

TdbPanel::TdbPanel(QWidget *parent) : QFrame(parent)
{
    using namespace ControlEvent;
    setAutoFillBackground(true); // its own colour, not the parent's background
    setFocusPolicy(Qt::NoFocus);
    InstallControlEvents(this, Click | DblClick | Focus | Mouse | Resize);
    updateMargins();
}

void TdbPanel::setBevelWidth(int w)
{
    // Negative widths clamp to zero, so frameExtent and the margins never go below zero.
    m_bevelWidth = qMax(0, w);
    updateMargins();
}
void TdbPanel::setBorderWidth(int w)
{
    m_borderWidth = qMax(0, w);
    updateMargins();
}
void TdbPanel::setBevelInner(int b)
{
    m_bevelInner = b;
    updateMargins();
}
void TdbPanel::setBevelOuter(int b)
{
    m_bevelOuter = b;
    updateMargins();
}
void TdbPanel::setBorderStyle(int s)
{
    // Any value other than bsSingle becomes bsNone, so frameExtent and paintEvent only need to
    // test for bsSingle.
    m_borderStyle = s == bsSingle ? bsSingle : bsNone;
    updateMargins();
}

int TdbPanel::frameExtent() const
{
    // Example: a single border, a raised outer bevel, no inner bevel, bevel width 2 and border
    // width 3 give 1 + 2 + 3 = 6 pixels on each side.
    int e = m_borderStyle == bsSingle ? 1 : 0;
    if (m_bevelOuter != bvNone)
        e += m_bevelWidth;
    e += m_borderWidth;
    if (m_bevelInner != bvNone)
        e += m_bevelWidth;
    return e;
}

void TdbPanel::updateMargins()
{
    const int e = frameExtent();
    setContentsMargins(e, e, e, e);
    update();
}

namespace {
void drawBevel(QPainter &p, QRect &r, int cut, int width, const QPalette &pal)
{
    if (cut == bvNone || width <= 0)
        return;
    QColor topLeft = pal.color(QPalette::Light), bottomRight = pal.color(QPalette::Dark);
    // A lowered bevel is a raised one with light and dark swapped. bvSpace paints both sides in
    // the window colour, so it takes up the width without showing an edge.
    if (cut == bvLowered)
        std::swap(topLeft, bottomRight);
    if (cut == bvSpace)
        topLeft = bottomRight = pal.color(QPalette::Window);
    for (int i = 0; i < width; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        // Each pass moves inward by one pixel, so r comes back already shrunk by width, and the
        // caller relies on that to place the next layer.
        r.adjust(1, 1, -1, -1);
    }
}
} // namespace

void TdbPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRect r = rect();
    if (m_borderStyle == bsSingle) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    drawBevel(p, r, m_bevelOuter, m_bevelWidth, palette());
    // The gap between the bevels is not drawn; the auto-filled background already covers it.
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    drawBevel(p, r, m_bevelInner, m_bevelWidth, palette());
    if (m_showCaption && !m_caption.isEmpty()) {
        Qt::Alignment v = Qt::AlignVCenter;
        if (m_verticalAlignment == taAlignTop)
            v = Qt::AlignTop;
        else if (m_verticalAlignment == taAlignBottom)
            v = Qt::AlignBottom;
        // A disabled panel draws its caption in the disabled text colour.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        // Word wrap lets a long caption take several lines inside the inner rectangle.
        p.drawText(r, int(HorizontalAlignment(m_alignment) | v) | Qt::TextWordWrap, m_caption);
    }
}
