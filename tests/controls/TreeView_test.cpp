// The tree view on a loaded form, on both databases: the tree built from hostile parent ids,
// the "None" row, adding, renaming and deleting through the menu and the input box, the
// subtree delete as one transaction, the tree as a search condition, and a chain as deep as
// the table is long.
#include "actions/FillDictionaries.h"
#include "actions/OnButtonClick.h"
#include "actions/ShowRecord.h"
#include "actions/TreeViewActions.h"
#include "app/TfrmMainVorn.h"
#include "controls/ModalForms.h"
#include "controls/TdbButton.h"
#include "controls/TdbEdit.h"
#include "controls/TdbStringGridEx.h"
#include "controls/TdbTreeView.h"
#include "loader/FormsLoader.h"
#include "settings/Lang.h"
#include "support/DialectFixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

const QByteArray Tables = "[categories]\n-name=TEXT\n_parent=INTEGER\n_note=TEXT\n"
                          "[products]\n-title=TEXT\n>id_categories=categories\n";

const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='800' Height='500'>"
    "<TdbTreeView Name='tree' Left='8' Top='8' Width='300' Height='400' dbForeignKey='products.id_categories'"
    " dbFieldParentID='parent' dbField='name' dbListFields='categories.name,categories.note'"
    " dbListFieldsNames='Category,Note' dbCustomOrderBy='categories.id' AllowCreate='True' AllowEdit='True'"
    " AllowDelete='True'/>"
    "<TdbStringGrid Name='grid' Left='320' Top='8' Width='400' Height='300'/>"
    "<TdbButton Name='btnSearch' Left='320' Top='320' Width='80' Height='25' dbResultControl='grid'"
    " dbGeneralTable='products' dbListFields='products.title' dbListControls='tree' dbSortField='products.title'"
    " dbSortAsc='True'/>"
    "</frmMain>"
    "<frmProduct Caption='Product' Width='400' Height='300'>"
    "<TdbEdit Name='edTitle' Left='8' Top='8' Width='200' Height='22' dbTable='products' dbField='title'/>"
    "<TdbTreeView Name='tvCategory' Left='8' Top='40' Width='200' Height='200' dbForeignKey='products.id_categories'"
    " dbFieldParentID='parent' dbField='name' dbListFields='categories.name' dbCustomOrderBy='categories.id'/>"
    "<TdbButton Name='btnSave' Left='220' Top='8' Width='80' Height='25' dbActionType='adbSaveRecord'"
    " dbGeneralTable='products' dbListControls='edTitle,tvCategory'/>"
    "</frmProduct>"
    "<frmCategory Caption='Category' Width='300' Height='100'>"
    "<TdbEdit Name='edName' Left='8' Top='8' Width='200' Height='22' dbTable='categories' dbField='name'/>"
    "<TdbButton Name='btnSave' Left='220' Top='8' Width='60' Height='25' dbActionType='adbSaveRecord'"
    " dbGeneralTable='categories' dbListControls='edName'/>"
    "</frmCategory></main>";

class TreeView : public DialectFixture {
protected:
    void SetUp() override
    {
        DialectFixture::SetUp();
        if (IsSkipped())
            return;
        createTables(Tables);
        main = std::make_unique<TfrmMainVorn>();
        attach(main.get());
        project.write(QStringLiteral("forms.xml"), Forms);
        QString error;
        ASSERT_TRUE(LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
        tree = main->findChild<TdbTreeView *>(QStringLiteral("tree"));
        ASSERT_TRUE(tree);
    }
    void TearDown() override
    {
        SetModalHook(nullptr);
        main.reset();
        DialectFixture::TearDown();
    }
    // Rows of (id, name, parent); a null parent is NULL.
    void insert(const QList<std::tuple<int, QString, QVariant>> &rows)
    {
        for (const auto &[id, name, parent] : rows)
            db().exec(QStringLiteral("INSERT INTO %1 (id, name, parent) VALUES (:i, :n, :p)").arg(q("categories")),
                      {{QStringLiteral("i"), id}, {QStringLiteral("n"), name}, {QStringLiteral("p"), parent}});
    }
    // The tree as "name/level" per row.
    QStringList shape() const
    {
        QStringList out;
        for (int r = 0; r < tree->rowCount(); ++r)
            out << tree->model().text(r, 0) + QLatin1Char('/') + QString::number(tree->GetLevel(r));
        return out;
    }
    QStringList names(const QString &where = QStringLiteral("1=1"))
    {
        QStringList out;
        auto rs = db().query(QStringLiteral("SELECT name FROM %1 WHERE %2 ORDER BY id").arg(q("categories"), where));
        for (; !rs->eof(); rs->next())
            out << rs->text(0);
        return out;
    }
    void menu(const char *name)
    {
        tree->updateMenu();
        for (QAction *a : tree->popupMenu()->actions())
            if (a->objectName() == QLatin1String(name)) {
                ASSERT_TRUE(a->isVisible() && a->isEnabled()) << name;
                a->trigger();
                return;
            }
        FAIL() << name;
    }
    // The sample: a tree, a self-parent, a 0 parent, a dangling parent and a two-row cycle.
    void insertSample()
    {
        insert({{1, "A", QVariant()},
                {2, "B", 1},
                {3, "C", 2},
                {4, "D 0", 0},
                {5, "E dangling", 999},
                {6, "F self", 6},
                {7, "G loop", 8},
                {8, "H loop", 7},
                {9, "I", 1}});
    }

    std::unique_ptr<TfrmMainVorn> main;
    TdbTreeView *tree = nullptr;
};

TEST_P(TreeView, HostileParentIdsLoseNoRow)
{
    insertSample();
    FillDictionaries(QString()); // the start-up refresh loads every tree
    ASSERT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(shape(),
              (QStringList{"A/0", "B/1", "C/2", "I/1", "D 0/0", "E dangling/0", "F self/0", "G loop/0", "H loop/1"}));
    EXPECT_EQ(tree->dbIndexToID(2), 3);
    EXPECT_EQ(tree->model().column(0).caption, QStringLiteral("Category"));
    EXPECT_TRUE(tree->model().column(0).tree);
    EXPECT_TRUE(tree->ShowLines); // the forms.xml default

    // Navigation by rows.
    EXPECT_EQ(tree->GetParent(2), 1);
    EXPECT_EQ(tree->GetParent(0), -1);
    EXPECT_EQ(tree->GetFirstChild(0), 1);
    EXPECT_EQ(tree->GetLastChild(0), 3);
    EXPECT_EQ(tree->GetNextSibling(1), 3);
    EXPECT_EQ(tree->GetPrevSibling(3), 1);
    EXPECT_EQ(tree->GetChildCount(0, true), 3);
    EXPECT_EQ(tree->GetChildCount(0, false), 2);
    EXPECT_FALSE(tree->HasChildren(4));

    // Folding: collapse all leaves the top level; ExpandNode opens the way to a row.
    tree->CollapseAll();
    EXPECT_TRUE(tree->isRowHidden(2));
    EXPECT_FALSE(tree->isRowHidden(4));
    tree->ExpandNode(2);
    EXPECT_FALSE(tree->isRowHidden(2));
    EXPECT_TRUE(tree->isRowHidden(8)); // H, under the folded G
    tree->ExpandAll();
    EXPECT_FALSE(tree->isRowHidden(8));

    // The "None" row.
    tree->FirstEmptyItem = true;
    tree->dbExecute();
    ASSERT_EQ(tree->rowCount(), 10);
    EXPECT_EQ(tree->model().text(0, 0), Lang().None);
    tree->selectRow(0);
    EXPECT_EQ(tree->itemId(), -1);
    EXPECT_EQ(tree->sqlValue(), QStringLiteral("NULL"));
    tree->selectRow(1);
    EXPECT_EQ(tree->itemId(), 1);
}

TEST_P(TreeView, AddRenameAndDeleteThroughTheMenu)
{
    insertSample();
    tree->dbExecute();
    // Add a child of B.
    tree->setItemId(2);
    dialogs->inputs.push_back(QStringLiteral("B's child"));
    menu("mniAddChildRecordTree");
    auto rs = db().query(QStringLiteral("SELECT id, parent FROM %1 WHERE name='B''s child'").arg(q("categories")));
    ASSERT_FALSE(rs->eof());
    const int child = int(rs->integer(0));
    EXPECT_EQ(rs->integer(1), 2);
    EXPECT_EQ(tree->itemId(), child); // reloaded, the new node selected
    EXPECT_EQ(tree->GetLevel(tree->selectedRow()), 2);
    // A top record.
    dialogs->inputs.push_back(QStringLiteral("Top"));
    menu("mniAddTopRecordTree");
    EXPECT_EQ(names(QStringLiteral("parent IS NULL")), (QStringList{"A", "Top"}));
    // Rename.
    tree->setItemId(child);
    dialogs->inputs.push_back(QStringLiteral("Renamed"));
    menu("mniEditRecordTree");
    EXPECT_EQ(names(QStringLiteral("id=%1").arg(child)), QStringList{"Renamed"});
    EXPECT_EQ(tree->model().text(tree->selectedRow(), 0), QStringLiteral("Renamed"));

    // Delete A with its subtree: asked first; No keeps everything.
    tree->setItemId(1);
    dialogs->answers.push_back(Dialogs::No);
    menu("mniDeleteRecordTree");
    EXPECT_EQ(names().size(), 11);
    dialogs->answers.push_back(Dialogs::Yes);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(tree, &del);
    EXPECT_EQ(names(), (QStringList{"D 0", "E dangling", "F self", "G loop", "H loop", "Top"}));
    EXPECT_EQ(tree->rowCount(), 6);

    // Nothing selected: the message, and nothing sent.
    tree->clearSelection();
    tree->setCurrentIndex(QModelIndex());
    const int shown = int(dialogs->shown.size());
    menu("mniDeleteRecordTree");
    ASSERT_EQ(dialogs->shown.size(), shown + 1);
    EXPECT_EQ(dialogs->shown.last().text, Lang().Entry_to_be_deleted_is_not_selected);

    // Entries hide with their switches; the separator goes when no edit entry shows.
    tree->AllowCreate = tree->AllowEdit = false;
    tree->updateMenu();
    for (QAction *a : tree->popupMenu()->actions()) {
        const QString n = a->objectName();
        if (n == QLatin1String("mniDeleteRecordTree") || n == QLatin1String("mniFindTree"))
            EXPECT_TRUE(a->isVisible()) << n.toStdString();
        else
            EXPECT_FALSE(a->isVisible()) << n.toStdString();
    }
}

// A delete that fails half way leaves the whole subtree in place.
TEST_P(TreeView, SubtreeDeleteIsOneTransaction)
{
    insertSample();
    db().exec(QStringLiteral("INSERT INTO %1 (title, id_categories) VALUES ('held by B', 2)").arg(q("products")));
    tree->dbExecute();
    tree->setItemId(1);
    dialogs->answers.push_back(Dialogs::Yes);
    dialogs->answers.push_back(Dialogs::No); // no SQL for debugging
    menu("mniDeleteRecordTree");
    EXPECT_EQ(names().size(), 9); // C and I, deleted before B failed, came back
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_EQ(dialogs->shown[1].icon, Dialogs::Error);

    // The order of a subtree's deletes: deepest first, each id once, cycles included.
    const QList<QPair<qint64, qint64>> rows = {{2, 1}, {3, 2}, {9, 1}, {7, 8}, {8, 7}, {6, 6}};
    EXPECT_EQ(TreeSubtreeDeepestFirst(rows, 1), (QList<qint64>{3, 9, 2, 1}));
    EXPECT_EQ(TreeSubtreeDeepestFirst(rows, 7), (QList<qint64>{8, 7}));
    EXPECT_EQ(TreeSubtreeDeepestFirst(rows, 6), (QList<qint64>{6}));
}

TEST_P(TreeView, SelectedNodeIsASearchCondition)
{
    insertSample();
    for (const auto &[title, category] : {std::pair{"bolt", 2}, {"nut", 2}, {"saw", 1}, {"glue", 9}})
        db().exec(QStringLiteral("INSERT INTO %1 (title, id_categories) VALUES (:t, :c)").arg(q("products")),
                  {{QStringLiteral("t"), QString::fromLatin1(title)}, {QStringLiteral("c"), category}});
    tree->dbExecute();
    auto *search = main->findChild<TdbButton *>(QStringLiteral("btnSearch"));
    auto *grid = main->findChild<TdbStringGridEx *>(QStringLiteral("grid"));
    auto titles = [&] {
        OnButtonClick(search);
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->model().text(r, 0);
        return out;
    };
    EXPECT_EQ(titles().size(), 4); // no node: no condition
    tree->setItemId(2);
    EXPECT_EQ(titles(), (QStringList{"bolt", "nut"}));
    tree->setItemId(9);
    EXPECT_EQ(titles(), QStringList{"glue"});
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
}

// The tree's own SQL runs in place of its statement, read the same way: the record id, the
// parent id, then the listed fields. A statement with fewer columns loses no row and breaks
// nothing; one that fails says so and leaves the tree empty.
TEST_P(TreeView, OwnSqlAndBrokenStatements)
{
    insertSample();
    tree->dbSQL = QStringLiteral("SELECT id, parent, name FROM %1 WHERE id <> 2 ORDER BY id").arg(q("categories"));
    tree->dbExecute();
    // Without B, C's parent names no loaded record: C is a top-level node.
    EXPECT_EQ(shape(), (QStringList{"A/0", "I/1", "C/0", "D 0/0", "E dangling/0", "F self/0", "G loop/0", "H loop/1"}));
    tree->dbSQL = QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(q("categories"));
    tree->dbExecute();
    EXPECT_EQ(tree->rowCount(), 9);
    EXPECT_EQ(tree->dbIndexToID(8), 9);
    EXPECT_TRUE(dialogs->shown.isEmpty());
    tree->dbSQL = QStringLiteral("SELECT nothing FROM nowhere");
    dialogs->answers.push_back(Dialogs::No);
    tree->dbExecute();
    EXPECT_EQ(tree->rowCount(), 0);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("Component: \rfrmMain.tree")));
}

// In a record form the tree shows the record's link, and the save writes the chosen node.
TEST_P(TreeView, RecordFormsShowAndSaveTheNode)
{
    insertSample();
    db().exec(QStringLiteral("INSERT INTO %1 (title, id_categories) VALUES ('saw', 3)").arg(q("products")));
    FillDictionaries(QString());
    TAForm *product = TAForm::findForm(QStringLiteral("frmProduct"));
    ASSERT_TRUE(product);
    auto *tv = product->findChild<TdbTreeView *>(QStringLiteral("tvCategory"));
    int shownId = 0;
    bool visible = false;
    SetModalHook([&](TAForm *f) {
        shownId = tv->itemId();
        visible = !tv->isRowHidden(tv->selectedRow());
        EXPECT_TRUE(tv->isRowHidden(tv->rowCount() - 1)); // the rest of the tree is folded: H under G
        tv->setItemId(9);                                 // I
        OnButtonClick(f->findChild<TdbButton *>(QStringLiteral("btnSave")));
    });
    ShowRecord(product, QStringLiteral("products"), 1);
    EXPECT_EQ(shownId, 3);
    EXPECT_TRUE(visible); // C, two levels down, is opened to
    auto rs = db().query(QStringLiteral("SELECT id_categories FROM %1 WHERE id=1").arg(q("products")));
    EXPECT_EQ(rs->integer(0), 9);
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
}

// With Form set, adding a child opens that record form, whose save stores the parent id.
TEST_P(TreeView, AddChildThroughTheRecordForm)
{
    insertSample();
    tree->dbExecute();
    tree->Form = QStringLiteral("frmCategory");
    SetModalHook([&](TAForm *f) {
        EXPECT_TRUE(f->IsTreeViewForm);
        EXPECT_EQ(f->ParentIDTreeView, 2);
        f->findChild<TdbEdit *>(QStringLiteral("edName"))->setText(QStringLiteral("via form"));
        OnButtonClick(f->findChild<TdbButton *>(QStringLiteral("btnSave")));
    });
    tree->setItemId(2);
    menu("mniAddChildRecordTree");
    auto rs = db().query(QStringLiteral("SELECT parent FROM %1 WHERE name='via form'").arg(q("categories")));
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->integer(0), 2);
    EXPECT_FALSE(TAForm::findForm(QStringLiteral("frmCategory"))->IsTreeViewForm);
    // The save refreshed the tree: the new node sits under B.
    EXPECT_TRUE(shape().contains(QStringLiteral("via form/2")));
}

// A chain as deep as the table is long: loading, folding, walking and deleting are loops.
TEST_P(TreeView, DeepChainNeedsNoStack)
{
    const int n = 100000;
    db().exec(dialect().beginTransaction());
    for (int start = 1; start <= n; start += 1000) {
        QStringList values;
        for (int id = start; id < start + 1000 && id <= n; ++id)
            values << QStringLiteral("(%1,'n%1',%2)")
                          .arg(id)
                          .arg(id == 1 ? QStringLiteral("NULL") : QString::number(id - 1));
        db().exec(QStringLiteral("INSERT INTO %1 (id, name, parent) VALUES ").arg(q("categories")) + values.join(','));
    }
    db().exec(QStringLiteral("COMMIT"));
    tree->dbExecute();
    ASSERT_EQ(tree->rowCount(), n);
    EXPECT_EQ(tree->GetLevel(n - 1), n - 1);
    EXPECT_EQ(tree->model().text(n - 1, 0), QStringLiteral("n%1").arg(n));
    tree->CollapseAll();
    EXPECT_TRUE(tree->isRowHidden(1));
    tree->ExpandNode(n - 1);
    EXPECT_FALSE(tree->isRowHidden(n - 1));
    tree->ExpandAll();
    int steps = 0;
    for (int r = n - 1; r >= 0; r = tree->GetParent(r))
        ++steps;
    EXPECT_EQ(steps, n);
    EXPECT_EQ(tree->GetChildCount(0, true), n - 1);
    tree->DeleteRecord(1);
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(tree->rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothDialects, TreeView, ::testing::Values(false, true), DialectName);

} // namespace
