/*
 * A Qt table model that stores the grid column by column. Each Column keeps per-row stores chosen
 * by its kind: text in one flat UTF-16 buffer with start offsets plus a hash of overriding texts,
 * numbers with an empty flag, list item indices, or images. Per-cell styles are kept sparsely.
 * Rows are loaded between beginFill and endFill. In that phase appendRow gives every column an
 * empty cell, the set* calls fill it, and per-cell change signals are held back. sortRows and
 * rebuildRows both reorder through permute, which rebuilds every per-row store together. Optional
 * level and collapsed vectors add a tree; each stays empty until a non-default value is set.
 */
#include "controls/GridModel.h"

#include "db/SqlLiterals.h"
#include "util/FormatFloat.h"

#include <QBrush>
#include <QFont>
#include <QLocale>
#include <algorithm>

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) { }

// A text in the edited hash overrides the buffer. Otherwise the row spans from its start to the
// next row's start, or to the buffer end for the last row. With chars "abcde", starts {0,2,2} and
// three rows, the rows read "ab", "" and "cde".
QString GridModel::textOf(const Column &col, int row) const
{
    auto it = col.edited.constFind(row);
    if (it != col.edited.constEnd())
        return *it;
    const quint32 start = col.starts[size_t(row)];
    const quint32 end = row + 1 < m_rows ? col.starts[size_t(row) + 1] : quint32(col.chars.size());
    return QString(reinterpret_cast<const QChar *>(col.chars.data() + start), qsizetype(end - start));
}

void GridModel::clear()
{
    beginResetModel();
    m_columns.clear();
    m_levels.clear();
    m_collapsed.clear();
    m_rows = 0;
    endResetModel();
}

// Keeps every column's definition and drops only per-row data, unlike clear, which also removes
// the columns.
void GridModel::clearRows()
{
    beginResetModel();
    for (Column &c : m_columns) {
        c.chars.clear();
        c.starts.clear();
        c.edited.clear();
        c.number.clear();
        c.empty.clear();
        c.index.clear();
        c.pictures.clear();
        c.styles.clear();
    }
    m_levels.clear();
    m_collapsed.clear();
    m_rows = 0;
    endResetModel();
}

int GridModel::addColumn(const Column &column) { return insertColumnAt(int(m_columns.size()), column); }

int GridModel::insertColumnAt(int at, const Column &column)
{
    // The position is clamped, so with four columns, -3 inserts first and 99 inserts last.
    const int c = std::clamp(at, 0, int(m_columns.size()));
    // During a fill, the reset that beginFill started covers the insert, so no column signals are
    // sent.
    if (!m_filling)
        beginInsertColumns(QModelIndex(), c, c);
    Column &added = *m_columns.insert(m_columns.begin() + c, column);
    // A column added to a grid with rows starts empty in every row.
    added.chars.clear();
    added.edited.clear();
    added.styles.clear();
    added.number.clear();
    added.empty.clear();
    added.index.clear();
    added.pictures.clear();
    // The new column gets one empty cell per existing row: all text starts are 0 with an empty
    // buffer, numbers are flagged empty and list indices are -1. Increment columns store nothing
    // because text() derives their value.
    switch (added.kind) {
    case Kind::Text: added.starts.assign(size_t(m_rows), 0); break;
    case Kind::Number:
    case Kind::Date:
    case Kind::Time:
        added.number.assign(size_t(m_rows), 0.0);
        added.empty.assign(size_t(m_rows), true);
        break;
    case Kind::List: added.index.assign(size_t(m_rows), -1); break;
    case Kind::Graphic: added.pictures.assign(size_t(m_rows), QImage()); break;
    case Kind::Increment: break;
    }
    if (!m_filling)
        endInsertColumns();
    return c;
}

void GridModel::moveColumn(int from, int to)
{
    const int n = int(m_columns.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    beginResetModel();
    // The target index counts after the removal, so moving 0 to 2 in [A,B,C] gives [B,C,A].
    Column moved = std::move(m_columns[size_t(from)]);
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, std::move(moved));
    endResetModel();
}

void GridModel::removeColumnAt(int c)
{
    if (c < 0 || c >= int(m_columns.size()))
        return;
    beginRemoveColumns(QModelIndex(), c, c);
    m_columns.erase(m_columns.begin() + c);
    endRemoveColumns();
}

// Only reserves space and does not remove existing rows. It must be paired with endFill, which
// closes the reset and lets signals flow again.
void GridModel::beginFill(int expectedRows)
{
    beginResetModel();
    m_filling = true;
    for (Column &c : m_columns) {
        switch (c.kind) {
        case Kind::Text: c.starts.reserve(size_t(expectedRows)); break;
        case Kind::Number:
        case Kind::Date:
        case Kind::Time:
            c.number.reserve(size_t(expectedRows));
            c.empty.reserve(size_t(expectedRows));
            break;
        case Kind::List: c.index.reserve(size_t(expectedRows)); break;
        default: break;
        }
    }
}

int GridModel::appendRow()
{
    for (Column &c : m_columns) {
        switch (c.kind) {
        // The new row's start is the current buffer end, so its text is empty until setText grows
        // the buffer in place.
        case Kind::Text: c.starts.push_back(quint32(c.chars.size())); break;
        case Kind::Number:
        case Kind::Date:
        case Kind::Time:
            c.number.push_back(0.0);
            c.empty.push_back(true);
            break;
        case Kind::List: c.index.push_back(-1); break;
        case Kind::Graphic: c.pictures.emplace_back(); break;
        case Kind::Increment: break;
        }
    }
    // The level and collapsed vectors are extended only when already in use, so each is either
    // empty or exactly one entry per row.
    if (!m_levels.empty())
        m_levels.push_back(0);
    if (!m_collapsed.empty())
        m_collapsed.push_back(false);
    return m_rows++;
}

void GridModel::endFill()
{
    m_filling = false;
    endResetModel();
}

void GridModel::setText(int row, int c, const QString &text)
{
    Column &col = m_columns[size_t(c)];
    if (col.kind == Kind::Text) {
        // The last row's empty cell grows in place; any other cell is kept aside.
        if (row == m_rows - 1 && col.starts[size_t(row)] == col.chars.size() && !col.edited.contains(row))
            col.chars.insert(col.chars.end(), text.utf16(), text.utf16() + text.size());
        else
            col.edited.insert(row, text);
    }
    // For non-text kinds nothing is stored, but the change signal is still sent.
    if (!m_filling)
        emit dataChanged(createIndex(row, c), createIndex(row, c));
}

void GridModel::setTextUtf8(int row, int c, const char *data, qsizetype size)
{
    Column &col = m_columns[size_t(c)];
    const bool inPlace = col.kind == Kind::Text && row == m_rows - 1 && col.starts[size_t(row)] == col.chars.size()
        && !col.edited.contains(row);
    if (inPlace) {
        // Plain ASCII, by far the common case, widens byte by byte.
        qsizetype i = 0;
        // When every byte is below 0x80, each byte is already one UTF-16 unit and is copied
        // without decoding. Any other text, or a cell that cannot grow in place, goes through
        // fromUtf8 and setText.
        while (i < size && uchar(data[i]) < 0x80)
            ++i;
        if (i == size) {
            const size_t at = col.chars.size();
            col.chars.resize(at + size_t(size));
            for (qsizetype k = 0; k < size; ++k)
                col.chars[at + size_t(k)] = char16_t(uchar(data[k]));
            if (!m_filling)
                emit dataChanged(createIndex(row, c), createIndex(row, c));
            return;
        }
    }
    setText(row, c, QString::fromUtf8(data, size));
}

void GridModel::setNumber(int row, int c, double value)
{
    Column &col = m_columns[size_t(c)];
    // Kinds without a number store ignore the value. Storing a value also clears the cell's empty
    // flag.
    if (col.kind == Kind::Number || col.kind == Kind::Date || col.kind == Kind::Time) {
        col.number[size_t(row)] = value;
        col.empty[size_t(row)] = false;
    }
    if (!m_filling)
        emit dataChanged(createIndex(row, c), createIndex(row, c));
}

void GridModel::setEmpty(int row, int c)
{
    Column &col = m_columns[size_t(c)];
    switch (col.kind) {
    case Kind::Text:
        // An already empty text cell gets no override, so an empty last row can still grow in
        // place later.
        if (!textOf(col, row).isEmpty())
            col.edited.insert(row, QString());
        break;
    case Kind::Number:
    case Kind::Date:
    // Only the flag is set; the old number stays stored and number() still returns it.
    case Kind::Time: col.empty[size_t(row)] = true; break;
    case Kind::List: col.index[size_t(row)] = -1; break;
    case Kind::Graphic: col.pictures[size_t(row)] = QImage(); break;
    case Kind::Increment: break;
    }
    if (!m_filling)
        emit dataChanged(createIndex(row, c), createIndex(row, c));
}

void GridModel::setIndex(int row, int c, int index)
{
    Column &col = m_columns[size_t(c)];
    if (col.kind == Kind::List)
        col.index[size_t(row)] = (index >= 0 && index < col.items.size()) ? index : -1;
    if (!m_filling)
        emit dataChanged(createIndex(row, c), createIndex(row, c));
}

void GridModel::setPicture(int row, int c, const QImage &picture)
{
    Column &col = m_columns[size_t(c)];
    if (col.kind == Kind::Graphic)
        col.pictures[size_t(row)] = picture;
    if (!m_filling)
        emit dataChanged(createIndex(row, c), createIndex(row, c));
}

bool GridModel::isEmpty(int row, int c) const
{
    const Column &col = m_columns[size_t(c)];
    switch (col.kind) {
    case Kind::Text: return textOf(col, row).isEmpty();
    case Kind::Number:
    case Kind::Date:
    case Kind::Time: return col.empty[size_t(row)];
    case Kind::List: return col.index[size_t(row)] < 0;
    case Kind::Graphic: return col.pictures[size_t(row)].isNull();
    case Kind::Increment: return false;
    }
    return true;
}

double GridModel::number(int row, int c) const
{
    const Column &col = m_columns[size_t(c)];
    // Kinds without a number store give 0 here, and an emptied cell still returns its stored
    // value.
    return col.number.empty() ? 0.0 : col.number[size_t(row)];
}

int GridModel::itemIndex(int row, int c) const
{
    const Column &col = m_columns[size_t(c)];
    return col.kind == Kind::List ? col.index[size_t(row)] : -1;
}

QString GridModel::text(int row, int c) const
{
    if (row < 0 || row >= m_rows || c < 0 || c >= int(m_columns.size()))
        return QString();
    const Column &col = m_columns[size_t(c)];
    switch (col.kind) {
    case Kind::Text: return textOf(col, row);
    // Increment cells show the 1-based row number.
    case Kind::Increment: return QString::number(row + 1);
    case Kind::List: {
        const int i = col.index[size_t(row)];
        return i >= 0 && i < col.items.size() ? col.items[i] : QString();
    }
    case Kind::Number:
        if (col.empty[size_t(row)])
            return QString();
        if (col.checkBox)
            return col.number[size_t(row)] != 0.0 ? QStringLiteral("True") : QStringLiteral("False");
        return col.textBefore
            + (col.formatMask.isEmpty() ? plainNumber(col, col.number[size_t(row)])
                                        : FormatFloat(col.formatMask, col.number[size_t(row)]))
            + col.textAfter;
    case Kind::Date:
    case Kind::Time: {
        // A date or time value of 0.0 counts as empty, just like an empty flag.
        if (col.empty[size_t(row)] || col.number[size_t(row)] == 0.0)
            return QString(); // the zero date shows as nothing
        const QDateTime dt = FromTDateTime(col.number[size_t(row)]);
        if (col.kind == Kind::Time)
            return QLocale().toString(dt.time(), QLocale::LongFormat);
        // The column's FieldType decides the form: DATETIME shows date and time, other date
        // columns show the date only, and Time columns the long-format time.
        if (col.FieldType == QLatin1String("DATETIME"))
            return QLocale().toString(dt, QLocale::ShortFormat);
        return QLocale().toString(dt.date(), QLocale::ShortFormat);
    }
    case Kind::Graphic: return QString();
    }
    return QString();
}

QString GridModel::plainNumber(const Column &col, double value)
{
    QLocale locale;
    if (col.FieldType != QLatin1String("CURRENCY"))
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // Uses up to 15 significant digits in the current locale. Group separators are left out except
    // for CURRENCY fields, so 1234567.5 shows as "1234567.5" in an English locale, or
    // "1,234,567.5" for currency.
    return locale.toString(value, 'g', 15);
}

int GridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int GridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Column &col = m_columns[size_t(index.column())];
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        if (col.checkBox)
            return QVariant(); // the check mark says it
        return text(row, index.column());
    case Qt::CheckStateRole:
        if (!col.checkBox)
            return QVariant();
        // An empty cell reads as unchecked.
        return (!col.empty[size_t(row)] && col.number[size_t(row)] != 0.0) ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole: {
        const CellStyle *s = cellStyle(row, index.column());
        // A cell style colour other than clNone wins over the column colour. An invalid resulting
        // QColor gives no brush, so the view keeps its default.
        const int vcl = s && s->color != VclColor::clNone ? s->color : col.color;
        const QColor c = VclColor::toQColor(vcl);
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    case Qt::ForegroundRole: {
        const CellStyle *s = cellStyle(row, index.column());
        const QColor c = s ? VclColor::toQColor(s->textColor) : QColor();
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    case Qt::FontRole: {
        const CellStyle *s = cellStyle(row, index.column());
        if (!s || !s->fontStyle)
            return QVariant();
        QFont f;
        // fontStyle is a bit set: 1 bold, 2 italic, 4 underline, 8 strikeout. Zero means the
        // default font, returned above as no value.
        f.setBold(s->fontStyle & 1);
        f.setItalic(s->fontStyle & 2);
        f.setUnderline(s->fontStyle & 4);
        f.setStrikeOut(s->fontStyle & 8);
        return f;
    }
    case Qt::ToolTipRole: {
        const CellStyle *s = cellStyle(row, index.column());
        return s && !s->hint.isEmpty() ? QVariant(s->hint) : QVariant();
    }
    case LevelRole: return level(row);
    case HasChildrenRole: return rowHasChildren(row);
    case ExpandedRole: return isExpanded(row);
    case Qt::DecorationRole:
        if (col.kind == Kind::Graphic)
            return col.pictures[size_t(index.row())];
        return QVariant();
    case Qt::TextAlignmentRole:
        // A non-zero column alignment wins; otherwise Number and Increment columns are
        // right-aligned.
        if (col.alignment)
            return col.alignment;
        if (col.kind == Kind::Number || col.kind == Kind::Increment)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default: return QVariant();
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(m_columns.size()))
        return m_columns[size_t(section)].caption;
    // Vertical headers and other roles fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool GridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return false;
    if (role != Qt::EditRole && role != Qt::DisplayRole)
        return false;
    m_columns[size_t(section)].caption = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void GridModel::sortRows(int column, bool ascending)
{
    // Out-of-range columns and grids with fewer than two rows are left as they are.
    if (column < 0 || column >= int(m_columns.size()) || m_rows < 2)
        return;
    const Column &key = m_columns[size_t(column)];
    std::vector<int> order(static_cast<size_t>(m_rows));
    for (int i = 0; i < m_rows; ++i)
        order[size_t(i)] = i;
    const bool numeric = key.kind == Kind::Number || key.kind == Kind::Date || key.kind == Kind::Time;
    // Increment columns show row numbers, so sorting by them leaves the order as it is.
    if (key.kind == Kind::Increment)
        return;
    if (numeric) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const bool ea = key.empty[size_t(a)], eb = key.empty[size_t(b)];
            // Empty cells go first when ascending and last when descending. stable_sort keeps rows
            // with equal keys in their previous order.
            if (ea != eb)
                return ascending ? ea : eb;
            const double va = key.number[size_t(a)], vb = key.number[size_t(b)];
            return ascending ? va < vb : vb < va;
        });
    } else {
        // Display texts are computed once per row before sorting, so List columns sort by item
        // text. The comparison ignores case but is not locale-aware.
        std::vector<QString> texts(static_cast<size_t>(m_rows));
        for (int i = 0; i < m_rows; ++i)
            texts[size_t(i)] = text(i, column);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = QString::compare(texts[size_t(a)], texts[size_t(b)], Qt::CaseInsensitive);
            return ascending ? c < 0 : c > 0;
        });
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each column is rebuilt in the new order (the view keeps no per-row objects to move).
    permute(order);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// New row r takes old row sources[r], or starts empty for -1. Every per-row store is rebuilt
// in the new order, so cells, styles, levels and collapsed rows travel together.
void GridModel::permute(const std::vector<int> &sources)
{
    // sources may be shorter or longer than the current row count and may repeat a row. For
    // {2,-1,0}, new row 0 is old row 2, row 1 is empty and row 2 is old row 0.
    const int n = int(sources.size());
    // valid and the span computation below use the old row count, which is why m_rows changes only
    // at the end.
    auto valid = [this](int from) { return from >= 0 && from < m_rows; };
    for (Column &c : m_columns) {
        switch (c.kind) {
        case Kind::Text: {
            std::vector<char16_t> chars;
            std::vector<quint32> starts;
            QHash<int, QString> edited;
            chars.reserve(c.chars.size());
            starts.reserve(static_cast<size_t>(n));
            for (int r = 0; r < n; ++r) {
                const int from = sources[size_t(r)];
                starts.push_back(quint32(chars.size()));
                if (!valid(from))
                    continue;
                auto it = c.edited.constFind(from);
                if (it != c.edited.constEnd()) {
                    edited.insert(r, *it);
                    continue;
                }
                const quint32 b = c.starts[size_t(from)];
                const quint32 e = from + 1 < m_rows ? c.starts[size_t(from) + 1] : quint32(c.chars.size());
                // The buffer is rebuilt compactly from only the surviving rows. Overridden texts
                // stay in the hash under their new row.
                chars.insert(chars.end(), c.chars.begin() + b, c.chars.begin() + e);
            }
            c.chars.swap(chars);
            c.starts.swap(starts);
            c.edited.swap(edited);
            break;
        }
        case Kind::Number:
        case Kind::Date:
        case Kind::Time: {
            std::vector<double> number(static_cast<size_t>(n), 0.0);
            std::vector<bool> empty(static_cast<size_t>(n), true);
            for (int r = 0; r < n; ++r) {
                const int from = sources[size_t(r)];
                if (!valid(from))
                    continue;
                number[size_t(r)] = c.number[size_t(from)];
                empty[size_t(r)] = c.empty[size_t(from)];
            }
            c.number.swap(number);
            c.empty.swap(empty);
            break;
        }
        case Kind::List: {
            std::vector<int> index(static_cast<size_t>(n), -1);
            for (int r = 0; r < n; ++r)
                if (valid(sources[size_t(r)]))
                    index[size_t(r)] = c.index[size_t(sources[size_t(r)])];
            c.index.swap(index);
            break;
        }
        case Kind::Graphic: {
            std::vector<QImage> pictures(static_cast<size_t>(n));
            for (int r = 0; r < n; ++r)
                if (valid(sources[size_t(r)]))
                    pictures[size_t(r)] = c.pictures[size_t(sources[size_t(r)])];
            c.pictures.swap(pictures);
            break;
        }
        case Kind::Increment: break;
        }
        if (!c.styles.isEmpty()) {
            QHash<int, CellStyle> styles;
            for (int r = 0; r < n; ++r) {
                // A -1 source finds no style, because setCellStyle never stores a negative row.
                auto it = c.styles.constFind(sources[size_t(r)]);
                if (it != c.styles.constEnd())
                    styles.insert(r, *it);
            }
            c.styles.swap(styles);
        }
    }
    if (!m_levels.empty()) {
        std::vector<int> levels(static_cast<size_t>(n), 0);
        bool any = false;
        for (int r = 0; r < n; ++r) {
            levels[size_t(r)] = level(sources[size_t(r)]);
            any = any || levels[size_t(r)] != 0;
        }
        // If every level is 0 after the reorder, the vector is dropped, keeping the rule that an
        // empty vector means all rows are at level 0.
        if (any)
            m_levels.swap(levels);
        else
            m_levels.clear();
    }
    if (!m_collapsed.empty()) {
        std::vector<bool> collapsed(static_cast<size_t>(n), false);
        for (int r = 0; r < n; ++r)
            collapsed[size_t(r)] = !isExpanded(sources[size_t(r)]);
        m_collapsed.swap(collapsed);
    }
    m_rows = n;
}

void GridModel::rebuildRows(const std::vector<int> &sources)
{
    // A full reset is used because the row count can change, which the layout signals in sortRows
    // do not allow.
    beginResetModel();
    permute(sources);
    endResetModel();
}

const GridModel::CellStyle *GridModel::cellStyle(int row, int c) const
{
    if (c < 0 || c >= int(m_columns.size()))
        return nullptr;
    const Column &col = m_columns[size_t(c)];
    if (col.styles.isEmpty())
        return nullptr;
    auto it = col.styles.constFind(row);
    // The pointer points into the column's style hash, so it is good only until that hash next
    // changes.
    return it == col.styles.constEnd() ? nullptr : &*it;
}

void GridModel::setCellStyle(int row, int c, const CellStyle &style)
{
    if (row < 0 || row >= m_rows || c < 0 || c >= int(m_columns.size()))
        return;
    Column &col = m_columns[size_t(c)];
    // A plain style removes the entry, keeping the hash sparse and letting cellStyle return null
    // for plain cells.
    if (style.isPlain())
        col.styles.remove(row);
    else
        col.styles.insert(row, style);
    if (!m_filling)
        emit dataChanged(createIndex(row, c), createIndex(row, c));
}

int GridModel::level(int row) const { return row >= 0 && size_t(row) < m_levels.size() ? m_levels[size_t(row)] : 0; }

void GridModel::setLevel(int row, int level)
{
    if (row < 0 || row >= m_rows)
        return;
    // Negative levels become 0. The vector is created, padded with zeros to the row count, only
    // for the first non-zero level.
    level = std::max(0, level);
    if (m_levels.empty() && level == 0)
        return;
    m_levels.resize(size_t(m_rows), 0);
    m_levels[size_t(row)] = level;
}

bool GridModel::isExpanded(int row) const
{
    return !(row >= 0 && size_t(row) < m_collapsed.size() && m_collapsed[size_t(row)]);
}

void GridModel::setExpanded(int row, bool expanded)
{
    if (row < 0 || row >= m_rows)
        return;
    if (m_collapsed.empty() && expanded)
        return;
    m_collapsed.resize(size_t(m_rows), false);
    m_collapsed[size_t(row)] = !expanded;
    // The whole row is reported as changed, covering every column that may show the expand state.
    if (!m_filling && !m_columns.empty())
        emit dataChanged(createIndex(row, 0), createIndex(row, int(m_columns.size()) - 1));
}

// A row has children when the next row is deeper. With levels {0,1,1,0}, row 0 has children and
// row 1 does not.
bool GridModel::rowHasChildren(int row) const { return row >= 0 && row + 1 < m_rows && level(row + 1) > level(row); }

// Returns the first row after the subtree, that is, the next row that is not deeper. With levels
// {0,1,2,1,0}, subtreeEnd(1) is 3. An out-of-range row returns itself.
int GridModel::subtreeEnd(int row) const
{
    if (row < 0 || row >= m_rows)
        return row;
    const int l = level(row);
    int end = row + 1;
    while (end < m_rows && level(end) > l)
        ++end;
    return end;
}

bool GridModel::hiddenByCollapse(int row) const
{
    if (m_levels.empty() || m_collapsed.empty() || row <= 0 || row >= m_rows)
        return false;
    int need = level(row); // the next ancestor has a level below this
    // Walking upward, each row with a lower level than need is the next ancestor. For levels
    // {0,1,2} with row 0 collapsed, row 2 passes expanded row 1 (need becomes 1) and then reaches
    // row 0, so it is hidden. The walk stops once need reaches level 0.
    for (int r = row - 1; r >= 0 && need > 0; --r) {
        const int l = level(r);
        if (l < need) {
            if (!isExpanded(r))
                return true;
            need = l;
        }
    }
    return false;
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < int(m_columns.size())) {
        const Column &col = m_columns[size_t(index.column())];
        if (col.checkBox)
            f |= Qt::ItemIsUserCheckable;
        else if (col.editable)
            f |= Qt::ItemIsEditable; // the grid still asks AllowEdit and the script
    }
    return f;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only check-state changes on checkbox columns within the rows are accepted; all other edits
    // are refused here.
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() >= int(m_columns.size())
        || !m_columns[size_t(index.column())].checkBox || index.row() >= m_rows)
        return false;
    // Qt::Checked stores 1 and any other state stores 0. setNumber also clears the empty flag and
    // sends dataChanged before checkToggled is emitted.
    setNumber(index.row(), index.column(), value.toInt() == Qt::Checked ? 1.0 : 0.0);
    emit checkToggled(index.row(), index.column());
    return true;
}
