/*
 * Lookup combo that keeps every loaded entry in a stored list and rebuilds the visible model from
 * it. Loading goes through setStoredEntries or dbAddRecord, which fill the stored list and then
 * either filter it or append to the model directly. In Searchable mode, textEditedByUser starts a
 * search and remembers the chosen id in m_chosenId, and applyFilter narrows the visible list.
 * closedUp then queues endSearch, which puts back the full list and the remembered record and
 * raises OnChange. The fill, change and linked-display work goes to one shared table of function
 * pointers set by setQueries, and each hook is skipped when unset. The DataField overrides turn
 * the chosen id into save values, placeholders, required checks and search conditions.
 */
#include "controls/TdbComboBox.h"

#include "controls/GridSearchSql.h"
#include "db/SqlDialect.h"
#include "settings/Lang.h"

#include "controls/ComboSql.h"
#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "core/SqlErrorPolicy.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlLiterals.h"
#include "settings/AppContext.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace {

// The line break used between the parts of the showError message.
const QString CR = QStringLiteral("\r");

} // namespace

QWidget *TdbComboBox::ownerForm() const
{
    // The nearest TAForm up the parent chain wins; only without one does the top-level window
    // count.
    for (QObject *p = parent(); p; p = p->parent())
        if (auto f = qobject_cast<TAForm *>(p))
            return f;
    QWidget *w = window();
    // A combo with no parent is its own window, and then there is no owner form.
    return w == this ? nullptr : w;
}

TdbComboBox::TdbComboBox(QWidget *parent) : TCheckComboBox(parent)
{
    using namespace ControlEvent;
    setFirstEmptyItem(true);
    setMaxVisibleItems(8);
    // The filter is kept so that lineEditCreated can later watch the edit that an editable style
    // creates, so it must exist before setComboStyle runs.
    m_events = InstallControlEvents(this, Click | DblClick | Focus | Keys | MouseHover);
    setComboStyle(csDropDownList);
}

// --- Settings ------------------------------------------------------------------------------

void TdbComboBox::setSearchable(bool on)
{
    m_searchable = on;
    if (on) {
        // Searchable needs an edit to type the filter into, and completion off so the typed text
        // stays exactly as typed.
        setComboStyle(csDropDown);
        setAutoCompletion(false);
    }
}

void TdbComboBox::setComboStyle(int style)
{
    // Values outside 0..4 fall back to csDropDownList, e.g. 7 becomes 2; only csDropDown and
    // csSimple get an editable text.
    m_style = (style >= csDropDown && style <= csOwnerDrawVariable) ? style : csDropDownList;
    setEditableStyle(m_style == csDropDown || m_style == csSimple);
}

void TdbComboBox::setCharCase(int charCase)
{
    // 1 is upper case and 2 is lower case, as in cased(); any other value becomes 0, no change.
    // Text already in the edit is recased at once.
    m_charCase = (charCase >= 0 && charCase <= 2) ? charCase : 0;
    if (QLineEdit *e = lineEdit()) {
        const QString c = cased(e->text());
        if (c != e->text()) {
            FillBracket bracket(this);
            e->setText(c);
        }
    }
}

void TdbComboBox::setVclMaxLength(int length)
{
    // Negative lengths become 0, which means no limit; the edit then gets 32767, the QLineEdit
    // default.
    m_maxLength = qMax(0, length);
    if (QLineEdit *e = lineEdit())
        e->setMaxLength(m_maxLength == 0 ? 32767 : m_maxLength);
}

void TdbComboBox::setTextHint(const QString &hint)
{
    m_textHint = hint;
    // Both placeholders are set, because the combo may or may not have an edit at this point.
    setPlaceholderText(hint);
    if (QLineEdit *e = lineEdit())
        e->setPlaceholderText(hint);
}

QString TdbComboBox::cased(const QString &text) const
{
    switch (m_charCase) {
    case 1: return text.toUpper();
    case 2: return text.toLower();
    default: return text;
    }
}

// Called when an editable style creates the edit. The setters only reach an edit that exists, so
// the stored length and hint are applied here, and the edit's events join the control events.
void TdbComboBox::lineEditCreated(QLineEdit *edit)
{
    m_events->watch(edit, true);
    edit->setMaxLength(m_maxLength == 0 ? 32767 : m_maxLength);
    edit->setPlaceholderText(m_textHint);
}

// A plain list has no edit and reports the base caption.
QString TdbComboBox::vclText() const { return lineEdit() ? lineEdit()->text() : Caption(); }

void TdbComboBox::setVclText(const QString &text)
{
    // Check lists and plain lists only take the caption.
    if (MultiSelect() || !lineEdit()) {
        setCaption(text);
        return;
    }
    setCaption(text);
    // The edit text is replaced only while no entry is selected, so a selected entry's text is not
    // overwritten; the text is recased first.
    if (currentIndex() < 0) {
        FillBracket bracket(this);
        lineEdit()->setText(cased(text));
    }
}

// --- Derived values ------------------------------------------------------------------------

QString TdbComboBox::dbGetTableName() const { return ComboSql::TableName(dbForeignKey); }

QString TdbComboBox::dbForeignKeyShort() const { return ComboSql::ForeignKeyShort(dbForeignKey); }

qint64 TdbComboBox::dbItemID() const
{
    const int i = currentIndex();
    // -1 both for no selection and for an empty list.
    return (i < 0 || count() == 0) ? -1 : entryId(i);
}

void TdbComboBox::setDbItemID(qint64 id)
{
    // Clearing first means an id that is not listed leaves nothing selected, rather than the
    // previous choice.
    selectIndex(-1);
    if (id == -1)
        return;
    // indexOf finds the first visible entry with the id; a later duplicate is never selected this
    // way.
    const int i = int(entries()->ids().indexOf(id));
    if (i >= 0)
        selectIndex(i);
}

QString TdbComboBox::sqlValue() const
{
    const qint64 id = dbItemID();
    // For example id 42 gives SqlInteger(42), and -1 gives SqlNull().
    return id == -1 ? SqlNull() : SqlInteger(id);
}

// --- Loading -------------------------------------------------------------------------------

void TdbComboBox::Clear()
{
    // The stored lists go first, so a later applyFilter cannot bring the cleared entries back.
    m_storedTexts.clear();
    m_storedIds.clear();
    TCheckComboBox::Clear();
}

void TdbComboBox::setStoredEntries(PackedTexts texts, QList<qint64> ids)
{
    m_storedTexts = std::move(texts);
    m_storedIds = std::move(ids);
    // Keeps the ids aligned with the texts: with 3 texts and 2 ids the third id is 0, and extra
    // ids are dropped.
    m_storedIds.resize(m_storedTexts.size());
    // applyFilter builds the visible list and reselects the previous record; the next line then
    // clears that choice.
    applyFilter();
    selectIndex(-1);
}

namespace {
TdbComboBox::Queries &queries()
{
    // A function-local static, so one table is shared by every combo and is built on first use.
    static TdbComboBox::Queries q;
    return q;
}
} // namespace

void TdbComboBox::setQueries(const Queries &q) { queries() = q; }

void TdbComboBox::dbUpdate()
{
    // Each hook is optional; without an installed one the call does nothing.
    if (queries().update)
        queries().update(*this);
}

void TdbComboBox::dbSQLExecute(const QString &sql)
{
    if (queries().freeSql)
        queries().freeSql(*this, sql);
}

void TdbComboBox::runChangeHandling()
{
    if (queries().changed)
        queries().changed(*this);
}

void TdbComboBox::showLinkedValue(qint64 id)
{
    // Without the hook only this combo selects the id; no parents follow.
    if (queries().showLinked)
        queries().showLinked(*this, id);
    else
        setDbItemID(id);
}

void TdbComboBox::showError(const QString &message, const QString &sql, bool fromScript)
{
    QWidget *form = ownerForm();
    // The text reads: the message, the component's place, and for script fills the script name,
    // then the question.
    QString text = QStringLiteral("Error message: ") + CR + message + CR + CR + ComponentLocation(form, this) + CR + CR;
    if (fromScript)
        text += QStringLiteral("Script:") + CR + QStringLiteral("function dbSQLExecute") + CR + CR;
    text += QStringLiteral("Display the SQL query for debugging?");
    // Without an owner form the dialog hangs on the combo's window.
    QWidget *owner = form ? form : window();
    const int answer = Dialogs::instance().messageBox(owner, text, QStringLiteral("Error"), Dialogs::Error,
                                                      Dialogs::Yes | Dialogs::No, Dialogs::Yes);
    if (answer == Dialogs::Yes)
        Dialogs::instance().showMessage(sql, owner);
}

// --- Single entries ------------------------------------------------------------------------

void TdbComboBox::dbAddRecord(qint64 id, const QString &text)
{
    // The stored list always gets the entry, even while a filter hides it.
    m_storedTexts.append(text);
    m_storedIds << id;
    if (m_searchable) {
        // In Searchable mode the model is rebuilt, so the new entry obeys the current filter text.
        applyFilter();
        return;
    }
    FillBracket bracket(this);
    const int current = currentIndex();
    entries()->append(text, id);
    selectIndex(current); // an entry added to an empty list is not chosen by that
}

void TdbComboBox::dbEditRecord(qint64 id, const QString &text)
{
    // Only visible entries are searched, so an entry hidden by a filter is left unchanged here.
    const int i = int(entries()->ids().indexOf(id));
    if (i < 0)
        return;
    FillBracket bracket(this);
    entries()->setText(i, text);
    // Refreshes the shown caption, which may be the edited entry's text.
    showCaption();
}

void TdbComboBox::dbDeleteRecord(qint64 id)
{
    const int i = int(entries()->ids().indexOf(id));
    if (i < 0)
        return;
    FillBracket bracket(this);
    const int current = currentIndex();
    // Example: with entry 5 chosen, deleting entry 2 selects 4; deleting entry 5 selects nothing;
    // with entry 1 chosen, deleting entry 2 keeps 1.
    entries()->removeRows(i, 1);
    // The deleted entry's neighbour does not become the choice.
    selectIndex(current == i ? -1 : (current > i ? current - 1 : current));
}

// --- Searchable filtering ------------------------------------------------------------------

void TdbComboBox::applyFilter()
{
    FillBracket bracket(this);
    // The chosen id is read before setEntries replaces the model, since an index into the old
    // model means nothing afterwards.
    const qint64 chosen = dbItemID();
    QLineEdit *edit = lineEdit();
    // The typed text and caret are saved only during a search with an edit, because rebuilding the
    // model and clearing the selection replace the edit text.
    const bool typing = m_searchable && m_filtering && edit;
    const QString typed = typing ? edit->text() : QString();
    const int caret = typing ? edit->cursorPosition() : 0;

    // With no filter text, or outside Searchable, the visible list is the whole stored list.
    if (!m_searchable || m_filterText.isEmpty()) {
        entries()->setEntries(m_storedTexts, m_storedIds);
    } else {
        PackedTexts texts;
        QList<qint64> ids;
        for (qsizetype i = 0; i < m_storedTexts.size(); ++i) {
            // Case-insensitive substring match: the filter "an" keeps both "Anna" and "Jordan".
            if (m_storedTexts.view(i).contains(m_filterText, Qt::CaseInsensitive)) {
                texts.append(m_storedTexts.view(i));
                ids << m_storedIds.at(i);
            }
        }
        entries()->setEntries(std::move(texts), std::move(ids));
    }
    if (typing) {
        // While the user types nothing is chosen and the text stays what was typed.
        selectIndex(-1);
        edit->setText(typed);
        edit->setCursorPosition(caret);
    } else {
        // Outside a search the earlier record is selected again; if the filter dropped it, nothing
        // is selected.
        setDbItemID(chosen);
    }
}

void TdbComboBox::textEditedByUser(const QString &text)
{
    QLineEdit *edit = lineEdit();
    QString t = text;
    // Recasing the typed text keeps the caret where the user left it.
    if (m_charCase != 0 && edit) {
        const QString c = cased(t);
        if (c != t) {
            FillBracket bracket(this);
            const int caret = edit->cursorPosition();
            edit->setText(c);
            edit->setCursorPosition(caret);
            t = c;
        }
    }
    if (!m_searchable) {
        // Typed text that is no longer the chosen entry's text chooses nothing.
        const int i = currentIndex();
        // Example: with "Paris" chosen, typing "Pari" clears the choice but keeps "Pari" and the
        // caret.
        if (edit && i >= 0 && entries()->textView(i) != t) {
            FillBracket bracket(this);
            const int caret = edit->cursorPosition();
            selectIndex(-1);
            edit->setText(t);
            edit->setCursorPosition(caret);
        }
        // With AutoDropDown, typing opens the list; the typed text is put back afterwards with the
        // caret at its end.
        if (AutoDropDown && edit && !view()->isVisible()) {
            showPopup();
            FillBracket bracket(this);
            edit->setText(t);
            edit->setCursorPosition(int(t.size()));
        }
        // Without Searchable every edit raises OnChange at once; a search raises it only when it
        // ends.
        emit OnChange();
        return;
    }
    if (!edit)
        return;
    // Selection and caret are read before applyFilter, which rewrites the edit.
    const int selStart = edit->selectionStart();
    const int selLength = int(edit->selectedText().size());
    const int caret = edit->cursorPosition();
    // The first keystroke of a search remembers the chosen record, so endSearch can select it
    // again if the user picks nothing.
    if (!m_filtering) {
        m_filtering = true;
        m_chosenId = dbItemID();
    }
    m_filterText = t;
    applyFilter();
    auto restore = [&] {
        FillBracket bracket(this);
        // setText is called only when the text differs from the typed text.
        if (edit->text() != t)
            edit->setText(t);
        if (selLength > 0)
            edit->setSelection(selStart, selLength);
        else
            edit->setCursorPosition(caret);
    };
    restore();
    if (!view()->isVisible()) {
        showPopup();
        restore(); // dropping down puts the chosen entry's text in the edit
    }
}

void TdbComboBox::userActivated(int index)
{
    if (!m_searchable) {
        // Without Searchable the base class handles the activation as usual.
        TCheckComboBox::userActivated(index);
        return;
    }
    // Recorded for endSearch, which selects this record once the full list is back.
    m_chosenId = entryId(index);
    // A choice from the list comes right after its close-up, which raises the change
    // once the full list is back; a choice with the list closed (keys) raises it now.
    if (!m_closeUpPending) {
        m_filtering = false;
        m_filterText.clear();
        emit OnChange();
    }
}

void TdbComboBox::closedUp()
{
    // Check lists and non-searchable combos need no search ending.
    if (!m_searchable || MultiSelect())
        return;
    // Outside a search the current choice is what endSearch must restore.
    if (!m_filtering)
        m_chosenId = dbItemID();
    // Further close-ups while one is queued are ignored, so endSearch runs once per close-up.
    if (m_closeUpPending)
        return;
    m_closeUpPending = true;
    // The platform reports the entry chosen in the list only after the close-up; the full list
    // comes back once that choice is known.
    QMetaObject::invokeMethod(
        this, [this] { endSearch(); }, Qt::QueuedConnection);
}

void TdbComboBox::endSearch()
{
    // The flags are cleared before applyFilter so that it takes the non-typing path and shows the
    // full list; the remembered record is then selected and OnChange raised once.
    m_closeUpPending = false;
    m_filtering = false;
    m_filterText.clear();
    applyFilter();
    setDbItemID(m_chosenId);
    emit OnChange();
}

bool TdbComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // Typing goes on in the edit while the filtered list is dropped down.
    if (m_searchable && !MultiSelect() && watched == view() && event->type() == QEvent::KeyPress && lineEdit()) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const int key = ke->key();
        // Keys that edit or move within the typed text.
        const bool editing = key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Left
            || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
        // Printable text without Ctrl or Alt; shortcuts stay with the list view.
        const bool printable = !ke->text().isEmpty() && ke->text().at(0).isPrint()
            && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (editing || printable) {
            // The edit receives a copy of the key, and returning true keeps the view from handling
            // the original as well.
            QKeyEvent copy(ke->type(), key, ke->modifiers(), ke->text(), ke->isAutoRepeat(), ushort(ke->count()));
            QCoreApplication::sendEvent(lineEdit(), &copy);
            return true;
        }
    }
    return TCheckComboBox::eventFilter(watched, event);
}

// ---- Data field

void TdbComboBox::clearValue() { setDbItemID(-1); }

void TdbComboBox::showValue(const ShownRecord &record, const FieldScope &)
{
    const ResultSet &rs = record.rs;
    // Matches table.column case-insensitively against dbForeignKey: table "orders" with column
    // "customer_id" matches "ORDERS.customer_id".
    for (int c = 0; c < rs.columnCount(); ++c) {
        if (dbForeignKey.compare(record.table + QLatin1Char('.') + rs.columnName(c), Qt::CaseInsensitive) != 0)
            continue;
        qint64 value = -1;
        if (!rs.isNull(c)) {
            bool ok = false;
            // Text that is not an integer counts as no record, -1.
            value = rs.text(c).toLongLong(&ok);
            if (!ok)
                value = -1;
        }
        // A child combo with a value goes through showLinkedValue so its parents follow; a null
        // just clears the choice.
        if (!rs.isNull(c) && !dbParentCombo.isEmpty())
            showLinkedValue(value);
        else
            setDbItemID(value);
        // Only the first matching column is used.
        return;
    }
}

void TdbComboBox::setDefault(const FieldScope &)
{
    // Child combos are emptied. Otherwise dbDefaultID is a list position, not a record id, taken
    // only from 1 to count()-1; 0, or a value past the end, selects nothing.
    if (!dbParentCombo.isEmpty())
        Clear();
    else
        setCurrentIndex(dbDefaultID > 0 && dbDefaultID < count() ? dbDefaultID : -1);
}

bool TdbComboBox::saveValue(SaveContext &ctx, const FieldScope &scope, QString *)
{
    const QString key = dbForeignKeyShort();
    // Without a link column nothing is saved, and false is returned.
    if (key.isEmpty())
        return false;
    // The INSERT quotes the link column, the UPDATE writes it bare.
    ctx.add(ctx.insert ? scope.app.dialect().quote(key) : key, sqlValue());
    // The value is NULL or the chosen id, from sqlValue.
    return true;
}

bool TdbComboBox::sqlPlaceholder(QString *out, const FieldScope &)
{
    *out = QString::number(dbItemID());
    // Nothing chosen gives the text "-1".
    return true;
}

DataField::Required TdbComboBox::checkRequired(const FieldScope &scope)
{
    // A check list cannot save a single foreign key, so it is refused after a message box.
    if (MultiSelect()) {
        const QString formName = scope.form ? scope.form->objectName() : QString();
        Dialogs::instance().messageBox(scope.form,
                                       Lang().Component + QStringLiteral(": ") + formName + QLatin1Char('.')
                                           + objectName() + QStringLiteral("\r\r")
                                           + Lang().Not_permitted_to_use_ComboBox_for_saving_record,
                                       QStringLiteral("Error"), Dialogs::Information, Dialogs::Ok);
        return Required::Refused;
    }
    const qsizetype dot = dbForeignKey.indexOf(QLatin1Char('.'));
    // The record is missing only when nothing is chosen, dbForeignKey has a table part before the
    // dot, and the schema marks that table's link column as required.
    return dbItemID() == -1 && dot >= 0 && scope.app.schema.IsRequiredField(dbForeignKey.left(dot), dbForeignKeyShort())
        ? Required::Missing
        : Required::Given;
}

bool TdbComboBox::reportValue(QString *value, const SearchScope &) const
{
    *value = currentText();
    // The shown text, or empty when nothing is chosen.
    return true;
}

void TdbComboBox::addSearch(SearchControls &out, const SearchScope &scope)
{
    // The chosen entry, or the checked ones of a check list (not the empty first entry).
    QList<qint64> ids;
    // A single-choice combo adds just its chosen record, if any.
    if (!MultiSelect()) {
        if (dbItemID() != -1)
            ids << dbItemID();
    } else if (SelectedCount() > 0) {
        // The empty first entry has the id -1 and is skipped by it; a list without one (a
        // child combo's) starts with a real entry that counts.
        for (int i = 0; i < count(); ++i)
            if (isChecked(i)) {
                // Positions map to ids in the visible list, so a checked entry that is filtered
                // out is not found.
                const qint64 id = dbIndexToID(i);
                if (id != -1)
                    ids << id;
            }
    }
    if (ids.isEmpty())
        return; // also a stale check count: never an empty group
    // A report lists the chosen entry's own table only.
    if (!scope.forReport)
        out.entries << dbGetTableName() + QLatin1Char('.') + dbField << dbForeignKey;
    else if (dbItemID() != -1)
        out.entries << dbGetTableName() + QLatin1Char('.') + dbField;
    // One lookup condition on dbForeignKey covers all the collected ids.
    out.conditions << LookupSearchCondition(dbForeignKey, ids, scope.dialect);
}
