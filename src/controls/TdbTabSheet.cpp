/*
 * Mirrors a sheet's caption, tab visibility and enabled state onto its tab in the owning
 * TdbPageControl. Each setter stores the value locally first. If a page control is attached and
 * still lists this sheet, the setter then pushes the value to the tab at the sheet's index, which
 * is looked up afresh on every call rather than cached. attachTo replays the stored values once,
 * when the sheet joins a control.
 */
#include "controls/TdbTabSheet.h"

#include "controls/TdbPageControl.h"

#include <QEvent>

TdbTabSheet::TdbTabSheet(QWidget *parent) : QWidget(parent)
{
    using namespace ControlEvent;
    InstallControlEvents(this, Focus | Mouse | Resize);
}

void TdbTabSheet::attachTo(TdbPageControl *control)
{
    m_pageControl = control;
    const int i = control->pageIndexOf(this);
    if (i < 0)
        return;
    // The stored caption fills the tab only when the tab has no text yet, so a text the control
    // already gave the tab is kept.
    if (!m_caption.isEmpty() && control->tabText(i).isEmpty())
        control->setTabText(i, m_caption);
    control->setTabVisible(i, m_tabVisible);
    control->setTabEnabled(i, isEnabled());
}

void TdbTabSheet::setCaption(const QString &caption)
{
    m_caption = caption;
    if (m_pageControl) {
        const int i = m_pageControl->pageIndexOf(this);
        if (i >= 0)
            m_pageControl->setTabText(i, caption);
    }
}

int TdbTabSheet::pageIndex() const
{
    if (m_pageControl) {
        const int i = m_pageControl->pageIndexOf(this);
        if (i >= 0)
            return i;
    }
    // Unattached, or not found among the control's pages, the sheet reports the value that a
    // written PageIndex stored in m_tag.
    return m_tag;
}

void TdbTabSheet::setTabVisible(bool on)
{
    m_tabVisible = on;
    if (m_pageControl) {
        const int i = m_pageControl->pageIndexOf(this);
        if (i >= 0)
            m_pageControl->setTabVisible(i, on);
    }
}

void TdbTabSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only an enabled-state change is forwarded, after the base class has handled the event.
    if (event->type() == QEvent::EnabledChange && m_pageControl) {
        const int i = m_pageControl->pageIndexOf(this);
        if (i >= 0)
            m_pageControl->setTabEnabled(i, isEnabled());
    }
}
