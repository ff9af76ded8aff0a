/*
 * A multi-line text control that applies CharCase to all its text and MaxLength to typed or pasted
 * text, and exchanges that text with one table column. Every textChanged runs enforceLimits, which
 * rewrites the text when case or length must change and then emits OnChange. m_adjusting keeps
 * that rewrite from re-entering itself. keyPressEvent and insertFromMimeData set m_userInput
 * around the base call, so only user edits are cut to MaxLength. The DataField methods show a
 * record's column, save the text as a dialect literal or NULL, and add search conditions.
 */
#include "controls/TdbMemo.h"

#include "controls/GridSearchControls.h"
#include "controls/GridSearchSql.h"
#include "core/Dialogs.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "settings/Lang.h"

#include "controls/TAForm.h"
#include "controls/VclTypes.h"
#include "db/SqlLiterals.h"
#include "settings/AppContext.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

TdbMemo::TdbMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    using namespace ControlEvent;
    // Tab moves the focus by default, so WantTabs starts false.
    setTabChangesFocus(true);
    setWordWrap(true);
    setScrollBars(ssNone);
    // Mouse events reach the viewport, keys and focus the memo itself.
    InstallControlEvents(this, Click | DblClick | Focus | Keys | Mouse)->watch(viewport(), true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        enforceLimits();
        emit OnChange();
    });
}

QString TdbMemo::sqlValue() const
{
    const QString t = toPlainText();
    // An empty text is saved as SQL NULL, not as an empty string literal; the literal comes from
    // the dialect of the form's context.
    return t.isEmpty() ? SqlNull() : TAForm::contextOf(this).dialect().textLiteral(t);
}

void TdbMemo::setText(const QString &text) { setPlainText(text); }

void TdbMemo::enforceLimits()
{
    // setPlainText below raises textChanged again; this flag stops that nested call.
    if (m_adjusting)
        return;
    const QString t = toPlainText();
    QString wanted = t;
    if (m_charCase == ecUpperCase)
        wanted = t.toUpper();
    else if (m_charCase == ecLowerCase)
        wanted = t.toLower();
    // Only user edits are shortened. Text set by a program keeps its full length because
    // m_userInput is false then.
    if (m_userInput && m_maxLength > 0 && wanted.size() > m_maxLength) {
        // Cut what went over the limit where it was typed, so the caret stays put.
        const int over = int(wanted.size()) - m_maxLength;
        const int pos = textCursor().position();
        const int from = qMax(0, pos - over);
        wanted.remove(from, over);
    }
    // setPlainText clears the undo history, so it runs only when the text really differs.
    if (wanted == t)
        return;
    m_adjusting = true;
    // The caret is clamped, because the new text may be shorter than the old caret position.
    const int pos = qMin(textCursor().position(), int(wanted.size()));
    setPlainText(wanted);
    QTextCursor c = textCursor();
    c.setPosition(pos);
    setTextCursor(c);
    m_adjusting = false;
}

void TdbMemo::setCharCase(int charCase)
{
    m_charCase = charCase;
    // Applies the new case to the existing text right away. MaxLength is not applied here, since
    // m_userInput is false.
    enforceLimits();
}

// 0 means no limit, and negative values become 0. A lower limit does not shorten the text already
// there.
void TdbMemo::setMaxLength(int length) { m_maxLength = qMax(0, length); }

void TdbMemo::setScrollBars(int bars)
{
    m_scrollBars = bars;
    // Each bar is either always shown or always hidden, never shown only when needed.
    const bool h = bars == ssHorizontal || bars == ssBoth;
    const bool v = bars == ssVertical || bars == ssBoth;
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TdbMemo::setWordWrap(bool on) { setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap); }

void TdbMemo::setVclAlignment(int alignment)
{
    m_alignment = alignment;
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(HorizontalAlignment(alignment));
    document()->setDefaultTextOption(option);
}

void TdbMemo::setBorderStyle(int style)
{
    // Any value other than bsNone is treated as bsSingle.
    m_borderStyle = style == bsNone ? bsNone : bsSingle;
    setFrameShape(m_borderStyle == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TdbMemo::setHideSelection(bool on)
{
    m_hideSelection = on;
    // While focused, the active highlight is used anyway; the inactive palette matters only after
    // focus out.
    if (!hasFocus())
        showSelectionWithoutFocus(!on);
}

void TdbMemo::showSelectionWithoutFocus(bool show)
{
    QPalette p = palette();
    const QPalette active = palette();
    if (show) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, active.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   active.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        // Hiding paints the inactive highlight in the base and text colours, so a selection looks
        // unselected. Showing copies the active highlight colours into the inactive group.
        p.setColor(QPalette::Inactive, QPalette::Highlight, active.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, active.color(QPalette::Inactive, QPalette::Text));
    }
    setPalette(p);
}

void TdbMemo::focusInEvent(QFocusEvent *event) { QPlainTextEdit::focusInEvent(event); }

void TdbMemo::focusOutEvent(QFocusEvent *event)
{
    // Sets the palette for the unfocused state as the focus leaves.
    showSelectionWithoutFocus(!m_hideSelection);
    QPlainTextEdit::focusOutEvent(event);
}

void TdbMemo::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+A selects all even where the platform's SelectAll binding is a different key.
    if (event->matches(QKeySequence::SelectAll)
        || (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier))) {
        selectAll();
        event->accept();
        return;
    }
    // With WantReturns false, Enter without Ctrl is ignored so a parent can handle it. Ctrl+Enter
    // still goes to the base editor.
    if (!WantReturns && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore(); // the window's default button may take it
        return;
    }
    // enforceLimits reads this flag through textChanged, which fires during the base call.
    m_userInput = true;
    QPlainTextEdit::keyPressEvent(event);
    m_userInput = false;
}

void TdbMemo::insertFromMimeData(const QMimeData *source)
{
    m_userInput = true;
    QPlainTextEdit::insertFromMimeData(source);
    m_userInput = false;
}

// ---- Data field

bool TdbMemo::boundColumn(QString *table, QString *field) const
{
    *table = dbTable, *field = dbField;
    // The out parameters are always filled, but the control counts as bound only when both the
    // table and the field are named.
    return !dbTable.isEmpty() && !dbField.isEmpty();
}

void TdbMemo::clearValue() { clear(); }

void TdbMemo::showValue(const ShownRecord &record, const FieldScope &)
{
    // A negative index means the record lacks the column, and the text is left as it is. A NULL
    // value shows as empty.
    if (const int c = boundColumnIn(record); c >= 0)
        setPlainText(record.rs.isNull(c) ? QString() : record.rs.text(c));
}

void TdbMemo::setDefault(const FieldScope &) { setPlainText(dbDefaultValue); }

bool TdbMemo::saveValue(SaveContext &ctx, const FieldScope &scope, QString *)
{
    if (dbTable.isEmpty() || dbField.isEmpty())
        return false;
    // The column name is quoted by the dialect; the value comes from sqlValue, so an empty text
    // gives NULL.
    ctx.add(scope.app.dialect().quote(dbField), sqlValue());
    return true;
}

bool TdbMemo::sqlPlaceholder(QString *out, const FieldScope &scope)
{
    *out = scope.app.dialect().escape(toPlainText());
    return true;
}

DataField::Required TdbMemo::checkRequired(const FieldScope &scope)
{
    // Missing only when the text is empty and the schema marks the column as required.
    return toPlainText().isEmpty() && scope.app.schema.IsRequiredField(dbTable, dbField) ? Required::Missing
                                                                                         : Required::Given;
}

bool TdbMemo::reportValue(QString *value, const SearchScope &) const
{
    // One line: line breaks become spaces.
    *value = toPlainText().replace(QLatin1Char('\r'), QLatin1Char(' ')).remove(QLatin1Char('\n'));
    return true;
}

void TdbMemo::addSearch(SearchControls &out, const SearchScope &scope)
{
    // An empty memo adds neither an entry nor a condition.
    if (toPlainText().isEmpty())
        return;
    out.entries << dbTable + QLatin1Char('.') + dbField;
    out.conditions << MemoSearchCondition(SearchColumnOf(dbTable, dbField, scope).text, toPlainText(), scope.dialect);
}
