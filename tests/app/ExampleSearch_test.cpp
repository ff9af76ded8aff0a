// The example project end to end: start-up on each database, its sample data, and the two
// Search buttons of the main window clicked as the user would.
#include "actions/FillDictionaries.h"
#include "app/Globals.h"
#include "app/TfrmMainVorn.h"
#include "controls/TdbButton.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbEdit.h"
#include "controls/TdbStringGridEx.h"
#include "db/Schema.h"
#include "loader/FormsLoader.h"
#include "support/DialectFixture.h"

#include <QFile>

namespace {

class ExampleSearch : public DialectFixture {};

TEST_P(ExampleSearch, SearchButtonsFillTheGrids)
{
    project.copyFrom(QStringLiteral("examples/shop"));
    G().ProjectFolder = project.path();
    if (GetParam())
        db().exec(QStringLiteral("SET foreign_key_checks = 0;"));
    for (const QString &sql : CreateTablesSQL(project.path() + QStringLiteral("tables.ini"), GetParam()))
        db().exec(sql);
    QFile data(project.path() + QStringLiteral("sample-data.sql"));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    for (const QByteArray &line : data.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            db().exec(QString::fromUtf8(line));
    LoadSchema(project.path() + QStringLiteral("tables.ini"));

    TfrmMainVorn main;
    QString error;
    ASSERT_TRUE(LoadForms(&main, project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
    auto *customers = main.findChild<TdbStringGridEx *>(QStringLiteral("gridCustomers"));
    auto *orders = main.findChild<TdbStringGridEx *>(QStringLiteral("gridOrders"));
    ASSERT_TRUE(customers && orders);

    auto texts = [](TdbStringGridEx *g, int c) {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r)
            out << g->model().text(r, c);
        return out;
    };
    main.findChild<TdbButton *>(QStringLiteral("btnSearchCustomers"))->click();
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    ASSERT_EQ(customers->rowCount(), 7);
    EXPECT_EQ(texts(customers, 0).first(), QStringLiteral("Ines Almeida"));
    EXPECT_EQ(texts(customers, 1).first(), QStringLiteral("Porto")); // lookup column
    EXPECT_EQ(customers->model().column(5).textBefore, QStringLiteral("EUR "));
    EXPECT_EQ(customers->footerText(0), QStringLiteral("7 customers"));

    main.findChild<TdbEdit *>(QStringLiteral("edName"))->setText(QStringLiteral("ko"));
    main.findChild<TdbButton *>(QStringLiteral("btnSearchCustomers"))->click();
    EXPECT_EQ(texts(customers, 0), (QStringList{"Olena Kovalenko"}));

    // Chained combos: the country fills the city list, each narrows the search.
    main.findChild<TdbEdit *>(QStringLiteral("edName"))->clear();
    FillDictionaries(QString());
    auto *country = main.findChild<TdbComboBox *>(QStringLiteral("cbCountry"));
    auto *city = main.findChild<TdbComboBox *>(QStringLiteral("cbCity"));
    ASSERT_TRUE(country && city);
    EXPECT_EQ(country->count(), 4); // the empty entry and three countries
    EXPECT_EQ(city->count(), 0);    // a child waits for its parent
    country->setCaption(QStringLiteral("Ukraine"));
    country->DoOnChange();
    EXPECT_EQ(city->count(), 3);
    main.findChild<TdbButton *>(QStringLiteral("btnSearchCustomers"))->click();
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(texts(customers, 0), (QStringList{"Iryna Bondar", "Olena Kovalenko", "Taras Shevchuk"}));
    city->setCaption(QStringLiteral("Lviv"));
    main.findChild<TdbButton *>(QStringLiteral("btnSearchCustomers"))->click();
    EXPECT_EQ(texts(customers, 0), (QStringList{"Taras Shevchuk"}));
    // As a check list: two cities checked give one group of two terms; the empty entry alone
    // gives no condition at all.
    city->setMultiSelect(true);
    city->setCaption(QStringLiteral("Kyiv, Odesa"));
    EXPECT_EQ(city->SelectedCount(), 2);
    main.findChild<TdbButton *>(QStringLiteral("btnSearchCustomers"))->click();
    EXPECT_EQ(texts(customers, 0), (QStringList{"Iryna Bondar", "Olena Kovalenko"}));
    EXPECT_TRUE(customers->dbGetSqlStatement.contains(QStringLiteral(" OR ")));
    city->setCaption(QString());
    city->setChecked(0, false);
    EXPECT_EQ(city->SelectedCount(), 0);
    main.findChild<TdbButton *>(QStringLiteral("btnSearchCustomers"))->click();
    EXPECT_EQ(customers->rowCount(), 3); // the country alone
    EXPECT_FALSE(customers->dbGetSqlStatement.contains(QStringLiteral("()")));
    city->setMultiSelect(false);
    city->setCaption(QStringLiteral("Lviv"));

    // The dictionary refresh reaches the combos of the table, not the children, and the
    // visible grids of the table.
    db().exec(QStringLiteral("INSERT INTO %1countries%1 (name) VALUES ('Spain')").arg(G().QuoteChar));
    db().exec(QStringLiteral("INSERT INTO %1customers%1 (name, id_cities) VALUES ('Taras Junior', 2)").arg(G().QuoteChar));
    main.show();
    FillDictionaries(QStringLiteral("Countries"));
    EXPECT_EQ(country->count(), 5);
    EXPECT_EQ(country->dbItemID(), 1); // the chosen record stays chosen
    EXPECT_EQ(city->count(), 3);
    EXPECT_EQ(customers->rowCount(), 3); // another table's grid is left as it was
    FillDictionaries(QStringLiteral("customers"));
    EXPECT_EQ(texts(customers, 0), (QStringList{"Taras Junior", "Taras Shevchuk"}));
    main.hide();

    main.findChild<TdbButton *>(QStringLiteral("btnSearchOrders"))->click();
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    ASSERT_EQ(orders->rowCount(), 3);
    // Newest first: the button has no dbSortAsc key, and only the exact text "True" sorts up.
    EXPECT_EQ(texts(orders, 2), (QStringList{"Joao Ferreira", "Marta Nowak", "Olena Kovalenko"}));
    EXPECT_EQ(orders->footerText(0), QStringLiteral("3 orders"));
    // The calculated total of each order's items.
    EXPECT_DOUBLE_EQ(orders->model().number(0, 5), 4 * 3.9 + 4 * 4.5);
    EXPECT_DOUBLE_EQ(orders->model().number(2, 5), 10 * 4.5);
}

INSTANTIATE_TEST_SUITE_P(BothDialects, ExampleSearch, ::testing::Values(false, true), DialectName);

} // namespace
