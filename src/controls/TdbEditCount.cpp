#include "controls/TdbEditCount.h"

#include "controls/VclTypes.h"

#include <QEvent>
#include <QFocusEvent>
#include <QRegularExpressionValidator>

TdbEditCount::TdbEditCount(QWidget *parent) : QLineEdit(parent)
{
    using namespace ControlEvent;
    setReadOnly(true);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    InstallControlEvents(this, Click | DblClick | Focus | Keys | Mouse);
    connect(this, &QLineEdit::textChanged, this, [this] { emit OnChange(); });
}

void TdbEditCount::setAutoSize(bool on)
{
    m_autoSize = on;
    if (on)
        resize(width(), sizeHint().height());
}

void TdbEditCount::setVclAlignment(int alignment)
{
    m_alignment = alignment;
    setAlignment(HorizontalAlignment(alignment) | Qt::AlignVCenter);
}

void TdbEditCount::setBorderStyle(int style)
{
    m_borderStyle = style == bsNone ? bsNone : bsSingle;
    setFrame(m_borderStyle == bsSingle);
}

void TdbEditCount::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (!AutoSelect && event->reason() != Qt::ActiveWindowFocusReason)
        deselect();
}

void TdbEditCount::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_autoSize)
        resize(width(), sizeHint().height());
}
