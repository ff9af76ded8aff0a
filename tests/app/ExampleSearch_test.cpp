// The example project end to end: start-up on each database, its sample data, and the two
// Search buttons of the main window clicked as the user would.
#include "actions/FillDictionaries.h"
#include "app/TfrmMainVorn.h"
#include "controls/ModalForms.h"
#include "controls/TdbButton.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbEdit.h"
#include "controls/TdbFileToDatabase.h"
#include "controls/TdbImageDataBase.h"
#include "controls/TdbStringGridEx.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "loader/FormsLoader.h"
#include "support/DialectFixture.h"

#include <QFile>
#include <deque>
#include <functional>

namespace {

class ExampleSearch : public DialectFixture {
protected:
    // The example project with its tables and sample rows in the database of the run.
    void openShop()
    {
        project.copyFrom(QStringLiteral("examples/shop"));
        app.ProjectFolder = project.path();
        if (GetParam())
            db().exec(QStringLiteral("SET foreign_key_checks = 0;"));
        for (const QString &sql : dialect().createTables(project.path() + QStringLiteral("tables.ini")))
            db().exec(sql);
        app.schema = Schema::Load(project.path() + QStringLiteral("tables.ini"));
        if (GetParam())
            db().exec(QStringLiteral("SET foreign_key_checks = 1;"));
        QFile data(project.path() + QStringLiteral("sample-data.sql"));
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        for (const QByteArray &line : data.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                db().exec(QString::fromUtf8(line));
    }
};

TEST_P(ExampleSearch, SearchButtonsFillTheGrids)
{
    ASSERT_NO_FATAL_FAILURE(openShop());

    TfrmMainVorn main;
    attach(&main);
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
    db().exec(QStringLiteral("INSERT INTO %1countries%1 (name) VALUES ('Spain')").arg(dialect().quoteChar()));
    db().exec(QStringLiteral("INSERT INTO %1customers%1 (name, id_cities) VALUES ('Taras Junior', 2)")
                  .arg(dialect().quoteChar()));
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

// The record forms of the example: open, edit and save a customer; open an order, add an
// item through its child form, and see it in the order's item grid.
TEST_P(ExampleSearch, RecordFormsWorkEndToEnd)
{
    ASSERT_NO_FATAL_FAILURE(openShop());
    TfrmMainVorn main;
    attach(&main);
    QString error;
    ASSERT_TRUE(LoadForms(&main, project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
    main.show();
    FillDictionaries(QString());
    auto find = [](const char *form, const char *name) -> QWidget * {
        for (TAForm *f : TAForm::allForms())
            if (f->objectName() == QLatin1String(form))
                return f->findComponent(QString::fromLatin1(name));
        return nullptr;
    };
    auto button = [&](const char *form, const char *name) { return qobject_cast<TdbButton *>(find(form, name)); };
    std::deque<std::function<void(TAForm *)>> acts;
    SetModalHook([&](TAForm *f) {
        if (acts.empty())
            return;
        auto act = acts.front();
        acts.pop_front();
        act(f);
    });
    const QString q = dialect().quoteChar();

    auto *customers = qobject_cast<TdbStringGridEx *>(find("frmMain", "gridCustomers"));
    button("frmMain", "btnSearchCustomers")->click();
    for (int r = 0; r < customers->rowCount(); ++r)
        if (customers->model().text(r, 0) == QLatin1String("Marta Nowak"))
            customers->selectRow(r);
    acts.push_back([&](TAForm *f) {
        EXPECT_EQ(f->objectName(), QStringLiteral("frmCustomer"));
        EXPECT_EQ(qobject_cast<TdbComboBox *>(find("frmCustomer", "cbCity"))->currentText(), QStringLiteral("Krakow"));
        // The sample customer's own photo and contract.
        EXPECT_EQ(qobject_cast<TdbImageDataBase *>(find("frmCustomer", "imgPhoto"))->picture().size(), QSize(96, 96));
        EXPECT_EQ(qobject_cast<TdbFileToDatabase *>(find("frmCustomer", "fileContract"))->text(),
                  QStringLiteral("contract-3.txt"));
        qobject_cast<TdbEdit *>(find("frmCustomer", "edName"))->setText(QStringLiteral("Marta Nowak-Kowalska"));
        button("frmCustomer", "btnSave")->click();
    });
    button("frmMain", "btnOpenCustomer")->click();
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    auto name = db().query(QStringLiteral("SELECT name, id_cities FROM %1customers%1 WHERE id=3").arg(q));
    EXPECT_EQ(name->value(0).toString(), QStringLiteral("Marta Nowak-Kowalska"));
    EXPECT_EQ(name->value(1).toLongLong(), 4);
    auto photo =
        db().query(QStringLiteral("SELECT photo_filename, contract_filename FROM %1customers%1 WHERE id=3").arg(q));
    EXPECT_EQ(photo->value(0).toString(), QStringLiteral("marta.png"));
    EXPECT_EQ(photo->value(1).toString(), QStringLiteral("contract-3.txt"));

    auto *orders = qobject_cast<TdbStringGridEx *>(find("frmMain", "gridOrders"));
    button("frmMain", "btnSearchOrders")->click();
    orders->setItemId(3); // two items so far
    acts.push_back([&](TAForm *) {
        auto *items = qobject_cast<TdbStringGridEx *>(find("frmOrder", "gridItems"));
        EXPECT_EQ(items->rowCount(), 2);
        acts.push_back([&](TAForm *) {
            qobject_cast<TdbComboBox *>(find("frmOrderItem", "cbProduct"))
                ->setCaption(QStringLiteral("Espresso beans"));
            qobject_cast<TdbEdit *>(find("frmOrderItem", "edQuantity"))->setText(QStringLiteral("2"));
            qobject_cast<TdbEdit *>(find("frmOrderItem", "edPrice"))->setText(QStringLiteral("12"));
            button("frmOrderItem", "btnSave")->click();
        });
        button("frmOrder", "btnNewItem")->click();
        EXPECT_EQ(items->rowCount(), 3);
        button("frmOrder", "btnSave")->click();
    });
    button("frmMain", "btnOpenOrder")->click();
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    auto count = db().query(QStringLiteral("SELECT count(*) FROM %1order_items%1 WHERE id_orders=3").arg(q));
    EXPECT_EQ(count->value(0).toInt(), 3);
    SetModalHook(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothDialects, ExampleSearch, ::testing::Values(false, true), DialectName);

} // namespace
