#include "controls/GridModel.h"

#include "db/SqlLiterals.h"
#include "util/FormatFloat.h"

#include <QLocale>

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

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
        c.text.clear();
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
    case Kind::Text: added.text.assign(size_t(m_rows), QString()); break;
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

void GridModel::beginFill(int expectedRows)
{
    beginResetModel();
    m_filling = true;
    for (Column &c : m_columns) {
        switch (c.kind) {
        case Kind::Text: c.text.reserve(size_t(expectedRows)); break;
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
        case Kind::Text: c.text.emplace_back(); break;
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
    if (col.kind == Kind::Text)
        col.text[size_t(row)] = text;
    if (!m_filling)
        emit dataChanged(createIndex(row, c), createIndex(row, c));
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
    case Kind::Text: col.text[size_t(row)].clear(); break;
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
    case Kind::Text: return col.text[size_t(row)].isEmpty();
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

int GridModel::index(int row, int c) const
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
    case Kind::Text: return col.text[size_t(row)];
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
