// Editing in the record grid, driven the way a user does it on a loaded form: the input row
// opened by a click and accepted with Enter, cells edited with F2 and Enter, the Delete key
// and its confirmation, the copy keys, the find dialog and the context menu, on both databases.
#include "app/TfrmMainVorn.h"
#include "controls/GridEditSql.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbStringGridEx.h"
#include "core/ScriptSeam.h"
#include "db/SqlDialect.h"
#include "loader/FormsLoader.h"
#include "settings/Lang.h"
#include "support/DialectFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Tables in the schema format. towns is a dictionary listed by title. items has a required name, a
// link to towns and one column of each kind the grid edits. notes has only optional fields, which
// lets its input row be accepted empty.
const QByteArray Tables = "[towns]\nisdictionary=1\n-title=TEXT\n"
                          "[items]\n-name=TEXT\n>id_towns=towns\n_price=REAL\n_qty=INTEGER\n_sold=DATE\n"
                          "_at=TIME\n_ok=BOOLEAN\n_stamp=DATETIME\n"
                          "[notes]\n_note=TEXT\n_size=INTEGER\n";

// The grid's columns, in order, are 0 name, 1 town title, 2 price, 3 qty, 4 sold, 5 at, 6 ok and 7
// stamp; the tests address cells by these numbers. The notes grid allows creating records but not
// editing them. btnShow shows grid's record and calls the script procedure BeforeShow.
const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='800' Height='500'>"
    "<TdbStringGrid Name='grid' Left='8' Top='8' Width='760' Height='300' dbGeneralTable='items'"
    " dbListFields='items.name,towns.title,items.price,items.qty,items.sold,items.at,items.ok,items.stamp'"
    " dbSortField='items.id' dbSortAsc='True' dbAutoExecute='True' AllowCreate='True' AllowEdit='True'/>"
    "<TdbStringGrid Name='notes' Left='8' Top='320' Width='300' Height='100' dbGeneralTable='notes'"
    " dbListFields='notes.note,notes.size' dbAutoExecute='True' AllowCreate='True'/>"
    "<TdbButton Name='btnShow' Left='400' Top='8' Width='80' Height='25' dbActionType='adbShowRecord'"
    " dbResultControl='grid' dbOnClick='BeforeShow'/>"
    "</frmMain></main>";

// Records the script procedures the grid reaches and refuses the click it is told to.
class RecordingScript : public ScriptSeam {
public:
    // Names of the procedures called, in call order.
    QStringList calls;
    QVariant CallFunction(const QString &name, const QVariantList &) override
    {
        calls << name;
        return QVariant();
    }
    // The arguments arrive by reference, so a value written into them reaches the caller. Only
    // argument lists of two or more are touched.
    QVariant CallFunctionVar(const QString &name, QVariantList &args) override
    {
        calls << name;
        if (args.size() > 1)
            args[1] = QStringLiteral("True"); // cancel: the action itself is not under test
        return QVariant();
    }
};

// A press only, with no release, sent straight to the widget without focus.
void key(QWidget *w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
}

// A left-button press and release at a widget-local point, with the same modifiers held for both.
void click(QWidget *w, const QPoint &at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
}

// Parameterized over the dialect through DialectFixture. Each test gets fresh tables with two
// towns, Kyiv inserted before Lviv, and the form loaded into a main window.
class GridEditing : public DialectFixture {
protected:
    void SetUp() override
    {
        DialectFixture::SetUp();
        // When the dialect's database is not available the test is skipped, and the rest of SetUp
        // is not run.
        if (IsSkipped())
            return;
        createTables(Tables);
        db().exec(QStringLiteral("INSERT INTO %1 (title) VALUES ('Kyiv'), ('Lviv')").arg(q(QStringLiteral("towns"))));
        main = std::make_unique<TfrmMainVorn>();
        attach(main.get());
        project.write(QStringLiteral("forms.xml"), Forms);
        QString error;
        ASSERT_TRUE(LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
        grid = main->findChild<TdbStringGridEx *>(QStringLiteral("grid"));
        ASSERT_TRUE(grid);
        // The grid is never shown, so its size is set by hand for cell rectangles and clicks to
        // land in place.
        grid->resize(760, 300);
    }
    void TearDown() override
    {
        // The clipboard is shared by all tests, so it is cleared to keep a copied text from
        // reaching the next test. The window is destroyed before the script host is removed.
        QGuiApplication::clipboard()->clear();
        main.reset();
        InstallScriptHost(nullptr);
        DialectFixture::TearDown();
    }
    void addItem(const QString &name, QVariant town = QVariant(), QVariant qty = QVariant())
    {
        // The values are bound as parameters, so a null QVariant writes NULL for the town or the
        // quantity.
        db().exec(QStringLiteral("INSERT INTO %1 (name, id_towns, qty) VALUES (:n, :t, :q)").arg(q("items")),
                  {{QStringLiteral("n"), name}, {QStringLiteral("t"), town}, {QStringLiteral("q"), qty}});
    }
    QVariant stored(const QString &field, qint64 id)
    {
        auto rs = db().query(QStringLiteral("SELECT %1 FROM %2 WHERE id=%3").arg(q(field), q("items")).arg(id));
        // A missing row yields a marker text, so a comparison fails with a readable value instead
        // of reading an empty result.
        return rs->eof() ? QVariant(QStringLiteral("<no row>")) : rs->value(0);
    }
    int count(const char *table)
    {
        auto rs = db().query(QStringLiteral("SELECT count(*) FROM %1").arg(q(QString::fromLatin1(table))));
        return int(rs->value(0).toLongLong());
    }
    // The in-cell editor is found by its object name. After it closes it lingers until deferred
    // deletes run, which dropDeleted forces.
    QWidget *openEditor() { return grid->findChild<QWidget *>(QStringLiteral("gridEditor")); }
    void dropDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // F2 on a cell, the editor's text, Enter: the user's edit of one cell.
    bool editCell(int row, int column, const QString &text)
    {
        // An editor left over from the previous edit is deleted first, so openEditor cannot find
        // it.
        dropDeleted();
        grid->setCurrentIndex(grid->model().index(row, column));
        key(grid, Qt::Key_F2);
        QWidget *editor = openEditor();
        if (!editor)
            return false;
        TdbStringGridEx::setEditorText(editor, text);
        key(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the view commits the editor's data queued
        dropDeleted();
        return true;
    }
    // A click in the input row's cell, the text, and Tab away (or Enter to accept the row).
    void typeInput(TdbStringGridEx *g, int column, const QString &text, bool accept = false)
    {
        dropDeleted();
        QHeaderView *h = g->horizontalHeader();
        // The input row's cells lie in the horizontal header, so the click goes to the header's
        // viewport.
        click(h->viewport(), g->inputCellRect(column).center());
        QWidget *editor = g->inputEditor();
        ASSERT_TRUE(editor) << column;
        TdbStringGridEx::setEditorText(editor, text);
        if (accept) {
            key(editor, Qt::Key_Return);
        } else {
            // A focus-out with a Tab reason, like leaving the cell, keeps the text without
            // inserting the row.
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(editor, &out);
        }
        dropDeleted();
    }
    // Returns the context-menu action with that object name, or null if there is none.
    QAction *entry(const char *name)
    {
        for (QAction *a : grid->popupMenu()->actions())
            if (a->objectName() == QLatin1String(name))
                return a;
        return nullptr;
    }

    std::unique_ptr<TfrmMainVorn> main;
    TdbStringGridEx *grid = nullptr;
};

TEST_P(GridEditing, InputRowInsertsTheRecord)
{
    grid->dbExecute();
    // One more column is counted than dbListFields names.
    ASSERT_EQ(grid->model().columnCountTotal(), 9);
    EXPECT_TRUE(grid->options() & goInput); // AllowCreate shows the input row

    // The required name left out: the balloon, and nothing written.
    typeInput(grid, 2, QStringLiteral("2.5"), true);
    EXPECT_EQ(count("items"), 0);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("hint"));
    EXPECT_EQ(dialogs->shown[0].text, Lang().This_Field_is_required);

    const QDate sold(1878, 3, 4);
    // Each cell is typed on its own. The quote and semicolon in the name must arrive as plain
    // data, as the read-back below shows.
    typeInput(grid, 0, QStringLiteral("O'Brien; DROP TABLE items"));
    typeInput(grid, 1, QStringLiteral("2")); // the second town, after the empty entry
    // 1878 goes into qty, an integer column, not into a date.
    typeInput(grid, 3, QStringLiteral("1878"));
    // The date is typed in the grid's own edit format. Stored dates are compared through the
    // dialect's reading, because each database stores them its own way.
    typeInput(grid, 4, QDateTime(sold, QTime()).toString(GridEditDateFormat()));
    typeInput(grid, 5, QStringLiteral("13:45:10"));
    typeInput(grid, 6, QStringLiteral("1")); // Yes
    // Enter on price accepts the whole row. stamp was never typed, so it stays NULL.
    typeInput(grid, 2, QStringLiteral("2.5"), true);
    // Only the earlier balloon has been shown; accepting the row raised no dialog.
    ASSERT_EQ(dialogs->shown.size(), 1) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    ASSERT_EQ(count("items"), 1);
    auto rs = db().query(QStringLiteral("SELECT id, name, id_towns, price, qty, ok, stamp FROM %1").arg(q("items")));
    EXPECT_EQ(rs->value(1).toString(), QStringLiteral("O'Brien; DROP TABLE items"));
    EXPECT_EQ(rs->value(2).toLongLong(), 2);
    EXPECT_EQ(rs->value(3).toDouble(), 2.5);
    EXPECT_EQ(rs->value(4).toLongLong(), 1878);
    EXPECT_EQ(rs->value(5).toLongLong(), 1);
    EXPECT_TRUE(rs->isNull(6));
    const qint64 id = rs->value(0).toLongLong();
    bool ok = false;
    EXPECT_EQ(dialect().storedDateTime(stored(QStringLiteral("sold"), id), &ok).date(), sold);
    EXPECT_EQ(dialect().storedDateTime(stored(QStringLiteral("at"), id), &ok).time(), QTime(13, 45, 10));

    // The grid shows the new record, selected, and the input row is empty again.
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->itemId(), id);
    EXPECT_EQ(grid->model().text(0, 1), QStringLiteral("Lviv"));
    EXPECT_EQ(grid->model().text(0, 3), QStringLiteral("1878"));
    EXPECT_TRUE(grid->inputValue(0).isEmpty());

    // Tab goes from cell to cell of the input row, keeping what was typed; Enter inserts.
    typeInput(grid, 0, QStringLiteral("tabbed"));
    // Tab moves the input editor from price to the next column, qty, and keeps the 1.5. The
    // editor's _orvColumn property says which column it edits.
    click(grid->horizontalHeader()->viewport(), grid->inputCellRect(2).center());
    TdbStringGridEx::setEditorText(grid->inputEditor(), QStringLiteral("1.5"));
    key(grid->inputEditor(), Qt::Key_Tab);
    ASSERT_TRUE(grid->inputEditor());
    EXPECT_EQ(grid->inputEditor()->property("_orvColumn").toInt(), 3);
    TdbStringGridEx::setEditorText(grid->inputEditor(), QStringLiteral("7"));
    key(grid->inputEditor(), Qt::Key_Return);
    dropDeleted();
    auto tabbed = db().query(QStringLiteral("SELECT price, qty FROM %1 WHERE name='tabbed'").arg(q("items")));
    ASSERT_FALSE(tabbed->eof());
    EXPECT_EQ(tabbed->value(0).toDouble(), 1.5);
    EXPECT_EQ(tabbed->value(1).toLongLong(), 7);

    // The script may refuse the row.
    QObject::connect(grid, &TdbStringGridEx::OnInputAccept, grid, [](bool &accept) { accept = false; });
    // The refusing handler stays connected to the end of the test, so this row is not written and
    // the count stays at 2.
    typeInput(grid, 0, QStringLiteral("refused"), true);
    EXPECT_EQ(count("items"), 2);
}

TEST_P(GridEditing, EmptyInputRowNeedsAllowCreateEmpty)
{
    // Accepting the empty input row of the notes grid writes nothing until AllowCreateEmpty is
    // set; after that it writes a row of NULLs.
    auto *notes = main->findChild<TdbStringGridEx *>(QStringLiteral("notes"));
    notes->resize(300, 100);
    notes->dbExecute();
    notes->acceptInputRow();
    EXPECT_EQ(count("notes"), 0);
    notes->AllowCreateEmpty = true;
    notes->acceptInputRow();
    ASSERT_EQ(count("notes"), 1);
    auto rs = db().query(QStringLiteral("SELECT note, size FROM %1").arg(q("notes")));
    EXPECT_TRUE(rs->isNull(0) && rs->isNull(1));
    // Without AllowCreate the input row is gone and accepts nothing.
    notes->setAllowCreate(false);
    EXPECT_FALSE(notes->options() & goInput);
    notes->acceptInputRow();
    EXPECT_EQ(count("notes"), 1);
    // None of these steps showed a dialog, not even the refused empty row.
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// One edit per column kind, written at once and shown as stored.
TEST_P(GridEditing, CellEditsWriteEachColumnKind)
{
    // Town 1 is Kyiv, and the quantity is 5.
    addItem(QStringLiteral("first"), 1, 5);
    grid->dbExecute();
    ASSERT_EQ(grid->rowCount(), 1);
    const qint64 id = grid->dbIndexToID(0);
    const QDate date(2024, 2, 29);
    struct Case {
        int column;
        QString text;
        QString field;
        QVariant expected; // null: NULL stored
        QString shown;
    };
    // A town text is a position in the list, counted after its empty entry, so 2 is Lviv and 0
    // clears the field to NULL. For ok, 2 stores 0 (shown as No) and 0 stores NULL. An empty qty
    // stores NULL, while a price of 0 stores 0.
    const Case cases[] = {
        {0, QStringLiteral("x' OR '1'='1"), QStringLiteral("name"), QStringLiteral("x' OR '1'='1"),
         QStringLiteral("x' OR '1'='1")},
        {1, QStringLiteral("2"), QStringLiteral("id_towns"), 2, QStringLiteral("Lviv")},
        {1, QStringLiteral("0"), QStringLiteral("id_towns"), QVariant(), QString()},
        {2, QStringLiteral("3.25"), QStringLiteral("price"), 3.25, QStringLiteral("3.25")},
        {2, QStringLiteral("0"), QStringLiteral("price"), 0.0, QStringLiteral("0")},
        {3, QStringLiteral("1878"), QStringLiteral("qty"), 1878, QStringLiteral("1878")},
        {3, QString(), QStringLiteral("qty"), QVariant(), QString()},
        {6, QStringLiteral("2"), QStringLiteral("ok"), 0, Lang().No},
        {6, QStringLiteral("0"), QStringLiteral("ok"), QVariant(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.field + QLatin1Char('=') + c.text).toStdString());
        ASSERT_TRUE(editCell(0, c.column, c.text));
        const QVariant v = stored(c.field, id);
        // Doubles are compared within a few units in the last place, since the database hands them
        // back as floating point. Other values are compared by their text, so integers of any
        // width match.
        if (c.expected.isNull())
            EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
        else if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), c.expected.toDouble());
        else
            EXPECT_EQ(v.toString(), c.expected.toString());
        EXPECT_EQ(grid->model().text(0, c.column), c.shown);
    }
    // Dates and times through their texts.
    ASSERT_TRUE(editCell(0, 4, QDateTime(date, QTime()).toString(GridEditDateFormat())));
    ASSERT_TRUE(editCell(0, 5, QStringLiteral("07:08:09")));
    // sold took the date format, and stamp takes the date-and-time format.
    ASSERT_TRUE(editCell(0, 7, QDateTime(date, QTime(23, 59, 1)).toString(GridEditDateTimeFormat())));
    bool ok = false;
    EXPECT_EQ(dialect().storedDateTime(stored(QStringLiteral("sold"), id), &ok).date(), date);
    EXPECT_EQ(dialect().storedDateTime(stored(QStringLiteral("at"), id), &ok).time(), QTime(7, 8, 9));
    EXPECT_EQ(dialect().storedDateTime(stored(QStringLiteral("stamp"), id), &ok), QDateTime(date, QTime(23, 59, 1)));
    // editText gives the text an editor on that cell would start with, in the same date format
    // that was typed.
    EXPECT_EQ(grid->editText(0, 4), QDateTime(date, QTime()).toString(GridEditDateFormat()));
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
}

TEST_P(GridEditing, RefusedOrFailedEditsKeepTheOldValue)
{
    addItem(QStringLiteral("keep"), 1, 7);
    grid->dbExecute();
    const qint64 id = grid->dbIndexToID(0);

    // Without AllowEdit no editor opens.
    grid->AllowEdit = false;
    // With AllowEdit off, F2 opens no editor; it is switched back on before the next case.
    grid->setCurrentIndex(grid->model().index(0, 0));
    key(grid, Qt::Key_F2);
    EXPECT_FALSE(openEditor());
    grid->AllowEdit = true;

    // The script's dbOnBeforeEdit refuses to open, dbOnEditAccept refuses the value.
    auto before = QObject::connect(grid, &TdbStringGridEx::OnBeforeEdit, grid,
                                   [](int column, int, bool &accept) { accept = column != 3; });
    // The connection is kept so the handler can be removed before the next case. accept is false
    // only for column 3, so F2 on that column opens nothing.
    grid->setCurrentIndex(grid->model().index(0, 3));
    key(grid, Qt::Key_F2);
    EXPECT_FALSE(openEditor());
    QObject::disconnect(before);
    // A refused value leaves both the database and the cell as they were.
    auto refuse = QObject::connect(grid, &TdbStringGridEx::OnEditAccept, grid,
                                   [](int, int, const QString &value, bool &accept) { accept = value != "bad"; });
    ASSERT_TRUE(editCell(0, 0, QStringLiteral("bad")));
    EXPECT_EQ(stored(QStringLiteral("name"), id).toString(), QStringLiteral("keep"));
    EXPECT_EQ(grid->model().text(0, 0), QStringLiteral("keep"));
    QObject::disconnect(refuse);
    // dbOnApplyEditText changes the text before it is written.
    auto apply = QObject::connect(grid, &TdbStringGridEx::OnApplyEditText, grid,
                                  [](int, int, QString &value) { value = value.toUpper(); });
    ASSERT_TRUE(editCell(0, 0, QStringLiteral("upper")));
    EXPECT_EQ(stored(QStringLiteral("name"), id).toString(), QStringLiteral("UPPER"));
    QObject::disconnect(apply);

    // A required field emptied: the balloon says why, the old value stays.
    ASSERT_TRUE(editCell(0, 0, QString()));
    EXPECT_EQ(stored(QStringLiteral("name"), id).toString(), QStringLiteral("UPPER"));
    EXPECT_EQ(grid->model().text(0, 0), QStringLiteral("UPPER"));
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].text, Lang().This_Field_is_required);

    // The database refuses the statement: the error box, and the cell shows what is stored.
    db().exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(q("items"), q("items_gone")));
    // Renaming the table makes the UPDATE fail. The queued No answers the error box, whose text
    // names the form and the grid.
    dialogs->answers.push_back(Dialogs::No);
    ASSERT_TRUE(editCell(0, 3, QStringLiteral("99")));
    // The cell is refilled from the stored 7, not from the typed 99.
    EXPECT_EQ(grid->model().text(0, 3), QStringLiteral("7"));
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_EQ(dialogs->shown[1].icon, Dialogs::Error);
    EXPECT_TRUE(dialogs->shown[1].text.contains(QStringLiteral("Component: \rfrmMain.grid")))
        << dialogs->shown[1].text.toStdString();
}

TEST_P(GridEditing, DeleteAsksAndRefreshes)
{
    addItem(QStringLiteral("a"));
    addItem(QStringLiteral("b"));
    grid->dbExecute();
    ASSERT_EQ(grid->rowCount(), 2);

    // Without AllowDelete the entry is hidden and Del does nothing.
    grid->updateMenu();
    // The delete entry stays hidden while AllowDelete is off, and pressing Delete shows no dialog.
    EXPECT_FALSE(entry("mniDeleteRecord")->isVisible());
    grid->selectRow(0);
    key(grid, Qt::Key_Delete);
    EXPECT_TRUE(dialogs->shown.isEmpty());

    grid->AllowDelete = true;
    // With no row current, Delete finds no record id, says so, and deletes nothing.
    grid->clearSelection();
    grid->setCurrentIndex(QModelIndex());
    key(grid, Qt::Key_Delete);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].text, Lang().Unable_to_determine_the_record_ID);
    EXPECT_EQ(count("items"), 2);

    grid->selectRow(0);
    // Answers are queued before the key is pressed; No keeps both rows.
    dialogs->answers.push_back(Dialogs::No);
    key(grid, Qt::Key_Delete);
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_EQ(dialogs->shown[1].text, Lang().Are_you_sure_you_want_to_delete_the_record);
    EXPECT_EQ(dialogs->shown[1].caption, Lang().Confirm);
    EXPECT_EQ(count("items"), 2);

    dialogs->answers.push_back(Dialogs::Yes);
    key(grid, Qt::Key_Delete);
    // Yes deletes row a and reloads the grid, leaving only b.
    EXPECT_EQ(count("items"), 1);
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->model().text(0, 0), QStringLiteral("b"));
}

TEST_P(GridEditing, CopyFindAndMenu)
{
    addItem(QStringLiteral("alpha"), 1, 1878);
    addItem(QStringLiteral("beta Kyiv"), 1, 2);
    addItem(QStringLiteral("gamma"), 2, 3);
    grid->dbExecute();
    ASSERT_EQ(grid->rowCount(), 3);

    // The menu: entries in order, with their shortcuts.
    QStringList names;
    // mniSep22 and mniSep23 are separators, and the first entry is the menu's default action.
    for (QAction *a : grid->popupMenu()->actions())
        names << a->objectName();
    EXPECT_EQ(
        names,
        (QStringList{"mniShowRecord", "mniDeleteRecord", "mniSep22", "mniCopy", "mniCopyAll", "mniSep23", "mniFind"}));
    EXPECT_EQ(grid->popupMenu()->defaultAction(), entry("mniShowRecord"));
    EXPECT_EQ(entry("mniDeleteRecord")->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(entry("mniCopyAll")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));

    QClipboard *clip = QGuiApplication::clipboard();
    grid->selectRow(0);
    // Ctrl+C copies the selected row as tab-separated text, one field per column and empty for
    // NULLs: alpha's price, sold, at, ok and stamp are all empty.
    key(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), QStringLiteral("alpha\tKyiv\t\t1878\t\t\t\t"));
    key(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+C copies every row, each ended by CRLF, so splitting the text gives the three
    // rows plus an empty fourth part.
    const QStringList lines = clip->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[2], QStringLiteral("gamma\tLviv\t\t3\t\t\t\t"));
    EXPECT_TRUE(lines[3].isEmpty());
    const QRect cell = grid->visualRect(grid->model().index(2, 1));
    // A Ctrl-click copies just that cell: the town of row 2, Lviv.
    click(grid->viewport(), cell.center(), Qt::ControlModifier);
    EXPECT_EQ(clip->text(), QStringLiteral("Lviv"));

    // Ctrl+F: "kyiv" in two cells of row 1 selects the later one, then goes on.
    key(grid, Qt::Key_F, Qt::ControlModifier);
    QDialog *find = grid->findDialog();
    ASSERT_TRUE(find);
    find->findChild<QLineEdit *>(QStringLiteral("findText"))->setText(QStringLiteral("kyiv"));
    auto *next = find->findChild<QPushButton *>(QStringLiteral("findNext"));
    // The search ignores case by default. The first hit is alpha's town at row 0, column 1, and
    // full-row selection is off while the dialog is open, so a single cell is selected.
    next->click();
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->currentIndex().column(), 1);
    EXPECT_FALSE(grid->options() & goSelectFullRow);
    // Row 1 holds kyiv in both its name and its town; the search stops at column 1, and findColumn
    // reports that column.
    next->click();
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->currentIndex().column(), 1);
    EXPECT_EQ(grid->findColumn(), 1);
    // Match case: no cell holds "KYIV".
    find->findChild<QCheckBox *>(QStringLiteral("findMatchCase"))->setChecked(true);
    find->findChild<QLineEdit *>(QStringLiteral("findText"))->setText(QStringLiteral("KYIV"));
    // With match case on there is no hit, so the current cell stays at row 1.
    next->click();
    EXPECT_EQ(grid->currentIndex().row(), 1);
    // Closing the dialog clears findDialog and turns full-row selection back on.
    find->reject();
    EXPECT_FALSE(grid->findDialog());
    EXPECT_TRUE(grid->options() & goSelectFullRow);
}

TEST_P(GridEditing, EnterAndDoubleClickShowTheRecord)
{
    addItem(QStringLiteral("a"));
    grid->dbExecute();
    auto script = std::make_unique<RecordingScript>();
    RecordingScript *s = script.get();
    // The host takes the unique_ptr; s is a plain pointer kept to read the recorded calls.
    InstallScriptHost(std::move(script));
    grid->selectRow(0);
    // Enter on a row clicks the show-record button, which calls its dbOnClick procedure
    // BeforeShow. The recording script then cancels the action itself.
    key(grid, Qt::Key_Return);
    EXPECT_EQ(s->calls, QStringList{"BeforeShow"});
    const QRect cell = grid->visualRect(grid->model().index(0, 0));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, cell.center(), grid->viewport()->mapToGlobal(cell.center()),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &dbl);
    EXPECT_EQ(s->calls, (QStringList{"BeforeShow", "BeforeShow"}));
    // A disabled button is not clicked.
    main->findChild<TdbButton *>(QStringLiteral("btnShow"))->setEnabled(false);
    // With the button disabled, Enter calls nothing and the count stays at 2.
    key(grid, Qt::Key_Return);
    EXPECT_EQ(s->calls.size(), 2);

    // SecondClickEdit switches the grid's second-click editing.
    grid->setSecondClickEdit(false);
    // setSecondClickEdit switches the view's SelectedClicked edit trigger off and on.
    EXPECT_FALSE(grid->editTriggers() & QAbstractItemView::SelectedClicked);
    grid->setSecondClickEdit(true);
    EXPECT_TRUE(grid->editTriggers() & QAbstractItemView::SelectedClicked);
}

// Each test runs once for each value of the flag DialectFixture takes, named by DialectName.
INSTANTIATE_TEST_SUITE_P(BothDialects, GridEditing, ::testing::Values(false, true), DialectName);

// The statements carry every value as a parameter, in both dialects.
TEST(GridEditSql, StatementsBindTheirValues)
{
    // Each statement is checked in both dialects, using the dialect's own quote character.
    for (const SqlDialect *d : {&SqliteDialect(), &MysqlDialect()}) {
        const QString q = d->quoteChar();
        const GridEditStatement ins =
            GridInsertSql(*d, QStringLiteral("items"), {QStringLiteral("name"), QStringLiteral("id_towns")},
                          {QStringLiteral("x'y"), QVariant()});
        // Values appear only as numbered placeholders :v0, :v1, one per column. x'y reaches params
        // unescaped, and the NULL is bound as a null value.
        EXPECT_EQ(ins.sql, QStringLiteral("INSERT INTO %1items%1(%1name%1,%1id_towns%1) VALUES(:v0,:v1);").arg(q));
        ASSERT_EQ(ins.params.size(), 2);
        EXPECT_EQ(ins.params[0].value.toString(), QStringLiteral("x'y"));
        EXPECT_TRUE(ins.params[1].value.isNull());
        // The update binds the new value as :v and the record id as :id.
        const GridEditStatement up = GridUpdateSql(*d, QStringLiteral("items"), QStringLiteral("qty"), 3, 12);
        EXPECT_EQ(up.sql, QStringLiteral("UPDATE %1items%1 SET %1qty%1=:v WHERE id=:id").arg(q));
        EXPECT_EQ(GridDeleteSql(*d, QStringLiteral("items"), 5).sql,
                  QStringLiteral("DELETE FROM %1items%1 WHERE id=:id").arg(q));
    }
}

// Typed texts as the field types read them.
TEST(GridEditSql, CellValuesByFieldType)
{
    GridModel::Column fk;
    fk.FieldType = QStringLiteral("FK");
    // itemIds lists the ids behind the list entries, starting with -1 for the empty entry. A typed
    // text is a position in this list.
    fk.itemIds = {-1, 10, 20};
    GridModel::Column boolean;
    boolean.FieldType = QStringLiteral("BOOLEAN");
    GridModel::Column integer;
    integer.FieldType = QStringLiteral("INTEGER");
    GridModel::Column real;
    real.FieldType = QStringLiteral("REAL");
    GridModel::Column counter;
    counter.FieldType = QStringLiteral("COUNTER");
    GridModel::Column text;
    text.FieldType = QStringLiteral("TEXT");
    struct Case {
        const GridModel::Column *col;
        QString v;
        bool ok, filled;
        QVariant value;
    };
    // FK: 2 picks 20, while 0 (the empty entry), 9 (out of range) and x are accepted but leave the
    // field unfilled. BOOLEAN: 1 gives 1, 2 gives 0, and 0 is unfilled. An integer with letters is
    // not ok, and a REAL accepts a comma. An empty COUNTER takes the 41 passed to GridCellValue,
    // and a text of one quote is kept as it is.
    const Case cases[] = {
        {&fk, "2", true, true, 20},
        {&fk, "0", true, false, QVariant()},
        {&fk, "9", true, false, QVariant()},
        {&fk, "x", true, false, QVariant()},
        {&boolean, "1", true, true, 1},
        {&boolean, "2", true, true, 0},
        {&boolean, "0", true, false, QVariant()},
        {&integer, "1878", true, true, 1878},
        {&integer, "", true, false, QVariant()},
        {&integer, "12a", false, false, QVariant()},
        {&real, "2,5", true, true, 2.5},
        {&real, "abc", false, false, QVariant()},
        {&counter, "", true, true, 41},
        {&text, "", true, false, QVariant()},
        {&text, "'", true, true, "'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.col->FieldType + QLatin1Char(' ') + c.v).toStdString());
        const GridEditValue v = GridCellValue(*c.col, c.v, true, 41);
        EXPECT_EQ(v.ok, c.ok);
        EXPECT_EQ(v.filled, c.filled);
        // value is checked only for accepted texts, since a refused text carries no value.
        if (c.ok)
            EXPECT_EQ(v.value, c.value);
    }
}

} // namespace
