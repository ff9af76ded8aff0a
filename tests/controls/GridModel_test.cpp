// The column store behind the record grid.
#include "controls/GridModel.h"

#include <gtest/gtest.h>

TEST(GridModel, ColumnsOfEachKindStoreAndShowTheirCells)
{
    GridModel m;
    GridModel::Column text;
    text.caption = QStringLiteral("Name");
    GridModel::Column number;
    number.kind = GridModel::Kind::Number;
    number.formatMask = QStringLiteral("0.00");
    number.textBefore = QStringLiteral("$ ");
    GridModel::Column list;
    list.kind = GridModel::Kind::List;
    // The first item is empty, so index 0 shows nothing and index 1 shows "Yes".
    list.items = {QString(), QStringLiteral("Yes"), QStringLiteral("No")};
    GridModel::Column counter;
    counter.kind = GridModel::Kind::Increment;
    GridModel::Column date;
    date.kind = GridModel::Kind::Date;
    date.FieldType = QStringLiteral("DATE");
    for (const auto &c : {text, number, list, counter, date})
        m.addColumn(c);

    m.beginFill(2);
    for (int r = 0; r < 2; ++r) {
        const int row = m.appendRow();
        m.setText(row, 0, QStringLiteral("row %1").arg(r));
        if (r == 0) {
            m.setNumber(row, 1, 1234.5);
            m.setIndex(row, 2, 1);
            m.setNumber(row, 4, 0.0); // the zero date shows as nothing
        } else {
            m.setIndex(row, 2, 7); // out of range: no item
            m.setNumber(row, 4, 46000.0);
        }
    }
    m.endFill();

    ASSERT_EQ(m.rowCount(), 2);
    ASSERT_EQ(m.columnCount(), 5);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(m.text(0, 0), QStringLiteral("row 0"));
    // The mask formats 1234.5 as "1234.50", and the column's textBefore "$ " is put in front of
    // it.
    EXPECT_EQ(m.text(0, 1), QStringLiteral("$ 1234.50"));
    EXPECT_TRUE(m.isEmpty(1, 1));
    // A number cell that was never written stays empty and shows no prefix, not "$ " alone.
    EXPECT_EQ(m.text(1, 1), QString());
    EXPECT_EQ(m.text(0, 2), QStringLiteral("Yes"));
    // Index 7 is past the three items, so it reads back as -1.
    EXPECT_EQ(m.itemIndex(1, 2), -1);
    // The Increment column is never written, yet the second row shows "2".
    EXPECT_EQ(m.text(1, 3), QStringLiteral("2"));
    EXPECT_EQ(m.text(0, 4), QString());
    // A nonzero DATE value shows some text; its exact form is not pinned here.
    EXPECT_FALSE(m.text(1, 4).isEmpty());
    EXPECT_EQ(m.text(5, 0), QString()); // outside the rows

    // A column added later is empty in every existing row; cell changes are announced.
    const int added = m.addColumn(GridModel::Column{});
    // addColumn returns the new column's index, and rows filled before it read as empty there.
    EXPECT_EQ(m.text(1, added), QString());
    int changed = 0;
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    m.setText(1, added, QStringLiteral("x"));
    // One setText on one cell emits exactly one dataChanged.
    EXPECT_EQ(changed, 1);

    // clearRows drops the rows but keeps all six columns; clear below removes the columns as well.
    m.clearRows();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 6);
    m.clear();
    EXPECT_EQ(m.columnCount(), 0);
}

TEST(GridModel, PackedTextKeepsEveryCellWhateverTheOrderOfWrites)
{
    GridModel m;
    m.addColumn(GridModel::Column{});
    m.addColumn(GridModel::Column{});
    m.beginFill();
    // The UTF-8 bytes of non-ASCII text go in with their byte length, which is larger than the
    // character count.
    const QByteArray cyrillic = QStringLiteral("Київ").toUtf8();
    for (int r = 0; r < 3; ++r) {
        const int row = m.appendRow();
        const QByteArray ascii = "row" + QByteArray::number(r);
        m.setTextUtf8(row, 0, ascii.constData(), ascii.size());
        m.setTextUtf8(row, 1, cyrillic.constData(), cyrillic.size());
    }
    m.endFill();
    // Rewriting an earlier row after later rows are stored, emptying a cell and calling setEmpty
    // must leave every other cell as written. The checks on row 2 and on column 1 prove this.
    m.setText(0, 0, QStringLiteral("changed later")); // not the last row
    m.setText(2, 1, QString());                       // emptied
    m.setEmpty(1, 0);
    EXPECT_EQ(m.text(0, 0), QStringLiteral("changed later"));
    EXPECT_TRUE(m.isEmpty(1, 0));
    EXPECT_EQ(m.text(2, 0), QStringLiteral("row2"));
    EXPECT_EQ(m.text(0, 1), QStringLiteral("Київ"));
    EXPECT_EQ(m.text(1, 1), QStringLiteral("Київ"));
    EXPECT_TRUE(m.isEmpty(2, 1));
}
