/*
 * Puts the counter edit into record forms. The constructor makes it read-only and digits-only,
 * hooks up the script events and sends every text change out as OnChange. The layout setters keep
 * the VCL value next to the widget state it drives. As a data field it reads the record_count
 * column when a record of its own table is shown. It asks NextCounterValue for a fresh number on
 * defaults, and on inserts while read-only, then writes record_count into the save statement.
 * Searches add the table's null entry and a counter condition built from the shown text.
 */
#include "controls/TdbEditCount.h"
#include "core/SqlErrorPolicy.h"
#include "db/SqlExec.h"

#include "controls/GridSearchControls.h"
#include "controls/GridSearchSql.h"
#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include "controls/VclTypes.h"

#include <QEvent>
#include <QFocusEvent>
#include <QRegularExpressionValidator>

TdbEditCount::TdbEditCount(QWidget *parent) : QLineEdit(parent)
{
    using namespace ControlEvent;
    setReadOnly(true);
    // The validator only limits what the user types; text set from code or scripts is not checked
    // by it, which is why saveValue also handles text that is not a number.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    InstallControlEvents(this, Click | DblClick | Focus | Keys | Mouse);
    // Every change emits OnChange, whether typed or set by showValue or setDefault.
    connect(this, &QLineEdit::textChanged, this, [this] { emit OnChange(); });
}

void TdbEditCount::setAutoSize(bool on)
{
    m_autoSize = on;
    // Only the height is fitted; the width stays as it was.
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
    // Any value other than bsNone is taken as bsSingle, so borderStyle only ever reads back those
    // two values.
    m_borderStyle = style == bsNone ? bsNone : bsSingle;
    setFrame(m_borderStyle == bsSingle);
}

void TdbEditCount::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // With AutoSelect off, the selection Qt makes on focus is dropped, except when focus comes
    // back because the window was activated again.
    if (!AutoSelect && event->reason() != Qt::ActiveWindowFocusReason)
        deselect();
}

void TdbEditCount::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // A font change changes sizeHint, so an AutoSize edit fits its height again here.
    if (event->type() == QEvent::FontChange && m_autoSize)
        resize(width(), sizeHint().height());
}

// ---- Data field

void TdbEditCount::clearValue() { clear(); }

void TdbEditCount::showValue(const ShownRecord &record, const FieldScope &)
{
    // A record of another table leaves the text as it was; the table names are compared without
    // regard to case.
    if (dbTable.compare(record.table, Qt::CaseInsensitive) != 0)
        return;
    // The column is found by its exact name; a null value clears the text.
    for (int c = 0; c < record.rs.columnCount(); ++c)
        if (record.rs.columnName(c) == QLatin1String("record_count"))
            setText(record.rs.isNull(c) ? QString() : record.rs.text(c));
}

void TdbEditCount::setDefault(const FieldScope &scope)
{
    if (dbTable.isEmpty())
        return;
    try {
        // A SQL error is reported against this control and its form, and the text is left
        // unchanged.
        setText(QString::number(NextCounterValue(scope.app.db(), dbTable, dbBeginValue)));
    } catch (const SqlError &e) {
        ReportSQLError(this, e.message(), QString(), ComponentLocation(scope.form, this), scope.form);
    }
}

bool TdbEditCount::saveValue(SaveContext &ctx, const FieldScope &scope, QString *error)
{
    if (dbTable.isEmpty())
        return false;
    // Only an insert into a read-only edit takes a fresh counter; an editable edit saves what was
    // typed, and updates keep the number shown.
    if (ctx.insert && isReadOnly()) {
        try {
            setText(QString::number(NextCounterValue(scope.app.db(), dbTable, dbBeginValue)));
        } catch (const SqlError &e) {
            *error = e.message();
            return false;
        }
    }
    const QString value = text().trimmed();
    bool isNumber = false;
    const qint64 number = value.toLongLong(&isNumber);
    // Digits go in as a number; any other text a script put there is stored as text, never
    // as SQL.
    ctx.add(QStringLiteral("record_count"),
            value.isEmpty() ? QStringLiteral("NULL")
                : isNumber  ? QString::number(number)
                            : scope.app.dialect().textLiteral(value));
    return true;
}

bool TdbEditCount::sqlPlaceholder(QString *out, const FieldScope &scope)
{
    *out = scope.app.dialect().escape(text());
    return true;
}

bool TdbEditCount::reportValue(QString *value, const SearchScope &scope) const
{
    *value = scope.dialect.escape(text());
    return true;
}

void TdbEditCount::addSearch(SearchControls &out, const SearchScope &scope)
{
    if (text().isEmpty())
        return;
    out.entries << dbTable + QStringLiteral(".null");
    // The null entry is added even when the condition comes back empty and nothing joins the
    // conditions.
    const QString cond = CounterSearchCondition(dbTable, text(), scope.dialect);
    if (!cond.isEmpty())
        out.conditions << cond;
}
