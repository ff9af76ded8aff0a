#pragma once
// The record grid's rows, stored a column at a time: a text column is one vector of strings,
// a number or date column one vector of doubles, a list column one vector of item indexes.
// No object per cell, so a million rows cost little more than their text.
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
        int alignment = 0; // Qt::Alignment of the cells, 0 for the kind's own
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
    };

    explicit GridModel(QObject *parent = nullptr);

    // Removes all rows and columns.
    void clear();
    void clearRows();
    int addColumn(const Column &column);
    void removeColumnAt(int c);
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
    bool isEmpty(int row, int c) const;
    double number(int row, int c) const;
    int itemIndex(int row, int c) const; // list columns: the item index, -1 for none

    // Reorders the rows by one column: numbers, dates and times by value, the rest by the
    // shown text (case-insensitive); empty cells first when ascending. The order is stable.
    void sortRows(int column, bool ascending);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;

private:
    QString textOf(const Column &col, int row) const;
    std::vector<Column> m_columns;
    int m_rows = 0;
    bool m_filling = false;
};
