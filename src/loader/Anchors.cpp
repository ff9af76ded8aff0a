#include "loader/Anchors.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace {
const char *SidesProperty = "_orvAnchors";
const char *BaseProperty = "_orvAnchorBase";      // the control's geometry at the base
const char *ParentBaseProperty = "_orvParentBase"; // the parent's size at the base
// The parent has not been given its size yet (a page of a hidden page control): the base is
// taken when it first gets one, which is its designed size.
const char *PendingProperty = "_orvAnchorPending";
} // namespace

Anchors::Anchors(QWidget *parent) : QObject(parent) { parent->installEventFilter(this); }

Anchors *Anchors::of(QWidget *parent)
{
    if (auto a = parent->findChild<Anchors *>(QString(), Qt::FindDirectChildrenOnly))
        return a;
    return new Anchors(parent);
}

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

void Anchors::set(QWidget *control, int sides)
{
    control->setProperty(SidesProperty, sides);
    QWidget *parent = control->parentWidget();
    if (!parent)
        return;
    control->setProperty(BaseProperty, control->geometry());
    control->setProperty(ParentBaseProperty, parent->size());
    const bool pending = !parent->testAttribute(Qt::WA_Resized) || parent->size().isEmpty()
        || parent->property("_orvKind").toString() == QLatin1String("TdbTabSheet");
    control->setProperty(PendingProperty, pending);
    if (sides != (Left | Top))
        of(parent);
}

int Anchors::sides(const QWidget *control)
{
    const QVariant v = control->property(SidesProperty);
    return v.isValid() ? v.toInt() : (Left | Top);
}

void Anchors::rebase(QWidget *parent)
{
    for (QObject *o : parent->children()) {
        auto w = qobject_cast<QWidget *>(o);
        if (w && w->property(SidesProperty).isValid() && !w->property(PendingProperty).toBool()) {
            w->setProperty(BaseProperty, w->geometry());
            w->setProperty(ParentBaseProperty, parent->size());
        }
    }
}

bool Anchors::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == parent())
        layoutChildren();
    return false;
}

void Anchors::layoutChildren()
{
    auto parent = static_cast<QWidget *>(this->parent());
    for (QObject *o : parent->children()) {
        auto w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        const QVariant sv = w->property(SidesProperty);
        if (!sv.isValid())
            continue;
        const int s = sv.toInt();
        if (s == (Left | Top))
            continue;
        if (w->property(PendingProperty).toBool()) {
            if (parent->size().isEmpty() || !parent->isVisible())
                continue;
            w->setProperty(BaseProperty, w->geometry());
            w->setProperty(ParentBaseProperty, parent->size());
            w->setProperty(PendingProperty, false);
            continue;
        }
        const QRect base = w->property(BaseProperty).toRect();
        const QSize pbase = w->property(ParentBaseProperty).toSize();
        const int dw = parent->width() - pbase.width();
        const int dh = parent->height() - pbase.height();
        QRect g = base;
        // Horizontal: both sides stretch, right alone follows the right edge, neither keeps
        // the control's place relative to the middle.
        if ((s & Left) && (s & Right))
            g.setWidth(qMax(0, base.width() + dw));
        else if (s & Right)
            g.moveLeft(base.left() + dw);
        else if (!(s & Left))
            g.moveLeft(base.left() + dw / 2);
        if ((s & Top) && (s & Bottom))
            g.setHeight(qMax(0, base.height() + dh));
        else if (s & Bottom)
            g.moveTop(base.top() + dh);
        else if (!(s & Top))
            g.moveTop(base.top() + dh / 2);
        if (w->geometry() != g)
            w->setGeometry(g);
    }
}
