/*
 * Shows entries either as an ordinary single-choice combo box or, with MultiSelect, as a check
 * list. CheckComboModel keeps three parallel arrays per row: the text, an id and a check flag. In
 * check-list mode the current index stays at -1: clicks and Space in the popup toggle flags, and
 * the read-only edit shows the checked texts joined by commas. Programmatic changes run inside a
 * FillBracket, and user signals are dropped while filling() is true, so only user actions emit
 * OnChange. The event filters on the popup view and its viewport are installed in the constructor
 * and do the toggling.
 */
#include "controls/TCheckComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

// --- CheckComboModel -----------------------------------------------------------------------

int CheckComboModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : size(); }

QVariant CheckComboModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // An invalid index reports row -1, so the range test rejects it as well.
    if (!index.isValid() || row < 0 || row >= size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return m_texts.at(row);
    case Qt::CheckStateRole:
        // No check state when the model is not checkable, so single-choice lists draw no box.
        return m_checkable ? QVariant(m_checked.at(row) ? Qt::Checked : Qt::Unchecked) : QVariant();
    case IdRole: return m_ids.at(row);
    default: return QVariant();
    }
}

bool CheckComboModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= size())
        return false;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: setText(row, value.toString()); return true;
    // Any state other than Qt::Checked, including partially checked, clears the flag; going
    // through setText/setChecked makes the change emit dataChanged.
    case Qt::CheckStateRole: setChecked(row, value.toInt() == Qt::Checked); return true;
    case IdRole:
        m_ids[row] = value.toLongLong();
        emit dataChanged(index, index, {IdRole});
        return true;
    default: return false;
    }
}

Qt::ItemFlags CheckComboModel::flags(const QModelIndex &index) const
{
    // Not user-checkable: the combo toggles entries itself, so the view's own check handling
    // cannot toggle an entry a second time.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool CheckComboModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // `row` may equal size(), which appends; new rows get an empty text, id 0 and no check.
    if (parent.isValid() || row < 0 || row > size() || count <= 0)
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_texts.insert(row, count);
    m_ids.insert(row, count, 0);
    m_checked.insert(row, count, 0);
    endInsertRows();
    return true;
}

bool CheckComboModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // A range running past the last row is refused as a whole.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_texts.remove(row, count);
    m_ids.remove(row, count);
    m_checked.remove(row, count);
    endRemoveRows();
    return true;
}

void CheckComboModel::setEntries(PackedTexts texts, QList<qint64> ids)
{
    beginResetModel();
    m_texts = std::move(texts);
    m_ids = std::move(ids);
    // The ids are fitted to the number of texts (missing ids become 0, extra ones are dropped) and
    // every check is cleared.
    m_ids.resize(m_texts.size());
    m_checked.fill(0, m_texts.size());
    endResetModel();
}

void CheckComboModel::append(const QString &text, qint64 id)
{
    const int row = size();
    beginInsertRows(QModelIndex(), row, row);
    m_texts.append(text);
    m_ids.append(id);
    m_checked.append(0);
    endInsertRows();
}

void CheckComboModel::setText(int row, const QString &text)
{
    if (row < 0 || row >= size())
        return;
    m_texts.replace(row, text);
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

bool CheckComboModel::setChecked(int row, bool on)
{
    // False when the row is out of range or already in that state, so callers refresh the caption
    // only after a real change.
    if (row < 0 || row >= size() || (m_checked.at(row) != 0) == on)
        return false;
    m_checked[row] = on ? 1 : 0;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {Qt::CheckStateRole});
    return true;
}

bool CheckComboModel::setCheckedRange(int first, int last, bool on)
{
    // Clamped to the rows that exist; on an empty model `last` is -1, the loop does not run and
    // the result is false.
    first = qMax(first, 0);
    last = qMin(last, size() - 1);
    bool changed = false;
    for (int r = first; r <= last; ++r) {
        if ((m_checked.at(r) != 0) != on) {
            m_checked[r] = on ? 1 : 0;
            changed = true;
        }
    }
    // One dataChanged over the whole clamped span, and only when at least one flag changed.
    if (changed)
        emit dataChanged(index(first), index(last), {Qt::CheckStateRole});
    return changed;
}

void CheckComboModel::setCheckable(bool on)
{
    if (m_checkable == on)
        return;
    m_checkable = on;
    // Every row is reported changed, so views redraw with or without boxes.
    if (size() > 0)
        emit dataChanged(index(0), index(size() - 1), {Qt::CheckStateRole});
}

// --- Drawing -------------------------------------------------------------------------------

namespace {

constexpr int BoxMargin = 2;
constexpr int TextGap = 4; // between the check box and the text

// A check box in front of the text in check-list mode; only the text otherwise.
class CheckListDelegate : public QStyledItemDelegate {
public:
    explicit CheckListDelegate(TCheckComboBox *combo) : QStyledItemDelegate(combo), m_combo(combo) { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!m_combo->MultiSelect()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The background and selection are drawn with the text and the native indicator removed;
        // then a style check box is drawn at the left, centred in height, and the text is drawn
        // elided into the rest of the row.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        const QString text = opt.text;
        opt.text.clear();
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget); // background, selection

        QStyleOptionButton box;
        box.initFrom(opt.widget ? opt.widget : m_combo);
        const QSize bs = boxSize(style);
        box.rect = QRect(opt.rect.left() + BoxMargin, opt.rect.top() + (opt.rect.height() - bs.height()) / 2,
                         bs.width(), bs.height());
        box.state = QStyle::State_Enabled
            | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, opt.widget);

        // Example: a row from x 0 to 199 with a 13-wide box at x 2 (right edge 14) gives text
        // starting at x 19, 181 wide.
        const QRect textRect(box.rect.right() + 1 + TextGap, opt.rect.top(),
                             opt.rect.right() - box.rect.right() - TextGap, opt.rect.height());
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(
            opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (m_combo->MultiSelect()) {
            const QSize bs = boxSize(option.widget ? option.widget->style() : QApplication::style());
            // Wider by the box and both gaps so the text is not cut, and at least two pixels
            // taller than the box.
            s.setWidth(s.width() + bs.width() + BoxMargin + TextGap);
            s.setHeight(qMax(s.height(), bs.height() + 2));
        }
        return s;
    }

    static QSize boxSize(const QStyle *style)
    {
        return {style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight)};
    }

private:
    TCheckComboBox *m_combo;
};

bool isNavigationKey(int key)
{
    // The keys that would move the current entry; keyPressEvent swallows them in check-list mode.
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown
        || key == Qt::Key_Home || key == Qt::Key_End;
}

} // namespace

// --- TCheckComboBox ------------------------------------------------------------------------

TCheckComboBox::TCheckComboBox(QWidget *parent) : QComboBox(parent), m_model(new CheckComboModel(this))
{
    setModel(m_model);
    setInsertPolicy(QComboBox::NoInsert); // typed text never becomes an entry
    // The size comes from the form; measuring every entry (tens of thousands) is wasted work.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    QAbstractItemView *v = view(); // makes the popup, whose filters must run after ours
    if (auto list = qobject_cast<QListView *>(v))
        list->setUniformItemSizes(true);
    setItemDelegate(new CheckListDelegate(this));
    // The view gets key presses, the viewport gets mouse clicks; both go to eventFilter.
    v->installEventFilter(this);
    v->viewport()->installEventFilter(this);
    // In check-list mode any chosen entry is undone, so a check list never has a current entry;
    // otherwise the choice emits OnChange.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (filling())
            return;
        if (m_multiSelect) {
            // A check list has no current entry; whatever chose one is undone.
            selectIndex(-1);
            return;
        }
        userActivated(index);
    });
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (m_multiSelect)
            showCaption(); // the platform puts the entry's text in the edit
    });
}

void TCheckComboBox::userActivated(int) { emit OnChange(); }

void TCheckComboBox::textEditedByUser(const QString &) { emit OnChange(); }

void TCheckComboBox::setEditableStyle(bool editable)
{
    m_editableStyle = editable;
    applyEditMode();
}

void TCheckComboBox::setAutoCompletion(bool on)
{
    m_autoComplete = on;
    applyEditMode();
}

void TCheckComboBox::setMultiSelect(bool on)
{
    if (m_multiSelect == on)
        return;
    m_multiSelect = on;
    // Checkable first so the boxes appear, then the edit mode, which makes the line edit that
    // showCaption writes to.
    m_model->setCheckable(on);
    applyEditMode();
    if (on)
        selectIndex(-1);
    showCaption();
}

void TCheckComboBox::applyEditMode()
{
    // Changing the edit mode can change the shown text; the bracket marks that as filling, not as
    // a user edit.
    FillBracket bracket(this);
    const bool editable = m_multiSelect || m_editableStyle;
    if (isEditable() != editable)
        setEditable(editable);
    QLineEdit *edit = lineEdit();
    if (!edit)
        return;
    edit->setReadOnly(m_multiSelect);
    // A completer exists only in single-choice editable mode with auto-completion; once made, it
    // is kept.
    if (m_multiSelect || !m_autoComplete) {
        setCompleter(nullptr);
    } else if (!completer()) {
        auto c = new QCompleter(model(), this);
        c->setCaseSensitivity(Qt::CaseInsensitive);
        c->setCompletionMode(QCompleter::InlineCompletion);
        setCompleter(c);
    }
    // setEditable can replace the line edit; m_edit remembers which edit is already connected, so
    // each edit is connected once.
    if (edit != m_edit) {
        m_edit = edit;
        connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
            if (!filling() && !m_multiSelect)
                textEditedByUser(text);
        });
        lineEditCreated(edit);
    }
}

QString TCheckComboBox::Caption() const
{
    // Single choice gives the current entry's text, or empty text when there is none.
    if (!m_multiSelect) {
        const int i = currentIndex();
        return i >= 0 && i < m_model->size() ? m_model->text(i) : QString();
    }
    QStringList names;
    // Row 0 is left out when it is the empty entry; example: entries "", "Red", "Blue" with Blue
    // checked give "Blue".
    for (int r = firstIsEmptyEntry() ? 1 : 0; r < m_model->size(); ++r)
        if (m_model->checked(r))
            names << m_model->text(r);
    return names.join(QLatin1Char(','));
}

void TCheckComboBox::setCaption(const QString &caption)
{
    if (!m_multiSelect) {
        // Single choice selects the first entry that matches regardless of case, or none.
        int found = -1;
        for (int r = 0; r < m_model->size() && found < 0; ++r)
            if (m_model->textView(r).compare(caption, Qt::CaseInsensitive) == 0)
                found = r;
        selectIndex(found);
        return;
    }
    QStringList names;
    // Example: " Red, ,Blue" gives "Red" and "Blue"; all flags are then cleared and only entries
    // whose text matches exactly, case included, are checked. No OnChange is emitted.
    for (const QString &n : caption.split(QLatin1Char(',')))
        if (!n.trimmed().isEmpty())
            names << n.trimmed();
    m_model->setCheckedRange(0, m_model->size() - 1, false);
    for (int r = 0; r < m_model->size(); ++r)
        if (names.contains(m_model->text(r)))
            m_model->setChecked(r, true);
    showCaption();
}

int TCheckComboBox::SelectedCount() const
{
    int n = 0;
    // Counts like Caption: row 0 is skipped when it is the empty entry.
    for (int r = firstIsEmptyEntry() ? 1 : 0; r < m_model->size(); ++r)
        n += m_model->checked(r) ? 1 : 0;
    return n;
}

bool TCheckComboBox::Checked(int index) const
{
    return index >= 0 && index < m_model->size() && m_model->checked(index);
}

void TCheckComboBox::setChecked(int index, bool on)
{
    // Unlike toggle, this emits no OnChange.
    if (m_model->setChecked(index, on))
        showCaption();
}

void TCheckComboBox::SetAllCheckBoxes(bool on)
{
    // Nothing happens, not even OnChange, when every flag already had that state.
    if (!m_model->setCheckedRange(0, m_model->size() - 1, on))
        return;
    showCaption();
    if (!filling())
        emit OnChange();
}

void TCheckComboBox::toggle(int index)
{
    if (index < 0 || index >= m_model->size())
        return;
    const bool on = !m_model->checked(index);
    m_model->setChecked(index, on);
    // Row 0, when it is the empty entry, acts as all-or-none: every other row takes its new state.
    if (index == 0 && firstIsEmptyEntry())
        m_model->setCheckedRange(1, m_model->size() - 1, on);
    showCaption();
    if (!filling())
        emit OnChange();
}

void TCheckComboBox::Clear()
{
    // The caption and SelectedCount follow at once (they are read from the flags, and the
    // shown text is rebuilt here), so a grid search that runs straight after a refill never
    // sees the count of a list that no longer exists.
    FillBracket bracket(this);
    m_model->setEntries({}, {});
    selectIndex(-1);
    showCaption();
}

qint64 TCheckComboBox::entryId(int index) const
{
    return index >= 0 && index < m_model->size() ? m_model->id(index) : -1;
}

void TCheckComboBox::selectIndex(int index)
{
    FillBracket bracket(this);
    // An out-of-range index becomes -1, inside a bracket so the change is not taken for a user
    // choice.
    setCurrentIndex(index >= 0 && index < m_model->size() ? index : -1);
    if (m_multiSelect)
        showCaption();
}

void TCheckComboBox::showCaption()
{
    if (m_multiSelect && lineEdit()) {
        FillBracket bracket(this);
        const QString c = Caption();
        // The text is written only when it differs, inside a bracket so it is not taken for
        // typing.
        if (lineEdit()->text() != c)
            lineEdit()->setText(c);
    }
}

int TCheckComboBox::autoPopupWidth() const
{
    // Every entry is measured with the combo's font; example: widest text 150 and a scroll bar
    // extent of 16 give 182, plus the box width and gaps in check-list mode, and never less than
    // the combo's own width.
    const QFontMetrics fm(font()); // a bold font measures bold
    int widest = 0;
    const PackedTexts &texts = m_model->texts();
    for (qsizetype r = 0; r < texts.size(); ++r)
        widest = qMax(widest, fm.horizontalAdvance(texts.view(r).toString()));
    // The vertical scroll bar and its thumb.
    int w = widest + 2 * style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (m_multiSelect)
        w += style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + BoxMargin + TextGap;
    return qMax(w, width());
}

void TCheckComboBox::showPopup()
{
    // OnDropDown comes before the popup opens, so handlers can refill the entries first; the width
    // is set afterwards because the base call lays out the popup.
    emit OnDropDown();
    QComboBox::showPopup();
    if (m_autoWidth) {
        QWidget *popup = view()->parentWidget();
        if (popup && popup->isWindow())
            popup->resize(autoPopupWidth(), popup->height());
    }
}

void TCheckComboBox::hidePopup()
{
    QWidget *popup = view()->parentWidget();
    // Read before the base call hides the popup; the caption, OnCloseUp and closedUp follow only a
    // popup that was really open, so repeated hides do not repeat them.
    const bool wasOpen = popup && popup->isVisible();
    QComboBox::hidePopup();
    if (!wasOpen)
        return;
    showCaption();
    emit OnCloseUp();
    closedUp();
}

bool TCheckComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (m_multiSelect) {
        QAbstractItemView *v = view();
        if (watched == v->viewport()) {
            // The viewport excludes the scroll bar, so its clicks keep scrolling.
            switch (event->type()) {
            // Press and double-click are swallowed so the view does not choose the entry; the
            // toggle happens on release at the row under the pointer, and a release over no row is
            // swallowed too.
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                    return true;
                break;
            case QEvent::MouseButtonRelease: {
                auto *me = static_cast<QMouseEvent *>(event);
                if (me->button() != Qt::LeftButton)
                    break;
                const QModelIndex i = v->indexAt(me->position().toPoint());
                if (i.isValid())
                    toggle(i.row());
                return true;
            }
            default: break;
            }
        } else if (watched == v && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Space) {
                // With no current row the row is -1, which toggle ignores.
                toggle(v->currentIndex().row());
                return true;
            }
            if (key == Qt::Key_Enter || key == Qt::Key_Return) {
                hidePopup(); // closing a check list chooses nothing
                return true;
            }
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TCheckComboBox::keyPressEvent(QKeyEvent *event)
{
    // Stepping through a check list would choose an entry.
    if (m_multiSelect && isNavigationKey(event->key()) && !(event->modifiers() & Qt::AltModifier)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TCheckComboBox::wheelEvent(QWheelEvent *event)
{
    if (m_multiSelect) {
        // Ignored, so the wheel goes on to the parent instead of changing the entry.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void TCheckComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // The check-list caption is written again when focus leaves.
    showCaption();
}
