#include "script/host/ScriptFont.h"

#include "util/VclColor.h"

#include <QPalette>

ScriptFont *ScriptFont::of(QWidget *widget)
{
    if (auto *f = widget->findChild<ScriptFont *>(QString(), Qt::FindDirectChildrenOnly))
        return f;
    return new ScriptFont(widget);
}

QString ScriptFont::name() const { return m_widget ? m_widget->font().family() : QString(); }

void ScriptFont::setName(const QString &name)
{
    if (!m_widget)
        return;
    QFont f = m_widget->font();
    f.setFamily(name);
    m_widget->setFont(f);
}

int ScriptFont::size() const
{
    if (!m_widget)
        return 0;
    const QFont f = m_widget->font();
    // Forms set fonts in pixels at 96 dots per inch; scripts speak points.
    return f.pointSize() > 0 ? f.pointSize() : qRound(f.pixelSize() * 72.0 / 96.0);
}

void ScriptFont::setSize(int points)
{
    if (!m_widget || points <= 0)
        return;
    QFont f = m_widget->font();
    f.setPixelSize(qMax(1, qRound(points * 96.0 / 72.0)));
    m_widget->setFont(f);
}

int ScriptFont::color() const
{
    return m_widget ? VclColor::fromQColor(m_widget->palette().color(QPalette::WindowText)) : 0;
}

void ScriptFont::setColor(int vclColor)
{
    if (!m_widget)
        return;
    const QColor c = VclColor::toQColor(vclColor, m_widget->palette());
    if (!c.isValid())
        return;
    QPalette p = m_widget->palette();
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(role, c);
    m_widget->setPalette(p);
}

int ScriptFont::style() const
{
    if (!m_widget)
        return 0;
    const QFont f = m_widget->font();
    return (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
}

void ScriptFont::setStyle(int style)
{
    if (!m_widget)
        return;
    QFont f = m_widget->font();
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    m_widget->setFont(f);
}
