// Footers, captions and the table of a free SQL text.
#include "controls/GridFooters.h"
#include "controls/GridModel.h"

#include <gtest/gtest.h>

TEST(GridFooters, ParsingAndValues)
{
    // Each comma-separated entry is a formula, a colon, then text with "^" marking where the value
    // goes. An entry's column is its position in the list. With 5 columns, position 5 ("Maximum")
    // has no column and is dropped.
    const QList<GridFooter> f = ParseGridFooters(
        QStringLiteral("Sum:Total ^ USD,Count:^ rows,nothing here,Average:~^,Distinct:^ kinds,Maximum:^"), 5);
    ASSERT_EQ(f.size(), 4); // the third has no "^"; the sixth is past the last column
    EXPECT_EQ(f[0].formula, FooterFormula::Sum);
    EXPECT_EQ(f[0].textBefore, QStringLiteral("Total "));
    EXPECT_EQ(f[0].textAfter, QStringLiteral(" USD"));
    // Dropping "nothing here" does not shift columns. The fifth entry, Distinct, lands at index 3
    // but keeps column 4.
    EXPECT_EQ(f[3].column, 4);

    GridModel m;
    GridModel::Column amount;
    amount.kind = GridModel::Kind::Number;
    amount.formatMask = QStringLiteral("0.00");
    m.addColumn(amount);
    m.addColumn(GridModel::Column{});
    m.beginFill();
    // Three filled rows and a fourth left empty: the sum is 10 + 2.5 - 1 = 11.5, shown through the
    // mask "0.00" as "11.50".
    const double values[] = {10, 2.5, -1};
    const char *kinds[] = {"a", "b", "a"};
    for (int r = 0; r < 4; ++r) {
        const int row = m.appendRow();
        if (r < 3) {
            m.setNumber(row, 0, values[r]);
            m.setText(row, 1, QString::fromLatin1(kinds[r]));
        }
    }
    m.endFill();
    auto text = [&](FooterFormula formula, int column) {
        GridFooter g;
        g.column = column;
        g.formula = formula;
        g.textBefore = QStringLiteral("[");
        g.textAfter = QStringLiteral("]");
        return GridFooterText(m, g);
    };
    EXPECT_EQ(text(FooterFormula::Sum, 0), QStringLiteral("[11.50]"));
    // The count is written as "3", without the column's "0.00" mask.
    EXPECT_EQ(text(FooterFormula::Count, 0), QStringLiteral("[3]")); // the empty row does not count
    // 11.5 / 3 = 3.833 gives "3.83"; dividing by all four rows would give "2.88" instead.
    EXPECT_EQ(text(FooterFormula::Average, 0), QStringLiteral("[3.83]"));
    EXPECT_EQ(text(FooterFormula::Maximum, 0), QStringLiteral("[10.00]"));
    EXPECT_EQ(text(FooterFormula::Minimum, 0), QStringLiteral("[-1.00]"));
    // Column 1 holds "a", "b", "a", which makes two distinct texts.
    EXPECT_EQ(text(FooterFormula::Distinct, 1), QStringLiteral("[2]"));
    EXPECT_EQ(text(FooterFormula::None, 0), QStringLiteral("[]"));
}

TEST(GridFooters, CaptionsAndTheTableOfFreeSql)
{
    // With true, the two-character escapes "\r\n" become a real line break and ";comma" becomes a
    // comma. With false the text comes back untouched.
    EXPECT_EQ(GridCaption(QStringLiteral("Total\\r\\nsum;comma net"), true), QStringLiteral("Total\nsum, net"));
    EXPECT_EQ(GridCaption(QStringLiteral("a;comma b"), false), QStringLiteral("a;comma b"));
    struct Case {
        const char *sql;
        const char *table;
    } cases[] = {
        {"SELECT id, name FROM customers WHERE x", "customers"},
        {"select *\r\n  from \torders", "orders"},
        {"SELECT 1", ""},
        {"SELECT a FROM    items", "items"},
    };
    // The table is the word after FROM, in any letter case and after any run of spaces, tabs or
    // line breaks. Without a FROM the result is empty.
    for (const Case &c : cases)
        EXPECT_EQ(GeneralTableOfSql(QString::fromLatin1(c.sql)), QString::fromLatin1(c.table)) << c.sql;
}
