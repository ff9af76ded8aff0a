// The record grid's editing: the editors of the column kinds, cell edits and the input row,
// the context menu, the keys and mouse gestures, copying and the find dialog. The writes
// themselves (SQL, refreshes) belong to the grid's queries, installed by the actions layer.
#include "controls/GridEditSql.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbStringGridEx.h"
#include "core/Dialogs.h"
#include "db/SqlLiterals.h"
#include "settings/Lang.h"
#include "util/FormatFloat.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

using Kind = GridModel::Kind;

// Exact, case-sensitive match on the field type text.
bool isType(const GridModel::Column &col, const char *type) { return col.FieldType == QLatin1String(type); }

bool isDateKind(const GridModel::Column &col) { return col.kind == Kind::Date || col.kind == Kind::Time; }

// Time-kind columns and TIME fields use HH:mm:ss, DATETIME fields use the date plus the time, and
// everything else uses the short date alone. The placeholder and editText both use this choice, so
// the text shown is the text the reader expects.
QString dateFormatOf(const GridModel::Column &col)
{
    if (col.kind == Kind::Time || isType(col, "TIME"))
        return GridEditTimeFormat();
    return isType(col, "DATETIME") ? GridEditDateTimeFormat() : GridEditDateFormat();
}

// The input row's editor: Enter accepts the row, Escape drops what was typed in the cell,
// Tab and Shift+Tab keep it and go to the next or the previous input cell, leaving the cell
// keeps it.
class InputEditorFilter : public QObject {
public:
    // done(keep the text, accept the row, move by this many input cells)
    InputEditorFilter(QObject *parent, std::function<void(bool, bool, int)> done)
        : QObject(parent), m_done(std::move(done))
    { }

protected:
    // Returning true for the handled keys keeps them from the editor, so a combo or line edit
    // never acts on Enter, Escape or Tab itself.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_done(true, true, 0);
                return true;
            }
            if (key == Qt::Key_Escape) {
                m_done(false, false, 0);
                return true;
            }
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                m_done(true, false, key == Qt::Key_Tab ? 1 : -1);
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // A list's own popup takes the focus for a moment; that is no leaving.
            auto *fe = static_cast<QFocusEvent *>(e);
            if (fe->reason() != Qt::PopupFocusReason)
                m_done(true, false, 0);
        }
        // Every other event, focus-out included, still goes on to the editor.
        return false;
    }

private:
    std::function<void(bool, bool, int)> m_done;
};

} // namespace

// ---- Editors

QWidget *TdbStringGridEx::createCellEditor(QWidget *parent, int column) const
{
    // Returns nullptr for columns that take no editor; openInputEditor treats that as a cell that
    // cannot be opened.
    if (column < 0 || column >= m_model.columnCountTotal())
        return nullptr;
    const GridModel::Column &col = m_model.column(column);
    // Check-box, graphic and increment columns never get an editor.
    if (col.checkBox || col.kind == Kind::Graphic || col.kind == Kind::Increment)
        return nullptr;
    QWidget *editor = nullptr;
    if (col.kind == Kind::List) {
        auto *combo = new QComboBox(parent);
        // The combo's item order is the item number that editorText and GridCellValue work with.
        combo->addItems(col.items);
        editor = combo;
    } else {
        auto *line = new QLineEdit(parent);
        line->setFrame(false);
        if (isType(col, "INTEGER") || isType(col, "COUNTER")) {
            // An optional minus and at most 18 digits, so any text the validator accepts fits a
            // qint64 for toLongLong.
            line->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,18}")), line));
        } else if (col.kind == Kind::Number) {
            // Digits with one decimal separator, either the user's or a point.
            line->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*([.,][0-9]*)?")), line));
        } else if (isDateKind(col)) {
            // Date texts are not checked while typing. A text that does not read empties the cell
            // in setCellFromEditText and is refused by GridCellValue.
            line->setPlaceholderText(dateFormatOf(col));
        }
        editor = line;
    }
    editor->setObjectName(QStringLiteral("gridEditor"));
    editor->setProperty("_orvColumn", column);
    return editor;
}

void TdbStringGridEx::setEditorText(QWidget *editor, const QString &text)
{
    // The text is an item number clamped to the list, so "7" on a three-item list selects item 2
    // and a non-number selects item 0.
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        combo->setCurrentIndex(qBound(0, text.toInt(), qMax(0, combo->count() - 1)));
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(text);
}

QString TdbStringGridEx::editorText(QWidget *editor)
{
    // With no current item (-1), item 0 is reported.
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return QString::number(qMax(0, combo->currentIndex()));
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    return QString();
}

QString TdbStringGridEx::editText(int row, int column) const
{
    if (row < 0 || row >= m_model.rowCount() || column < 0 || column >= m_model.columnCountTotal())
        return QString();
    const GridModel::Column &col = m_model.column(column);
    switch (col.kind) {
    // A list cell gives its item number, with -1 shown as 0.
    case Kind::List: return QString::number(qMax(0, m_model.itemIndex(row, column)));
    case Kind::Number: {
        if (m_model.isEmpty(row, column))
            return QString();
        const double v = m_model.number(row, column);
        // INTEGER values are cut to whole numbers. Other numbers use 15 significant digits in the
        // user's locale without grouping, so 1234567 shows as 1234567, not 1,234,567.
        if (isType(col, "INTEGER"))
            return QString::number(qint64(v));
        QLocale plain;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(v, 'g', 15);
    }
    case Kind::Date:
    case Kind::Time:
        // An empty cell and a stored 0 both show blank.
        if (m_model.isEmpty(row, column) || m_model.number(row, column) == 0.0)
            return QString();
        return FromTDateTime(m_model.number(row, column)).toString(dateFormatOf(col));
    default: return m_model.text(row, column);
    }
}

void TdbStringGridEx::setCellFromEditText(int row, int column, const QString &text)
{
    if (row < 0 || row >= m_model.rowCount() || column < 0 || column >= m_model.columnCountTotal())
        return;
    const GridModel::Column &col = m_model.column(column);
    switch (col.kind) {
    // toInt gives 0 for a non-number, which selects the first item.
    case Kind::List: m_model.setIndex(row, column, text.toInt()); break;
    case Kind::Number: {
        double d = 0;
        // An empty or unreadable number empties the cell; it does not keep the old value.
        if (text.isEmpty() || !ReadLocaleNumber(text, &d))
            m_model.setEmpty(row, column);
        else
            m_model.setNumber(row, column, d);
        break;
    }
    case Kind::Date:
    case Kind::Time: {
        // Time-kind columns are read as TIME whatever their field type, which matches
        // dateFormatOf.
        const QDateTime dt =
            ReadGridEditDateTime(text, col.kind == Kind::Time ? QStringLiteral("TIME") : col.FieldType);
        if (dt.isValid())
            m_model.setNumber(row, column, ToTDateTime(dt));
        else
            m_model.setEmpty(row, column);
        break;
    }
    case Kind::Text: m_model.setText(row, column, text); break;
    default: break;
    }
    // Footers depend on the cells, so they are recomputed after every change, including one that
    // emptied a cell.
    footersChanged();
}

// ---- Cell edits

void TdbStringGridEx::setAllowCreate(bool on)
{
    AllowCreate = on;
    // The input row exists only under goInput, so the flag and the option are set together.
    setOptions(on ? (m_options | goInput) : (m_options & ~unsigned(goInput)));
}

void TdbStringGridEx::setSecondClickEdit(bool on)
{
    SecondClickEdit = on;
    setOptions(on ? (m_options | goSecondClickEdit) : (m_options & ~unsigned(goSecondClickEdit)));
}

void TdbStringGridEx::applyEditTriggers()
{
    // A key press always starts an edit. A click on the already selected cell starts one only with
    // goSecondClickEdit.
    EditTriggers t = QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;
    if (m_options & goSecondClickEdit)
        t |= QAbstractItemView::SelectedClicked;
    setEditTriggers(t);
}

bool TdbStringGridEx::canEditCell(int column, int row)
{
    // Editing needs AllowEdit, a cell in range, and an editable column with both a field name and
    // a type; askBeforeEdit has the last word.
    if (!AllowEdit || column < 0 || column >= m_model.columnCountTotal() || row < 0 || row >= m_model.rowCount())
        return false;
    const GridModel::Column &col = m_model.column(column);
    if (!col.editable || col.FieldName.isEmpty() || col.FieldType.isEmpty())
        return false;
    return askBeforeEdit(column, row);
}

bool TdbStringGridEx::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Check boxes and the tree's fold marks work through the delegate without an editor.
    if (!index.isValid() || state() == EditingState || !(m_model.flags(index) & Qt::ItemIsEditable))
        return QTableView::edit(index, trigger, event);
    // Triggers the view has not switched on are left to QTableView, so only enabled triggers reach
    // the checks below.
    if (trigger != AllEditTriggers && !(editTriggers() & trigger))
        return QTableView::edit(index, trigger, event);
    // SelectedClicked is refused without goSecondClickEdit, even if the trigger is switched on.
    if (trigger == SelectedClicked && !(m_options & goSecondClickEdit))
        return false;
    // askBeforeEdit, called through canEditCell, is asked only once an edit is about to start.
    if (!canEditCell(index.column(), index.row()))
        return false;
    return QTableView::edit(index, trigger, event);
}

bool TdbStringGridEx::commitCellEdit(int column, int row, const QString &text)
{
    if (column < 0 || column >= m_model.columnCountTotal() || row < 0 || row >= m_model.rowCount())
        return false;
    // askEditAccept sees the text as applyEditText returns it and can veto it before anything is
    // written.
    const QString value = applyEditText(column, row, text);
    if (!askEditAccept(column, row, value))
        return false;
    const GridModel::Column &col = m_model.column(column);
    // With no updateCell query nothing is stored, and the cell keeps its old value.
    if (!AllowEdit || col.FieldName.isEmpty() || col.FieldType.isEmpty() || !queries().updateCell)
        return false;
    // The cell shows the value only once it is stored: a refused write leaves the old one.
    const QPointer<TdbStringGridEx> self(this);
    // The record id is taken before the write so the record's row can be found again afterwards.
    const int id = dbIndexToID(row);
    // self is checked after the call because updateCell may delete the grid; touching this
    // afterwards would use a freed object.
    if (!queries().updateCell(*this, column, row, value) || !self)
        return false;
    // The write may have refilled the grid; the value goes to the record's row.
    if (dbIndexToID(row) != id)
        for (row = 0; row < m_model.rowCount() && dbIndexToID(row) != id; ++row) { }
    setCellFromEditText(row, column, value);
    return true;
}

// ---- The input row

void TdbStringGridEx::setInputValue(int column, const QString &text)
{
    if (column < 0)
        return;
    // The list grows with empty strings up to the column, so setting column 3 on an empty list
    // leaves four entries.
    while (m_inputValues.size() <= column)
        m_inputValues << QString();
    m_inputValues[column] = text;
    // The input row is drawn in the horizontal header's viewport, so that viewport is repainted.
    horizontalHeader()->viewport()->update();
}

void TdbStringGridEx::clearInputRow()
{
    m_inputValues.clear();
    horizontalHeader()->viewport()->update();
}

QRect TdbStringGridEx::inputCellRect(int column) const
{
    if (!(m_options & goInput) || column < 0 || column >= m_model.columnCountTotal())
        return QRect();
    QHeaderView *h = horizontalHeader();
    // The input cell is the bottom m_inputSize pixels of the header section, at the column's
    // on-screen position and width.
    return QRect(h->sectionViewportPosition(column), h->height() - m_inputSize, h->sectionSize(column), m_inputSize);
}

QWidget *TdbStringGridEx::openInputEditor(int column)
{
    if (!(m_options & goInput) || column < 0 || column >= m_model.columnCountTotal())
        return nullptr;
    const GridModel::Column &col = m_model.column(column);
    if (col.noInput || !col.visible)
        return nullptr;
    // Only one input editor exists at a time; the open one stores its text before the new one
    // opens.
    if (m_inputEditor)
        finishInputEditor(false);
    inputSelectCell(column);
    // The editor is a child of the header viewport so that it sits over the input row drawn there.
    QWidget *editor = createCellEditor(horizontalHeader()->viewport(), column);
    if (!editor)
        return nullptr;
    m_inputEditor = editor;
    m_inputColumn = column;
    setEditorText(editor, inputValue(column));
    editor->setGeometry(inputCellRect(column));
    // The filter is parented to the editor and is deleted with it.
    editor->installEventFilter(new InputEditorFilter(editor, [this](bool keep, bool accept, int move) {
        if (move != 0) {
            // The next input cell that takes a value, in column order.
            const int from = m_inputColumn;
            finishInputEditor(false);
            // Tab and Shift+Tab move in their direction and skip columns that give no editor
            // (no-input, hidden or editor-less columns). Past either end, the focus returns to the
            // grid; for example, Tab from column 2 with column 3 hidden opens column 4.
            for (int c = from + move; c >= 0 && c < m_model.columnCountTotal(); c += move)
                if (openInputEditor(c))
                    return;
            setFocus();
            return;
        }
        if (!keep) {
            // Escape removes the editor without writing m_inputValues, so the cell keeps what it
            // held before the editor opened.
            QWidget *e = m_inputEditor;
            m_inputEditor = nullptr;
            if (e) {
                e->hide();
                // The editor is deleted with deleteLater because this code runs inside its own
                // event filter.
                e->deleteLater();
            }
            setFocus();
            return;
        }
        finishInputEditor(accept);
    }));
    editor->show();
    editor->setFocus();
    return editor;
}

void TdbStringGridEx::finishInputEditor(bool accept)
{
    QWidget *e = m_inputEditor;
    if (!e)
        return;
    // m_inputEditor is cleared before hide, so the focus-out that hide causes finds no editor and
    // does nothing more.
    m_inputEditor = nullptr;
    setInputValue(m_inputColumn, editorText(e));
    e->hide();
    e->deleteLater();
    if (accept) {
        // Focus returns to the grid before the insert runs.
        setFocus();
        acceptInputRow();
    }
}

void TdbStringGridEx::acceptInputRow()
{
    // An editor that is still open stores its text first, so the insert sees it.
    if (m_inputEditor)
        finishInputEditor(false);
    if (!askInputAccept() || !AllowCreate || !queries().insertInput)
        return;
    const QPointer<TdbStringGridEx> self(this);
    // The input row is cleared only after a successful insert while the grid still exists; a
    // failed insert keeps the typed values.
    if (queries().insertInput(*this) && self)
        clearInputRow();
}

// ---- Menu

QAction *TdbStringGridEx::menuEntry(const QString &name) const
{
    for (QAction *a : m_menu->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TdbStringGridEx::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("dbPopupMenu"));
    // slot is generic so that each entry can take its own lambda.
    auto add = [this](const char *name, const QString &caption, const QKeySequence &keys, auto slot) {
        QAction *a = m_menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // Shown in the menu; the keys themselves are handled by keyPressEvent.
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction *show = add("mniShowRecord", QStringLiteral("Show record"), QKeySequence(), [this] { showRecord(); });
    m_menu->setDefaultAction(show);
    QAction *del = add("mniDeleteRecord", QStringLiteral("Delete record"), QKeySequence(Qt::Key_Delete),
                       [this] { deleteSelected(); });
    // Delete starts hidden and disabled; updateMenu shows it only while AllowDelete is set.
    del->setVisible(false);
    del->setEnabled(false);
    m_menu->addSeparator()->setObjectName(QStringLiteral("mniSep22"));
    add("mniCopy", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copyRow(); });
    add("mniCopyAll", QStringLiteral("Copy all"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        [this] { copyAll(); });
    m_menu->addSeparator()->setObjectName(QStringLiteral("mniSep23"));
    add("mniFind", QStringLiteral("Find"), QKeySequence(), [this] { openFind(true); });
}

void TdbStringGridEx::updateMenu()
{
    if (QAction *del = menuEntry(QStringLiteral("mniDeleteRecord"))) {
        del->setVisible(AllowDelete);
        del->setEnabled(AllowDelete);
    }
}

void TdbStringGridEx::contextMenuEvent(QContextMenuEvent *event)
{
    updateMenu();
    // The menu is refreshed on each popup, so the Delete entry follows AllowDelete as it is at
    // that moment.
    m_menu->popup(event->globalPos());
    event->accept();
}

void TdbStringGridEx::showRecord()
{
    updateMenu();
    // The menu entry's enabled state gates the action, so a disabled mniShowRecord also stops
    // Enter and double-click from showing the record.
    QAction *entry = menuEntry(QStringLiteral("mniShowRecord"));
    if (!entry || !entry->isEnabled())
        return;
    TAForm *form = TAForm::ownerForm(this);
    if (!form)
        return;
    // A click may close the form or free the grid: walk guarded copies.
    QList<QPointer<TdbButton>> buttons;
    // Collects the owner form's show-record buttons whose result control names this grid; the name
    // is compared without regard to case.
    for (QWidget *w : form->components())
        if (auto *b = qobject_cast<TdbButton *>(w))
            if (b->dbActionType == adbShowRecord && b->dbResultControl.compare(objectName(), Qt::CaseInsensitive) == 0)
                buttons << b;
    // Each button is checked again before its click, because an earlier click may have deleted or
    // disabled it.
    for (const QPointer<TdbButton> &b : buttons)
        if (b && b->isEnabled())
            b->click();
}

void TdbStringGridEx::deleteSelected()
{
    updateMenu();
    // Like showRecord, the action runs only while its menu entry is enabled, so the Delete key
    // follows AllowDelete too.
    QAction *entry = menuEntry(QStringLiteral("mniDeleteRecord"));
    if (!entry || !entry->isEnabled())
        return;
    QWidget *owner = TAForm::ownerForm(this);
    // An item id of -1 stops the delete with a message before any confirmation.
    if (itemId() == -1) {
        Dialogs::instance().messageBox(owner, Lang().Unable_to_determine_the_record_ID, Lang().Error,
                                       Dialogs::Information, Dialogs::Ok);
        return;
    }
    if (Dialogs::instance().messageBox(owner, Lang().Are_you_sure_you_want_to_delete_the_record, Lang().Confirm,
                                       Dialogs::Question, Dialogs::Yes | Dialogs::No, Dialogs::Yes)
        != Dialogs::Yes)
        return;
    // The delete itself is left to the deleteRecord query; without one, a confirmed delete does
    // nothing.
    if (queries().deleteRecord)
        queries().deleteRecord(*this);
}

// ---- Copy

void TdbStringGridEx::copyRow() const
{
    // Copies the selected row's visible cells, tab-separated and without a line end; does nothing
    // when no row is selected.
    const int row = selectedRow();
    if (row < 0)
        return;
    QStringList cells;
    for (int c = 0; c < m_model.columnCountTotal(); ++c)
        if (!isColumnHidden(c))
            cells << m_model.text(row, c);
    QGuiApplication::clipboard()->setText(cells.join(QLatin1Char('\t')));
}

void TdbStringGridEx::copyAll() const
{
    // Every column but the last, the record ids, hidden ones included.
    const int last = m_model.columnCountTotal() - 1;
    QString out;
    for (int r = 0; r < m_model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < last; ++c)
            cells << m_model.text(r, c);
        // Every row ends in CR LF, the last one included.
        out += cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    QGuiApplication::clipboard()->setText(out);
}

void TdbStringGridEx::copyCell(int row, int column) const
{
    if (row < 0 || row >= m_model.rowCount() || column < 0 || column >= m_model.columnCountTotal())
        return;
    QGuiApplication::clipboard()->setText(m_model.text(row, column));
}

// ---- Keys and mouse

void TdbStringGridEx::keyPressEvent(QKeyEvent *event)
{
    // Only Ctrl and Shift are compared, so Ctrl+Alt+C still copies the row.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // While an editor is open, Enter goes on to the view; otherwise it shows the record.
        if (state() != EditingState) {
            showRecord();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        // Shift+Delete and Ctrl+Delete are passed on to the view.
        if (mods == Qt::NoModifier) {
            deleteSelected();
            event->accept();
            return;
        }
        break;
    case Qt::Key_C:
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            copyAll();
            event->accept();
            return;
        }
        if (mods == Qt::ControlModifier) {
            copyRow();
            event->accept();
            return;
        }
        break;
    case Qt::Key_F:
        if (mods == Qt::ControlModifier) {
            // Ctrl+F searches from the top, while the menu's Find starts at m_findMenuRow.
            openFind(false);
            event->accept();
            return;
        }
        break;
    default: break;
    }
    QTableView::keyPressEvent(event);
}

void TdbStringGridEx::mousePressEvent(QMouseEvent *event)
{
    // Ctrl+click copies the clicked cell's text and then still goes to the view's own handling, so
    // the click selects as usual.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        const QModelIndex i = indexAt(event->position().toPoint());
        if (i.isValid())
            copyCell(i.row(), i.column());
    }
    QTableView::mousePressEvent(event);
}

void TdbStringGridEx::mouseDoubleClickEvent(QMouseEvent *event)
{
    // self covers the case where the grid is gone after the base handler, so showRecord never runs
    // on a freed grid.
    const QPointer<TdbStringGridEx> self(this);
    QTableView::mouseDoubleClickEvent(event);
    // Only a left double-click on a cell shows the record; one on empty space does not.
    if (self && event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        showRecord();
}

// ---- Find

void TdbStringGridEx::openFind(bool fromMenu)
{
    // Each open resets the search position, even when the dialog is already showing.
    m_findColumn = fromMenu ? 0 : -1;
    m_findRow = fromMenu ? m_findMenuRow : 0;
    if (m_find) {
        m_find->raise();
        return;
    }
    // The options are saved because findNext may switch goSelectFullRow off; closeFind restores
    // them.
    m_optionsBeforeFind = m_options;
    m_find = new QDialog(this);
    m_find->setObjectName(QStringLiteral("findDialog"));
    m_find->setWindowTitle(QStringLiteral("Find"));
    auto *text = new QLineEdit(m_find);
    text->setObjectName(QStringLiteral("findText"));
    auto *matchCase = new QCheckBox(QStringLiteral("Match case"), m_find);
    matchCase->setObjectName(QStringLiteral("findMatchCase"));
    auto *next = new QPushButton(QStringLiteral("Find Next"), m_find);
    next->setObjectName(QStringLiteral("findNext"));
    next->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), m_find);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Find what:"), m_find));
    row->addWidget(text);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    auto *left = new QVBoxLayout;
    left->addLayout(row);
    left->addWidget(matchCase);
    auto *all = new QHBoxLayout(m_find);
    all->addLayout(left);
    all->addLayout(buttons);
    // The text and the check box are read on each click, so changes in the dialog apply to the
    // next Find Next.
    connect(next, &QPushButton::clicked, this,
            [this, text, matchCase] { findNext(text->text(), matchCase->isChecked()); });
    connect(cancel, &QPushButton::clicked, m_find, &QDialog::reject);
    // finished is emitted both for Cancel and for closing the window, so both end in closeFind.
    connect(m_find, &QDialog::finished, this, [this] { closeFind(); });
    m_find->show();
}

bool TdbStringGridEx::findNext(const QString &text, bool matchCase)
{
    // An empty search text finds nothing and leaves the search position unchanged.
    if (text.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int rows = m_model.rowCount();
    const int cols = m_model.columnCountTotal();
    // The search resumes in row m_findRow after column m_findColumn, then goes on row by row from
    // column 0; column -1 with row 0 starts at the first cell.
    for (int r = qMax(0, m_findRow); r < rows; ++r) {
        bool found = false;
        for (int c = r == m_findRow ? m_findColumn + 1 : 0; c < cols; ++c) {
            if (!m_model.text(r, c).contains(text, cs))
                continue;
            // Full-row selection is switched off so that the found cell is selected on its own.
            if (m_options & goSelectFullRow)
                setOptions(m_options & ~unsigned(goSelectFullRow));
            const QModelIndex i = m_model.index(r, c);
            setCurrentIndex(i);
            scrollTo(i);
            m_findColumn = c;
            m_findRow = r;
            found = true;
        }
        if (found)
            return true;
    }
    // Nothing further: the next search starts over from the top.
    m_findColumn = -1;
    m_findRow = 0;
    return false;
}

void TdbStringGridEx::closeFind()
{
    if (!m_find)
        return;
    QDialog *d = m_find;
    m_find = nullptr;
    // Restoring the saved options brings back a goSelectFullRow that findNext switched off.
    setOptions(m_optionsBeforeFind);
    m_findColumn = -1;
    m_findRow = 0;
    d->hide();
    // The dialog is deleted with deleteLater because closeFind runs from the dialog's own finished
    // signal.
    d->deleteLater();
}
