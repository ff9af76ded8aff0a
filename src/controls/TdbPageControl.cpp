/*
 * A tab widget whose pages are TdbTabSheet widgets, with user page changes checked through
 * OnChanging. The event filter on the tab bar turns left clicks and arrow keys into requestPage
 * calls and swallows wheel events. requestPage emits OnChanging with a flag the handler may clear,
 * then sets the current index. setActivePage, setActivePageIndex and applyTabIndex set the index
 * directly. currentChanged raises OnChange for both kinds of change.
 */
#include "controls/TdbPageControl.h"

#include "controls/TdbTabSheet.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>

TdbPageControl::TdbPageControl(QWidget *parent) : QTabWidget(parent)
{
    using namespace ControlEvent;
    InstallControlEvents(this, Focus | Mouse | Resize)->watch(tabBar(), true);
    connect(this, &QTabWidget::currentChanged, this, [this] { emit OnChange(); });
    // A user's change of page goes through OnChanging first.
    tabBar()->installEventFilter(this);
    setMultiline(false);
}

void TdbPageControl::addPage(TdbTabSheet *sheet) { addTab(sheet, sheet->caption()); }

void TdbPageControl::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    // page returns null for widgets that are not TdbTabSheet; those are not attached.
    if (TdbTabSheet *sheet = page(index))
        sheet->attachTo(this);
}

TdbTabSheet *TdbPageControl::page(int index) const { return qobject_cast<TdbTabSheet *>(widget(index)); }

// const_cast is needed because QTabWidget::indexOf takes a non-const pointer.
int TdbPageControl::pageIndexOf(const TdbTabSheet *sheet) const { return indexOf(const_cast<TdbTabSheet *>(sheet)); }

void TdbPageControl::movePage(TdbTabSheet *sheet, int to)
{
    const int from = pageIndexOf(sheet);
    // A sheet that is not in this control gives -1 and is ignored.
    if (from < 0 || count() == 0)
        return;
    // With 3 pages, a target of 7 becomes 2 and a target of -1 becomes 0.
    to = qBound(0, to, count() - 1);
    if (from != to)
        tabBar()->moveTab(from, to);
}

void TdbPageControl::setActivePage(TdbTabSheet *sheet)
{
    const int i = pageIndexOf(sheet);
    if (i >= 0)
        setCurrentIndex(i);
}

void TdbPageControl::setActivePageIndex(int index)
{
    if (index >= 0 && index < count())
        setCurrentIndex(index);
}

TdbTabSheet *TdbPageControl::activePage() const { return page(currentIndex()); }

void TdbPageControl::applyTabIndex() { setActivePageIndex(dbTabIndex); }

bool TdbPageControl::requestPage(int index)
{
    // Out-of-range, current and disabled pages are refused before OnChanging is emitted.
    if (index < 0 || index >= count() || index == currentIndex() || !isTabEnabled(index))
        return false;
    // Starts as true; a handler forbids the change by setting it to false.
    bool allow = true;
    emit OnChanging(allow);
    if (!allow)
        return false;
    setCurrentIndex(index);
    return true;
}

void TdbPageControl::setTabStyle(int style)
{
    // Unknown styles fall back to tsTabs; only tsFlatButtons changes the drawing.
    m_style = (style == tsButtons || style == tsFlatButtons) ? style : tsTabs;
    setDocumentMode(m_style == tsFlatButtons);
}

void TdbPageControl::setVclTabPosition(int position)
{
    m_tabPosition = (position >= tpTop && position <= tpRight) ? position : tpTop;
    // The table follows the order tpTop to tpRight, and the range check above keeps the index
    // inside it.
    static const QTabWidget::TabPosition map[] = {North, South, West, East};
    setTabPosition(map[m_tabPosition]);
}

void TdbPageControl::setMultiline(bool on)
{
    m_multiline = on;
    setUsesScrollButtons(!on);
    setElideMode(on ? Qt::ElideRight : Qt::ElideNone);
}

bool TdbPageControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tabBar()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton) {
                const int index = tabBar()->tabAt(me->position().toPoint());
                if (index >= 0 && index != currentIndex()) {
                    requestPage(index);
                    // Returning true keeps the tab bar from switching by itself, even when
                    // OnChanging refuses.
                    return true;
                }
            }
        } else if (event->type() == QEvent::Wheel) {
            return true; // pages change only by a click or a key, each asked first
        } else if (event->type() == QEvent::KeyPress) {
            auto *ke = static_cast<QKeyEvent *>(event);
            int step = 0;
            if (ke->key() == Qt::Key_Left || ke->key() == Qt::Key_Up)
                step = -1;
            else if (ke->key() == Qt::Key_Right || ke->key() == Qt::Key_Down)
                step = 1;
            if (step) {
                // Skips disabled and hidden tabs. At either end nothing changes, but the key is
                // still consumed: from page 1, Left with page 0 disabled leaves page 1.
                for (int i = currentIndex() + step; i >= 0 && i < count(); i += step)
                    if (isTabEnabled(i) && isTabVisible(i)) {
                        requestPage(i);
                        break;
                    }
                return true;
            }
        }
    }
    // Other events, including other keys, go on to the base handling.
    return QTabWidget::eventFilter(watched, event);
}
