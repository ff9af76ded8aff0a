// Lookup lists read from dictionary tables in both dialects.
#include "actions/LookupList.h"
#include "settings/Lang.h"
#include "support/DialectFixture.h"

namespace {

using LookupListOnDatabase = DialectFixture;

TEST_P(LookupListOnDatabase, ItemsFollowTheFieldType)
{
    // Sets the language defaults that the boolean items' "Yes" and "No" texts below are compared
    // against.
    SetLangDefaults(false);
    app.ProjectFolder = project.path();
    createTables("[towns]\nisdictionary=1\n-title=TEXT\n_big=BOOLEAN\n_founded=DATE\n_fee=CURRENCY\n@1fee=\"($ )\"\n"
                 "%label=title\n");
    // The table name is quoted with the dialect's own quote character, so the same statement runs
    // on both databases.
    const QString q = dialect().quoteChar();
    db().exec(
        QStringLiteral("INSERT INTO %1towns%1 (title, big, founded, fee) VALUES ('Lviv', 1, '1256-01-01', 1234.5), "
                       "('Kyiv', 0, NULL, NULL), ('Odesa', NULL, '1794-09-02', 7)")
            .arg(q));

    // The three rows get ids 1 Lviv, 2 Kyiv and 3 Odesa. With true the items are sorted by text
    // after a leading empty item with id -1, giving Kyiv 2, Lviv 1, Odesa 3. indexOf looks up an
    // id's position, so id 3 is at position 3 and an absent id gives -1.
    const LookupItems byTitle = FillLookupList(db(), app.schema, QStringLiteral("towns"), QStringLiteral("title"), true,
                                               QStringLiteral("TEXT"));
    EXPECT_EQ(byTitle.texts,
              (QStringList{QString(), QStringLiteral("Kyiv"), QStringLiteral("Lviv"), QStringLiteral("Odesa")}));
    EXPECT_EQ(byTitle.ids, (QList<qint64>{-1, 2, 1, 3}));
    EXPECT_EQ(byTitle.indexOf(3), 3);
    EXPECT_EQ(byTitle.indexOf(99), -1);

    const LookupItems big = FillLookupList(db(), app.schema, QStringLiteral("towns"), QStringLiteral("big"), false,
                                           QStringLiteral("BOOLEAN"));
    // With false the rows keep id order: empty first item, Lviv 1 as Yes, Kyiv 0 as No, and
    // Odesa's NULL as an empty text.
    EXPECT_EQ(big.texts, (QStringList{QString(), QStringLiteral("Yes"), QStringLiteral("No"), QString()}));

    const LookupItems fee = FillLookupList(db(), app.schema, QStringLiteral("towns"), QStringLiteral("fee"), false,
                                           QStringLiteral("CURRENCY"));
    ASSERT_EQ(fee.texts.size(), 4);
    // Lviv's 1234.5 is formatted with the "$ " prefix from the table definition, while Kyiv's NULL
    // fee stays empty.
    EXPECT_TRUE(fee.texts[1].startsWith(QStringLiteral("$ "))) << fee.texts[1].toStdString();
    EXPECT_EQ(fee.texts[2], QString());

    // A calculated field shows its expression's value.
    const LookupItems label = FillLookupList(db(), app.schema, QStringLiteral("towns"), QStringLiteral("label"), true,
                                             QStringLiteral("CALC"));
    EXPECT_EQ(label.texts.mid(1),
              (QStringList{QStringLiteral("Kyiv"), QStringLiteral("Lviv"), QStringLiteral("Odesa")}));

    // Dates: an empty value is an empty item on SQLite and no item on MySQL.
    const LookupItems founded = FillLookupList(db(), app.schema, QStringLiteral("towns"), QStringLiteral("founded"),
                                               false, QStringLiteral("DATE"));
    // The first value is true for MySQL, where Kyiv's NULL date gives no item, leaving 3 texts
    // instead of 4; item 1 is Lviv's date.
    EXPECT_EQ(founded.texts.size(), GetParam() ? 3 : 4);
    EXPECT_FALSE(founded.texts[1].isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothDialects, LookupListOnDatabase, ::testing::Values(false, true), DialectName);

} // namespace
