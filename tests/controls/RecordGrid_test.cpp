// The record grid on a loaded form: Search through the button dispatcher, the columns and
// cells of every field type, footers, the key column, view restoration, free SQL, failures,
// and hostile search text on both databases.
#include "actions/OnButtonClick.h"
#include "app/TfrmMainVorn.h"
#include "controls/GridColumnsSettings.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbCheckBox.h"
#include "controls/TdbDateTimePicker.h"
#include "controls/TdbEdit.h"
#include "controls/TdbMemo.h"
#include "controls/TdbStringGridEx.h"
#include "core/ScriptSeam.h"
#include "db/Schema.h"
#include "loader/ComponentLoader.h"
#include "loader/FormsLoader.h"
#include "settings/Lang.h"
#include "support/DialectFixture.h"
#include "util/IniFile.h"

#include <QBuffer>
#include <QImage>
#include <QLocale>

namespace {

// Schema for createTables: a towns dictionary and a customers table with text, a link to towns,
// currency, boolean, date, real, integer and image fields, plus a computed label; the @ lines set
// the balance format, seen below as an "EUR " prefix, two decimals and digit groups.
const QByteArray Tables =
    "[towns]\nisdictionary=1\n-title=TEXT\n"
    "[customers]\n-name=TEXT\n>id_towns=towns\n_balance=CURRENCY\n@1balance=\"(EUR )\"\n"
    "@3balance=2\n@4balance=1\n_vip=BOOLEAN\n_born=DATE\n_score=REAL\n_visits=INTEGER\n_photo=IMAGE\n"
    "%label=upper(name)\n";

// One form with search controls bound to customers fields, a grid, and two buttons: btnSearch
// fills the grid with nine listed columns ("#" first), captions, four footer items, six filter
// controls and a name sort, while btnNowhere sends its result to an edit. "&gt;=" is the XML
// escape for ">=".
const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='700' Height='500'>"
    "<TdbEdit Name='edName' Left='8' Top='8' Width='100' Height='22' dbTable='customers' dbField='name' "
    "dbFilter='%s%'/>"
    "<TdbEdit Name='edScore' Left='8' Top='40' Width='100' Height='22' dbTable='customers' dbField='score' "
    "dbFilter=')'/>"
    "<TdbEdit Name='edLabel' Left='8' Top='72' Width='100' Height='22' dbTable='customers' dbField='label' "
    "dbFilter='('/>"
    "<TdbMemo Name='mmName' Left='120' Top='8' Width='100' Height='40' dbTable='customers' dbField='name'/>"
    "<TdbCheckBox Name='cbVip' Left='120' Top='60' Width='100' Height='20' dbTable='customers' dbField='vip'"
    " AllowGrayed='True' dbDefaultState='cbGrayed'/>"
    "<TdbDateTimePicker Name='dtBorn' Left='240' Top='8' Width='120' Height='22' Kind='dtkDate' dbTable='customers'"
    " dbField='born' dbFilter='&gt;='/>"
    "<TdbStringGrid Name='grid' Left='8' Top='120' Width='600' Height='300' DefaultRowHeight='20'/>"
    "<TdbButton Name='btnSearch' Left='400' Top='8' Width='80' Height='25' dbResultControl='grid'"
    " dbGeneralTable='customers' dbListFields='#,customers.name,towns.title,customers.balance,customers.vip,"
    "customers.born,customers.score,customers.visits,customers.label'"
    " dbListFieldsNames='No,Name;comma first,Town,Balance\\r\\nEUR,VIP,Born,Score,Visits,Label'"
    " dbListFooters='None:^,Count:n=^ rows,None:^,Sum:Total ^ EUR'"
    " dbListControls='edName,edScore,edLabel,mmName,cbVip,dtBorn' dbSortField='customers.name' dbSortAsc='True'/>"
    "<TdbButton Name='btnNowhere' Left='400' Top='40' Width='80' Height='25' dbResultControl='edName'"
    " dbGeneralTable='customers' dbListFields='customers.name'/>"
    "</frmMain></main>";

// Parameterised by dialect: each test gets a fresh project, creates the tables, loads Forms into a
// new main form and finds the grid and the search button.
class RecordGrid : public DialectFixture {
protected:
    void SetUp() override
    {
        DialectFixture::SetUp();
        // When the base fixture skipped this dialect, nothing else is set up.
        if (IsSkipped())
            return;
        app.ProjectFolder = project.path();
        createTables(Tables);
        main = std::make_unique<TfrmMainVorn>();
        attach(main.get());
        project.write(QStringLiteral("forms.xml"), Forms);
        QString error;
        ASSERT_TRUE(LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
        grid = main->findChild<TdbStringGridEx *>(QStringLiteral("grid"));
        search = main->findChild<TdbButton *>(QStringLiteral("btnSearch"));
        ASSERT_TRUE(grid && search);
    }
    void TearDown() override
    {
        // The form and its controls are destroyed before the base class's TearDown runs.
        main.reset();
        DialectFixture::TearDown();
    }
    // Inserts towns in the order Kyiv, Lviv, so Smith's town 1 shows as Kyiv. Then it inserts
    // three customers: Smith with every field and a real PNG, Smithers without a photo, and Jones
    // with only a name and bytes that are not an image.
    void insertCustomers()
    {
        db().exec(QStringLiteral("INSERT INTO %1 (title) VALUES ('Kyiv'), ('Lviv')").arg(q(QStringLiteral("towns"))));
        // A 4x4 red PNG gives the image column exactly one picture that decodes.
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        struct Row {
            const char *name;
            QVariant town, balance, vip, born, score, visits, photo;
        };
        const Row rows[] = {
            {"Smith", 1, 12.5, 1, QStringLiteral("2001-02-03"), 1.5, 7, png},
            {"Smithers", 2, 100, 0, QStringLiteral("1990-12-31"), 2.25, 3, QVariant()},
            {"Jones", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
             QByteArray("not a picture")},
        };
        // Each value is bound by name rather than pasted into the statement text, and an empty
        // QVariant is inserted as NULL.
        for (const Row &r : rows)
            db().exec(QStringLiteral("INSERT INTO %1 (name, id_towns, balance, vip, born, score, visits, photo) "
                                     "VALUES (:n, :t, :b, :v, :d, :s, :c, :p)")
                          .arg(q(QStringLiteral("customers"))),
                      {{QStringLiteral("n"), QString::fromLatin1(r.name)},
                       {QStringLiteral("t"), r.town},
                       {QStringLiteral("b"), r.balance},
                       {QStringLiteral("v"), r.vip},
                       {QStringLiteral("d"), r.born},
                       {QStringLiteral("s"), r.score},
                       {QStringLiteral("c"), r.visits},
                       {QStringLiteral("p"), r.photo}});
    }
    // Reads the shown text of column c for every row, in the grid's current row order.
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->model().text(r, c);
        return out;
    }
    // Finds a child by object name; findChild gives null when there is no such child or it has
    // another type.
    template<class T> T *control(const char *name) { return main->findChild<T *>(QString::fromLatin1(name)); }

    std::unique_ptr<TfrmMainVorn> main;
    TdbStringGridEx *grid = nullptr;
    TdbButton *search = nullptr;
};

TEST_P(RecordGrid, SearchBuildsColumnsCellsAndFooters)
{
    insertCustomers();
    // OnButtonClick runs the button's action directly, without a real mouse click.
    OnButtonClick(search);
    ASSERT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    // The statement the button built is stored on both the button and the grid.
    EXPECT_EQ(search->dbGetSqlStatement, grid->dbGetSqlStatement);
    EXPECT_TRUE(grid->dbIfUsed);
    ASSERT_EQ(grid->rowCount(), 3);

    // 9 listed columns, then the hidden key column.
    const GridModel &m = grid->model();
    // Nine listed columns plus the key column make ten.
    ASSERT_EQ(m.columnCountTotal(), 10);
    EXPECT_EQ(m.column(0).kind, GridModel::Kind::Increment);
    EXPECT_EQ(m.column(0).FieldType, QStringLiteral("AUTOINC"));
    // The ";comma" marker in dbListFieldsNames turns into a comma here, and the escaped \r\n in
    // the Balance caption becomes a newline.
    EXPECT_EQ(m.column(1).caption, QStringLiteral("Name, first"));
    EXPECT_EQ(m.column(3).caption, QStringLiteral("Balance\nEUR"));
    EXPECT_EQ(m.column(2).FieldType, QStringLiteral("FK"));
    // The town column is a foreign key through customers.id_towns and shows the towns' titles.
    EXPECT_EQ(m.column(2).ForeignKeyFull, QStringLiteral("customers.id_towns"));
    EXPECT_EQ(m.column(8).FieldType, QStringLiteral("CALC"));
    EXPECT_EQ(m.column(8).inputCaption, Lang().Calculated_field);
    EXPECT_FALSE(m.column(9).visible);
    EXPECT_EQ(m.column(9).FieldName, QStringLiteral("KEY"));
    EXPECT_TRUE(grid->isColumnHidden(9));

    // Sorted by name: Jones, Smith, Smithers.
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(1), (QStringList{"Jones", "Smith", "Smithers"}));
    EXPECT_EQ(column(2), (QStringList{"", "Kyiv", "Lviv"}));
    // Jones's NULL balance is an empty cell, and Smith's 12.5 becomes "EUR 12.50" through the
    // prefix and decimals set in Tables.
    EXPECT_EQ(column(3), (QStringList{"", "EUR 12.50", "EUR 100.00"}));
    // NULL is empty, while 1 and 0 show the language's Yes and No.
    EXPECT_EQ(column(4), (QStringList{"", Lang().Yes, Lang().No}));
    EXPECT_EQ(column(5)[0], QString());
    EXPECT_EQ(column(5)[1], QLocale().toString(QDate(2001, 2, 3), QLocale::ShortFormat));
    // number(row, column) gives the value itself: row 2 is Smithers with score 2.25, row 1 is
    // Smith with 7 visits, and Jones's NULL visits read as empty.
    EXPECT_EQ(m.number(2, 6), 2.25);
    EXPECT_EQ(m.number(1, 7), 7.0);
    EXPECT_TRUE(m.isEmpty(0, 7));
    EXPECT_EQ(column(8), (QStringList{"JONES", "SMITH", "SMITHERS"}));
    // Ids follow insert order, so Smith in row 1 has id 1 and Jones in row 0 has id 3.
    EXPECT_EQ(grid->dbIndexToID(1), 1);
    EXPECT_EQ(grid->dbIndexToID(0), 3);

    // Footers: Count over column 1, Sum of balances with its texts; "None" and items past
    // the listed ones give nothing.
    EXPECT_EQ(grid->footerText(1), QStringLiteral("n=3 rows"));
    // "^" in a footer item is replaced by its value: Count gives "n=3 rows", and Sum gives 12.5 +
    // 100 = 112.5 (Jones is NULL). Only parts of the text are checked because the number's format
    // follows the locale.
    EXPECT_EQ(grid->footerText(3).left(6), QStringLiteral("Total "));
    EXPECT_TRUE(grid->footerText(3).endsWith(QStringLiteral(" EUR")));
    EXPECT_TRUE(grid->footerText(3).contains(QStringLiteral("112.5")));
    EXPECT_TRUE(grid->footerText(0).isEmpty());
    EXPECT_TRUE(grid->options() & goFooter);

    // Selection and record ids.
    EXPECT_EQ(grid->itemId(), -1);
    // With no row selected, itemId is -1 and sqlValue gives the text NULL.
    EXPECT_EQ(grid->sqlValue(), QStringLiteral("NULL"));
    // Id 2 is Smithers, which sorts into row 2.
    grid->setItemId(2);
    EXPECT_EQ(grid->selectedRow(), 2);
    EXPECT_EQ(grid->sqlValue(), QStringLiteral("2"));
    grid->setItemId(99); // unknown: the selection stays
    EXPECT_EQ(grid->itemId(), 2);
}

TEST_P(RecordGrid, SearchControlsNarrowTheRows)
{
    insertCustomers();
    // Reruns the search and returns the Name column, so each check sees the filters as they are
    // now set.
    auto names = [&] {
        OnButtonClick(search);
        return column(1);
    };
    // edName's "%s%" filter finds "smith" inside both Smith and Smithers, despite their capital S.
    control<TdbEdit>("edName")->setText(QStringLiteral("smith"));
    EXPECT_EQ(names(), (QStringList{"Smith", "Smithers"}));
    // Unchecked searches for vip = 0, which keeps Smithers; Jones's NULL does not match.
    control<TdbCheckBox>("cbVip")->setCheckState(Qt::Unchecked);
    EXPECT_EQ(names(), QStringList{"Smithers"});
    // The grayed state drops the vip condition. With "smith" still in edName, score 2 keeps
    // Smithers (2.25) and drops Smith (1.5).
    control<TdbCheckBox>("cbVip")->setCheckState(Qt::PartiallyChecked);
    control<TdbEdit>("edScore")->setText(QStringLiteral("2"));
    EXPECT_EQ(names(), QStringList{"Smithers"});
    control<TdbEdit>("edScore")->clear();
    auto *born = control<TdbDateTimePicker>("dtBorn");
    born->setChecked(true);
    born->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(15, 30)));
    EXPECT_EQ(names(), QStringList{"Smith"});
    EXPECT_EQ(born->dateTime().time(), QTime(0, 0)); // the user sees the date searched for
    born->setChecked(false);
    control<TdbEdit>("edName")->clear();
    // The memo has no dbFilter, and the text "Jones" finds only Jones.
    control<TdbMemo>("mmName")->setPlainText(QStringLiteral("Jones"));
    EXPECT_EQ(names(), QStringList{"Jones"});
    control<TdbMemo>("mmName")->clear();

    // A comparison on a text field needs a number: the user is told, the edit emptied, and
    // the search goes on without it.
    control<TdbEdit>("edLabel")->setText(QStringLiteral("abc"));
    EXPECT_EQ(names().size(), 3);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("\"abc\" ") + Lang().Not_a_number));
    EXPECT_TRUE(control<TdbEdit>("edLabel")->text().isEmpty());
}

// The column widths, selection and user sort that the user set must survive new searches of the
// same button.
TEST_P(RecordGrid, ViewIsRestoredAcrossRefills)
{
    insertCustomers();
    OnButtonClick(search);
    // First fill: fitted to content plus 15 pixels.
    EXPECT_GE(grid->columnWidth(1), 15);
    // The user's width and selected row are both brought back by the next search.
    grid->setColumnWidth(1, 222);
    grid->selectRow(2);
    OnButtonClick(search);
    EXPECT_EQ(grid->columnWidth(1), 222);
    EXPECT_EQ(grid->selectedRow(), 2);
    // The key column stays hidden at width 0.
    EXPECT_EQ(grid->columnWidth(9), 0);

    // More columns than before: the new ones (and the one before the old key) get 80.
    search->dbListFields += QStringLiteral(",customers.name");
    // A tenth listed column moves the key to column 10, so column 9, the old key with width 0, now
    // shows a name and gets 80, while column 1 keeps 222.
    OnButtonClick(search);
    EXPECT_EQ(grid->columnWidth(9), 80);
    EXPECT_EQ(grid->columnWidth(1), 222);

    // Fewer rows than the remembered row: the last row is selected.
    grid->selectRow(2);
    // "smith" leaves two rows, so the remembered row 2 is past the end and the last row, 1, is
    // selected.
    control<TdbEdit>("edName")->setText(QStringLiteral("smith"));
    OnButtonClick(search);
    EXPECT_EQ(grid->selectedRow(), 1);

    // The user's sort survives a refill with KeepUserSort.
    control<TdbEdit>("edName")->clear();
    grid->KeepUserSort = true;
    // Sorting column 1 in descending order puts Smithers first.
    grid->sortColumn(1, false);
    EXPECT_EQ(column(1).first(), QStringLiteral("Smithers"));
    OnButtonClick(search);
    EXPECT_EQ(column(1), (QStringList{"Smithers", "Smith", "Jones"}));
    EXPECT_EQ(grid->sortedColumn(), 1);
    grid->KeepUserSort = false;
    // Without KeepUserSort the refill uses dbSortField ascending again, so Jones comes first.
    OnButtonClick(search);
    EXPECT_EQ(column(1).first(), QStringLiteral("Jones"));

    // Widths go to settings.ini and come back as plain columns before the first fill.
    IniFile ini;
    // Keys are written as "form.grid.ColCount" and "form.grid.<column>" in the Grids section; 11
    // is ten listed columns plus the key.
    SaveGridColumnsTo(ini);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Grids"), QStringLiteral("frmMain.grid.ColCount"), 0), 11);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Grids"), QStringLiteral("frmMain.grid.1"), 0), 222);
    // After dbClear, LoadGridColumnsFrom makes 11 plain columns with the saved widths, with no
    // search run.
    grid->dbClear();
    LoadGridColumnsFrom(ini);
    EXPECT_EQ(grid->model().columnCountTotal(), 11);
    EXPECT_EQ(grid->columnWidth(1), 222);
}

TEST_P(RecordGrid, FreeSqlFillsPlainColumns)
{
    insertCustomers();
    // The general table is cleared so that dbSQLExecute must take it from the statement, which has
    // tabs, CRLF and runs of spaces. It comes back as the quoted name from the FROM clause.
    grid->dbGeneralTable.clear();
    grid->dbListFieldsNames = QStringLiteral("Who;comma,x delete_col,Score");
    grid->dbSQL = QStringLiteral("SELECT\tname, id, score, photo\r\n  FROM   %1 ORDER BY name")
                      .arg(q(QStringLiteral("customers")));
    // dbSQLExecute returns the statement it ran.
    EXPECT_EQ(grid->dbSQLExecute(), grid->dbSQL);
    EXPECT_EQ(grid->dbGeneralTable, q(QStringLiteral("customers")));
    const GridModel &m = grid->model();
    // name, score, photo, key: the "delete_col" column is gone, the ids stay in the key.
    ASSERT_EQ(m.columnCountTotal(), 4);
    EXPECT_EQ(m.column(0).caption, QStringLiteral("Who;comma"));
    EXPECT_EQ(m.column(1).caption, QStringLiteral("Score"));
    // Column kinds come from the selected columns here: the score is a Number and the photo a
    // Graphic, while FieldType stays empty.
    EXPECT_EQ(m.column(1).kind, GridModel::Kind::Number);
    EXPECT_EQ(m.column(2).kind, GridModel::Kind::Graphic);
    EXPECT_TRUE(m.column(0).FieldType.isEmpty());
    EXPECT_EQ(column(0), (QStringList{"Jones", "Smith", "Smithers"}));
    EXPECT_EQ(grid->dbIndexToID(1), 1);
    EXPECT_EQ(m.isEmpty(0, 2), true);  // bytes that are no picture
    EXPECT_EQ(m.isEmpty(1, 2), false); // the PNG

    // refresh() runs the free SQL while it is set.
    grid->refresh();
    EXPECT_EQ(grid->rowCount(), 3);
}

TEST_P(RecordGrid, RejectedStatementsLeaveTheGridClearedAndReport)
{
    insertCustomers();
    OnButtonClick(search);
    // The last statement that ran, which a failing one must not replace.
    const QString before = grid->dbGetSqlStatement;
    int changes = 0;
    // Counts OnChange signals; a failed fill must emit none.
    QObject::connect(grid, &TdbStringGridEx::OnChange, [&] { ++changes; });
    search->dbListFields = QStringLiteral("customers.name,customers.nosuchfield");
    // The unknown field makes the statement fail, and its error box is answered No from the queue.
    dialogs->answers.push_back(Dialogs::No);
    OnButtonClick(search);
    EXPECT_EQ(grid->model().columnCountTotal(), 0);
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(grid->dbGetSqlStatement, before);
    EXPECT_EQ(search->dbGetSqlStatement, before);
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(dialogs->shown.size(), 1);
    // Where the message says the error happened depends on the dialect: one reports the Search
    // action on frmMain, the other the grid component.
    const QString location =
        GetParam() ? QStringLiteral("Action (Search): \rfrmMain") : QStringLiteral("Component: \rfrmMain.grid");
    EXPECT_TRUE(dialogs->shown[0].text.contains(location)) << dialogs->shown[0].text.toStdString();

    // Free SQL failures show the box without asking the script, and keep the grid cleared.
    grid->dbSQL = QStringLiteral("SELECT nonsense FROM nowhere");
    dialogs->answers.push_back(Dialogs::No);
    grid->dbSQLExecute();
    EXPECT_EQ(grid->model().columnCountTotal(), 0);
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_TRUE(dialogs->shown[1].text.contains(QStringLiteral("Component: \rfrmMain.grid")));

    // A button whose result control is no grid says so and changes nothing.
    OnButtonClick(main->findChild<TdbButton *>(QStringLiteral("btnNowhere")));
    // The third box, from btnNowhere, says its result control is not a record grid.
    ASSERT_EQ(dialogs->shown.size(), 3);
    EXPECT_TRUE(dialogs->shown[2].text.contains(QStringLiteral("not a record grid")));
}

// Search text is data: every hostile value is found as itself, by every text condition.
TEST_P(RecordGrid, HostileSearchTextIsData)
{
    // Quotes, backslashes, LIKE wildcards, an SQL comment, statement separators, an always-true
    // condition, characters outside the Basic Multilingual Plane, 5000 characters and a trailing
    // backslash.
    const QStringList corpus = {
        QStringLiteral("O'Brien"),
        QStringLiteral("back\\slash"),
        QStringLiteral("quote\"d"),
        QStringLiteral("50% off"),
        QStringLiteral("under_score"),
        QStringLiteral("dash -- comment"),
        QStringLiteral("semi; DROP TABLE customers;"),
        QStringLiteral("x' OR '1'='1"),
        QStringLiteral("\\'"),
        QString::fromUtf8("emoji \xF0\x9F\x98\x80 \xF0\x90\x8D\x88"),
        QString(5000, QLatin1Char('z')),
        QStringLiteral("trail\\"),
    };
    // Inserted by bound parameter, so each row holds the text exactly as written.
    for (const QString &s : corpus)
        db().exec(QStringLiteral("INSERT INTO %1 (name) VALUES (:n)").arg(q(QStringLiteral("customers"))),
                  {{QStringLiteral("n"), s}});
    // The near neighbours that a wildcard would also find.
    db().exec(QStringLiteral("INSERT INTO %1 (name) VALUES ('50X off'), ('underXscore'), ('backslash')")
                  .arg(q(QStringLiteral("customers"))));
    auto *edit = control<TdbEdit>("edName");
    auto *memo = control<TdbMemo>("mmName");
    for (const QString &s : corpus) {
        SCOPED_TRACE(s.left(40).toStdString());
        // Each of the three edit filters must find the value itself.
        for (const char *filter : {"=", "%s%", "s%"}) {
            edit->dbFilter = QString::fromLatin1(filter);
            edit->setText(s);
            OnButtonClick(search);
            ASSERT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
            const QStringList found = column(1);
            EXPECT_TRUE(found.contains(s)) << filter;
            // % and _ stay LIKE wildcards as typed; everything else matches itself only.
            if (!s.contains(QLatin1Char('%')) && !s.contains(QLatin1Char('_'))
                && QLatin1String(filter) == QLatin1String("="))
                EXPECT_EQ(found, QStringList{s});
        }
        edit->clear();
        // The memo has no filter of its own and must also find the value.
        memo->setPlainText(s);
        OnButtonClick(search);
        EXPECT_TRUE(column(1).contains(s));
        memo->clear();
        // "<>" must leave the value out.
        edit->dbFilter = QStringLiteral("<>");
        edit->setText(s);
        OnButtonClick(search);
        EXPECT_FALSE(column(1).contains(s));
        edit->clear();
    }
    // A NUL cannot reach SQLite's statement text: it is left out, and the search still runs.
    edit->dbFilter = QStringLiteral("=");
    // The text holds a NUL between "back" and "slash".
    edit->setText(QStringLiteral("back") + QChar(u'\0') + QStringLiteral("slash"));
    OnButtonClick(search);
    EXPECT_TRUE(dialogs->shown.isEmpty());
    // The search still filled the grid, with no dialog shown.
    EXPECT_EQ(grid->model().columnCountTotal() > 0, true);
}

// The dispatcher: the script may cancel, the after-click call follows only a finished action.
class RecordingScript : public ScriptSeam {
public:
    QStringList calls;
    bool cancel = false;
    QVariant CallFunction(const QString &name, const QVariantList &) override
    {
        calls << name;
        return QVariant();
    }
    QVariant CallFunctionVar(const QString &name, QVariantList &args) override
    {
        calls << name;
        // Only calls with at least two arguments can be cancelled.
        if (cancel && args.size() > 1)
            args[1] = QStringLiteral("True");
        return QVariant();
    }
};

TEST_P(RecordGrid, ClickHooksAndCancelFlag)
{
    insertCustomers();
    auto script = std::make_unique<RecordingScript>();
    RecordingScript *s = script.get();
    InstallScriptHost(std::move(script));
    search->dbOnClick = QStringLiteral("BeforeSearch");
    search->dbOnAfterClick = QStringLiteral("AfterSearch");
    s->cancel = true;
    search->click(); // the same path as the user's click
    // A cancelled click runs neither the search nor AfterSearch, so the grid has no rows.
    EXPECT_EQ(s->calls, QStringList{"BeforeSearch"});
    EXPECT_EQ(grid->rowCount(), 0);
    s->cancel = false;
    s->calls.clear();
    search->click();
    EXPECT_EQ(s->calls, (QStringList{"BeforeSearch", "AfterSearch"}));
    EXPECT_EQ(grid->rowCount(), 3);
    s->calls.clear();
    // adbNone does nothing, so the before-hook still runs but no finished action calls
    // AfterSearch.
    search->dbActionType = adbNone;
    search->click();
    EXPECT_EQ(s->calls, QStringList{"BeforeSearch"});
    InstallScriptHost(nullptr);
}

// Numbers stored as text read in the user's locale, then with the other decimal separator.
TEST_P(RecordGrid, RealCellsReadEitherDecimalSeparator)
{
    // SQLite keeps text that is no number as text; MySQL takes numbers only.
    const QStringList stored = GetParam() ? QStringList{"1.5", "1.5", "NULL"} : QStringList{"'1,5'", "'1.5'", "'abc'"};
    for (const QString &v : stored)
        db().exec(
            QStringLiteral("INSERT INTO %1 (name, score) VALUES ('n', %2)").arg(q(QStringLiteral("customers")), v));
    search->dbListFields = QStringLiteral("customers.score");
    search->dbSortField.clear();
    for (const QLocale &locale :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // The default locale controls how text cells are parsed: in German "1,5" reads directly
        // and "1.5" through the other separator, and in English the other way round.
        QLocale::setDefault(locale);
        OnButtonClick(search);
        ASSERT_EQ(grid->rowCount(), 3);
        QList<double> values;
        for (int r = 0; r < 3; ++r)
            values << (grid->model().isEmpty(r, 0) ? -1.0 : grid->model().number(r, 0));
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, (QList<double>{-1.0, 1.5, 1.5}));
    }
    // Restores the C locale so later tests do not read numbers in German or English.
    QLocale::setDefault(QLocale::c());
}

// Digit groups only where they were asked for: a year in an INTEGER column reads "1878" in a
// locale that groups digits, a REAL likewise; a currency whose format asks for thousands
// groups them, in its cells and in a footer over it.
TEST_P(RecordGrid, DigitGroupsOnlyWhereTheFormatAsks)
{
    db().exec(QStringLiteral("INSERT INTO %1 (name, visits, score, balance) VALUES ('a', 1878, 12345.5, 12345.5)")
                  .arg(q(QStringLiteral("customers"))));
    // With one row, each footer equals its cell, which shows whether footers group digits the same
    // way as cells.
    search->dbListFields = QStringLiteral("customers.visits,customers.score,customers.balance");
    search->dbListFooters = QStringLiteral("Sum:^,Maximum:^,Sum:^");
    search->dbSortField.clear();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    OnButtonClick(search);
    EXPECT_EQ(grid->rowCount(), 1);
    // The US locale groups thousands, yet the integer 1878 and the real 12345.5 show ungrouped,
    // while the currency shows "EUR 12,345.50". Its footer "^" has no prefix, so it shows
    // "12,345.50".
    EXPECT_EQ(grid->model().text(0, 0), QStringLiteral("1878"));
    EXPECT_EQ(grid->model().text(0, 1), QStringLiteral("12345.5"));
    EXPECT_EQ(grid->model().text(0, 2), QStringLiteral("EUR 12,345.50"));
    EXPECT_EQ(grid->footerText(0), QStringLiteral("1878"));
    EXPECT_EQ(grid->footerText(1), QStringLiteral("12345.5"));
    EXPECT_EQ(grid->footerText(2), QStringLiteral("12,345.50"));
    QLocale::setDefault(QLocale::c());
}

// Runs every RecordGrid test once with false and once with true, and DialectName names the two
// runs.
INSTANTIATE_TEST_SUITE_P(BothDialects, RecordGrid, ::testing::Values(false, true), DialectName);

// The grid's keys in forms.xml: defaults, the option sets, and the scaled sizes.
TEST(GridKeys, OptionsAndScaledSizes)
{
    // Player state is reset both before and after, so no other test's settings leak in or out.
    ResetPlayerState();
    ScriptedDialogs::install();
    TestProject project;
    auto main = std::make_unique<TfrmMainVorn>();
    project.write(
        QStringLiteral("forms.xml"),
        "<main><frmMain>"
        "<TdbStringGrid Name='gDefault' Left='0' Top='0' Width='100' Height='100'/>"
        "<TdbStringGrid Name='gUnknown' Left='0' Top='0' Width='100' Height='100' Options='[goGrid,goWhatever]'/>"
        "<TdbStringGrid Name='gSized' Left='0' Top='0' Width='100' Height='100' DefaultRowHeight='20'"
        " HeaderSize='24' Options='[goHeader,goFooter,goInput,goMultiSelect]' dbSortAsc='true'"
        " AllowEdit='1' KeepUserSort='True' dbListFields='a.b' dbAutoExecute='True'/>"
        "</frmMain></main>");
    // Sizes read while the scale is 1.5 are multiplied by it; the scale is set back to 0 after
    // loading.
    SetKeyScaleFactor(1.5);
    QString error;
    ASSERT_TRUE(LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error));
    SetKeyScaleFactor(0);
    auto *d = main->findChild<TdbStringGridEx *>(QStringLiteral("gDefault"));
    auto *u = main->findChild<TdbStringGridEx *>(QStringLiteral("gUnknown"));
    auto *g = main->findChild<TdbStringGridEx *>(QStringLiteral("gSized"));
    ASSERT_TRUE(d && u && g);
    EXPECT_EQ(d->options(), unsigned(goGrid | goHeader | goSelectFullRow | goDisableColumnMoving | goSecondClickEdit));
    EXPECT_TRUE(d->showGrid());
    EXPECT_EQ(d->selectionBehavior(), QAbstractItemView::SelectRows);
    // 18 × 1.5 = 27.
    EXPECT_EQ(d->defaultRowHeight(), 27); // 18 scaled
    EXPECT_TRUE(d->dbSortAsc == false);   // only the exact text "True"
    EXPECT_TRUE(d->SecondClickEdit);
    // An unknown name empties the set; the SecondClickEdit key (true by default), read after
    // Options, then switches its own option back on.
    EXPECT_EQ(u->options(), unsigned(goSecondClickEdit));
    EXPECT_FALSE(u->showGrid());
    // 20 × 1.5 = 30 and 24 × 1.5 = 36 for the row and header sizes.
    EXPECT_EQ(g->defaultRowHeight(), 30);
    EXPECT_EQ(g->headerSize(), 36);
    EXPECT_EQ(g->inputSize(), 24);
    EXPECT_EQ(g->selectionMode(), QAbstractItemView::ExtendedSelection);
    // "true" in lower case is not the exact text "True", so it stays false.
    EXPECT_FALSE(g->dbSortAsc);
    // AllowEdit='1' counts as true, unlike dbSortAsc, which needs exactly "True".
    EXPECT_TRUE(g->AllowEdit && g->KeepUserSort && g->dbAutoExecute);
    EXPECT_EQ(g->dbListFields, QStringLiteral("a.b"));
    // The form is destroyed before player state is reset.
    main.reset();
    ResetPlayerState();
}

} // namespace
