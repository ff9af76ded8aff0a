// The lookup combo box: filling from the database in both dialects (templates, NULLs,
// currency, the remembered choice), free statements, failure boxes, the two entry lists,
// the check list, the searchable filter, chains of combos, linked values, and its forms keys.
#include "actions/ComboChain.h"
#include "app/TfrmMainVorn.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbComboBox.h"
#include "core/ScriptSeam.h"
#include "loader/ComboBoxKind.h"
#include "loader/FormsLoader.h"
#include "support/DialectFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <memory>
#include <vector>

namespace {

// The visible list is read through entries(); the stored list, which filters and edits treat
// differently, is read through storedTexts() and storedIds().
QStringList visibleTexts(const TdbComboBox &c) { return c.entries()->texts().toList(); }
QList<qint64> visibleIds(const TdbComboBox &c) { return c.entries()->ids(); }

// Press and release are both sent synchronously with sendEvent, so whatever the combo does with
// the key has happened when this returns.
void sendKey(QWidget *w, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// The key code is the upper-case character's code, while the event text keeps the typed case; for
// example "kh" sends Key_K with "k", then Key_H with "h".
void typeText(QWidget *w, const QString &text)
{
    for (QChar c : text)
        sendKey(w, c.toUpper().unicode(), QString(c));
}

// Enter in the dropped-down list, as the platform delivers it.
void pressEnterInList(QAbstractItemView *view)
{
    // The ShortcutOverride is sent first, and the key press follows only if the list is still
    // open, so a list that closed on the override never gets a second Enter.
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view, &shortcut);
    if (view->isVisible())
        sendKey(view, Qt::Key_Return, QStringLiteral("\r"));
}

bool popupOpen(TdbComboBox &c) { return c.view()->isVisible(); }

class RecordingScript : public ScriptSeam {
public:
    // Records every name asked for and keeps only the last call's arguments; the invalid QVariant
    // it returns is what each script call yields here.
    QVariant CallFunction(const QString &name, const QVariantList &args) override
    {
        calls << name;
        lastArgs = args;
        return QVariant();
    }
    QStringList calls;
    QVariantList lastArgs;
};

// --- Entry lists, check list, filter (no database) -----------------------------------------

class ComboWidget : public ::testing::Test {
protected:
    // Player state is reset both before and after each test, so no test sees what an earlier one
    // left behind.
    void SetUp() override { ResetPlayerState(); }
    void TearDown() override { ResetPlayerState(); }
    // Counts OnChange of a combo.
    int *countChanges(TdbComboBox &c)
    {
        // The counter lives in a shared_ptr held by both the lambda and `counters`, so the raw
        // pointer returned stays valid until the fixture ends, even after the combo is gone.
        auto n = std::make_shared<int>(0);
        counters.push_back(n);
        // Passing the combo as the context object drops the connection together with the combo.
        QObject::connect(&c, &TdbComboBox::OnChange, &c, [n] { ++*n; });
        return n.get();
    }
    std::vector<std::shared_ptr<int>> counters;
};

TEST_F(ComboWidget, VisibleAndStoredListsAndTheChosenRecord)
{
    TdbComboBox c;
    int *changes = countChanges(c);
    // The first stored entry is the empty text under id -1, so with nothing chosen dbItemID is -1
    // and sqlValue is the text NULL.
    c.setStoredEntries({QString(), "Kyiv", "Lviv"}, {-1, 1, 2});
    EXPECT_EQ(c.dbItemID(), -1);
    EXPECT_EQ(c.sqlValue(), QStringLiteral("NULL"));

    c.dbAddRecord(3, QStringLiteral("Odesa"));
    EXPECT_EQ(visibleIds(c), (QList<qint64>{-1, 1, 2, 3}));
    EXPECT_EQ(c.storedIds(), (QList<qint64>{-1, 1, 2, 3}));
    EXPECT_EQ(c.dbItemID(), -1) << "adding does not choose";

    c.setDbItemID(2);
    EXPECT_EQ(c.sqlValue(), QStringLiteral("2"));
    // An edit changes only the visible text: the stored list keeps "Lviv", and a later filter
    // brings that stored text back.
    c.dbEditRecord(2, QStringLiteral("Lemberg"));
    EXPECT_EQ(c.itemText(2), QStringLiteral("Lemberg"));
    EXPECT_EQ(c.storedTexts().at(2), QStringLiteral("Lviv"));
    EXPECT_EQ(c.dbItemID(), 2);

    // A deletion removes the entry only from the visible list: three visible entries remain while
    // the stored list still holds four.
    c.dbDeleteRecord(1);
    EXPECT_EQ(visibleTexts(c), (QStringList{QString(), "Lemberg", "Odesa"}));
    EXPECT_EQ(c.storedTexts().size(), 4);
    EXPECT_EQ(c.dbItemID(), 2) << "another entry's removal keeps the choice";
    c.dbDeleteRecord(2);
    EXPECT_EQ(c.dbItemID(), -1) << "the chosen entry's neighbour does not become the choice";

    // After both deletions the visible ids are {-1, 3}, so index 1 maps to 3, and indexes 7 and
    // -1, being outside the list, map to -1.
    EXPECT_EQ(c.dbIndexToID(1), 3);
    EXPECT_EQ(c.dbIndexToID(7), -1);
    EXPECT_EQ(c.dbIndexToID(-1), -1);
    // An unknown id chooses nothing, and editing or deleting it changes nothing, so the count
    // stays at 2.
    c.setDbItemID(99);
    EXPECT_EQ(c.dbItemID(), -1);
    c.dbEditRecord(99, QStringLiteral("nothing"));
    c.dbDeleteRecord(99);
    EXPECT_EQ(c.count(), 2);

    c.Clear();
    EXPECT_EQ(c.count(), 0);
    EXPECT_TRUE(c.storedTexts().isEmpty());
    EXPECT_EQ(c.dbItemID(), -1);
    c.dbAddRecord(7, QStringLiteral("first of an empty list"));
    EXPECT_EQ(c.dbItemID(), -1) << "not chosen by being the only entry";
    EXPECT_EQ(*changes, 0) << "the program's changes raise no change event";
}

TEST_F(ComboWidget, CheckListCaptionCountAndTheEmptyFirstEntry)
{
    TdbComboBox c;
    int *changes = countChanges(c);
    // In check-list mode the line edit is read-only and has no completer, so the caption can
    // change only through the checks.
    c.setMultiSelect(true);
    ASSERT_TRUE(c.lineEdit());
    EXPECT_TRUE(c.lineEdit()->isReadOnly());
    EXPECT_EQ(c.lineEdit()->completer(), nullptr);
    c.setStoredEntries({QString(), "Red", "Green", "Blue"}, {-1, 1, 2, 3});

    // Each toggle counts as a user change: the counter goes to 1 here, to 2 and 3 with the two
    // toggles of index 0 below.
    c.toggle(2);
    EXPECT_EQ(c.Caption(), QStringLiteral("Green"));
    EXPECT_EQ(c.SelectedCount(), 1);
    EXPECT_EQ(*changes, 1);

    c.toggle(0); // the empty entry sets every other one
    EXPECT_TRUE(c.isChecked(0) && c.isChecked(1) && c.isChecked(2) && c.isChecked(3));
    EXPECT_EQ(c.Caption(), QStringLiteral("Red,Green,Blue"));
    EXPECT_EQ(c.SelectedCount(), 3) << "the empty entry is not counted";
    EXPECT_EQ(c.lineEdit()->text(), QStringLiteral("Red,Green,Blue"));
    c.toggle(0);
    EXPECT_EQ(c.SelectedCount(), 0);
    EXPECT_EQ(c.Caption(), QString());
    EXPECT_EQ(*changes, 3);

    // The caption text is split on commas and trimmed, names not in the list are dropped, and the
    // result follows list order: " Blue , Red,nothing" becomes "Red,Blue".
    c.setCaption(QStringLiteral(" Blue , Red,nothing"));
    EXPECT_EQ(c.Caption(), QStringLiteral("Red,Blue"));
    EXPECT_EQ(c.lineEdit()->text(), QStringLiteral("Red,Blue"));
    EXPECT_EQ(*changes, 3) << "setting the caption is no user change";

    // OnChange is raised only when a box actually changes: the first call checks boxes and raises
    // event 4, while the second finds every box already checked.
    c.SetAllCheckBoxes(true);
    EXPECT_EQ(*changes, 4);
    c.SetAllCheckBoxes(true);
    EXPECT_EQ(*changes, 4) << "nothing changed, no event";
    c.setChecked(1, false);
    EXPECT_FALSE(c.Checked(1));
    // A check at an index outside the list reads as false.
    EXPECT_FALSE(c.Checked(42));
    c.setChecked(42, true); // out of range: nothing happens
    EXPECT_EQ(c.currentIndex(), -1) << "a check list has no current entry";

    // A refill never leaves a count of the old list behind.
    c.Clear();
    EXPECT_EQ(c.SelectedCount(), 0);
    EXPECT_EQ(c.Caption(), QString());
    c.setStoredEntries({QString(), "Red"}, {-1, 1});
    EXPECT_EQ(c.SelectedCount(), 0);

    // With no empty first entry, index 0 is an ordinary entry, so toggling it checks only Red and
    // does not check the others.
    c.setFirstEmptyItem(false);
    c.setStoredEntries({"Red", "Green"}, {1, 2});
    c.toggle(0);
    EXPECT_EQ(c.Caption(), QStringLiteral("Red"));
    EXPECT_EQ(c.SelectedCount(), 1);

    c.setMultiSelect(false);
    EXPECT_FALSE(c.isEditable()) << "back to the style's plain list";
}

TEST_F(ComboWidget, ClicksAndSpaceToggleWhileTheListStaysOpen)
{
    TdbComboBox c;
    c.resize(150, 24);
    c.setMultiSelect(true);
    c.setStoredEntries({QString(), "Red", "Green", "Blue"}, {-1, 1, 2, 3});
    c.show();
    c.showPopup();
    ASSERT_TRUE(popupOpen(c));
    QAbstractItemView *v = c.view();

    // Clicks the centre of row 2 (Green); the event takes the viewport position together with its
    // global mapping.
    const QPoint p = v->visualRect(v->model()->index(2, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, p, v->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, v->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &release);
    // The click toggles Green and the popup stays open for more clicks.
    EXPECT_TRUE(c.Checked(2));
    EXPECT_TRUE(popupOpen(c));

    // Space toggles the current row, here 3 (Blue).
    v->setCurrentIndex(v->model()->index(3, 0));
    sendKey(v, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(c.Checked(3));
    EXPECT_TRUE(popupOpen(c));

    // Enter closes the list without choosing, and the line edit shows the checked texts in list
    // order.
    pressEnterInList(v);
    EXPECT_FALSE(popupOpen(c));
    EXPECT_EQ(c.currentIndex(), -1) << "closing chooses nothing";
    EXPECT_EQ(c.lineEdit()->text(), QStringLiteral("Green,Blue"));
}

TEST_F(ComboWidget, AutoWidthFitsTheWidestEntry)
{
    TdbComboBox c;
    c.resize(60, 24);
    c.setAutoWidth(true);
    const QString wide = QStringLiteral("A rather long entry text that a narrow combo cannot show");
    c.setStoredEntries({QString(), "x", wide}, {-1, 1, 2});
    // The popup must fit the wide text plus twice the scroll-bar extent.
    const int bar = c.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &c);
    EXPECT_GE(c.autoPopupWidth(), c.fontMetrics().horizontalAdvance(wide) + 2 * bar);
    c.show();
    c.showPopup();
    EXPECT_EQ(c.view()->window()->width(), c.autoPopupWidth());
    c.hidePopup();

    // With only "x" in the list and the combo widened to 300, the popup width falls back to the
    // combo's own.
    c.setStoredEntries({"x"}, {1});
    c.resize(300, 24);
    EXPECT_EQ(c.autoPopupWidth(), 300) << "never narrower than the control";
}

TEST_F(ComboWidget, SearchableFilterWhileTypingAndRestoreOnCloseUp)
{
    TdbComboBox c;
    c.resize(150, 24);
    // Searchable makes the combo editable with no completer, so only its own filter narrows the
    // list.
    c.setSearchable(true);
    ASSERT_TRUE(c.isEditable());
    EXPECT_EQ(c.lineEdit()->completer(), nullptr);
    int *changes = countChanges(c);
    c.setStoredEntries({QString(), "Kyiv", "Lviv", "Odesa", "Kharkiv"}, {-1, 1, 2, 3, 4});
    c.setDbItemID(3);
    c.show();

    c.lineEdit()->selectAll(); // typing replaces the chosen entry's text
    // "IV" matches Kyiv, Lviv and Kharkiv as a case-insensitive substring, so the empty entry and
    // Odesa drop out; typing opens the popup, keeps the text and the cursor at 2, and raises no
    // change.
    typeText(c.lineEdit(), QStringLiteral("IV"));
    EXPECT_EQ(visibleTexts(c), (QStringList{"Kyiv", "Lviv", "Kharkiv"})) << "contains, ignoring case";
    EXPECT_TRUE(popupOpen(c));
    EXPECT_EQ(c.lineEdit()->text(), QStringLiteral("IV"));
    EXPECT_EQ(c.lineEdit()->cursorPosition(), 2);
    EXPECT_EQ(*changes, 0);

    // Closing without a choice: the full list, the earlier choice, one change.
    c.hidePopup();
    // Close-up is handled through the event loop: the full five entries come back, the choice
    // stays 3 with its text, and one change is raised.
    QApplication::processEvents();
    EXPECT_EQ(c.count(), 5);
    EXPECT_EQ(c.dbItemID(), 3);
    EXPECT_EQ(c.lineEdit()->text(), QStringLiteral("Odesa"));
    EXPECT_EQ(*changes, 1);

    // Choosing in the filtered list.
    c.lineEdit()->clear();
    typeText(c.lineEdit(), QStringLiteral("kh"));
    ASSERT_EQ(visibleTexts(c), QStringList{"Kharkiv"});
    // Row 0 of the filtered list is Kharkiv, so the choice must map to id 4 rather than to index 0
    // of the full list.
    c.view()->setCurrentIndex(c.view()->model()->index(0, 0));
    pressEnterInList(c.view());
    QApplication::processEvents();
    EXPECT_EQ(c.count(), 5);
    EXPECT_EQ(c.dbItemID(), 4);
    EXPECT_EQ(*changes, 2) << "one change for the choice and its close-up";

    // An edit changes only the visible text; the next filter brings the stored text back.
    c.dbEditRecord(4, QStringLiteral("Charkiw"));
    EXPECT_EQ(c.itemText(4), QStringLiteral("Charkiw"));
    c.lineEdit()->clear();
    // The filter searches the stored texts, so "k" finds "Kharkiv" and not the edited "Charkiw".
    typeText(c.lineEdit(), QStringLiteral("k"));
    EXPECT_TRUE(visibleTexts(c).contains(QStringLiteral("Kharkiv")));
    c.hidePopup();
    QApplication::processEvents();

    // A change of the stored list re-applies the filter, keeping the choice.
    c.setDbItemID(2);
    // The add takes effect while the choice is 2; the count of 6 is five stored entries plus the
    // new one.
    c.dbAddRecord(5, QStringLiteral("Uzhhorod"));
    EXPECT_EQ(c.count(), 6);
    EXPECT_EQ(c.dbItemID(), 2);
}

// --- On the database -------------------------------------------------------------------------

const QByteArray Tables =
    "[countries]\nisdictionary=1\n-name=TEXT\n"
    "[cities]\nisdictionary=1\n-name=TEXT\n>id_countries=countries\n"
    "[streets]\n-name=TEXT\n>id_cities=cities\n"
    "[prices]\n_fee=CURRENCY\n@2fee=\"( EUR)\"\n"
    "[people]\n_last=TEXT\n_first=TEXT\n_fee=CURRENCY\n@1fee=\"($ )\"\n@2fee=\"( ok)\"\n@4fee=1\n";

class ComboOnDatabase : public DialectFixture {
protected:
    void SetUp() override
    {
        DialectFixture::SetUp();
        // For a skipped dialect setup stops here, before any table or form is created.
        if (IsSkipped())
            return;
        app.ProjectFolder = project.path();
        createTables(Tables);
        form = std::make_unique<TAForm>();
        // The form's name is the first half of the component name in error boxes, for example
        // frmSearch.cbFee.
        form->setObjectName(QStringLiteral("frmSearch"));
        attach(form.get());
        auto script = std::make_unique<RecordingScript>();
        // A raw pointer is kept before ownership moves to the script host, so the tests can read
        // the recorded calls.
        this->script = script.get();
        InstallScriptHost(std::move(script));
    }
    void TearDown() override
    {
        // The form, and with it every combo and button parented to it, is destroyed before the
        // base fixture tears down.
        form.reset();
        DialectFixture::TearDown();
    }
    TdbComboBox *combo(const char *name, const char *foreignKey, const char *field, const char *parent = "")
    {
        // Each combo is a child of the form and owned by it; `parent` names another combo by its
        // object name to build a chain.
        auto c = new TdbComboBox(form.get());
        c->setObjectName(QString::fromUtf8(name));
        c->dbForeignKey = QString::fromUtf8(foreignKey);
        c->dbField = QString::fromUtf8(field);
        c->dbParentCombo = QString::fromUtf8(parent);
        return c;
    }
    void insertPlaces()
    {
        // q() quotes each table name for the dialect in use.
        db().exec(QStringLiteral("INSERT INTO %1 (id, name) VALUES (1, 'Ukraine'), (2, 'Poland')").arg(q("countries")));
        db().exec(QStringLiteral("INSERT INTO %1 (id, name, id_countries) VALUES (1, 'Kyiv', 1), (2, 'Lviv', 1), "
                                 "(3, 'Krakow', 2)")
                      .arg(q("cities")));
        db().exec(QStringLiteral("INSERT INTO %1 (id, name, id_cities) VALUES (1, 'Khreshchatyk', 1), "
                                 "(2, 'Volodymyrska', 1), (3, 'Rynok', 2), (4, 'Florianska', 3)")
                      .arg(q("streets")));
    }
    // A number as the user's locale shows it: "," and "." stand for its separators.
    static QString localeNumber(QString text)
    {
        const QLocale l = QLocale::system();
        // A marker takes the place of ',' for the moment so the two replacements cannot collide;
        // with ',' as the decimal point and '.' for groups, "1,234.50" becomes "1.234,50", where
        // swapping directly would turn both signs into the same one.
        text.replace(QLatin1Char(','), QLatin1Char('\x01'));
        text.replace(QLatin1Char('.'), l.decimalPoint());
        text.replace(QLatin1Char('\x01'), l.groupSeparator());
        return text;
    }

    std::unique_ptr<TAForm> form;
    RecordingScript *script = nullptr;
};

TEST_P(ComboOnDatabase, UpdateShowsTemplatesCurrencyAndKeepsTheChoice)
{
    db().exec(QStringLiteral("INSERT INTO %1 (id, last, first, fee) VALUES (1, 'Shevchenko', 'Taras', 1234.5), "
                             "(2, 'Ukrainka', NULL, NULL), (3, 'Franko', 'Ivan', 7)")
                  .arg(q("people")));
    // Each {name} in the template is replaced by that column's value; a NULL gives an empty text,
    // so Ukrainka keeps the trailing space.
    TdbComboBox *people = combo("cbPeople", "orders.id_people", "{last} {first}");
    people->dbSort = true;
    // Sorting is by the shown text, with the ids following their texts: Franko 3, Shevchenko 1,
    // Ukrainka 2, and the empty entry stays first.
    people->dbUpdate();
    EXPECT_EQ(visibleTexts(*people), (QStringList{QString(), "Franko Ivan", "Shevchenko Taras", "Ukrainka "}));
    EXPECT_EQ(visibleIds(*people), (QList<qint64>{-1, 3, 1, 2}));
    EXPECT_EQ(people->storedIds(), visibleIds(*people));
    EXPECT_EQ(people->dbItemID(), -1);

    // dbDefaultID here picks a position and not an id: position 2 after the refill is Shevchenko,
    // id 1.
    people->dbDefaultID = 2;
    people->dbUpdate();
    EXPECT_EQ(people->dbItemID(), 1) << "position 2 after a refill with nothing chosen";
    people->setDbItemID(2);
    people->dbUpdate();
    EXPECT_EQ(people->dbItemID(), 2) << "the chosen record stays chosen";
    db().exec(QStringLiteral("DELETE FROM %1 WHERE id = 2").arg(q("people")));
    people->dbUpdate();
    EXPECT_EQ(people->dbItemID(), -1) << "a vanished choice leaves nothing chosen";

    // The filter keeps only Shevchenko, at 1234.5; Franko, at 7, and Ukrainka, with a NULL fee,
    // drop out.
    people->dbFilter = QStringLiteral("fee > 10");
    people->dbDefaultID = 0;
    people->dbUpdate();
    EXPECT_EQ(visibleTexts(*people), (QStringList{QString(), "Shevchenko Taras"}));

    TdbComboBox *fees = combo("cbFee", "orders.id_people", "fee");
    fees->setFirstEmptyItem(false);
    fees->dbSort = true;
    db().exec(QStringLiteral("INSERT INTO %1 (id, last) VALUES (4, 'NoFee')").arg(q("people")));
    // Without an empty first entry, the leading empty text is NoFee's NULL fee sorting first; the
    // other fees get two decimals in the user's locale and the prefix and suffix shown in the
    // expected texts.
    fees->dbUpdate();
    EXPECT_EQ(visibleTexts(*fees),
              (QStringList{QString(), "$ " + localeNumber("7.00") + " ok", "$ " + localeNumber("1,234.50") + " ok"}));
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_P(ComboOnDatabase, CurrencyThatIsNoNumberFailsKeepingWhatWasRead)
{
    // A currency field of tables.ini over a text column, so that both databases can hold text.
    db().exec(QStringLiteral("DROP TABLE %1").arg(q("prices")));
    // The column is retyped to text so that a value that is not a number can be stored in it.
    db().exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, fee TEXT)").arg(q("prices")));
    db().exec(QStringLiteral("INSERT INTO %1 (id, fee) VALUES (1, '5'), (2, 'abc'), (3, '6')").arg(q("prices")));
    TdbComboBox *fees = combo("cbFee", "orders.id_prices", "fee");
    dialogs->answers = {Dialogs::No};
    // The one box is answered No; the list keeps the entries read before the failing value, and
    // the following row is not added.
    fees->dbUpdate();
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].text,
              QStringLiteral("Error message: \r'abc' is not a valid floating point value\r\r"
                             "Component: \rfrmSearch.cbFee\r\rDisplay the SQL query for debugging?"));
    EXPECT_EQ(visibleTexts(*fees), (QStringList{QString(), localeNumber("5.00") + " EUR"}));
}

TEST_P(ComboOnDatabase, FailuresShowTheErrorBoxAndTheStatementOnYes)
{
    insertPlaces();
    TdbComboBox *c = combo("cbTown", "orders.id_nowhere", "name");
    // Answering Yes to the error box shows a second box holding the failing statement.
    dialogs->answers = {Dialogs::Yes};
    c->dbUpdate();
    ASSERT_EQ(dialogs->shown.size(), 2);
    const ShownBox &box = dialogs->shown[0];
    EXPECT_EQ(box.caption, QStringLiteral("Error"));
    EXPECT_EQ(box.icon, Dialogs::Error);
    EXPECT_EQ(box.buttons, Dialogs::Yes | Dialogs::No);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Error message: \r"))) << box.text.toStdString();
    EXPECT_TRUE(
        box.text.endsWith(QStringLiteral("\r\rComponent: \rfrmSearch.cbTown\r\rDisplay the SQL query for debugging?")))
        << box.text.toStdString();
    // The full wording of the database's message is checked only for the first dialect; the other
    // dialect's wording differs.
    if (!GetParam())
        EXPECT_EQ(box.text,
                  QStringLiteral("Error message: \rno such table: nowhere\r\rComponent: \rfrmSearch.cbTown\r\r"
                                 "Display the SQL query for debugging?"));
    // The statement is built from the foreign key's table and the field, each quoted for the
    // dialect.
    EXPECT_EQ(dialogs->shown[1].text, QStringLiteral("SELECT id, %1.%2 FROM %1").arg(q("nowhere"), q("name")));
    EXPECT_EQ(c->count(), 0);
    EXPECT_TRUE(script->calls.isEmpty()) << "no script function is asked";

    // A free statement that fails leaves the list as it was.
    c->dbSQLExecute(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(q("countries")));
    ASSERT_EQ(c->count(), 3);
    dialogs->shown.clear();
    dialogs->answers = {Dialogs::No};
    // A failing free statement's box adds the script function it came from, dbSQLExecute.
    c->dbSQLExecute(QStringLiteral("SELECT nothing FROM nowhere"));
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].text.endsWith(
        QStringLiteral("\r\rComponent: \rfrmSearch.cbTown\r\rScript:\r"
                       "function dbSQLExecute\r\rDisplay the SQL query for debugging?")))
        << dialogs->shown[0].text.toStdString();
    EXPECT_EQ(visibleTexts(*c), (QStringList{QString(), "Ukraine", "Poland"}));
}

TEST_P(ComboOnDatabase, SqlExecuteTakesIdsFromTheIdColumn)
{
    insertPlaces();
    TdbComboBox *c = combo("cbFree", "", "");
    c->setFirstEmptyItem(false); // the free statement adds the empty entry all the same
    const QString t = q("countries");
    struct Case {
        QString sql;
        QStringList texts;
        QList<qint64> ids;
    } cases[] = {
        {"SELECT id, name FROM " + t + " ORDER BY id", {QString(), "Ukraine", "Poland"}, {-1, 1, 2}},
        {"SELECT name, id FROM " + t + " ORDER BY id", {QString(), "Ukraine", "Poland"}, {-1, 1, 2}},
        {"SELECT name FROM " + t + " ORDER BY id", {QString(), "Ukraine", "Poland"}, {-1, -1, -1}},
        {"SELECT id FROM " + t, {QString()}, {-1}},
        {"SELECT id, name FROM " + t + " WHERE id < 0", {}, {}},
    };
    for (const Case &k : cases) {
        c->dbSQLExecute(k.sql);
        EXPECT_EQ(visibleTexts(*c), k.texts) << k.sql.toStdString();
        EXPECT_EQ(visibleIds(*c), k.ids) << k.sql.toStdString();
        EXPECT_EQ(c->storedIds(), k.ids) << k.sql.toStdString();
    }
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_P(ComboOnDatabase, ChangeRefillsTheChainAndClicksTheSearchButton)
{
    insertPlaces();
    TdbComboBox *country = combo("cbCountry", "addresses.id_countries", "name");
    TdbComboBox *city = combo("cbCity", "addresses.id_cities", "name", "cbCountry");
    TdbComboBox *street = combo("cbStreet", "addresses.id_streets", "name", "cbCity");
    city->dbSort = street->dbSort = true;
    auto search = new TdbButton(form.get());
    search->setObjectName(QStringLiteral("btnSearch"));
    search->dbActionType = adbSearch;
    int clicks = 0;
    QObject::connect(search, &QPushButton::clicked, [&clicks] { ++clicks; });
    // The button is named by its object name and the change script by its function name.
    country->dbIncremSearch = QStringLiteral("btnSearch");
    country->dbOnChange = QStringLiteral("CountryChanged");

    country->dbUpdate();
    country->setDbItemID(1);
    // One change calls the script with the combo as its only argument, refills the city list with
    // Ukraine's cities without an empty entry, empties the street list because no city is chosen,
    // and clicks the search button once.
    OnComboChange(country);
    EXPECT_EQ(script->calls, QStringList{"CountryChanged"});
    ASSERT_EQ(script->lastArgs.size(), 1);
    EXPECT_EQ(script->lastArgs[0].value<QObject *>(), country);
    EXPECT_EQ(visibleTexts(*city), (QStringList{"Kyiv", "Lviv"})) << "no empty entry in a child";
    EXPECT_EQ(city->dbItemID(), -1);
    EXPECT_EQ(street->count(), 0) << "queried for a city that is not chosen";
    EXPECT_EQ(clicks, 1);

    city->setDbItemID(2);
    OnComboChange(city);
    EXPECT_EQ(visibleTexts(*street), QStringList{"Rynok"});
    EXPECT_EQ(street->storedIds(), QList<qint64>{3});

    country->setDbItemID(-1);
    // With no country chosen both children are emptied, and the button is still clicked.
    OnComboChange(country);
    EXPECT_EQ(city->count(), 0);
    EXPECT_EQ(street->count(), 0);
    EXPECT_EQ(clicks, 2);

    // Only a Search or SQL button is clicked, and never for a searchable combo.
    search->dbActionType = adbNewRecord;
    // A NewRecord button is not clicked but an SQL button is, so the clicks reach 3; the
    // searchable combo adds none.
    OnComboChange(country);
    search->dbActionType = adbSQL;
    OnComboChange(country);
    EXPECT_EQ(clicks, 3);
    country->setSearchable(true);
    OnComboChange(country);
    EXPECT_EQ(clicks, 3);
    country->setSearchable(false);

    // A child that cannot be queried is cleared and the walk ends there.
    street->dbAddRecord(9, QStringLiteral("kept"));
    // Without a field the city cannot be queried: it is emptied and the street keeps its entry
    // because the walk stops there.
    city->dbField.clear();
    country->setDbItemID(1);
    OnComboChange(country);
    EXPECT_EQ(city->count(), 0);
    EXPECT_EQ(visibleTexts(*street), QStringList{"kept"});
    EXPECT_TRUE(dialogs->shown.isEmpty());

    // A failing statement shows the error box and ends the handling: no button click.
    city->dbField = QStringLiteral("name");
    // The city's table does not exist, so its query fails; the box names cbCity, the street is
    // left alone and the button is not clicked.
    city->dbForeignKey = QStringLiteral("addresses.id_nowhere");
    dialogs->answers = {Dialogs::No};
    const int before = clicks;
    OnComboChange(country);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("Component: \rfrmSearch.cbCity")))
        << dialogs->shown[0].text.toStdString();
    EXPECT_EQ(visibleTexts(*street), QStringList{"kept"});
    EXPECT_EQ(clicks, before);
}

TEST_P(ComboOnDatabase, LinkedValueWalksUpTheParents)
{
    insertPlaces();
    TdbComboBox *country = combo("cbCountry", "addresses.id_countries", "name");
    TdbComboBox *city = combo("cbCity", "addresses.id_cities", "name", "cbCountry");
    TdbComboBox *street = combo("cbStreet", "addresses.id_streets", "name", "cbCity");
    country->dbUpdate();

    // Street 3 belongs to city 2, which belongs to country 1, so each level is filled and chosen
    // from the record upward, and the street list shows only city 2's streets.
    SetLinkedComboBoxValue(street, 3);
    EXPECT_EQ(visibleTexts(*street), QStringList{"Rynok"});
    EXPECT_EQ(street->dbItemID(), 3);
    EXPECT_EQ(visibleTexts(*city), (QStringList{"Kyiv", "Lviv"}));
    EXPECT_EQ(city->dbItemID(), 2);
    EXPECT_EQ(country->dbItemID(), 1);

    // A parent named by its bare table reads the link column of that table.
    country->dbForeignKey = QStringLiteral("countries");
    // Street 4 leads to city 3 (Krakow) and on to country 2 (Poland).
    SetLinkedComboBoxValue(street, 4);
    EXPECT_EQ(visibleTexts(*street), QStringList{"Florianska"});
    EXPECT_EQ(city->dbItemID(), 3);
    EXPECT_EQ(country->dbItemID(), 2);

    // A record that is not there: every level above shows nothing.
    SetLinkedComboBoxValue(street, 99);
    EXPECT_EQ(street->count(), 0);
    EXPECT_EQ(city->count(), 0);
    EXPECT_EQ(country->dbItemID(), -1);
    EXPECT_EQ(country->count(), 3) << "the top combo keeps its list";
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_P(ComboOnDatabase, HostileTextRoundTrips)
{
    const QString hostile =
        QStringLiteral("O'Brien \\ \"q\" ") + QString::fromUcs4(U"\U0001F600") + QStringLiteral(" {name} %_;--");
    db().exec(QStringLiteral("INSERT INTO %1 (id, name) VALUES (1, :n)").arg(q("countries")),
              {{QStringLiteral("n"), hostile}});
    TdbComboBox *c = combo("cbCountry", "addresses.id_countries", "name");
    c->dbUpdate();
    EXPECT_EQ(visibleTexts(*c), (QStringList{QString(), hostile}));
    // The braces inside the value are not expanded a second time: the template gives the value
    // wrapped in angle brackets.
    TdbComboBox *t = combo("cbTemplate", "addresses.id_countries", "<{name}>");
    t->dbUpdate();
    EXPECT_EQ(t->itemText(1), "<" + hostile + ">");
    c->dbSQLExecute(QStringLiteral("SELECT id, name FROM %1").arg(q("countries")));
    EXPECT_EQ(c->itemText(1), hostile);
    c->setDbItemID(1);
    EXPECT_EQ(c->sqlValue(), QStringLiteral("1"));
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_P(ComboOnDatabase, FormsKeysAndTheUsersChangeRunTheChain)
{
    insertPlaces();
    // The combo kind is registered before the forms file is loaded.
    RegisterComboBoxKind();
    auto main = std::make_unique<TfrmMainVorn>();
    attach(main.get());
    // cbCountry sets almost every key, cbCity gives keys that conflict, and cbPlain sets none, so
    // its values are the defaults.
    project.write(QStringLiteral("forms.xml"), R"(<main><frmMain/><frmAddr Width="400" Height="300">
  <TdbComboBox Name="cbCountry" Left="8" Top="8" Width="150" Height="22" dbForeignKey="addresses.id_countries"
      dbField="name" dbDefaultID="1" DropDownCount="12" dbSort="True" dbIncremSearch="btn" AutoComplete="False"
      AutoCompleteDelay="300" AutoDropDown="True" AutoCloseUp="True" CharCase="ecUpperCase" MaxLength="20"
      Style="csDropDown" FirstEmptyItem="False" TextHint="Pick" dbOnChange="Changed" dbOnDropDown="Dropped"/>
  <TdbComboBox Name="cbCity" dbParentCombo="cbCountry" dbForeignKey="addresses.id_cities" dbField="name"
      dbFilter="name &lt;&gt; 'x'" Searchable="True" Style="csDropDownList" AutoComplete="True" MultiSelect="False"/>
  <TdbComboBox Name="cbPlain"/>
  <TdbComboBox Name="cbCheck" MultiSelect="True" Style="csDropDownList"/>
</frmAddr></main>)");
    QString error;
    ASSERT_TRUE(LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
    TAForm *f = nullptr;
    // The loaded form is looked up by name among all forms; with more than one match the last one
    // wins.
    for (TAForm *candidate : TAForm::allForms())
        if (candidate->objectName() == QLatin1String("frmAddr"))
            f = candidate;
    ASSERT_TRUE(f);
    auto *country = f->findChild<TdbComboBox *>(QStringLiteral("cbCountry"));
    auto *city = f->findChild<TdbComboBox *>(QStringLiteral("cbCity"));
    auto *plain = f->findChild<TdbComboBox *>(QStringLiteral("cbPlain"));
    auto *check = f->findChild<TdbComboBox *>(QStringLiteral("cbCheck"));
    ASSERT_TRUE(country && city && plain && check);

    EXPECT_EQ(country->dbForeignKey, QStringLiteral("addresses.id_countries"));
    EXPECT_EQ(country->dbDefaultID, 1);
    EXPECT_EQ(country->maxVisibleItems(), 12);
    EXPECT_TRUE(country->dbSort);
    EXPECT_EQ(country->dbIncremSearch, QStringLiteral("btn"));
    EXPECT_FALSE(country->autoComplete());
    EXPECT_EQ(country->AutoCompleteDelay, 300);
    EXPECT_TRUE(country->AutoDropDown && country->AutoCloseUp);
    // CharCase="ecUpperCase" is read as 1.
    EXPECT_EQ(country->charCase(), 1);
    EXPECT_EQ(country->vclMaxLength(), 20);
    ASSERT_TRUE(country->isEditable());
    EXPECT_EQ(country->lineEdit()->maxLength(), 20);
    EXPECT_EQ(country->lineEdit()->placeholderText(), QStringLiteral("Pick"));
    EXPECT_FALSE(country->FirstEmptyItem());
    EXPECT_EQ(country->dbOnChange, QStringLiteral("Changed"));
    EXPECT_EQ(country->dbOnDropDown, QStringLiteral("Dropped"));
    EXPECT_EQ(country->geometry(), QRect(8, 8, 150, 22));

    EXPECT_EQ(city->dbFilter, QStringLiteral("name <> 'x'"));
    EXPECT_EQ(city->dbParentCombo, QStringLiteral("cbCountry"));
    EXPECT_TRUE(city->Searchable());
    // Searchable overrides csDropDownList: the style reads as csDropDown, and AutoComplete="True"
    // is dropped, leaving no completer.
    EXPECT_EQ(city->comboStyle(), int(csDropDown));
    EXPECT_TRUE(city->isEditable()) << "searchable wins over csDropDownList";
    EXPECT_FALSE(city->autoComplete());
    EXPECT_EQ(city->lineEdit()->completer(), nullptr);

    // The defaults are a csDropDownList style, 8 visible items, an empty first entry, and
    // autocomplete on with a 500 delay.
    EXPECT_EQ(plain->comboStyle(), int(csDropDownList));
    EXPECT_FALSE(plain->isEditable());
    EXPECT_EQ(plain->maxVisibleItems(), 8);
    EXPECT_TRUE(plain->FirstEmptyItem());
    EXPECT_TRUE(plain->autoComplete());
    EXPECT_EQ(plain->AutoCompleteDelay, 500);
    EXPECT_FALSE(plain->Searchable() || plain->dbSort || plain->MultiSelect());
    EXPECT_EQ(plain->Caption(), QString());

    EXPECT_TRUE(check->MultiSelect());
    EXPECT_TRUE(check->isEditable() && check->lineEdit()->isReadOnly());

    // The user's choice runs the change handling: script, then the child.
    country->dbUpdate();
    const int ukraine = int(country->entries()->ids().indexOf(1));
    ASSERT_GE(ukraine, 0);
    country->setCurrentIndex(ukraine);
    // Emitting activated by hand acts as the user's choice: it runs the "Changed" script and
    // refills the city list with Ukraine's cities.
    emit country->activated(ukraine);
    EXPECT_EQ(script->calls, QStringList{"Changed"});
    EXPECT_EQ(visibleTexts(*city), (QStringList{"Kyiv", "Lviv"}));
    // Filling and choosing by program change nothing further.
    country->dbUpdate();
    country->setDbItemID(2);
    EXPECT_EQ(script->calls.size(), 1);
    EXPECT_EQ(visibleTexts(*city), (QStringList{"Kyiv", "Lviv"}));
    // The main window is destroyed inside the test, before the fixture's own form and its
    // teardown.
    main.reset();
}

// Every database test runs twice, once for each dialect flag, and DialectName names each run.
INSTANTIATE_TEST_SUITE_P(ComboBothDialects, ComboOnDatabase, ::testing::Values(false, true), DialectName);

} // namespace
