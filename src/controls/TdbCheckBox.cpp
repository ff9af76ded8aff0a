#include "controls/TdbCheckBox.h"

#include "controls/VclTypes.h"

#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

TdbCheckBox::TdbCheckBox(QWidget *parent) : QCheckBox(parent)
{
    using namespace ControlEvent;
    InstallControlEvents(this, Focus | Keys | Mouse);
    connect(this, &QCheckBox::stateChanged, this, [this] { emit OnClick(); });
}

QString TdbCheckBox::sqlValue() const
{
    switch (checkState()) {
    case Qt::Checked: return QStringLiteral("1");
    case Qt::Unchecked: return QStringLiteral("0");
    default: return QStringLiteral("NULL");
    }
}

int TdbCheckBox::vclState() const
{
    switch (checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    default: return cbUnchecked;
    }
}

void TdbCheckBox::setVclState(int state)
{
    if (state == cbGrayed) {
        setTristate(true); // a grey state set by a program shows even without AllowGrayed
        setCheckState(Qt::PartiallyChecked);
    } else {
        setCheckState(state == cbChecked ? Qt::Checked : Qt::Unchecked);
    }
}

void TdbCheckBox::setDefaultState(int state)
{
    m_defaultState = (state == cbChecked || state == cbGrayed) ? state : cbUnchecked;
    setVclState(m_defaultState);
}

void TdbCheckBox::setCaption(const QString &caption)
{
    m_caption = caption;
    updateText();
}

void TdbCheckBox::setWordWrap(bool on)
{
    m_wordWrap = on;
    updateText();
}

void TdbCheckBox::setVclAlignment(int alignment)
{
    m_alignment = alignment == taLeftJustify ? taLeftJustify : taRightJustify;
    // Right to left puts the caption before the box.
    setLayoutDirection(m_alignment == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

void TdbCheckBox::resizeEvent(QResizeEvent *event)
{
    QCheckBox::resizeEvent(event);
    if (m_wordWrap)
        updateText();
}

void TdbCheckBox::updateText()
{
    if (!m_wordWrap) {
        setText(m_caption);
        return;
    }
    // The check box paints one text; break it into lines that fit beside the box.
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this)
                          + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, this) + 4;
    const int width = qMax(10, this->width() - indicator);
    QStringList lines;
    QTextLayout layout(m_caption, font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << m_caption.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    setText(lines.join(QLatin1Char('\n')));
}
