// The report designer driven as a person would: a new report starts with the designer's
// defaults; bands and memos made with the mouse, fields dragged from the data tree, memos
// moved, resized and deleted from the keyboard, undone and redone, saved, and the saved file
// printed by the engine; and real templates opened and saved again keep every property and
// print the same.
#include "reports/designer/ReportDesigner.h"
#include "core/RunMode.h"
#include "reports/ReportEngine.h"
#include "reports/TemplateReader.h"
#include "reports/designer/DesignDocument.h"
#include "reports/designer/PageCanvas.h"
#include "support/ReportFixtures.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

using reports::Node;
using namespace reports::designer;

namespace {

// Picks the template corpus folder in three steps: a non-empty environment variable wins, then a
// shared corpus folder one level above the source tree if it exists, and otherwise a fixed path.
// That last path is returned without checking it, so callers must test it with isDir themselves,
// as the round-trip test does.
QString corpusDir()
{
    const QByteArray env = qgetenv("ORVANTA_REPORT_CORPUS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString beside = QStringLiteral(ORVANTA_SOURCE_DIR "/../shared/report-corpus");
    if (QFileInfo(beside).isDir())
        return QDir(beside).absolutePath();
    return QStringLiteral("/work/shared/report-corpus");
}

// Answers the next modal memo editor: types `text` at the end, inserts `expression` from the
// list when given, and confirms.
void answerMemoEditor(const QString &text, const QString &expression = {})
{
    // A zero-delay timer runs only once the event loop turns. Scheduled before the key press that
    // opens the editor, it fires inside the modal dialog's own loop. Queuing it after the press
    // would never work, because the dialog's exec blocks until the dialog is closed.
    QTimer::singleShot(0, [text, expression] {
        QWidget *editor = QApplication::activeModalWidget();
        // An ASSERT here returns from the lambda only, not from the test. A missing or wrong modal
        // fails the test but stops just this answer.
        ASSERT_TRUE(editor && editor->objectName() == u"memoEditor");
        auto *edit = editor->findChild<QPlainTextEdit *>(QStringLiteral("memoText"));
        // Moving to the end makes the typed text follow any text the memo already had instead of
        // replacing it.
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, text);
        if (!expression.isEmpty()) {
            auto *list = editor->findChild<QListWidget *>(QStringLiteral("expressions"));
            // The expression must match exactly one list entry. A missing or duplicated entry
            // fails with its text printed.
            const auto found = list->findItems(expression, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << expression.toStdString();
            list->setCurrentItem(found.first());
            // The insert button adds the chosen list entry at the cursor. The designer test
            // expects it to arrive wrapped in brackets after the typed text.
            QTest::mouseClick(editor->findChild<QWidget *>(QStringLiteral("insertExpression")), Qt::LeftButton);
        }
        // Accepting rather than rejecting is what makes the designer apply the edited text to the
        // memo.
        static_cast<QDialog *>(editor)->accept();
    });
}

// Each test gets a designer-wide scripted dialog hook, a reset run mode, a SQLite table named
// Report with three rows, and a fresh temporary folder that is removed afterwards.
class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The returned object records every dialog shown (`shown`) and supplies queued answers
        // (`inputs`). The tests read the first and fill the second instead of letting real dialogs
        // block.
        dialogs = ScriptedDialogs::install();
        // Reset both here and in TearDown, so a test that switches the run mode, as the preview
        // step does, cannot leak it into the next test.
        RunMode::set({});
        // The row order Ann/Paris, Bob/Rome, Cy/Oslo is the order the printed reports are later
        // checked against.
        ASSERT_TRUE(db.run(QStringLiteral("CREATE TABLE Report(Name TEXT, City TEXT);"
                                          "INSERT INTO Report VALUES('Ann','Paris'),('Bob','Rome'),('Cy','Oslo');")));
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { RunMode::set({}); }

    // The setup is taken by value, so filling in the default folder and dataset never touches the
    // caller's copy.
    std::unique_ptr<ReportDesigner> open(DesignerSetup setup = {})
    {
        if (setup.folder.isEmpty())
            setup.folder = dir.path();
        if (!setup.data)
            setup.data = db.dataSet(QStringLiteral("Report"));
        auto d = std::make_unique<ReportDesigner>(setup);
        // The window is shown and its exposure awaited so that synthetic mouse and key events
        // reach a mapped widget.
        d->show();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        return d;
    }

    // Mouse drag on the page view between two points given in report pixels.
    static void drag(PageCanvas *canvas, QPointF from, QPointF to, Qt::KeyboardModifiers mods = {})
    {
        // Coordinates are in report pixels and converted through toWidget. Press, a midpoint move,
        // a final move and release give the canvas two motion events. The release carries the same
        // modifiers as the press.
        QTest::mousePress(canvas, Qt::LeftButton, mods, canvas->toWidget(from));
        QTest::mouseMove(canvas, canvas->toWidget((from + to) / 2));
        QTest::mouseMove(canvas, canvas->toWidget(to));
        QTest::mouseRelease(canvas, Qt::LeftButton, mods, canvas->toWidget(to));
    }

    // Drops what the data tree gives for the item `text` on the page at `at`.
    static void dropFromTree(ReportDesigner &d, const QString &text, QPointF at)
    {
        // The search covers nested items and needs exactly one match, so a field name that appears
        // under two nodes fails here.
        const auto items = d.dataTree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        // The model builds the same payload a real drag from the tree would carry. The unique_ptr
        // owns it for the life of the synthetic event.
        std::unique_ptr<QMimeData> mime(d.dataTree()->model()->mimeData({d.dataTree()->indexFromItem(items.first())}));
        ASSERT_TRUE(mime);
        // The drop is offered as a copy at the converted widget position. Its accepted flag tells
        // whether the canvas took it.
        QDropEvent drop(QPointF(d.canvas()->toWidget(at)), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // Straight to the view: the application passes drops on only while a real drag runs.
        static_cast<QObject *>(d.canvas())->event(&drop);
        EXPECT_TRUE(drop.isAccepted()) << mime->text().toStdString();
    }

    // The prepared pages of a template file with the test's data.
    QString printed(const QString &path, reports::ReportEngine &engine)
    {
        QString error;
        EXPECT_TRUE(engine.loadFromFile(path, &error)) << error.toStdString();
        engine.setDataSet(QStringLiteral("Report"), db.dataSet(QStringLiteral("Report")));
        EXPECT_TRUE(engine.prepare({}, &error)) << error.toStdString();
        const QString pdf = dir.path() + QStringLiteral("/out.pdf");
        EXPECT_TRUE(engine.exportPdf(pdf, &error)) << error.toStdString();
        return PdfLines(PdfPages(pdf).join(u'\n')).join(u'\n');
    }

    // Linear search over all prepared pages. It returns the first item with that name, so for a
    // memo repeated on every data row it gives the first row's copy, or nullptr when nothing
    // matches.
    static const reports::PreparedItem *item(const reports::ReportEngine &engine, const QString &name)
    {
        for (const auto &page : engine.prepared().pages)
            for (const auto &it : page.items)
                if (it.name == name)
                    return &it;
        return nullptr;
    }

    ScriptedDialogs *dialogs = nullptr;
    SqliteScript db;
    QTemporaryDir dir;
};

TEST_F(DesignerTest, NewReportStartsWithTheDesignerDefaults)
{
    DesignerSetup setup;
    // The component value contains quote characters. The check below expects it stored unchanged
    // as the variable's value.
    setup.components = {{QStringLiteral("edtCity"), QStringLiteral("'O'Hara'")}};
    auto d = open(setup);
    Node &root = d->document().root();
    const QList<Node *> pages = ReportPages(root);
    ASSERT_EQ(pages.size(), 1);
    const Node &page = *pages.first();
    // Page defaults are compared as the attribute strings the designer writes, not as numbers.
    const struct {
        const char *name, *value;
    } expected[] = {{"PaperWidth", "210"},  {"PaperHeight", "297"}, {"PaperSize", "9"},
                    {"LeftMargin", "10"},   {"RightMargin", "10"},  {"TopMargin", "10"},
                    {"BottomMargin", "10"}, {"Font.Name", "Arial"}, {"Font.Height", "-17"}};
    for (const auto &e : expected)
        EXPECT_EQ(page.attr(QString::fromLatin1(e.name)), QString::fromLatin1(e.value)) << e.name;
    // Only "not landscape" is required, so an absent Orientation attribute passes too.
    EXPECT_NE(page.attr(u"Orientation"), QStringLiteral("poLandscape"));
    // A new report has no file name until it is saved.
    EXPECT_EQ(d->document().fileName(), QString());

    // The player's dataset and the search values are in the report and in the data tree.
    const Node *sets = root.child(u"Datasets");
    // Exactly one dataset entry: the one handed to the designer.
    ASSERT_TRUE(sets && sets->children.size() == 1);
    EXPECT_EQ(sets->children.front()->attr(u"DataSetName"), QStringLiteral("Report"));
    const Node *vars = root.child(u"Variables");
    ASSERT_TRUE(vars && vars->children.size() == 2);
    // The expected name keeps its leading space exactly as the document stores it. The second
    // variable carries the component's value.
    EXPECT_EQ(vars->children[0]->attr(u"Name"), QStringLiteral(" Components"));
    EXPECT_EQ(vars->children[1]->attr(u"Value"), QStringLiteral("'O'Hara'"));
    // Each of these must appear exactly once anywhere in the data tree: the two fields, the
    // variables and Page#.
    for (const char *entry : {"Name", "City", "Components", "edtCity", "Page#"})
        EXPECT_EQ(d->dataTree()->findItems(QString::fromLatin1(entry), Qt::MatchExactly | Qt::MatchRecursive).size(), 1)
            << entry;

    // A memo placed at the top left corner prints at the 10 mm margins of an A4 sheet, in the
    // default font.
    d->action(QStringLiteral("addTfrxReportTitle"))->trigger();
    d->action(QStringLiteral("memoTool"))->trigger();
    Node *title = BandsOf(page).value(0);
    ASSERT_TRUE(title);
    const QRectF band = d->canvas()->absoluteRect(title);
    QTest::mouseClick(d->canvas(), Qt::LeftButton, {}, d->canvas()->toWidget(band.topLeft() + QPointF(0.2, 0.2)));
    ASSERT_EQ(d->selection().size(), 1);
    Node *memo = d->selection().first();
    // Text and position are set through the document's change calls instead of the mouse, so the
    // memo sits at exactly 0,0. Each call takes an undo label and a list of node, attribute, value
    // triples.
    d->document().change(QStringLiteral("text"), {{memo, QStringLiteral("Text"), QStringLiteral("Corner")}});
    d->document().change(
        QStringLiteral("place"),
        {{memo, QStringLiteral("Left"), QStringLiteral("0")}, {memo, QStringLiteral("Top"), QStringLiteral("0")}});
    const QString path = dir.filePath(QStringLiteral("defaults.fr3"));
    ASSERT_TRUE(d->saveFile(path));
    reports::ReportEngine engine;
    // The returned text is not needed here. The test reads the engine's prepared pages instead.
    printed(path, engine);
    ASSERT_EQ(engine.pageCount(), 1);
    const reports::PreparedPage &sheet = engine.prepared().pages[0];
    EXPECT_DOUBLE_EQ(sheet.paperWidthMm, 210);
    EXPECT_DOUBLE_EQ(sheet.paperHeightMm, 297);
    EXPECT_DOUBLE_EQ(sheet.leftMm, 10);
    EXPECT_DOUBLE_EQ(sheet.topMm, 10);
    EXPECT_FALSE(sheet.landscape);
    const reports::PreparedItem *corner = item(engine, memo->name());
    ASSERT_TRUE(corner);
    // The memo at 0,0 prints at 0,0 while the sheet reports 10 mm margins, so prepared item
    // coordinates are measured from the margin corner.
    EXPECT_FLOAT_EQ(corner->x, 0);
    EXPECT_FLOAT_EQ(corner->y, 0);
    const reports::ItemStyle &style = engine.prepared().styles[corner->style];
    // The item's style index selects its entry in the prepared style list. The 17 pixels match the
    // magnitude of the default Font.Height of -17.
    EXPECT_NEAR(style.fontPixels, 17, 0.01);
}

TEST_F(DesignerTest, BuildsSavesAndPrintsAReportMadeWithMouseAndKeyboard)
{
    auto d = open();
    PageCanvas *canvas = d->canvas();
    ASSERT_TRUE(canvas);
    Node *page = canvas->page();

    // Bands from the band menu: a title, then the data band after it.
    d->action(QStringLiteral("addTfrxReportTitle"))->trigger();
    // The data band picks up DataSetName Report by itself, since that is the only dataset in the
    // report.
    d->action(QStringLiteral("addTfrxMasterData"))->trigger();
    QList<Node *> bands = BandsOf(*page);
    ASSERT_EQ(bands.size(), 2);
    Node *title = bands[0], *master = bands[1];
    EXPECT_EQ(title->className, QStringLiteral("TfrxReportTitle"));
    EXPECT_EQ(master->attr(u"DataSetName"), QStringLiteral("Report"));
    // The data band added second is placed below the title's bottom edge, not on top of it.
    EXPECT_GT(master->number(u"Top"), title->number(u"Top") + title->number(u"Height"));

    // The title's memo: drawn with the text tool, its text typed in the memo editor with an
    // expression inserted from the list.
    d->action(QStringLiteral("memoTool"))->trigger();
    const QPointF t = canvas->absoluteRect(title).topLeft();
    // Dragging from (10,2) to (410,20), relative to the band, draws a memo 400 px wide.
    drag(canvas, t + QPointF(10, 2), t + QPointF(410, 20));
    ASSERT_EQ(d->selection().size(), 1);
    Node *heading = d->selection().first();
    EXPECT_EQ(heading->className, QStringLiteral("TfrxMemoView"));
    EXPECT_NEAR(heading->number(u"Width"), 400, 0.01);
    // Queued before the Return key that opens the editor for the selected memo. The result is the
    // typed words followed by the inserted, bracketed expression.
    answerMemoEditor(QStringLiteral("Customers in "), QStringLiteral("Report.\"City\""));
    QTest::keyClick(canvas, Qt::Key_Return);
    EXPECT_EQ(heading->attr(u"Text"), QStringLiteral("Customers in [Report.\"City\"]"));

    // Fields dragged from the data tree onto the data band.
    const QPointF m = canvas->absoluteRect(master).topLeft();
    // Dropped 5 px and 300 px into the band. Both become children of the data band in drop order,
    // with the field as a bracketed expression.
    dropFromTree(*d, QStringLiteral("Name"), m + QPointF(5, 2));
    dropFromTree(*d, QStringLiteral("City"), m + QPointF(300, 2));
    ASSERT_EQ(master->children.size(), 2u);
    Node *name = master->children[0].get(), *city = master->children[1].get();
    EXPECT_EQ(name->attr(u"Text"), QStringLiteral("[Report.\"Name\"]"));
    EXPECT_EQ(city->attr(u"Text"), QStringLiteral("[Report.\"City\"]"));

    // The mouse moves the name 10 px right; the keyboard moves the city 3 px right and
    // widens it by 50.
    const double nameLeft = name->number(u"Left");
    const QPointF inName = canvas->absoluteRect(name).center();
    // Grabbing the memo at its centre and moving 10 px moves it by exactly 10, with no grid
    // snapping on this path.
    drag(canvas, inName, inName + QPointF(10, 0));
    EXPECT_NEAR(name->number(u"Left"), nameLeft + 10, 0.01);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->toWidget(canvas->absoluteRect(city).center()));
    ASSERT_EQ(d->selection(), QList<Node *>{city});
    const double cityLeft = city->number(u"Left"), cityWidth = city->number(u"Width");
    // Worked numbers: three plain Right presses move 3 px and one Ctrl+Right moves a grid step of
    // 8, so Left grows by 11. Fifty Shift+Right presses widen it by 1 px each, so Width grows by
    // 50.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Right, Qt::ControlModifier); // a grid step of 8
    for (int i = 0; i < 50; ++i)
        QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(city->number(u"Left"), cityLeft + 11, 0.01);
    EXPECT_NEAR(city->number(u"Width"), cityWidth + 50, 0.01);

    // A stray memo: Del removes it, undo brings it back, redo removes it again.
    d->action(QStringLiteral("memoTool"))->trigger();
    // A click with the memo tool 600 px into the data band makes a third child there.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->toWidget(m + QPointF(600, 1)));
    ASSERT_EQ(master->children.size(), 3u);
    Node *stray = d->selection().first();
    // The marker text lets the test tell that undo brings back this same memo and that the printed
    // report leaves it out.
    d->document().change(QStringLiteral("text"), {{stray, QStringLiteral("Text"), QStringLiteral("STRAY")}});
    QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_EQ(master->children.size(), 2u);
    d->action(QStringLiteral("undo"))->trigger();
    ASSERT_EQ(master->children.size(), 3u);
    EXPECT_EQ(master->children[2]->attr(u"Text"), QStringLiteral("STRAY"));
    d->action(QStringLiteral("redo"))->trigger();
    EXPECT_EQ(master->children.size(), 2u);

    // Saved through the save dialog into the Report folder, then printed by the engine.
    EXPECT_TRUE(d->document().modified());
    // The queued answer has no extension. The designer saves as customers.fr3 in that folder,
    // which the file check below relies on.
    dialogs->inputs.push_back(dir.filePath(QStringLiteral("customers")));
    d->action(QStringLiteral("save"))->trigger();
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_EQ(dialogs->shown.last().kind, QStringLiteral("save"));
    const QString path = dir.filePath(QStringLiteral("customers.fr3"));
    ASSERT_TRUE(QFileInfo(path).isFile());
    // A successful save clears the modified flag.
    EXPECT_FALSE(d->document().modified());

    reports::ReportEngine engine;
    const QString text = printed(path, engine);
    // The title evaluates City from the first row, Paris, and then the rows follow in table order.
    EXPECT_TRUE(
        ContainsInOrder(text,
                        {QStringLiteral("Customers in Paris"), QStringLiteral("Ann"), QStringLiteral("Paris"),
                         QStringLiteral("Bob"), QStringLiteral("Rome"), QStringLiteral("Cy"), QStringLiteral("Oslo")}))
        << text.toStdString();
    // The stray memo was removed again by redo, so it must not print.
    EXPECT_FALSE(text.contains(QStringLiteral("STRAY")));
    const reports::PreparedItem *printedName = item(engine, name->name());
    const reports::PreparedItem *printedCity = item(engine, city->name());
    ASSERT_TRUE(printedName && printedCity);
    // 15 is the 5 px drop position plus the 10 px mouse move. 311 is the 300 px drop plus the 11
    // px keyboard move.
    EXPECT_NEAR(printedName->x, 15, 0.01);
    EXPECT_NEAR(printedCity->x, 311, 0.01);
    EXPECT_NEAR(printedCity->w, cityWidth + 50, 0.01);

    // The preview runs the engine on the template as it stands (a PDF when nobody looks).
    d->document().change(QStringLiteral("text"), {{heading, QStringLiteral("Text"), QStringLiteral("Unsaved title")}});
    // In this run mode the preview shows up as one recorded dialog of kind "desktop" whose text is
    // the path of the PDF it wrote.
    RunMode::set({true, false});
    dialogs->shown.clear();
    d->action(QStringLiteral("preview"))->trigger();
    ASSERT_EQ(dialogs->shown.size(), 1) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("desktop"));
    EXPECT_TRUE(PdfPages(dialogs->shown[0].text).join(u'\n').contains(QStringLiteral("Unsaved title")));
    // The preview PDF is not in the temporary folder, so it is deleted by hand.
    QFile::remove(dialogs->shown[0].text);
}

TEST_F(DesignerTest, BandsAreAddedReorderedResizedAndDeleted)
{
    auto d = open();
    Node *page = d->canvas()->page();
    // Band actions are named "add" followed by the band class name.
    for (const char *cls : {"TfrxPageHeader", "TfrxMasterData", "TfrxPageFooter"})
        d->action(QStringLiteral("add") + QLatin1String(cls))->trigger();
    // mid(4) drops the four-character class prefix, leaving names such as PageHeader.
    auto classes = [&] {
        QStringList list;
        for (Node *b : BandsOf(*page))
            list << b->className.mid(4);
        return list;
    };
    ASSERT_EQ(classes(), (QStringList{"PageHeader", "MasterData", "PageFooter"}));
    // Bands never overlap: each starts below the one before.
    auto noOverlap = [&] {
        const QList<Node *> bands = BandsOf(*page);
        for (int i = 1; i < bands.size(); ++i)
            if (bands[i]->number(u"Top") < bands[i - 1]->number(u"Top") + bands[i - 1]->number(u"Height"))
                return false;
        return true;
    };

    // The footer goes up above the data band.
    Node *footer = BandsOf(*page)[2];
    d->select({footer});
    // Moving the selected footer up one place puts it before the data band, and the bands are then
    // laid out again without overlap.
    d->action(QStringLiteral("bandUp"))->trigger();
    EXPECT_EQ(classes(), (QStringList{"PageHeader", "PageFooter", "MasterData"}));
    EXPECT_TRUE(noOverlap());

    // The header's lower edge dragged 30 px down: it grows and the bands below move along.
    Node *header = BandsOf(*page)[0];
    const double height = header->number(u"Height");
    const QRectF r = d->canvas()->absoluteRect(header);
    // The press lands 1 px above the header's bottom edge to grab that edge. The release 29 px
    // below the edge makes the drag 30 px, so Height grows by 30.
    drag(d->canvas(), QPointF(r.center().x(), r.bottom() - 1), QPointF(r.center().x(), r.bottom() + 29));
    EXPECT_NEAR(header->number(u"Height"), height + 30, 0.01);
    EXPECT_TRUE(noOverlap());

    // A band deleted with its objects; undo gives both back.
    Node *master = BandsOf(*page)[2];
    // Gives the data band one memo, so the delete and undo below can show the band's objects go
    // and come back with it.
    d->createView(QStringLiteral("TfrxMemoView"), master, QRectF(0, 0, 50, 18), QStringLiteral("x"));
    d->select({master});
    // Delete with a band selected removes the band together with its memo, as one undo step.
    QTest::keyClick(d->canvas(), Qt::Key_Delete);
    EXPECT_EQ(classes(), (QStringList{"PageHeader", "PageFooter"}));
    d->action(QStringLiteral("undo"))->trigger();
    EXPECT_EQ(classes(), (QStringList{"PageHeader", "PageFooter", "MasterData"}));
    EXPECT_EQ(BandsOf(*page)[2]->children.size(), 1u);
    // Undo all the way gives the empty page of the start.
    while (d->document().undoStack().canUndo())
        d->action(QStringLiteral("undo"))->trigger();
    EXPECT_TRUE(BandsOf(*page).isEmpty());
}

TEST_F(DesignerTest, AlignAndPropertiesActOnTheSelectedObjects)
{
    auto d = open();
    d->action(QStringLiteral("addTfrxMasterData"))->trigger();
    Node *band = BandsOf(*d->canvas()->page())[0];
    // a sits at (10,2) and is 100 wide. b sits at (200,5) and is 60 wide, so the align checks can
    // see each value change.
    Node *a = d->createView(QStringLiteral("TfrxMemoView"), band, QRectF(10, 2, 100, 18));
    Node *b = d->createView(QStringLiteral("TfrxMemoView"), band, QRectF(200, 5, 60, 10));
    // Shift+click adds to the selection; the first chosen is the reference.
    QTest::mouseClick(d->canvas(), Qt::LeftButton, {}, d->canvas()->toWidget(d->canvas()->absoluteRect(a).center()));
    // Shift+click adds b after a, so a, chosen first, is the reference for the align actions.
    QTest::mouseClick(d->canvas(), Qt::LeftButton, Qt::ShiftModifier,
                      d->canvas()->toWidget(d->canvas()->absoluteRect(b).center()));
    ASSERT_EQ(d->selection(), (QList<Node *>{a, b}));
    d->action(QStringLiteral("align-top"))->trigger();
    d->action(QStringLiteral("align-width"))->trigger();
    // b takes a's Top of 2 and Width of 100, while Left stays 200. The values are stored as
    // whole-number strings.
    EXPECT_EQ(b->attr(u"Top"), QStringLiteral("2"));
    EXPECT_EQ(b->attr(u"Width"), QStringLiteral("100"));
    EXPECT_EQ(b->attr(u"Left"), QStringLiteral("200"));

    // A value typed in the property table goes to every selected object, as one undo step.
    QTableWidget *table = d->properties();
    // The loop keeps the last row whose label is HAlign, and -1 means the property is missing from
    // the table.
    int row = -1;
    for (int i = 0; i < table->rowCount(); ++i)
        if (table->item(i, 0)->text() == u"HAlign")
            row = i;
    ASSERT_GE(row, 0);
    // Editing the cell's text is enough to apply the value to every selected object.
    table->item(row, 1)->setText(QStringLiteral("haRight"));
    EXPECT_EQ(a->attr(u"HAlign"), QStringLiteral("haRight"));
    EXPECT_EQ(b->attr(u"HAlign"), QStringLiteral("haRight"));
    d->action(QStringLiteral("undo"))->trigger();
    // One undo removes the attribute from both objects entirely rather than setting a default
    // value.
    EXPECT_FALSE(a->has(u"HAlign"));
    EXPECT_FALSE(b->has(u"HAlign"));
    // A name already in use is refused.
    d->select({b});
    for (int i = 0; i < table->rowCount(); ++i)
        if (table->item(i, 0)->text() == u"Name")
            table->item(i, 1)->setText(a->name());
    EXPECT_NE(b->name(), a->name());
    EXPECT_EQ(dialogs->shown.size(), 1);

    // The script text written in the code tab is the report's script.
    // Leaving the code tab keeps what was typed there.
    d->pageTabs()->setCurrentWidget(d->scriptEditor());
    // Select-all makes the typed lines replace whatever script the editor held.
    d->scriptEditor()->selectAll();
    for (const char *line : {"begin", "  Set('X', 1);"}) {
        QTest::keyClicks(d->scriptEditor(), QString::fromLatin1(line));
        QTest::keyClick(d->scriptEditor(), Qt::Key_Return);
    }
    QTest::keyClicks(d->scriptEditor(), QStringLiteral("end."));
    d->pageTabs()->setCurrentIndex(0);
    // The Return presses are stored as CR LF pairs in the script text, and the text is committed
    // by leaving the code tab.
    EXPECT_EQ(d->document().root().attr(u"ScriptText.Text"), QStringLiteral("begin\r\n  Set('X', 1);\r\nend."));
}

TEST_F(DesignerTest, AnObjectDraggedOntoAnotherBandMovesIntoIt)
{
    auto d = open();
    d->action(QStringLiteral("addTfrxReportTitle"))->trigger();
    d->action(QStringLiteral("addTfrxMasterData"))->trigger();
    Node *title = BandsOf(*d->canvas()->page())[0], *master = BandsOf(*d->canvas()->page())[1];
    Node *memo = d->createView(QStringLiteral("TfrxMemoView"), master, QRectF(40, 1, 120, 18), QStringLiteral("Once"));
    Node *stays = d->createView(QStringLiteral("TfrxMemoView"), master, QRectF(300, 1, 120, 18), QStringLiteral("Row"));
    PageCanvas *c = d->canvas();
    const QPointF from = c->absoluteRect(memo).topLeft() + QPointF(5, 5);
    const QPointF to = c->absoluteRect(title).topLeft() + QPointF(105, 7);
    // After the first click selects the other memo, the plain click on the memo replaces the
    // selection, so the drag moves the memo alone.
    QTest::mouseClick(c, Qt::LeftButton, {}, c->toWidget(c->absoluteRect(stays).center()));
    QTest::mouseClick(c, Qt::LeftButton, {}, c->toWidget(from));
    // Worked numbers: the memo is grabbed 5,5 inside its corner at Left 40, Top 1 and released at
    // 105,7 inside the title. That gives Left 100 and Top 2 in its new band.
    drag(c, from, to);
    ASSERT_EQ(title->children.size(), 1u);
    EXPECT_EQ(title->children[0].get(), memo);
    EXPECT_EQ(master->children.size(), 1u);
    // Where the mouse let go, on whole pixels (the screen's pixels fall between the report's).
    EXPECT_NEAR(memo->number(u"Left"), 100, 1);
    EXPECT_NEAR(memo->number(u"Top"), 2, 1);
    EXPECT_EQ(memo->number(u"Top"), std::round(memo->number(u"Top")));

    const QString path = dir.filePath(QStringLiteral("moved.fr3"));
    ASSERT_TRUE(d->saveFile(path));
    reports::ReportEngine engine;
    const QString text = printed(path, engine);
    // In the title the memo prints once. The memo left in the data band prints once per row, three
    // times.
    EXPECT_EQ(text.count(QStringLiteral("Once")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Row")), 3) << text.toStdString();

    // Undo puts it back in its band, where it was.
    d->action(QStringLiteral("undo"))->trigger();
    EXPECT_TRUE(title->children.empty());
    ASSERT_EQ(master->children.size(), 2u);
    EXPECT_EQ(master->children[0].get(), memo);
    EXPECT_EQ(memo->attr(u"Left"), QStringLiteral("40"));
    EXPECT_EQ(memo->attr(u"Top"), QStringLiteral("1"));

    // Several objects deleted together come back in their order.
    d->select({stays, memo});
    QTest::keyClick(c, Qt::Key_Delete);
    EXPECT_TRUE(master->children.empty());
    d->action(QStringLiteral("undo"))->trigger();
    ASSERT_EQ(master->children.size(), 2u);
    EXPECT_EQ(master->children[0].get(), memo);
    EXPECT_EQ(master->children[1].get(), stays);
}

// ---- the round trip of real templates

struct Rendering {
    // Empty whenever error is set, because render returns before listing items if loading or
    // preparing fails.
    QStringList items; // name, text and place of every prepared item, page by page
    QString error;
};

// Renders template bytes from memory with the tables of an optional SQL script, so the original
// and the saved copy can be compared line by line.
Rendering render(const QByteArray &xml, const QString &fileName, const QString &sqlPath)
{
    Rendering out;
    reports::ReportEngine engine;
    if (!engine.loadFromData(xml, fileName, &out.error))
        return out;
    SqliteScript db;
    // If the script fails to run, no datasets are attached. The before and after renders then meet
    // the same condition.
    if (!sqlPath.isEmpty() && db.runFile(sqlPath))
        for (const QString &table : db.tables())
            engine.setDataSet(table, db.dataSet(table));
    // A fixed start time keeps date and time output identical between the two renders.
    engine.setStartTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    if (!engine.prepare({}, &out.error))
        return out;
    for (int p = 0; p < engine.pageCount(); ++p) {
        out.items << QStringLiteral("-- page %1").arg(p + 1);
        for (const auto &it : engine.prepared().pages[size_t(p)].items)
            out.items << QStringLiteral("%1 %2 %3,%4 %5x%6")
                             .arg(it.name, it.text)
                             .arg(double(it.x))
                             .arg(double(it.y))
                             .arg(double(it.w))
                             .arg(double(it.h));
    }
    return out;
}

// Every element with its class, attributes in order and children, as text.
void describe(const Node &n, int depth, QStringList &out)
{
    // Two spaces of indent per level. Attributes are written in their stored order, so a
    // reordering on save counts as a difference.
    QString line = QString(depth * 2, QLatin1Char(' ')) + n.className;
    for (const auto &[k, v] : n.attrs)
        line += QStringLiteral(" %1=%2").arg(k, v);
    out << line;
    for (const auto &c : n.children)
        describe(*c, depth + 1, out);
}

QStringList describe(const QByteArray &xml, const QString &fileName, const QString &baseDir)
{
    QString error;
    reports::ReadOptions options;
    options.baseDir = baseDir;
    // The folder is passed as baseDir so both copies are read against the template's own folder.
    auto t = reports::ReadTemplate(xml, fileName, &error, options);
    QStringList out;
    // An unreadable file yields a single line holding the error, so two unreadable copies still
    // compare.
    if (!t)
        return {QStringLiteral("unreadable: ") + error};
    // The file's outer root is compared when the reader provides one, and otherwise the report
    // root.
    describe(t->fileRoot ? *t->fileRoot : *t->root, 0, out);
    return out;
}

QStringList roundTripTemplates()
{
    QStringList files;
    // The templates kept with the tests come first, then the corpus. A missing corpus folder
    // simply adds no files.
    for (const QFileInfo &f :
         QDir(QStringLiteral(ORVANTA_SOURCE_DIR "/tests/reports/templates")).entryInfoList({"*.fr3"}, QDir::Files))
        files << f.absoluteFilePath();
    for (const QFileInfo &f : QDir(corpusDir()).entryInfoList({"*.fr3"}, QDir::Files, QDir::Name))
        files << f.absoluteFilePath();
    return files;
}

TEST_F(DesignerTest, RealTemplatesOpenedAndSavedKeepEveryPropertyAndPrintTheSame)
{
    const QStringList files = roundTripTemplates();
    // The templates kept with the tests must exist even when the corpus does not.
    ASSERT_FALSE(files.isEmpty());
    if (!QFileInfo(corpusDir()).isDir())
        std::cout << "[ note ] the public template corpus is not here; only our own templates\n";
    int checked = 0;
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray original = f.readAll();
        const QString base = QFileInfo(path).absolutePath();
        // An SQL script with the template's base name beside it supplies its data. Without one the
        // template is rendered with no datasets.
        QString sql = base + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".sql");
        if (!QFileInfo(sql).isFile())
            sql.clear();
        const Rendering before = render(original, path, sql);

        // The template's folder is the designer's folder, and the other setup fields are left
        // empty or false.
        ReportDesigner designer(DesignerSetup{base, {}, nullptr, {}, false});
        // The designer may refuse only files the engine also fails on. Clearing the recorded
        // dialogs keeps the refusal message from carrying into the next file.
        if (!designer.openFile(path)) {
            // A file the reader refuses is refused with a message, and the window stays usable.
            EXPECT_FALSE(before.error.isEmpty());
            dialogs->shown.clear();
            continue;
        }
        const QString saved = dir.filePath(QStringLiteral("saved.fr3"));
        // Every template is saved to the same file, so each iteration overwrites the previous
        // copy.
        ASSERT_TRUE(designer.saveFile(saved));
        QFile s(saved);
        ASSERT_TRUE(s.open(QIODevice::ReadOnly));
        const QByteArray written = s.readAll();
        EXPECT_EQ(describe(written, path, base), describe(original, path, base));
        // The saved copy is rendered with the original's file name and script, so only the bytes
        // differ between the two renders.
        const Rendering after = render(written, path, sql);
        EXPECT_EQ(after.error, before.error);
        EXPECT_EQ(after.items, before.items);

        // An edit undone leaves nothing behind either.
        Node &root = designer.document().root();
        QList<Node *> views;
        // Recursive walk that gathers every view in the document, at any depth.
        std::function<void(Node &)> collect = [&](Node &n) {
            if (IsView(n))
                views << &n;
            for (auto &c : n.children)
                collect(*c);
        };
        collect(root);
        const QByteArray unchangedRoot = designer.document().toXml();
        // Runs only when the report has a view and no outer file root, taking the first view
        // found.
        if (!views.isEmpty() && !designer.document().report().fileRoot) {
            designer.select({views.first()});
            // The nudge and the delete are two undo steps, hence the two undo calls before the XML
            // is compared with the snapshot.
            designer.nudge(3, 4, 5, 6);
            designer.deleteSelection();
            designer.document().undoStack().undo();
            designer.document().undoStack().undo();
            EXPECT_EQ(designer.document().toXml(), unchangedRoot);
        }
        ++checked;
    }
    // At least one template must have been opened and saved, so a folder of only refused files
    // fails.
    EXPECT_GT(checked, 0);
}

TEST_F(DesignerTest, BadFilesAreRefusedWithAMessageAndTheReportStays)
{
    auto d = open();
    d->action(QStringLiteral("addTfrxReportTitle"))->trigger();
    // The snapshot includes the title band, so each refused open must leave it intact.
    const QByteArray before = d->document().toXml();
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {{"truncated.fr3", "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"P\""},
                 {"settings.fr3", "[Designer]\nLeft=1\n"},
                 {"binary.fr3", QByteArray("TPF0\x00\x01\x02", 7)},
                 {"missing.fr3", QByteArray()}};
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // A default QByteArray is null, which marks the case whose file is not created at all.
        if (!c.content.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        dialogs->shown.clear();
        // Each bad file is refused with exactly one error dialog and leaves the document byte for
        // byte as it was.
        EXPECT_FALSE(d->openFile(path)) << c.name;
        ASSERT_EQ(dialogs->shown.size(), 1) << c.name;
        EXPECT_EQ(dialogs->shown[0].icon, Dialogs::Error) << c.name;
        EXPECT_EQ(d->document().toXml(), before) << c.name;
    }
    // Saving where no file can be written says so and keeps the report unsaved.
    dialogs->shown.clear();
    // The parent folders do not exist, so the write fails, one dialog reports it, and the report
    // stays modified.
    EXPECT_FALSE(d->saveFile(dir.filePath(QStringLiteral("no/such/folder/x.fr3"))));
    EXPECT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(d->document().modified());
}

} // namespace
