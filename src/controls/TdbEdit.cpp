#include "controls/TdbEdit.h"
#include "controls/ReportSearchSql.h"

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
#include "util/FormatFloat.h"
#include "util/VclColor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <cmath>

// Maps the given separator to '.', keeps ASCII digits, signs and exponent letters, and rejects
// every other character, group separators included. With ',' as separator "1,5" reads as 1.5,
// while "1.000,5" fails. Empty or blank text returns false and leaves *value untouched.
bool VclStrToFloat(const QString &text, QChar decimalSeparator, double *value)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    QString plain;
    plain.reserve(t.size());
    for (QChar c : t) {
        if (c == decimalSeparator)
            plain += QLatin1Char('.');
        else if (c.isDigit() && c.unicode() < 128)
            plain += c;
        else if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('e') || c == QLatin1Char('E'))
            plain += c;
        else
            return false; // includes a '.' that is not the separator
    }
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QString VclFloatToStr(double value, QChar decimalSeparator)
{
    return FormatFloat(QString(), value, QString(decimalSeparator), QString());
}

// textChanged fires OnChange for programmatic setText calls as well as typing. The textEdited
// handler only sees user edits and forces the character case. Its own setText does not emit
// textEdited again, so the handler cannot loop.
TdbEdit::TdbEdit(QWidget *parent) : QLineEdit(parent), m_decimalSeparator(ProgramDecimalSeparator())
{
    using namespace ControlEvent;
    InstallControlEvents(this, Click | DblClick | Focus | Keys | Mouse);
    connect(this, &QLineEdit::textChanged, this, [this] { emit OnChange(); });
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString c = cased(t);
        if (c != t) {
            // setText moves the caret to the end, so the position is restored to keep typing in
            // the middle of the text natural.
            const int pos = cursorPosition();
            setText(c);
            setCursorPosition(pos);
        }
    });
}

// --- Number mode ---------------------------------------------------------------------------

QString TdbEdit::StripNumberFormat(const QString &text, bool separatorSeen, bool minusForbidden) const
{
    QString t = text;
    if (!m_suffix.isEmpty() && t.endsWith(m_suffix))
        t.chop(m_suffix.size());
    if (!m_prefix.isEmpty() && t.startsWith(m_prefix))
        t.remove(0, m_prefix.size());
    // Text that held only prefix and suffix reads as 0.
    if (t.isEmpty())
        t = QStringLiteral("0");
    // ",5" becomes "0,5", so the number never starts with the separator.
    if (t.startsWith(m_decimalSeparator))
        t.prepend(QLatin1Char('0'));
    QString out;
    out.reserve(t.size());
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out += c;
        } else if (c == m_decimalSeparator) {
            if (!separatorSeen)
                out += c;
            separatorSeen = true;
        } else if (c == QLatin1Char('-')) {
            // Only a minus in front makes a number; one further in would make the text
            // unreadable as a number.
            if (!minusForbidden && i == 0)
                out += c;
        }
    }
    return out;
}

double TdbEdit::value() const
{
    // Parses with the program-wide separator. Unreadable or empty text gives 0, so callers use
    // isEmpty, not value(), to tell an empty field from zero.
    const QString t = m_currency ? StripNumberFormat(text(), false, false) : text();
    double v = 0;
    if (!VclStrToFloat(t, ProgramDecimalSeparator(), &v))
        return 0;
    return v;
}

void TdbEdit::setValue(double v)
{
    // Writes the bare number first; in currency mode Refresh then rebuilds the formatted display
    // from it.
    setText(VclFloatToStr(v, ProgramDecimalSeparator()));
    if (m_currency)
        Refresh();
}

void TdbEdit::Refresh()
{
    // An empty field stays empty, so a NULL column is not shown as a formatted 0.
    if (!m_currency || text().isEmpty())
        return;
    const double v = value();
    // For example, accuracy 2 with grouping gives the mask "#,##0.00". The edit's own decimal
    // separator and the locale's group separator are passed beside it.
    QString mask = m_thousandSeparator ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (m_accuracy > 0)
        mask += QLatin1Char('.') + QString(m_accuracy, QLatin1Char('0'));
    const QString group = QLocale().groupSeparator();
    setText(m_prefix + FormatFloat(mask, v, QString(m_decimalSeparator), group) + m_suffix);
}

void TdbEdit::setCurrency(bool on)
{
    m_currency = on;
    setAlignmentKeepingVcl(on ? taRightJustify : taLeftJustify);
    if (on)
        Refresh();
}

void TdbEdit::setAccuracy(int decimals)
{
    // Clamped to 0..18, so -1 becomes 0 and 25 becomes 18.
    m_accuracy = qBound(0, decimals, 18);
    Refresh();
}

void TdbEdit::setPrefix(const QString &prefix)
{
    m_prefix = prefix;
    Refresh();
}

void TdbEdit::setSuffix(const QString &suffix)
{
    m_suffix = suffix;
    Refresh();
}

void TdbEdit::setThousandSeparator(bool on)
{
    m_thousandSeparator = on;
    Refresh();
}

void TdbEdit::setDecimalSeparator(QChar separator)
{
    // Only acts in currency mode, only for ',' or '.', and only when the separator actually
    // changes.
    if (!m_currency || (separator != QLatin1Char(',') && separator != QLatin1Char('.'))
        || separator == m_decimalSeparator)
        return;
    const QChar old = m_decimalSeparator;
    // The value is re-rendered with the old separator before the swap, so the text still parses
    // afterwards. With value 12.5, "12,5" becomes "12.5". Refresh then reads it back with the new
    // separator.
    QString t = VclFloatToStr(value(), old);
    t.replace(old, separator);
    if (!text().isEmpty())
        setText(t);
    m_decimalSeparator = separator;
    // Changes the program-wide separator as well, which every caller of ProgramDecimalSeparator
    // then uses.
    SetProgramDecimalSeparator(separator);
    Refresh();
}

void TdbEdit::setDecimalSeparatorText(const QString &separator)
{
    // Text that is not exactly one character is ignored.
    if (separator.size() == 1)
        setDecimalSeparator(separator.at(0));
}

// Builds the text as if the clipboard were pasted at the caret, replacing any selection. Both '.'
// and ',' in the clipboard become the edit's separator, and the edit's prefix and suffix are
// stripped. The pasted text keeps no separator when the remaining text already has one. An empty
// clipboard pastes "0".
void TdbEdit::pasteNumber(const QString &clipboardText)
{
    QString existing = text();
    int caret = cursorPosition();
    if (hasSelectedText()) {
        caret = selectionStart();
        existing.remove(caret, selectedText().size());
    }
    const bool hasSeparator = existing.contains(m_decimalSeparator);
    const bool minusForbidden = existing.contains(QLatin1Char('-')) && caret != 0;

    QString pasted = clipboardText;
    if (m_decimalSeparator == QLatin1Char(','))
        pasted.replace(QLatin1Char('.'), QLatin1Char(','));
    else
        pasted.replace(QLatin1Char(','), QLatin1Char('.'));
    pasted = StripNumberFormat(pasted, hasSeparator, minusForbidden);

    // Pasting mid-text removes any minus from the pasted part. Pasting at the start removes the
    // existing minus instead, so the result carries the pasted sign or none. For example, existing
    // "-5" plus pasted "3" at position 0 gives "35".
    if (caret != 0) {
        const int m = pasted.indexOf(QLatin1Char('-'));
        if (m >= 0)
            pasted.remove(m, 1);
    } else {
        const int m = existing.indexOf(QLatin1Char('-'));
        if (m >= 0)
            existing.remove(m, 1);
    }
    // Keeps the insert position inside the text.
    caret = qMin(caret, int(existing.size()));
    existing.insert(caret, pasted);
    caret += int(pasted.size());
    // A result such as ",5" gets a leading 0, and the caret moves one further so it stays after
    // the pasted part.
    if (existing.startsWith(m_decimalSeparator)) {
        existing.prepend(QLatin1Char('0'));
        ++caret;
    }
    setText(existing);
    setCursorPosition(caret);
}

// --- Mask, text and look -------------------------------------------------------------------

void TdbEdit::setEditMask(const QString &mask)
{
    m_editMask = mask;
    // The translation yields the Qt input mask, the flags for editable positions, the blank
    // character and whether literals are saved.
    m_mask = TranslateEditMask(mask);
    setInputMask(m_mask.inputMask);
    // Records what the field shows right after the mask is applied; isEmpty compares the display
    // against this text.
    m_emptyMaskText = displayText();
}

bool TdbEdit::isEmpty() const
{
    if (m_mask.inputMask.isEmpty())
        return text().isEmpty();
    const QStringList fields = EditMaskFields(m_editMask);
    // With fewer than two mask fields, or a second field of "1", emptiness means the display still
    // matches the recorded empty text.
    if (fields.size() < 2 || fields.at(1) == QLatin1String("1"))
        return displayText() == m_emptyMaskText;
    // Literals left out: empty when no position holds a character.
    const QString shown = displayText();
    for (int i = 0; i < shown.size() && i < m_mask.editable.size(); ++i)
        if (m_mask.editable.at(i) && shown.at(i) != m_mask.blank && !shown.at(i).isSpace())
            return false;
    return true;
}

// Rebuilds masked text from the display: blank characters in editable positions become spaces, and
// literal positions are kept only when saveLiterals is set. A display of "12/__" with '_' as blank
// and literals not saved gives "12  ".
QString TdbEdit::vclText() const
{
    if (m_mask.inputMask.isEmpty())
        return text();
    const QString shown = displayText();
    QString out;
    for (int i = 0; i < shown.size(); ++i) {
        const bool editable = i < m_mask.editable.size() && m_mask.editable.at(i);
        if (!editable) {
            if (m_mask.saveLiterals)
                out += shown.at(i);
        } else {
            out += shown.at(i) == m_mask.blank ? QChar(QLatin1Char(' ')) : shown.at(i);
        }
    }
    return out;
}

void TdbEdit::setVclText(const QString &t) { setText(cased(t)); }

// Empty text gives SQL NULL, number mode gives a real literal, and any other text gives a quoted
// literal in the form's dialect.
QString TdbEdit::sqlValue() const
{
    const QString t = vclText();
    if (t.isEmpty())
        return SqlNull();
    if (numberMode())
        return SqlReal(value());
    return TAForm::contextOf(this).dialect().textLiteral(t);
}

// REAL and CURRENCY columns get a real literal. INTEGER truncates toward zero, so -2.7 gives -2.
// Other types return a null QString, which callers test with isNull to fall back to a text
// literal.
QString TdbEdit::numberForField(const QString &fieldType) const
{
    if (fieldType == QLatin1String("REAL") || fieldType == QLatin1String("CURRENCY"))
        return SqlReal(value());
    if (fieldType == QLatin1String("INTEGER"))
        return QString::number(qint64(std::trunc(value())));
    return QString();
}

QString TdbEdit::cased(const QString &t) const
{
    switch (m_charCase) {
    case ecUpperCase: return t.toUpper();
    case ecLowerCase: return t.toLower();
    default: return t;
    }
}

void TdbEdit::setCharCase(int charCase)
{
    // The new case is applied to the present text at once, not only to later edits.
    m_charCase = charCase;
    const QString c = cased(text());
    if (c != text())
        setText(c);
}

void TdbEdit::setVclMaxLength(int length)
{
    // Negative lengths count as 0, which means no limit and maps to QLineEdit's default maximum of
    // 32767.
    m_maxLength = qMax(0, length);
    setMaxLength(m_maxLength == 0 ? 32767 : m_maxLength);
}

void TdbEdit::setPasswordChar(const QString &c)
{
    // Only the first character is kept. Any non-empty value switches to Qt's password echo, which
    // shows the style's own mask character.
    m_passwordChar = c.left(1);
    setEchoMode(m_passwordChar.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
}

void TdbEdit::setAlignmentKeepingVcl(int alignment)
{
    m_alignment = alignment;
    setAlignment(HorizontalAlignment(alignment) | Qt::AlignVCenter);
}

void TdbEdit::setVclAlignment(int alignment) { setAlignmentKeepingVcl(alignment); }

void TdbEdit::setBorderStyle(int style)
{
    // Any style other than bsNone is treated as bsSingle.
    m_borderStyle = style == bsNone ? bsNone : bsSingle;
    setFrame(m_borderStyle == bsSingle);
    applyAutoSize();
}

void TdbEdit::setAutoSize(bool on)
{
    m_autoSize = on;
    applyAutoSize();
}

void TdbEdit::applyAutoSize()
{
    // Only the height follows the size hint; the width stays. changeEvent re-runs this on font
    // changes.
    if (m_autoSize)
        resize(width(), sizeHint().height());
}

void TdbEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyAutoSize();
}

// --- Keys, focus, paste --------------------------------------------------------------------

namespace {
// The character the platform would deliver for a key: Ctrl with a letter gives its control
// code (Ctrl+C is 3, Ctrl+V 22), otherwise the typed text. Null for keys without one.
QChar vclKeyChar(const QKeyEvent *event)
{
    const int key = event->key();
    if ((event->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(key - Qt::Key_A + 1);
    const QString t = event->text();
    // Text of more than one character counts as no character, so number filtering lets such a key
    // through unchanged.
    return t.size() == 1 ? t.at(0) : QChar();
}
} // namespace

void TdbEdit::keyPressEvent(QKeyEvent *event)
{
    // In currency mode the paste shortcut always goes through pasteNumber. It is consumed even on
    // a read-only field, where nothing is pasted.
    if (m_currency && event->matches(QKeySequence::Paste)) {
        if (!isReadOnly())
            pasteNumber(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    if (numberMode()) {
        const QChar c = vclKeyChar(event);
        const ushort u = c.unicode();
        // Enter, Esc and Tab are the window's keys (default and cancel buttons, focus).
        const bool windowKey = u == 13 || u == 27 || u == 9;
        if (!c.isNull() && !windowKey) {
            // Ctrl+C, Backspace, Ctrl+V, Ctrl+Z and the digits pass. Keys without a character,
            // such as arrows and Delete, never reach this check. Here Ctrl+V reaches QLineEdit's
            // own paste, because only currency mode is routed to pasteNumber above.
            const bool pass = u == 3 || u == 8 || u == 22 || u == 26 || (u >= '0' && u <= '9');
            if (u == ',' || u == '.') {
                if (text().contains(m_decimalSeparator)) {
                    event->accept();
                    return;
                }
                if (c != m_decimalSeparator) {
                    // A synthetic key carrying the edit's separator, so typing '.' in a field that
                    // uses ',' inserts ','.
                    QKeyEvent replaced(QEvent::KeyPress, event->key(), event->modifiers(), QString(m_decimalSeparator));
                    QLineEdit::keyPressEvent(&replaced);
                    event->accept();
                    return;
                }
            } else if (u == '-') {
                // A minus is accepted only at position 0 and only when the text has none yet.
                if (cursorPosition() != 0 || text().contains(QLatin1Char('-'))) {
                    event->accept();
                    return;
                }
            } else if (!pass) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TdbEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Window activation and a closing popup do not count as entering the field, so text and
    // selection are left alone.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Shows the bare number while editing; focusOutEvent formats it again.
    if (m_currency && !text().isEmpty())
        setText(StripNumberFormat(text(), false, false));
    const bool byKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    // Auto-select applies only to keyboard focus, so a mouse click keeps its caret. With
    // auto-select off, any selection Qt made is cleared.
    if (m_autoSelect && byKeyboard)
        selectAll();
    else if (!m_autoSelect)
        deselect();
}

void TdbEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Same exclusion as on focus-in, so switching windows does not reformat the text.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (m_currency)
        Refresh();
}

void TdbEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (m_currency) {
        for (QAction *a : menu->actions()) {
            // The standard Paste action is found by its object name and rewired to pasteNumber;
            // disconnect removes its link to QLineEdit's own paste.
            if (a->objectName() == QLatin1String("edit-paste")) {
                a->disconnect();
                connect(a, &QAction::triggered, this, [this] { pasteNumber(QApplication::clipboard()->text()); });
            }
        }
    }
    // popup does not block, and the menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- Data field

bool TdbEdit::boundColumn(QString *table, QString *field) const
{
    *table = dbTable, *field = dbField;
    // The out parameters are filled even when the result is false.
    return !dbTable.isEmpty() && !dbField.isEmpty();
}

void TdbEdit::clearValue() { clear(); }

void TdbEdit::showValue(const ShownRecord &record, const FieldScope &)
{
    // A negative index means the record lacks the column, and the text is then left as it was.
    const int c = boundColumnIn(record);
    if (c < 0)
        return;
    setText(record.rs.isNull(c) ? QString() : record.rs.text(c));
    // A non-null currency column is re-set from its number, so the display is formatted whatever
    // text the record holds.
    if (currency() && !record.rs.isNull(c))
        setValue(record.rs.number(c)); // shows the currency display
}

void TdbEdit::setDefault(const FieldScope &)
{
    if (currency()) {
        bool ok = false;
        // An unreadable default, an empty one included, gives 0, which shows as a formatted zero.
        const double v = dbDefaultValue.toDouble(&ok); // a point as the separator
        setValue(ok ? v : 0);
    } else {
        setText(dbDefaultValue);
    }
}

bool TdbEdit::saveValue(SaveContext &ctx, const FieldScope &scope, QString *)
{
    // An unbound field adds nothing and returns false.
    if (dbTable.isEmpty() || dbField.isEmpty())
        return false;
    const SqlDialect &dialect = scope.app.dialect();
    QString value;
    // A masked field showing only its empty look saves NULL.
    if (isEmpty())
        value = QStringLiteral("NULL");
    else if (const QString number = numberForField(scope.app.schema.SchemaFieldType(dbTable, dbField));
             !number.isNull())
        value = number;
    else
        value = dialect.textLiteral(text());
    ctx.add(dialect.quote(dbField), value);
    return true;
}

bool TdbEdit::sqlPlaceholder(QString *out, const FieldScope &scope)
{
    // The result is escaped without quotes. Only non-empty text is converted to a number, so empty
    // text stays an empty string and never becomes 0.
    QString v = text();
    if (!v.isEmpty()) {
        const QString number = numberForField(scope.app.schema.SchemaFieldType(dbTable, dbField));
        if (!number.isNull())
            v = number;
    }
    *out = scope.app.dialect().escape(v);
    return true;
}

DataField::Required TdbEdit::checkRequired(const FieldScope &scope)
{
    return isEmpty() && scope.app.schema.IsRequiredField(dbTable, dbField) ? Required::Missing : Required::Given;
}

void TdbEdit::addSearch(SearchControls &out, const SearchScope &scope)
{
    // An empty field adds nothing; for reports an unbound field adds nothing either.
    if (isEmpty() || (scope.forReport && (dbTable.isEmpty() || dbField.isEmpty())))
        return;
    out.entries << dbTable + QLatin1Char('.') + dbField;
    const SearchColumn col = SearchColumnOf(dbTable, dbField, scope);
    EditSearch s;
    s.column = col.text;
    // Masked text is trimmed because mask blanks show as spaces.
    s.text = editMask().isEmpty() ? text() : text().trimmed();
    s.filter = dbFilter;
    s.fieldType = col.type;
    s.calculated = col.calculated;
    s.numberMode = NumbersOnly || currency();
    s.value = value();
    bool notANumber = false;
    const QString cond = scope.forReport ? ReportEditSearchCondition(s, scope.dialect, &notANumber)
                                         : EditSearchCondition(s, scope.dialect, &notANumber);
    // On unreadable input the user is told, the field is cleared and no condition is added. The
    // column already added to out.entries stays there.
    if (notANumber) {
        Dialogs::instance().messageBox(scope.messageOwner,
                                       QLatin1Char('"') + s.text + QStringLiteral("\" ") + Lang().Not_a_number,
                                       Lang().Error, Dialogs::Information, Dialogs::Ok);
        clear();
        return;
    }
    if (!cond.isEmpty())
        out.conditions << cond;
}

bool TdbEdit::reportValue(QString *value, const SearchScope &) const
{
    *value = text();
    return true;
}

int TdbEdit::liveSearchOn() const { return SearchOnChange; }

// ---- The look of a web address

TdbEdit::Look TdbEdit::look() const { return {cursor().shape(), font(), palette().color(QPalette::Text)}; }

// Compares the present look with the snapshot taken before and stores each difference as the
// field's own default, so applyLinkLook restores it. Style bits are bold 1, italic 2, underline 4
// and strike-out 8; bold plus underline gives 5.
void TdbEdit::keepScriptLook(const Look &before)
{
    if (cursor().shape() != before.cursor)
        setProperty("_orvLinkCursor", int(cursor().shape()));
    if (palette().color(QPalette::Text) != before.color)
        dbDefaultFontColor = VclColor::fromQColor(palette().color(QPalette::Text));
    if (font() != before.font)
        dbDefaultFontStyle = (font().bold() ? 1 : 0) | (font().italic() ? 2 : 0) | (font().underline() ? 4 : 0)
            | (font().strikeOut() ? 8 : 0);
    m_lookBoldBefore = before.font.bold();
}

void TdbEdit::applyLinkLook()
{
    // A link gets the pointing-hand cursor, underline, the palette's link colour and the bold
    // state from before the snapshot. Other text gets back the stored cursor, style bits and
    // colour.
    const bool link = text().startsWith(QLatin1String("http://")) || text().startsWith(QLatin1String("https://"));
    QFont f = font();
    QPalette p = palette();
    if (link) {
        setCursor(Qt::PointingHandCursor);
        f.setUnderline(true);
        f.setBold(m_lookBoldBefore);
        p.setColor(QPalette::Text, p.color(QPalette::Link));
    } else {
        const QVariant own = property("_orvLinkCursor");
        if (own.isValid())
            setCursor(Qt::CursorShape(own.toInt()));
        else
            unsetCursor();
        const int style = dbDefaultFontStyle;
        f.setBold(style & 1);
        f.setItalic(style & 2);
        f.setUnderline(style & 4);
        f.setStrikeOut(style & 8);
        const QColor c = VclColor::toQColor(dbDefaultFontColor, p);
        // The stored colour is applied only when it is valid and a FontColor property exists.
        if (c.isValid() && property("FontColor").isValid())
            p.setColor(QPalette::Text, c);
    }
    // Font and palette are set only when they differ, so an unchanged look sends no change events;
    // a font change would also re-run applyAutoSize.
    if (f != font())
        setFont(f);
    if (p != palette())
        setPalette(p);
}
