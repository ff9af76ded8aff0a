/*
 * Maps the check box's three states onto a Boolean column and onto searches. Checked, unchecked
 * and partially checked become "1", "0" and NULL for saving and SQL, cbChecked, cbUnchecked and
 * cbGrayed for State, and Yes, No or empty for reports. A NULL column shows grey, and a grey box
 * adds no search condition. Word wrap splits the caption with QTextLayout at the width beside the
 * indicator and repeats this on every resize.
 */
#include "controls/TdbCheckBox.h"

#include "controls/GridSearchControls.h"
#include "controls/GridSearchSql.h"
#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include "controls/VclTypes.h"

#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

TdbCheckBox::TdbCheckBox(QWidget *parent) : QCheckBox(parent)
{
    using namespace ControlEvent;
    InstallControlEvents(this, Focus | Keys | Mouse);
    // stateChanged also fires for program changes, so showValue and setDefault raise OnClick
    // whenever they change the state.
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
        // Tristate stays on afterwards, so the user can then click through grey as well.
        setTristate(true); // a grey state set by a program shows even without AllowGrayed
        setCheckState(Qt::PartiallyChecked);
    } else {
        setCheckState(state == cbChecked ? Qt::Checked : Qt::Unchecked);
    }
}

void TdbCheckBox::setDefaultState(int state)
{
    // Any value other than cbChecked or cbGrayed is stored as cbUnchecked.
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
    // Every value except taLeftJustify becomes taRightJustify.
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
    // The floor keeps the line width positive. Example: a width of 20 beside a 30-pixel indicator
    // still lays out at 10.
    const int width = qMax(10, this->width() - indicator);
    QStringList lines;
    QTextLayout layout(m_caption, font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Trimming drops the spaces at each break, so "Send mail" split after "Send " gives "Send"
        // and "mail".
        lines << m_caption.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Only the shown text holds the breaks. m_caption, and so Caption, keeps the unbroken text.
    setText(lines.join(QLatin1Char('\n')));
}

// ---- Data field

bool TdbCheckBox::boundColumn(QString *table, QString *field) const
{
    *table = dbTable, *field = dbField;
    // Both out-parameters are written even when the result is false.
    return !dbTable.isEmpty() && !dbField.isEmpty();
}

void TdbCheckBox::showValue(const ShownRecord &record, const FieldScope &)
{
    const int c = boundColumnIn(record);
    // A record without the bound column leaves the state as it is.
    if (c < 0)
        return;
    if (record.rs.isNull(c)) {
        setVclState(cbGrayed);
        return;
    }
    const QString s = record.rs.text(c);
    // Texts other than "1", "True", "0" and "False" also leave the state unchanged.
    if (s == QLatin1String("1") || s == QLatin1String("True"))
        setVclState(cbChecked);
    else if (s == QLatin1String("0") || s == QLatin1String("False"))
        setVclState(cbUnchecked);
}

void TdbCheckBox::setDefault(const FieldScope &) { setVclState(defaultState()); }

bool TdbCheckBox::saveValue(SaveContext &ctx, const FieldScope &scope, QString *)
{
    // An unbound box adds nothing to the save. A grey box saves NULL.
    if (dbTable.isEmpty() || dbField.isEmpty())
        return false;
    ctx.add(scope.app.dialect().quote(dbField), sqlValue());
    return true;
}

bool TdbCheckBox::sqlPlaceholder(QString *out, const FieldScope &)
{
    *out = sqlValue();
    return true;
}

DataField::Required TdbCheckBox::checkRequired(const FieldScope &scope)
{
    // Only a grey box on a required column counts as missing.
    return checkState() == Qt::PartiallyChecked && scope.app.schema.IsRequiredField(dbTable, dbField)
        ? Required::Missing
        : Required::Given;
}

void TdbCheckBox::addSearch(SearchControls &out, const SearchScope &scope)
{
    // Grey means no filter. Leaving the column out of both lists keeps entries and conditions
    // paired.
    if (checkState() == Qt::PartiallyChecked)
        return;
    out.entries << dbTable + QLatin1Char('.') + dbField;
    out.conditions << CheckBoxSearchCondition(SearchColumnOf(dbTable, dbField, scope).text,
                                              checkState() == Qt::Checked);
}

bool TdbCheckBox::reportValue(QString *value, const SearchScope &) const
{
    *value = checkState() == Qt::PartiallyChecked ? QString() : checkState() == Qt::Checked ? Lang().Yes : Lang().No;
    return true;
}

int TdbCheckBox::liveSearchOn() const { return SearchOnClick; }
