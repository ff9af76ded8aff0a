#pragma once
// The record grid's rows, stored a column at a time: a text column is one vector of strings,
// a number or date column one vector of doubles, a list column one vector of item indexes.
// No object per cell, so a million rows cost little more than their text.
#include "util/VclColor.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { Text, Number, List, Date, Time, Graphic, Increment };

    // What the tree column's delegate asks for besides the standard roles.
    enum Role { LevelRole = Qt::UserRole + 1, HasChildrenRole, ExpandedRole };

    // What a script gave one cell beyond its value. Kept only for cells that have any, so a
    // grid without styled cells pays nothing per row.
    struct CellStyle {
        int color = VclColor::clNone;     // background; clNone for the column's own
        int textColor = VclColor::clNone; // clNone for the view's own
        int fontStyle = 0;                // fsBold 1, fsItalic 2, fsUnderline 4, fsStrikeOut 8
        QString hint;                     // the cell's tooltip
        quint32 object = 0;               // a script object handle kept with the cell
        bool isPlain() const
        {
            return color == VclColor::clNone && textColor == VclColor::clNone && fontStyle == 0 && hint.isEmpty()
                && object == 0;
        }
    };

    struct Column {
        Kind kind = Kind::Text;
        QString caption;
        bool visible = true;
        // What the column shows, for editing, export and scripts.
        QString TableName, FieldName, ForeignKey, ForeignKeyFull, FieldType;
        // Number columns: the mask and the text around the number.
        QString formatMask, textBefore, textAfter;
        // Editing (AllowEdit) may change it; the input row offers no input for it and shows
        // inputCaption instead.
        bool editable = false;
        bool noInput = false;
        QString inputCaption;
        int alignment = 0;            // Qt::Alignment of the cells, 0 for the kind's own
        int color = VclColor::clNone; // background of the column's cells; clNone for the grid's own
        // A Number column holding 0/1 drawn as a check box the user can toggle.
        bool checkBox = false;
        // A Text column whose cells are indented by their row's level, with the expand mark.
        bool tree = false;
        // List columns: the items, and the record id of each (lookup lists).
        QStringList items;
        QList<qint64> itemIds;

        // Text: the cells' characters back to back, each row's start in `starts`; a cell
        // changed after it was filled lives in `edited`.
        std::vector<char16_t> chars;
        std::vector<quint32> starts;
        QHash<int, QString> edited;
        std::vector<double> number;   // Number, Date, Time (TDateTime days)
        std::vector<bool> empty;      // Number, Date, Time: the cell shows nothing
        std::vector<int> index;       // List: item index, -1 for none
        std::vector<QImage> pictures; // Graphic
        QHash<int, CellStyle> styles; // row -> style, for styled cells only
    };

    explicit GridModel(QObject *parent = nullptr);

    // Removes all rows and columns.
    void clear();
    void clearRows();
    int addColumn(const Column &column);
    void removeColumnAt(int c);
    // Inserts a column at position c (0..count), empty in every row.
    int insertColumnAt(int c, const Column &column);
    // Moves column `from` to position `to`, cells and styles with it.
    void moveColumn(int from, int to);
    int columnCountTotal() const { return int(m_columns.size()); }
    Column &column(int c) { return m_columns[size_t(c)]; }
    const Column &column(int c) const { return m_columns[size_t(c)]; }

    // Filling: begin, append cells row by row through the setters, end.
    void beginFill(int expectedRows = 0);
    int appendRow(); // the new row's index
    void setText(int row, int c, const QString &text);
    // The same from UTF-8 bytes, decoded straight into the column (filling from a result).
    void setTextUtf8(int row, int c, const char *data, qsizetype size);
    void setNumber(int row, int c, double value);
    void setEmpty(int row, int c);
    void setIndex(int row, int c, int index);
    void setPicture(int row, int c, const QImage &picture);
    void endFill();

    QString text(int row, int c) const; // what the cell shows
    // A number as a column of this kind shows it without a mask: digit groups only for
    // currency (a year or a quantity reads as typed), in the user's decimal separator.
    static QString plainNumber(const Column &col, double value);
    bool isEmpty(int row, int c) const;
    double number(int row, int c) const;
    int itemIndex(int row, int c) const; // list columns: the item index, -1 for none

    // Reorders the rows by one column: numbers, dates and times by value, the rest by the
    // shown text (case-insensitive); empty cells first when ascending. The order is stable.
    void sortRows(int column, bool ascending);
    // Rebuilds the rows in a new order: new row r takes old row sources[r] with its cells,
    // styles, level and expanded state, or starts empty (level 0) for -1.
    void rebuildRows(const std::vector<int> &sources);

    // Cell styles: nullptr for a plain cell. Setting a plain style removes the entry.
    const CellStyle *cellStyle(int row, int c) const;
    void setCellStyle(int row, int c, const CellStyle &style);

    // Rows as a tree: a row's children follow it with a higher level. Plain grids have level
    // 0 everywhere and every row expanded; nothing is stored until a row differs.
    int level(int row) const;
    void setLevel(int row, int level);
    bool isExpanded(int row) const;
    void setExpanded(int row, bool expanded);
    bool rowHasChildren(int row) const;
    // One past the last row of the row's subtree (its descendants follow it directly).
    int subtreeEnd(int row) const;
    // True when a row above it in its tree is collapsed.
    bool hiddenByCollapse(int row) const;
    bool hasTree() const { return !m_levels.empty(); }

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Check box columns take Qt::CheckStateRole: the user's toggle.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // The user toggled a check box cell (through the view; scripts' own writes do not count).
    void checkToggled(int row, int column);

public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    QString textOf(const Column &col, int row) const;
    void permute(const std::vector<int> &sources);
    std::vector<Column> m_columns;
    std::vector<int> m_levels;     // per row when any row has a level; empty otherwise
    std::vector<bool> m_collapsed; // per row when any row was collapsed; empty otherwise
    int m_rows = 0;
    bool m_filling = false;
};
