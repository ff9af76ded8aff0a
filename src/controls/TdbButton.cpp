/*
 * Configures and paints the action button. Each setter stores its property and then repaints, or
 * calls updateLook to also refresh the size hint. paintEvent leaves drawing to QPushButton unless
 * customPaint() holds. In that case it draws the bevel alone, then places the icon by
 * m_imageAlignment and m_imageMargin, and draws the caption in the space left over, with the
 * command-link hint below it. The Cancel and Default shortcuts are created the first time the
 * property is switched on, and from then on are only enabled or disabled.
 */
#include "controls/TdbButton.h"

#include "controls/ButtonIcons.h"

#include <QApplication>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextOption>

TdbButton::TdbButton(QWidget *parent) : QPushButton(parent)
{
    using namespace ControlEvent;
    // Keeps focus from turning the button into a default. Only the Default property decides
    // whether Enter presses it.
    setAutoDefault(false);
    setIconSize(QSize(16, 16));
    // A click is the button's own signal, so that Space, Enter and Esc count too.
    InstallControlEvents(this, Focus | Keys | Mouse);
    connect(this, &QAbstractButton::clicked, this, [this] { emit OnClick(); });
}

void TdbButton::setIconName(const QString &name)
{
    m_iconName = name;
    const int index = ButtonIconIndex(name);
    // -2 stands for a name with no picture. The name is kept in m_iconName, but m_iconIndex and
    // the shown icon stay as they were.
    if (index == -2)
        return;
    m_iconIndex = index;
    setIcon(ButtonIcon(index));
    update();
}

void TdbButton::setButtonStyle(int style)
{
    m_style = style;
    updateLook();
}

void TdbButton::setCaption(const QString &caption)
{
    m_caption = caption;
    setText(caption);
    updateLook();
}

void TdbButton::setCancel(bool on)
{
    m_cancel = on;
    // The shortcut is made once, so switching Cancel on repeatedly never adds a second Esc
    // shortcut. WindowShortcut makes it fire wherever the focus is in the window.
    if (on && !m_cancelKey) {
        m_cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        m_cancelKey->setContext(Qt::WindowShortcut);
        connect(m_cancelKey, &QShortcut::activated, this, [this] {
            // animateClick emits clicked, which the constructor turns into OnClick. A disabled or
            // hidden button ignores the key.
            if (isEnabled() && isVisible())
                animateClick();
        });
    }
    if (m_cancelKey)
        m_cancelKey->setEnabled(on);
}

void TdbButton::setDefaultButton(bool on)
{
    m_default = on;
    setDefault(on);
    // Both Enter shortcuts are created together, so checking the first is enough to tell whether
    // they exist.
    if (on && !m_defaultKeys[0]) {
        const Qt::Key keys[2] = {Qt::Key_Return, Qt::Key_Enter};
        for (int i = 0; i < 2; ++i) {
            m_defaultKeys[i] = new QShortcut(QKeySequence(keys[i]), this);
            m_defaultKeys[i]->setContext(Qt::WindowShortcut);
            connect(m_defaultKeys[i], &QShortcut::activated, this, [this] {
                if (isEnabled() && isVisible())
                    animateClick();
            });
        }
    }
    for (QShortcut *s : m_defaultKeys)
        if (s)
            s->setEnabled(on);
}

void TdbButton::setImageAlignment(int alignment)
{
    // Only the four positions the picture can take; anything else is left.
    m_imageAlignment = (alignment == iaRight || alignment == iaTop || alignment == iaCenter) ? alignment : iaLeft;
    updateLook();
}

void TdbButton::setCommandLinkHint(const QString &hint)
{
    m_commandLinkHint = hint;
    updateLook();
}

void TdbButton::setWordWrap(bool on)
{
    m_wordWrap = on;
    updateLook();
}

void TdbButton::setImageMargin(int margin)
{
    m_imageMargin = margin;
    update();
}

bool TdbButton::customPaint() const { return m_style == bsCommandLink || m_wordWrap || m_imageAlignment != iaLeft; }

void TdbButton::updateLook()
{
    updateGeometry();
    update();
}

QSize TdbButton::sizeHint() const
{
    QSize s = QPushButton::sizeHint();
    // Adds one line of the normal font so the hint's second line has room.
    if (m_style == bsCommandLink && !m_commandLinkHint.isEmpty())
        s.rheight() += fontMetrics().height();
    return s;
}

void TdbButton::paintEvent(QPaintEvent *event)
{
    if (!customPaint()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // With the text and icon cleared, the style paints only the bevel, and the contents are drawn
    // by hand below.
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, opt);

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    // A null icon gives an empty size, which skips placement, so the text gets the whole area.
    const QSize iconSz = icon().isNull() ? QSize() : iconSize();
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    QRect textArea = area;
    if (!iconSz.isEmpty()) {
        QRect iconRect(QPoint(), iconSz);
        switch (m_imageAlignment) {
        case iaRight:
            // Example: with area.right() 100, margin 1 and a 16-pixel icon, the centre x is 91,
            // the icon spans 84..99, and the text ends at 82.
            iconRect.moveCenter(QPoint(area.right() - m_imageMargin - iconSz.width() / 2, area.center().y()));
            textArea.setRight(iconRect.left() - 2);
            break;
        case iaTop:
            iconRect.moveCenter(QPoint(area.center().x(), area.top() + m_imageMargin + iconSz.height() / 2));
            textArea.setTop(iconRect.bottom() + 2);
            break;
        // The text area stays whole here, so the caption is drawn over the icon.
        case iaCenter: iconRect.moveCenter(area.center()); break;
        default:
            iconRect.moveCenter(QPoint(area.left() + m_imageMargin + iconSz.width() / 2, area.center().y()));
            textArea.setLeft(iconRect.right() + 2);
            break;
        }
        icon().paint(&p, iconRect, Qt::AlignCenter, mode);
    }

    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // A command link with an empty hint draws its caption like a push button does.
    const bool link = m_style == bsCommandLink && !m_commandLinkHint.isEmpty();
    QRect captionArea = textArea;
    // The caption sits bottom-aligned in the upper half and the hint top-aligned from the middle
    // down, so the two lines meet at the centre.
    if (link)
        captionArea.setBottom(textArea.center().y());
    const int flags = Qt::AlignCenter | Qt::TextShowMnemonic | (m_wordWrap ? Qt::TextWordWrap : 0);
    p.drawText(captionArea, link ? (flags & ~Qt::AlignVCenter) | Qt::AlignBottom : flags, m_caption);
    if (link) {
        QFont small = font();
        // pointSizeF() is not positive for a pixel-sized font, and then 7 points is used.
        small.setPointSizeF(font().pointSizeF() > 0 ? font().pointSizeF() * 0.85 : 7);
        p.setFont(small);
        QRect hintArea = textArea;
        hintArea.setTop(textArea.center().y() + 1);
        p.drawText(hintArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_commandLinkHint);
    }
}
