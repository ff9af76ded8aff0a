/*
 * Maps a form's Caption, Alignment, Layout, WordWrap and AutoSize onto a plain-text QLabel. The
 * alignment combines a horizontal part from HorizontalAlignment with a vertical part from Layout,
 * and each change that can alter the text's size calls applyAutoSize.
 */
#include "controls/TdbLabel.h"

#include "controls/VclTypes.h"

#include <QEvent>

TdbLabel::TdbLabel(QWidget *parent) : QLabel(parent)
{
    using namespace ControlEvent;
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(false); // transparent
    applyAlignment();
    InstallControlEvents(this, Click | DblClick | Mouse);
}

void TdbLabel::setCaption(const QString &caption)
{
    setText(caption);
    applyAutoSize();
}

void TdbLabel::setVclAlignment(int alignment)
{
    m_alignment = alignment;
    applyAlignment();
}

void TdbLabel::setLayoutPosition(int layout)
{
    m_layout = layout;
    applyAlignment();
}

void TdbLabel::applyAlignment()
{
    Qt::Alignment v = Qt::AlignTop;
    // Any Layout value other than tlCenter or tlBottom gives top alignment.
    if (m_layout == tlCenter)
        v = Qt::AlignVCenter;
    else if (m_layout == tlBottom)
        v = Qt::AlignBottom;
    setAlignment(HorizontalAlignment(m_alignment) | v);
}

void TdbLabel::setVclWordWrap(bool on)
{
    setWordWrap(on);
    applyAutoSize();
}

void TdbLabel::setAutoSize(bool on)
{
    m_autoSize = on;
    applyAutoSize();
}

void TdbLabel::applyAutoSize()
{
    if (!m_autoSize)
        return;
    // With WordWrap on, only the height follows the text, and it is at least one line tall;
    // otherwise the label takes its full size hint.
    if (wordWrap())
        resize(width(), qMax(heightForWidth(width()), fontMetrics().height()));
    else
        resize(sizeHint());
}

void TdbLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A font change alters the text's size, so AutoSize is reapplied.
    if (event->type() == QEvent::FontChange)
        applyAutoSize();
}
