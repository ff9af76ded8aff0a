#include "controls/GridModel.h"

#include "db/SqlLiterals.h"
#include "util/FormatFloat.h"

#include <QLocale>
#include <algorithm>

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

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
    m_rows = 0;
    endResetModel();
}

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
    }
    m_rows = 0;
    endResetModel();
}

int GridModel::addColumn(const Column &column)
{
    const int c = int(m_columns.size());
    if (!m_filling)
        beginInsertColumns(QModelIndex(), c, c);
    m_columns.push_back(column);
    Column &added = m_columns.back();
    // A column added to a grid with rows starts empty in every row.
    switch (added.kind) {
    case Kind::Text: added.starts.assign(size_t(m_rows), quint32(added.chars.size())); break;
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

void GridModel::removeColumnAt(int c)
{
    if (c < 0 || c >= int(m_columns.size()))
        return;
    beginRemoveColumns(QModelIndex(), c, c);
    m_columns.erase(m_columns.begin() + c);
    endRemoveColumns();
}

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
        if (!textOf(col, row).isEmpty())
            col.edited.insert(row, QString());
        break;
    case Kind::Number:
    case Kind::Date:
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
    case Kind::Increment: return QString::number(row + 1);
    case Kind::List: {
        const int i = col.index[size_t(row)];
        return i >= 0 && i < col.items.size() ? col.items[i] : QString();
    }
    case Kind::Number:
        if (col.empty[size_t(row)])
            return QString();
        return col.textBefore
            + (col.formatMask.isEmpty() ? QLocale().toString(col.number[size_t(row)], 'g', 15)
                                        : FormatFloat(col.formatMask, col.number[size_t(row)]))
            + col.textAfter;
    case Kind::Date:
    case Kind::Time: {
        if (col.empty[size_t(row)] || col.number[size_t(row)] == 0.0)
            return QString(); // the zero date shows as nothing
        const QDateTime dt = FromTDateTime(col.number[size_t(row)]);
        if (col.kind == Kind::Time)
            return QLocale().toString(dt.time(), QLocale::LongFormat);
        if (col.FieldType == QLatin1String("DATETIME"))
            return QLocale().toString(dt, QLocale::ShortFormat);
        return QLocale().toString(dt.date(), QLocale::ShortFormat);
    }
    case Kind::Graphic: return QString();
    }
    return QString();
}

int GridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int GridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Column &col = m_columns[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole: return text(index.row(), index.column());
    case Qt::DecorationRole:
        if (col.kind == Kind::Graphic)
            return col.pictures[size_t(index.row())];
        return QVariant();
    case Qt::TextAlignmentRole:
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
    if (column < 0 || column >= int(m_columns.size()) || m_rows < 2)
        return;
    const Column &key = m_columns[size_t(column)];
    std::vector<int> order(static_cast<size_t>(m_rows));
    for (int i = 0; i < m_rows; ++i)
        order[size_t(i)] = i;
    const bool numeric = key.kind == Kind::Number || key.kind == Kind::Date || key.kind == Kind::Time;
    if (key.kind == Kind::Increment)
        return;
    if (numeric) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const bool ea = key.empty[size_t(a)], eb = key.empty[size_t(b)];
            if (ea != eb)
                return ascending ? ea : eb;
            const double va = key.number[size_t(a)], vb = key.number[size_t(b)];
            return ascending ? va < vb : vb < va;
        });
    } else {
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
    for (Column &c : m_columns) {
        switch (c.kind) {
        case Kind::Text: {
            std::vector<char16_t> chars;
            std::vector<quint32> starts;
            QHash<int, QString> edited;
            chars.reserve(c.chars.size());
            starts.reserve(static_cast<size_t>(m_rows));
            for (int r = 0; r < m_rows; ++r) {
                const int from = order[size_t(r)];
                starts.push_back(quint32(chars.size()));
                auto it = c.edited.constFind(from);
                if (it != c.edited.constEnd()) {
                    edited.insert(r, *it);
                    continue;
                }
                const quint32 b = c.starts[size_t(from)];
                const quint32 e = from + 1 < m_rows ? c.starts[size_t(from) + 1] : quint32(c.chars.size());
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
            std::vector<double> number(static_cast<size_t>(m_rows));
            std::vector<bool> empty(static_cast<size_t>(m_rows));
            for (int r = 0; r < m_rows; ++r) {
                number[size_t(r)] = c.number[size_t(order[size_t(r)])];
                empty[size_t(r)] = c.empty[size_t(order[size_t(r)])];
            }
            c.number.swap(number);
            c.empty.swap(empty);
            break;
        }
        case Kind::List: {
            std::vector<int> index(static_cast<size_t>(m_rows));
            for (int r = 0; r < m_rows; ++r)
                index[size_t(r)] = c.index[size_t(order[size_t(r)])];
            c.index.swap(index);
            break;
        }
        case Kind::Graphic: {
            std::vector<QImage> pictures(static_cast<size_t>(m_rows));
            for (int r = 0; r < m_rows; ++r)
                pictures[size_t(r)] = c.pictures[size_t(order[size_t(r)])];
            c.pictures.swap(pictures);
            break;
        }
        case Kind::Increment: break;
        }
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
