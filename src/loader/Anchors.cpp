/*
 * Keeps anchored child controls at fixed distances from chosen sides of their parent while the
 * parent is resized. Each parent has at most one Anchors object, found as its direct QObject
 * child, and it filters the parent's events. set records each control's sides, its geometry and
 * the parent's size as a base. On every Resize or Show of the parent, layoutChildren moves or
 * stretches each control by how far the parent's size has moved from that base. Entries whose
 * parent had no usable size stay pending until the parent first has one and is visible.
 */
#include "loader/Anchors.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

// Being a QObject child of the parent, the object is deleted with it; the filter is installed at
// once, so no resize is missed.
Anchors::Anchors(QWidget *parent) : QObject(parent) { parent->installEventFilter(this); }

// The search covers direct children only, so an Anchors object that belongs to a nested widget is
// never returned for this parent. With create false the result is null when none exists.
Anchors *Anchors::of(QWidget *parent, bool create)
{
    if (auto a = parent->findChild<Anchors *>(QString(), Qt::FindDirectChildrenOnly))
        return a;
    return create ? new Anchors(parent) : nullptr;
}

// Example: "2202" gives Left | Top | Bottom. "1111" gives 0, so no side is anchored and the
// control keeps its place relative to the middle. "22" has the wrong length and gives Left | Top.
int Anchors::parse(const QString &text)
{
    if (text.size() != 4)
        return Left | Top;
    int sides = 0;
    if (text[0] == QLatin1Char('2'))
        sides |= Left;
    if (text[1] == QLatin1Char('2'))
        sides |= Top;
    if (text[2] == QLatin1Char('2'))
        sides |= Right;
    if (text[3] == QLatin1Char('2'))
        sides |= Bottom;
    return sides;
}

// A control without a parent widget is not recorded.
void Anchors::set(QWidget *control, int sides)
{
    QWidget *parent = control->parentWidget();
    if (!parent)
        return;
    // Left | Top needs no entry. An earlier entry is only looked up when the _orvAnchored flag
    // shows the control was anchored before. The flag itself stays set.
    if (sides == (Left | Top)) {
        // The platform's own behaviour: nothing to keep, unless the control had other anchors.
        if (Anchors *a = control->property("_orvAnchored").toBool() ? of(parent, false) : nullptr)
            a->m_controls.remove(control);
        return;
    }
    Anchors *a = of(parent, true);
    control->setProperty("_orvAnchored", true);
    // The base waits when the parent was never resized, has an empty size, or is a tab sheet;
    // layoutChildren then takes it later.
    const bool pending = !parent->testAttribute(Qt::WA_Resized) || parent->size().isEmpty()
        || parent->property("_orvKind").toString() == QLatin1String("TdbTabSheet");
    // insert replaces any earlier entry for the same control, so calling set again also takes a
    // fresh base.
    a->m_controls.insert(control, {sides, control->geometry(), parent->size(), pending});
    // With a as context the connection ends if the Anchors object goes first. If the control is
    // destroyed first, its key leaves the map, so layoutChildren never touches a deleted widget.
    connect(control, &QObject::destroyed, a, [a, control] { a->m_controls.remove(control); });
}

// Gives Left | Top when there is no parent, no Anchors object, or no entry for the control.
int Anchors::sides(const QWidget *control)
{
    QWidget *parent = control->parentWidget();
    Anchors *a = parent ? of(parent, false) : nullptr;
    if (!a)
        return Left | Top;
    // The const_cast only matches the hash's key type; the control is not changed.
    auto it = a->m_controls.constFind(const_cast<QWidget *>(control));
    return it == a->m_controls.constEnd() ? (Left | Top) : it->sides;
}

void Anchors::rebase(QWidget *parent)
{
    Anchors *a = of(parent, false);
    if (!a)
        return;
    // Pending entries are skipped; their base still comes from the parent's first usable size.
    for (auto it = a->m_controls.begin(); it != a->m_controls.end(); ++it) {
        if (it->pending)
            continue;
        it->base = it.key()->geometry();
        it->parentBase = parent->size();
    }
}

bool Anchors::eventFilter(QObject *watched, QEvent *event)
{
    // Show is handled as well as Resize, so a pending page takes its base when it is first shown.
    // Returning false lets the parent process every event as usual.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == parent())
        layoutChildren();
    return false;
}

void Anchors::layoutChildren()
{
    auto parent = static_cast<QWidget *>(this->parent());
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it) {
        QWidget *w = it.key();
        Info &info = it.value();
        // On the pass that takes the base the control is not moved; it is only laid out on later
        // events.
        if (info.pending) {
            if (parent->size().isEmpty() || !parent->isVisible())
                continue;
            info.base = w->geometry();
            info.parentBase = parent->size();
            info.pending = false;
            continue;
        }
        const int s = info.sides;
        const QRect base = info.base;
        // Example: base left 10 and width 100, parent base width 400, parent now 500, so dw = 100.
        // Left and Right anchored give width 200. Right alone gives left 110. Neither side gives
        // left 60 (dw / 2). Left alone leaves the base unchanged. qMax keeps a shrinking width at
        // 0 or above.
        const int dw = parent->width() - info.parentBase.width();
        const int dh = parent->height() - info.parentBase.height();
        QRect g = base;
        // Horizontal: both sides stretch, right alone follows the right edge, neither keeps
        // the control's place relative to the middle.
        if ((s & Left) && (s & Right))
            g.setWidth(qMax(0, base.width() + dw));
        else if (s & Right)
            g.moveLeft(base.left() + dw);
        else if (!(s & Left))
            g.moveLeft(base.left() + dw / 2);
        // The vertical case follows the same rules with dh, Top and Bottom.
        if ((s & Top) && (s & Bottom))
            g.setHeight(qMax(0, base.height() + dh));
        else if (s & Bottom)
            g.moveTop(base.top() + dh);
        else if (!(s & Top))
            g.moveTop(base.top() + dh / 2);
        // Geometry is set only when it differs, which spares the control needless move and resize
        // events.
        if (w->geometry() != g)
            w->setGeometry(g);
    }
}
