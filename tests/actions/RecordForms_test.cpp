// Record forms end to end on both databases, driven through the button dispatcher as a
// click reaches it: show and save, new records with counters and parent links, a child of an
// unsaved parent, delete, the SQL action, show and close form, and the data-safety rules.
#include "actions/FillDictionaries.h"
#include "actions/OnButtonClick.h"
#include "actions/SaveRecord.h"
#include "app/TfrmMainVorn.h"
#include "controls/DataField.h"
#include "controls/ModalForms.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbCheckBox.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbDateTimePicker.h"
#include "controls/TdbEdit.h"
#include "controls/TdbEditCount.h"
#include "controls/TdbMemo.h"
#include "controls/TdbStringGridEx.h"
#include "controls/VclTypes.h"
#include "db/Schema.h"
#include "loader/FormsLoader.h"
#include "settings/Lang.h"
#include "support/DialectFixture.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>

namespace {

// The tests below rely on these tables: the seeded order's record_count of 1000 is followed by
// 1001 on the next new order, deleting a customer also removes that customer's orders, and
// deleting a category is refused while a product still links to it.
const QByteArray Tables = "[cities]\nisdictionary=1\n-name=TEXT\n"
                          "[customers]\n-name=TEXT\n>id_cities=cities\n_vip=BOOLEAN\n_born=DATE\n_balance=CURRENCY\n"
                          "_notes=TEXT\n_photo=IMAGE\n"
                          "[orders]\n*record_count=1000\n~id_customers=customers\n-order_date=DATE\n_amount=REAL\n"
                          "[categories]\n-name=TEXT\n"
                          "[products]\n-name=TEXT\n+id_categories=categories\n";

// frmMain holds the customer and category grids and their buttons. frmCustomer edits one customer
// and lists its orders, and frmOrder edits one order. btnSql writes {EDNAME} in a different letter
// case from edName and uses both $ID and $id, and the SQL test expects all three to be filled in.
// btnDeleteCat, unlike btnDelete, has no dbConfirmDelete.
const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='600' Height='400'>"
    "<TdbStringGrid Name='grid' Left='0' Top='0' Width='400' Height='300'/>"
    "<TdbButton Name='btnSearch' Left='420' Top='0' Width='80' Height='25' dbResultControl='grid'"
    " dbGeneralTable='customers' dbListFields='customers.name,cities.name' dbSortField='customers.name' "
    "dbSortAsc='True'/>"
    "<TdbButton Name='btnShow' Left='420' Top='30' Width='80' Height='25' dbActionType='adbShowRecord'"
    " dbResultControl='grid' dbFormName='frmCustomer'/>"
    "<TdbButton Name='btnNew' Left='420' Top='60' Width='80' Height='25' dbActionType='adbNewRecord' "
    "dbFormName='frmCustomer'/>"
    "<TdbButton Name='btnDelete' Left='420' Top='90' Width='80' Height='25' dbActionType='adbDelete'"
    " dbResultControl='grid' dbConfirmDelete='True'/>"
    "<TdbButton Name='btnTools' Left='420' Top='120' Width='80' Height='25' dbActionType='adbShowForm' "
    "dbFormName='frmTools'/>"
    "<TdbStringGrid Name='gridCat' Left='0' Top='300' Width='400' Height='90'/>"
    "<TdbButton Name='btnCats' Left='420' Top='150' Width='80' Height='25' dbResultControl='gridCat'"
    " dbGeneralTable='categories' dbListFields='categories.name'/>"
    "<TdbButton Name='btnDeleteCat' Left='420' Top='180' Width='80' Height='25' dbActionType='adbDelete' "
    "dbResultControl='gridCat'/>"
    "</frmMain>"
    "<frmCustomer Caption='Customer' Width='500' Height='400'>"
    "<TdbEdit Name='edName' Left='8' Top='8' Width='200' Height='22' dbTable='customers' dbField='name'/>"
    "<TdbComboBox Name='cbCity' Left='8' Top='40' Width='200' Height='22' dbForeignKey='customers.id_cities' "
    "dbField='name'/>"
    "<TdbCheckBox Name='chkVip' Left='8' Top='70' Width='100' Height='20' dbTable='customers' dbField='vip' "
    "AllowGrayed='True'"
    " dbDefaultState='cbGrayed'/>"
    "<TdbDateTimePicker Name='dtBorn' Left='8' Top='100' Width='150' Height='22' Kind='dtkDate' dbTable='customers' "
    "dbField='born'/>"
    "<TdbEdit Name='edBalance' Left='8' Top='130' Width='100' Height='22' dbTable='customers' dbField='balance'/>"
    "<TdbMemo Name='mmNotes' Left='8' Top='160' Width='200' Height='50' dbTable='customers' dbField='notes'/>"
    "<TdbButton Name='btnSave' Left='300' Top='8' Width='80' Height='25' dbActionType='adbSaveRecord' "
    "dbGeneralTable='customers'"
    " dbListControls='edName,cbCity,chkVip,dtBorn,edBalance,mmNotes'/>"
    "<TdbStringGrid Name='gridOrders' Left='8' Top='220' Width='400' Height='150' dbGeneralTable='orders'"
    " dbListFields='orders.record_count,orders.amount'/>"
    "<TdbButton Name='btnNewOrder' Left='300' Top='40' Width='80' Height='25' dbActionType='adbNewRecord' "
    "dbFormName='frmOrder'/>"
    "<TdbButton Name='btnSql' Left='300' Top='70' Width='80' Height='25' dbActionType='adbSQL'"
    " dbSQL=\"UPDATE customers SET notes='{EDNAME} #$ID' WHERE id=$id\"/>"
    "</frmCustomer>"
    "<frmOrder Caption='Order' Width='400' Height='200'>"
    "<TdbEditCount Name='ecNumber' Left='8' Top='8' Width='100' Height='22' dbTable='orders'/>"
    "<TdbDateTimePicker Name='dtDate' Left='8' Top='40' Width='150' Height='22' Kind='dtkDate' dbTable='orders'"
    " dbField='order_date' dbDefaultChecked='True'/>"
    "<TdbEdit Name='edAmount' Left='8' Top='70' Width='100' Height='22' dbTable='orders' dbField='amount'/>"
    "<TdbButton Name='btnSaveOrder' Left='200' Top='8' Width='80' Height='25' dbActionType='adbSaveRecord'"
    " dbGeneralTable='orders' dbListControls='ecNumber,dtDate,edAmount'/>"
    "</frmOrder>"
    "<frmTools Caption='Tools' Width='200' Height='100'>"
    "<TdbButton Name='btnCloseTools' Left='8' Top='8' Width='80' Height='25' dbActionType='adbCloseForm'/>"
    "</frmTools>"
    "</main>";

// Each test runs once per database dialect, using the boolean parameter given at the instantiation
// at the end. Each run gets freshly created tables, forms and seed rows.
class RecordForms : public DialectFixture {
protected:
    void SetUp() override
    {
        DialectFixture::SetUp();
        // When the dialect is skipped, nothing else is built. TearDown still works then, because
        // resetting an empty main does nothing.
        if (IsSkipped())
            return;
        app.ProjectFolder = project.path();
        createTables(Tables);
        main = std::make_unique<TfrmMainVorn>();
        attach(main.get());
        // The forms file is written into the same project folder that ProjectFolder points at, and
        // is loaded from there.
        project.write(QStringLiteral("forms.xml"), Forms);
        QString error;
        // A load failure stops setup here and prints the loader's error text.
        ASSERT_TRUE(LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
        // On fresh tables, Kyiv gets id 1 and Lviv gets id 2. Ann's id_cities of 2 is why the show
        // test expects the city combo to hold item 2.
        exec(QStringLiteral("INSERT INTO %1 (name) VALUES ('Kyiv'), ('Lviv')").arg(q("cities")));
        // Ann fills every field, while Bob leaves every optional field NULL, so one test can check
        // both a full display and an empty one.
        exec(QStringLiteral("INSERT INTO %1 (name, id_cities, vip, born, balance, notes) VALUES "
                            "('Ann', 2, 1, '1990-05-06', 12.5, 'first'), ('Bob', NULL, NULL, NULL, NULL, NULL)")
                 .arg(q("customers")));
        // The only order belongs to customer 1 (Ann). That is why Ann's order grid shows one row,
        // Bob's shows none, and a new order's counter starts at 1001.
        exec(QStringLiteral(
                 "INSERT INTO %1 (record_count, id_customers, order_date, amount) VALUES (1000, 1, '2026-01-02', 5)")
                 .arg(q("orders")));
        main->show();
        // This runs after the seed inserts, so the city rows already exist when the dictionaries
        // are filled.
        FillDictionaries(QString());
    }
    void TearDown() override
    {
        // The hook lambda captures this, so it is cleared before the fixture goes away. The locale
        // and decimal separator are global and are changed by the saving test, so they are reset
        // to C and '.'.
        SetModalHook(nullptr);
        QLocale::setDefault(QLocale::c());
        SetProgramDecimalSeparator(QLatin1Char('.'));
        // The main window and its forms are destroyed before the base fixture's own teardown runs.
        main.reset();
        DialectFixture::TearDown();
    }
    void exec(const QString &sql) { db().exec(sql); }
    // Returns the first column of the first row, or an invalid QVariant when there is no row.
    // Callers check isValid for the no-row case.
    QVariant scalar(const QString &sql)
    {
        auto rs = db().query(sql);
        return rs->eof() ? QVariant() : rs->value(0);
    }
    // Searches every live TAForm by object name and returns the first match, or nullptr if none
    // matches.
    TAForm *form(const char *name)
    {
        for (TAForm *f : TAForm::allForms())
            if (f->objectName() == QLatin1String(name))
                return f;
        return nullptr;
    }
    // Returns nullptr when the form is missing or has no child of type T with that name. The
    // default type is TdbButton, so click() can pass the result straight on.
    template<class T = TdbButton> T *on(const char *formName, const char *name)
    {
        TAForm *f = form(formName);
        return f ? f->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // The button goes to the same dispatcher a real click reaches.
    void click(const char *formName, const char *name) { OnButtonClick(on(formName, name)); }
    // Runs `act` inside the modal display of the next form shown (nested forms queue up).
    void whenShown(std::function<void(TAForm *)> act)
    {
        // Actions are used first in, first out. A whenShown call made inside a running action
        // applies to the form shown from within that action.
        hooks.push_back(std::move(act));
        installHook();
    }
    void installHook()
    {
        // Every shown form's name is recorded, even when no action is queued, so a test can check
        // exactly which forms opened and in what order.
        SetModalHook([this](TAForm *f) {
            shownForms << f->objectName();
            if (hooks.empty())
                return;
            auto act = hooks.front();
            // The action is taken off the queue before it runs. A form it opens therefore triggers
            // the next queued action, not this one again.
            hooks.pop_front();
            act(f);
        });
    }
    // The search runs first, so the grid holds current data, including rows renamed or inserted
    // earlier. Every row whose first column matches gets selectRow. A name that is not found
    // leaves the selection as the search left it.
    void selectCustomer(const QString &name)
    {
        click("frmMain", "btnSearch");
        auto *g = on<TdbStringGridEx>("frmMain", "grid");
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->model().text(r, 0) == name)
                g->selectRow(r);
    }

    std::unique_ptr<TfrmMainVorn> main;
    std::deque<std::function<void(TAForm *)>> hooks;
    // This list builds up across a test. Tests clear it before a step whose forms they want to
    // check on their own.
    QStringList shownForms;
};

TEST_P(RecordForms, ShowThenSaveUpdatesTheRecordAndRefreshesTheGrid)
{
    selectCustomer(QStringLiteral("Ann"));
    whenShown([&](TAForm *f) {
        EXPECT_EQ(f->dbAction, QStringLiteral("ShowRecord"));
        EXPECT_EQ(f->calledForm(), main.get());
        EXPECT_EQ(on<TdbEdit>("frmCustomer", "edName")->text(), QStringLiteral("Ann"));
        EXPECT_EQ(on<TdbComboBox>("frmCustomer", "cbCity")->dbItemID(), 2);
        EXPECT_EQ(on<TdbCheckBox>("frmCustomer", "chkVip")->checkState(), Qt::Checked);
        EXPECT_TRUE(on<TdbDateTimePicker>("frmCustomer", "dtBorn")->isChecked());
        EXPECT_EQ(on<TdbDateTimePicker>("frmCustomer", "dtBorn")->dateTime().date(), QDate(1990, 5, 6));
        EXPECT_EQ(on<TdbMemo>("frmCustomer", "mmNotes")->toPlainText(), QStringLiteral("first"));
        // The save button takes Ann's id (1) while her record is shown. That is what turns the
        // next save into an update rather than an insert.
        EXPECT_EQ(on("frmCustomer", "btnSave")->dbGeneralTableId, 1);
        // The child grid lists this customer's orders only.
        EXPECT_EQ(on<TdbStringGridEx>("frmCustomer", "gridOrders")->rowCount(), 1);
        on<TdbEdit>("frmCustomer", "edName")->setText(QStringLiteral("Anna"));
        // The grey state is what later stores NULL in vip, as checked after the form closes.
        on<TdbCheckBox>("frmCustomer", "chkVip")->setCheckState(Qt::PartiallyChecked);
        click("frmCustomer", "btnSave");
        EXPECT_EQ(f->dbAction, QStringLiteral("SaveRecord"));
        // Saving hides the form, which ends its modal display so the click that opened it can
        // return.
        EXPECT_FALSE(f->isVisible());
    });
    click("frmMain", "btnShow");
    EXPECT_EQ(shownForms, QStringList{"frmCustomer"});
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM %1 WHERE id=1").arg(q("customers"))).toString(),
              QStringLiteral("Anna"));
    EXPECT_TRUE(scalar(QStringLiteral("SELECT vip FROM %1 WHERE id=1").arg(q("customers"))).isNull());
    // After the save closes the form, the button's id is back to -1.
    EXPECT_EQ(on("frmCustomer", "btnSave")->dbGeneralTableId, -1); // ready for the next new record
    auto *g = on<TdbStringGridEx>("frmMain", "grid");
    QStringList names;
    for (int r = 0; r < g->rowCount(); ++r)
        names << g->model().text(r, 0);
    EXPECT_TRUE(names.contains(QStringLiteral("Anna")));

    // A record with NULLs: the check box goes grey, the picker unchecked, the combo empty.
    selectCustomer(QStringLiteral("Bob"));
    whenShown([&](TAForm *) {
        EXPECT_EQ(on<TdbCheckBox>("frmCustomer", "chkVip")->checkState(), Qt::PartiallyChecked);
        EXPECT_FALSE(on<TdbDateTimePicker>("frmCustomer", "dtBorn")->isChecked());
        EXPECT_EQ(on<TdbComboBox>("frmCustomer", "cbCity")->dbItemID(), -1);
        EXPECT_EQ(on<TdbStringGridEx>("frmCustomer", "gridOrders")->rowCount(), 0);
    });
    // Bob has no orders, so the child grid must come up empty too.
    click("frmMain", "btnShow");

    // Nothing selected: a message and no form.
    on<TdbStringGridEx>("frmMain", "grid")->clearSelection();
    // Both the selection and the current index are cleared, so that no row counts as chosen.
    on<TdbStringGridEx>("frmMain", "grid")->setCurrentIndex(QModelIndex());
    shownForms.clear();
    click("frmMain", "btnShow");
    EXPECT_TRUE(shownForms.isEmpty());
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_EQ(dialogs->shown.last().text, Lang().Entry_to_edit_is_no_selected);
}

TEST_P(RecordForms, NewRecordsWithCounterParentLinkAndAnUnsavedParent)
{
    // A new customer; from its form, a new order before the customer was saved: the
    // customer is saved first and becomes the order's parent.
    whenShown([&](TAForm *f) {
        EXPECT_EQ(f->dbAction, QStringLiteral("NewRecord"));
        EXPECT_EQ(on<TdbCheckBox>("frmCustomer", "chkVip")->checkState(), Qt::PartiallyChecked); // its default
        on<TdbEdit>("frmCustomer", "edName")->setText(QStringLiteral("Cleo"));
        // This action is registered while frmCustomer's own action is running, so it handles
        // frmOrder, which is opened from within it.
        whenShown([&](TAForm *order) {
            EXPECT_EQ(order->calledForm(), f);
            // The counter shows one past the seeded 1000.
            EXPECT_EQ(on<TdbEditCount>("frmOrder", "ecNumber")->text(), QStringLiteral("1001"));
            on<TdbEdit>("frmOrder", "edAmount")->setText(QStringLiteral("7.25"));
            // Saving the order closes frmOrder, so the btnNewOrder click below returns and the
            // outer action goes on.
            click("frmOrder", "btnSaveOrder");
        });
        click("frmCustomer", "btnNewOrder");
        // The customer stays open, now as a saved record with its new order listed.
        EXPECT_NE(on("frmCustomer", "btnSave")->dbGeneralTableId, -1);
        EXPECT_EQ(on<TdbStringGridEx>("frmCustomer", "gridOrders")->rowCount(), 1);
    });
    click("frmMain", "btnNew");
    EXPECT_EQ(shownForms, (QStringList{"frmCustomer", "frmOrder"}));
    const QVariant cleo = scalar(QStringLiteral("SELECT id FROM %1 WHERE name='Cleo'").arg(q("customers")));
    ASSERT_TRUE(cleo.isValid());
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT id_customers FROM %1 WHERE record_count=1001").arg(q("orders"))).toLongLong(),
        cleo.toLongLong());
    EXPECT_EQ(scalar(QStringLiteral("SELECT amount FROM %1 WHERE record_count=1001").arg(q("orders"))).toDouble(),
              7.25);
    // frmOrder records the table it inserted into.
    EXPECT_EQ(form("frmOrder")->InsertedTable, QStringLiteral("orders"));

    // A refused parent save (a required name left empty) opens no child form.
    shownForms.clear();
    whenShown([&](TAForm *) {
        // The name is still empty on this new customer, so the parent save that btnNewOrder
        // triggers fails the required-field check.
        on("frmCustomer", "btnSave")->dbCheckNotNull = true;
        click("frmCustomer", "btnNewOrder");
    });
    click("frmMain", "btnNew");
    EXPECT_EQ(shownForms, QStringList{"frmCustomer"});
    EXPECT_EQ(dialogs->shown.last().kind, QStringLiteral("hint"));
    EXPECT_EQ(dialogs->shown.last().text, Lang().This_Field_is_required);
    // There are three rows: Ann, Bob and Cleo. The refused save added no fourth row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(q("customers"))).toInt(), 3);
}

TEST_P(RecordForms, SavingKeepsValuesOnFailureAndInsertsTwiceWhenTheFormStaysOpen)
{
    // The form is used without ever being shown, and the save button's properties are set
    // directly.
    auto *save = on("frmCustomer", "btnSave");
    auto *name = on<TdbEdit>("frmCustomer", "edName");
    save->dbCloseFormAfterSave = false;
    // An id of -1 makes the save an insert.
    save->dbGeneralTableId = -1;
    // With the required-field check off, the database itself refuses a NULL name: nothing is
    // written, the values stay, no after-click.
    save->dbCheckNotNull = false;
    name->clear();
    on<TdbMemo>("frmCustomer", "mmNotes")->setPlainText(QStringLiteral("keep me"));
    save->dbOnAfterClick = QStringLiteral("After");
    dialogs->answers.push_back(Dialogs::No);
    OnButtonClick(save);
    // Only the two seeded rows remain, so the failed insert wrote nothing.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(q("customers"))).toInt(), 2);
    EXPECT_EQ(on<TdbMemo>("frmCustomer", "mmNotes")->toPlainText(), QStringLiteral("keep me"));
    // Nothing was inserted, so the button's id stays at -1.
    EXPECT_EQ(save->dbGeneralTableId, -1);
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_TRUE(dialogs->shown.last().text.contains(QStringLiteral("Error message")));

    // Two saves on a form that stays open insert two rows.
    name->setText(QStringLiteral("Twin"));
    OnButtonClick(save);
    OnButtonClick(save);
    // Two rows means the second click inserted again instead of updating the row the first click
    // made.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE name='Twin'").arg(q("customers"))).toInt(), 2);

    // Text survives byte for byte; a decimal comma locale stores numbers with a point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Start-up never runs in the test, so the separator that such a locale would give is set by
    // hand.
    SetProgramDecimalSeparator(QLatin1Char(',')); // what start-up takes from such a locale
    // The text mixes single and double quotes, a backslash, non-ASCII characters and an SQL
    // comment marker.
    const QString hostile = QString::fromUtf8("O'Brien \"q\" back\\slash \xF0\x9F\x98\x80 \xE2\x9C\x93 --;");
    name->setText(hostile);
    // With ',' as the separator, this text must be stored as 12.75.
    on<TdbEdit>("frmCustomer", "edBalance")->setText(QStringLiteral("12,75"));
    OnButtonClick(save);
    // The largest id is the row just inserted.
    const QVariant id = scalar(QStringLiteral("SELECT max(id) FROM %1").arg(q("customers")));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT name FROM %1 WHERE id=%2").arg(q("customers")).arg(id.toLongLong())).toString(),
        hostile);
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT balance FROM %1 WHERE id=%2").arg(q("customers")).arg(id.toLongLong()))
            .toDouble(),
        12.75);
    // ... and comes back on the form the same.
    whenShown([&](TAForm *) { EXPECT_EQ(name->text(), hostile); });
    // The search must find the row by this same text before the form can show it again.
    selectCustomer(hostile);
    click("frmMain", "btnShow");
    EXPECT_EQ(shownForms, QStringList{"frmCustomer"});
}

TEST_P(RecordForms, DeleteConfirmsAndFollowsTheForeignKeys)
{
    selectCustomer(QStringLiteral("Ann"));
    // Declining the confirmation leaves both customers in place.
    dialogs->answers.push_back(Dialogs::No);
    click("frmMain", "btnDelete");
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(q("customers"))).toInt(), 2);
    EXPECT_EQ(dialogs->shown.last().caption, Lang().Confirm);
    dialogs->answers.push_back(Dialogs::Yes);
    click("frmMain", "btnDelete");
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(q("customers"))).toInt(), 1);
    // Ann's order went with her (a cascading link); the grid shows what is left.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(q("orders"))).toInt(), 0);
    // Only Bob is left in the refreshed grid.
    EXPECT_EQ(on<TdbStringGridEx>("frmMain", "grid")->rowCount(), 1);

    // A category still used by a product is refused by its link, and the refusal is told.
    exec(QStringLiteral("INSERT INTO %1 (name) VALUES ('Tea')").arg(q("categories")));
    exec(QStringLiteral("INSERT INTO %1 (name, id_categories) VALUES ('Green', 1)").arg(q("products")));
    click("frmMain", "btnCats");
    on<TdbStringGridEx>("frmMain", "gridCat")->selectRow(0);
    // The box count is taken before the click. Exactly one more box afterwards means the error was
    // shown and no confirmation was asked.
    const int boxes = int(dialogs->shown.size());
    // If a confirmation did appear, this No would decline the delete, and the error-text check
    // below would fail.
    dialogs->answers.push_back(Dialogs::No);
    click("frmMain", "btnDeleteCat"); // no confirmation asked for this button
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(q("categories"))).toInt(), 1);
    ASSERT_EQ(int(dialogs->shown.size()), boxes + 1);
    EXPECT_TRUE(dialogs->shown.last().text.contains(QStringLiteral("Error message")));

    // Nothing selected.
    on<TdbStringGridEx>("frmMain", "grid")->clearSelection();
    on<TdbStringGridEx>("frmMain", "grid")->setCurrentIndex(QModelIndex());
    click("frmMain", "btnDelete");
    EXPECT_EQ(dialogs->shown.last().text, Lang().Entry_to_be_deleted_is_not_selected);
}

TEST_P(RecordForms, SqlActionShowFormAndCloseForm)
{
    // On a shown record: placeholders in any letter case take escaped values, "$id" the id.
    selectCustomer(QStringLiteral("Ann"));
    whenShown([&](TAForm *) {
        // The apostrophe tests escaping. The stored "It's #1" shows the quote kept and both $ID
        // and $id replaced by Ann's id.
        on<TdbEdit>("frmCustomer", "edName")->setText(QStringLiteral("It's"));
        click("frmCustomer", "btnSql");
    });
    click("frmMain", "btnShow");
    EXPECT_EQ(scalar(QStringLiteral("SELECT notes FROM %1 WHERE id=1").arg(q("customers"))).toString(),
              QStringLiteral("It's #1"));

    // Show form, and the close procedure's action text.
    QString closedWith;
    whenShown([&](TAForm *f) {
        EXPECT_EQ(f->dbAction, QStringLiteral("ShowForm"));
        // The connection's context is f itself, so it ends when f does. dbAction is read at close
        // time, which captures the text the close procedure set.
        QObject::connect(f, &TAForm::OnClose, f, [&, f] { closedWith = f->dbAction; });
        click("frmTools", "btnCloseTools");
        // The close button hides the tools form, which also ends its modal display.
        EXPECT_FALSE(f->isVisible());
    });
    click("frmMain", "btnTools");
    EXPECT_EQ(closedWith, QStringLiteral("CloseForm"));
}

// A field control of another kind (as a picture field is) takes part in saves through the
// data-field interface alone; the bytes it hands over reach the table as a parameter.
class PhotoField : public QWidget, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)

public:
    // The bytes are held by value and handed over unchanged at each save.
    PhotoField(QWidget *parent, QByteArray bytes) : QWidget(parent), m_bytes(std::move(bytes)) { }
    // Displaying and defaulting are left empty, since this control takes part only in saving.
    void showValue(const ShownRecord &, const FieldScope &) override { }
    void setDefault(const FieldScope &) override { }
    // Adds the bytes as a blob under the dialect-quoted column name with the parameter name photo.
    // Returning true lets the save go on to the other fields.
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *) override
    {
        ctx.addBlob(scope.app.dialect().quote(QStringLiteral("photo")), QStringLiteral("photo"), m_bytes);
        return true;
    }

private:
    QByteArray m_bytes;
};

TEST_P(RecordForms, BinaryParametersReachTheTable)
{
    QByteArray bytes;
    // Every byte value from 0 to 255 appears twice, including zero bytes, which a text conversion
    // could cut or change.
    for (int i = 0; i < 512; ++i)
        bytes.append(char(i % 256));
    bytes.append("'); DROP TABLE x; --"); // bound, never pasted into the statement
    TAForm *customer = form("frmCustomer");
    auto *photo = new PhotoField(customer, bytes);
    photo->setObjectName(QStringLiteral("phPhoto"));
    photo->setProperty("_orvKind", QStringLiteral("TdbImageDataBase"));
    // The name goes into the form's component list and into the save button's control list, so the
    // save reaches this control.
    customer->componentNames << QStringLiteral("phPhoto");
    auto *save = on("frmCustomer", "btnSave");
    save->dbListControls += QStringLiteral(",phPhoto");
    // An id of -1 makes this an insert, and keeping the form open avoids hiding a form that was
    // never shown.
    save->dbGeneralTableId = -1;
    save->dbCloseFormAfterSave = false;
    on<TdbEdit>("frmCustomer", "edName")->setText(QStringLiteral("Pic"));
    OnButtonClick(save);
    // No dialog of any kind should appear. If one does, its texts are printed to explain the
    // failure.
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    // The stored value must match the bytes exactly, both the binary part and the quote-laden
    // tail.
    EXPECT_EQ(scalar(QStringLiteral("SELECT photo FROM %1 WHERE name='Pic'").arg(q("customers"))).toByteArray(), bytes);
}

// The two parameter values select the two dialects, and DialectName turns each value into its test
// name.
INSTANTIATE_TEST_SUITE_P(BothDialects, RecordForms, ::testing::Values(false, true), DialectName);

} // namespace

#include "RecordForms_test.moc"
