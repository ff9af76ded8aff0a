// Tree views that scripts create: building and reading the nodes, node handles that die with
// their nodes, OnExpanding asked before a node opens (from the script and from the user),
// children filled on demand, and OnChange with the selected node.
#include "controls/TAForm.h"
#include "script/host/QtBinding.h"
#include "script/host/StandardClasses.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

using orvanta::script::Engine;
using orvanta::script::Value;

namespace {

// Fixture like StandardScript's, with a dialog recorder installed for each test and removed in
// TearDown, so errors shown from event procedures can be counted.
class TreeScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
        objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TComponent");
        RegisterStandardClasses(engine, objects);
        dialogs = ScriptedDialogs::install();
    }
    void TearDown() override { Dialogs::install(nullptr); }

    std::string run(const std::string &source)
    {
        if (!engine.compile(source) || !engine.execute())
            return engine.lastError().message.empty() ? "error" : engine.lastError().message;
        return {};
    }
    // Runs one procedure of the compiled program with no arguments; the error is cleared first so
    // lastError reflects only this call, and an empty result means it went through.
    std::string call(const char *routine)
    {
        engine.clearError();
        engine.call(routine, {});
        return engine.lastError().ok ? std::string() : engine.lastError().message;
    }
    QString text(const char *variable) { return QString::fromStdU16String(engine.variable(variable).toStr()); }
    // The tree view a script variable holds, T by default; null if it holds none.
    QTreeWidget *tree(const char *variable = "T")
    {
        return qobject_cast<QTreeWidget *>(objects.objectOf(engine.variable(variable).toHandle()));
    }

    Engine engine; // declared before objects: the object registry goes first
    HostObjects objects{engine};
    ScriptedDialogs *dialogs = nullptr;
};

TEST_F(TreeScript, BuildsAndReadsNodesInDisplayOrder)
{
    // Add with a node adds a sibling at that node's level and AddFirst puts it first among them,
    // so B and First become top-level nodes beside A; AddChildFirst puts A0 before A1 and A2.
    ASSERT_EQ(
        run("var F: TForm; T: TTreeView; A, B, A2, X: TTreeNode; R, S: string; i: Integer;\n"
            "begin\n"
            "  F := TForm.Create(nil); T := TTreeView.Create(F); T.Parent := F;\n"
            "  A := T.Items.Add(nil, 'A');\n"
            "  B := T.Items.Add(A, 'B');\n"
            "  T.Items.AddChild(A, 'A1');\n"
            "  A2 := T.Items.AddChild(A, 'A2');\n"
            "  T.Items.AddChildFirst(A, 'A0');\n"
            "  T.Items.AddFirst(B, 'First');\n"
            "  X := T.Items.AddChild(A2, 'A2x'); X.Text := 'A2a';\n"
            "  A2.Data := 42; B.Data := T;\n"
            "  for i := 0 to T.Items.Count - 1 do R := R + T.Items[i].Text + IntToStr(T.Items[i].Level) + ',';\n"
            "  S := A.Item[2].Text + '|' + IntToStr(A.Count) + '|' + A2.Parent.Text + '|' + IntToStr(A2.Index)\n"
            "    + '|' + IntToStr(A2.Data) + '|' + A.getFirstChild.Text + '|' + A.getFirstChild.GetNextSibling.Text\n"
            "    + '|' + A2.GetPrevSibling.Text;\n"
            "  if A.Parent = nil then S := S + '|top';\n"
            "  if B.Data = T then S := S + '|data is the tree';\n"
            "  if B.GetNextSibling = nil then S := S + '|last';\n"
            "  if A.HasChildren and not B.HasChildren then S := S + '|marks';\n"
            "  if T.Parent = F then S := S + '|on the form';\n"
            "  A2.ImageIndex := 3; A2.SelectedIndex := 4; A2.StateIndex := 5;\n"
            "  S := S + '|' + IntToStr(A2.ImageIndex) + IntToStr(A2.SelectedIndex) + IntToStr(A2.StateIndex)\n"
            "    + '|' + T.Items.GetFirstNode.GetNext.Text + '|' + IntToStr(B.AbsoluteIndex) + '|' + B.GetPrev.Text\n"
            "    + '|' + T.TopItem.Text;\n"
            "end."),
        "");
    // Items lists nodes depth first in display order: First, then A with its children A0, A1, A2
    // and A2's child A2a, then B, each followed by its level.
    EXPECT_EQ(text("R"), QStringLiteral("First0,A0,A01,A11,A21,A2a2,B0,"));
    // Traced: A.Item[2] is A2; A has 3 children; A2's parent is A, its index 2 and data 42; A's
    // first child is A0, whose next sibling A1 is also A2's previous one; the indexes read back as
    // 345; after First comes A; B's absolute index is 6, after First, A, A0, A1, A2 and A2a;
    // before B is A2a; the top item is First.
    EXPECT_EQ(text("S"),
              QStringLiteral("A2|3|A|2|42|A0|A1|A1|top|data is the tree|last|marks|on the form|345|A|6|A2a|First"));

    // The widget shows the same tree.
    QTreeWidget *t = tree();
    ASSERT_TRUE(t);
    // The top-level items are First, A and B, so item 1 is A, its child 2 is A2, and that child's
    // child 0 is A2a.
    ASSERT_EQ(t->topLevelItemCount(), 3);
    EXPECT_EQ(t->topLevelItem(1)->child(2)->child(0)->text(0), QStringLiteral("A2a"));
    // T.Parent := F places the view in the form's client area.
    EXPECT_EQ(t->parentWidget(),
              qobject_cast<TAForm *>(objects.objectOf(engine.variable("F").toHandle()))->clientArea());
}

// Deleting a node, its parent, the children, the whole list or the tree ends the handles of
// the nodes that went; using one is a script error, as are nodes of another tree, indexes out
// of range and objects that are no nodes.
TEST_F(TreeScript, HandlesOfGoneNodesAreScriptErrors)
{
    // Every case starts from this head: two tree views, and in T a node A with child B and a
    // second top node C.
    const std::string head =
        "var T, T2: TTreeView; A, B, C, X: TTreeNode; N: Integer;\n"
        "begin T := TTreeView.Create(nil); T2 := TTreeView.Create(nil);\n"
        "  A := T.Items.Add(nil, 'A'); B := T.Items.AddChild(A, 'B'); C := T.Items.Add(nil, 'C');\n";
    // Deleting a node ends the handles below it too: after A.Delete, B is gone as well; freeing B
    // takes it out of A; freeing T ends every node and T.Items; the last two cases check that the
    // remaining nodes keep working and counts drop.
    const struct {
        const char *body;
        const char *error; // part of the message; empty: runs without one
    } cases[] = {
        {"T.Items.Delete(A); A.Text := 'x';", "no longer"},
        {"T.Items.Delete(A); B.Expand(False);", "no longer"},
        {"A.Delete; T.Items.Delete(B);", "no longer"},
        {"A.DeleteChildren; N := B.Count;", "no longer"},
        {"T.Items.Clear; C.Collapse(True);", "no longer"},
        {"T.Free; N := A.Level;", "no longer"},
        {"T.Free; N := T.Items.Count;", "no longer"},
        {"B.Free; if A.Count = 0 then B.Text := 'x';", "no longer"},
        {"T.Items.Delete(nil);", "node is required"},
        {"T2.Items.AddChild(A, 'x');", "another tree view"},
        {"T.Selected := T2.Items.Add(nil, 'x');", "another tree view"},
        {"T.Items.Add(T, 'x');", "TTreeNode is required"},
        {"X := T.Items[3];", "out of bounds"},
        {"X := A.Item[-1];", "out of bounds"},
        // What stays after a deletion keeps working.
        {"A.Delete; C.Text := C.Text + '!'; if T.Items.Count <> 1 then RaiseException('count');", ""},
        {"B.Free; if A.Count <> 0 then RaiseException('count');", ""},
    };
    for (const auto &c : cases) {
        // Each case compiles a program of its own, so no case sees nodes or handles left by
        // another.
        const std::string error = run(head + "  " + c.body + "\nend.");
        // A case with an error passes when the message contains the expected part.
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " -> " << error;
        else
            EXPECT_EQ(error, "") << c.body;
    }
    // These errors, raised from the main body, must come back through run with no dialog shown.
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// OnExpanding (OnCollapsing) decides whether a node opens (closes), whether the script asks
// (Expand, Expanded :=, Collapse) or the user does (Qt's expand and collapse, the Right and
// Left keys). The procedure sees the node as it still is. One that leaves the var argument
// alone lets the change happen; one that fails shows its error and the change happens as it
// would have, whatever it set before failing.
TEST_F(TreeScript, OnExpandingAndOnCollapsingAllowOrRefuse)
{
    // Mode picks what both procedures do; they log each call and note when the node already has
    // the state asked for, which the cases expect never to happen; ExpandIt, OpenIt and CollapseIt
    // are the script-side routes.
    ASSERT_EQ(run("var T: TTreeView; N: TTreeNode; Mode: Integer; Log: string;\n"
                  "procedure Expanding(Sender: TObject; Node: TTreeNode; var AllowExpansion: Boolean);\n"
                  "var z: Integer;\n"
                  "begin\n"
                  "  Log := Log + 'open ' + Node.Text + ';';\n"
                  "  if Node.Expanded then Log := Log + 'seen open;';\n"
                  "  if Mode >= 1 then AllowExpansion := False;\n"
                  "  if Mode = 2 then begin z := 0; z := 1 div z; end;\n"
                  "end;\n"
                  "procedure Collapsing(Sender: TObject; Node: TTreeNode; var AllowCollapse: Boolean);\n"
                  "var z: Integer;\n"
                  "begin\n"
                  "  Log := Log + 'close ' + Node.Text + ';';\n"
                  "  if not Node.Expanded then Log := Log + 'seen closed;';\n"
                  "  if Mode >= 1 then AllowCollapse := False;\n"
                  "  if Mode = 2 then begin z := 0; z := 1 div z; end;\n"
                  "end;\n"
                  "procedure ExpandIt; begin N.Expand(False); end;\n"
                  "procedure OpenIt; begin N.Expanded := True; end;\n"
                  "procedure CollapseIt; begin N.Collapse(False); end;\n"
                  "begin\n"
                  "  T := TTreeView.Create(nil);\n"
                  "  N := T.Items.Add(nil, 'N'); T.Items.AddChild(N, 'child');\n"
                  "  T.OnExpanding := @Expanding; T.OnCollapsing := @Collapsing;\n"
                  "end."),
              "");
    QTreeWidget *t = tree();
    ASSERT_TRUE(t);
    // The view is sized and shown before key events are sent to it.
    t->resize(200, 200);
    t->show();
    QTreeWidgetItem *n = t->topLevelItem(0);
    // The four routes a change can take: a script method, the Expanded property, a Qt call and a
    // key press.
    enum Via { Script, Property, QtCall, Key };
    const struct {
        bool open; // the change asked for: open a closed node, or close an open one
        Via via;
        int mode; // 0 leaves the var argument alone, 1 refuses, 2 refuses and then fails
        bool changes;
        const char *what;
    } cases[] = {
        {true, Script, 0, true, "N.Expand, allowed"},
        {true, Script, 1, false, "N.Expand, refused"},
        {true, Script, 2, true, "N.Expand, failing procedure"},
        {true, Property, 1, false, "N.Expanded := True, refused"},
        {true, Property, 0, true, "N.Expanded := True, allowed"},
        {true, QtCall, 0, true, "user expands, allowed"},
        {true, QtCall, 1, false, "user expands, refused"},
        {true, QtCall, 2, true, "user expands, failing procedure"},
        {true, Key, 1, false, "Right key, refused"},
        {true, Key, 0, true, "Right key, allowed"},
        {false, Script, 1, false, "N.Collapse, refused"},
        {false, Script, 0, true, "N.Collapse, allowed"},
        {false, QtCall, 1, false, "user collapses, refused"},
        {false, QtCall, 2, true, "user collapses, failing procedure"},
        {false, Key, 1, false, "Left key, refused"},
        {false, Key, 0, true, "Left key, allowed"},
    };
    for (const auto &c : cases) {
        // The node as the case starts, brought there with every change allowed.
        engine.setVariable("Mode", Value::integer(0));
        c.open ? t->collapseItem(n) : t->expandItem(n);
        ASSERT_EQ(n->isExpanded(), !c.open) << c.what;
        engine.setVariable("Log", Value::string(u""));
        engine.setVariable("Mode", Value::integer(c.mode));
        // Counting dialogs before the change lets each case check only the ones it caused.
        const qsizetype errorsBefore = dialogs->shown.size();
        switch (c.via) {
        case Script: ASSERT_EQ(call(c.open ? "ExpandIt" : "CollapseIt"), "") << c.what; break;
        // OpenIt only opens, so the Property route appears only in cases that open.
        case Property: ASSERT_EQ(call("OpenIt"), "") << c.what; break;
        case QtCall: c.open ? t->expandItem(n) : t->collapseItem(n); break;
        case Key: {
            t->setCurrentItem(n);
            // Right opens the current closed node with children and Left closes an open one,
            // through the view's own keyboard handling.
            QKeyEvent press(QEvent::KeyPress, c.open ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
            QApplication::sendEvent(t, &press);
            break;
        }
        }
        // The node ends expanded when it was asked to open and did, or asked to close and was
        // refused: open with changes false leaves it closed, close with changes false leaves it
        // open.
        const bool expanded = c.open == c.changes;
        EXPECT_EQ(n->isExpanded(), expanded) << c.what;
        // The script's Expanded must agree with the Qt item after every route.
        EXPECT_EQ(engine.evaluate("N.Expanded").toBool(), expanded) << c.what;
        // Exactly one log entry and no seen note: the procedure runs once, before the change.
        EXPECT_EQ(text("Log"), c.open ? QStringLiteral("open N;") : QStringLiteral("close N;"))
            << c.what << ": asked once, with the node as it was";
        // Only mode 2 fails, and each failure shows one dialog; the change still happens although
        // AllowExpansion was set False before the division.
        EXPECT_EQ(dialogs->shown.size() - errorsBefore, c.mode == 2 ? 1 : 0) << c.what;
    }
}

// OnExpanding may give a node its children first: they show as it opens, both for the user's
// click and for FullExpand, which asks every node it opens.
TEST_F(TreeScript, OnExpandingFillsChildrenOnDemand)
{
    // Expanding gives any childless node of level 0 or 1 two children, marking the second with
    // HasChildren so it can be opened before it has any; Root starts with only the mark.
    ASSERT_EQ(run("var T: TTreeView; Root, X: TTreeNode; Asked: string;\n"
                  "procedure Expanding(Sender: TObject; Node: TTreeNode; var AllowExpansion: Boolean);\n"
                  "begin\n"
                  "  Asked := Asked + Node.Text + ';';\n"
                  "  if (Node.Count = 0) and (Node.Level < 2) then begin\n"
                  "    T.Items.AddChild(Node, Node.Text + '.1');\n"
                  "    X := T.Items.AddChild(Node, Node.Text + '.2'); X.HasChildren := True;\n"
                  "  end;\n"
                  "end;\n"
                  "procedure ExpandAll; begin T.FullExpand; end;\n"
                  "procedure CollapseAll; begin T.FullCollapse; end;\n"
                  "begin\n"
                  "  T := TTreeView.Create(nil);\n"
                  "  Root := T.Items.Add(nil, 'r'); Root.HasChildren := True;\n"
                  "  T.OnExpanding := @Expanding;\n"
                  "end."),
              "");
    QTreeWidget *t = tree();
    ASSERT_TRUE(t);
    t->resize(200, 200);
    t->show();
    QTreeWidgetItem *root = t->topLevelItem(0);
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_TRUE(engine.evaluate("Root.HasChildren").toBool()) << "a mark without children yet";

    // The user-style expand asks r, which adds r.1 and r.2 before the node opens.
    t->expandItem(root);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_TRUE(root->isExpanded());
    // The new children appear right under the node in the view at once.
    EXPECT_EQ(t->itemBelow(root), root->child(0)) << "the new children show under the node";
    EXPECT_EQ(t->itemBelow(root->child(0)), root->child(1));

    ASSERT_EQ(call("ExpandAll"), "");
    // FullExpand asks r.2, adding r.2.1 and r.2.2, then r.2.2, which at level 2 gets none but
    // opens for its mark; r, already open, and r.1, with neither children nor a mark, are not
    // asked; five nodes in all.
    EXPECT_EQ(text("Asked"), QStringLiteral("r;r.2;r.2.2;"));
    EXPECT_EQ(engine.evaluate("T.Items.Count").toInt(), 5);
    EXPECT_TRUE(root->child(1)->isExpanded());
    EXPECT_TRUE(root->child(1)->child(1)->isExpanded());

    // FullCollapse closes nested nodes as well as the root.
    ASSERT_EQ(call("CollapseAll"), "");
    EXPECT_FALSE(root->isExpanded());
    EXPECT_FALSE(root->child(1)->isExpanded());
}

// OnChange reports the newly selected node, whether the script selects it, the user clicks
// it, or deleting and clearing move the selection.
TEST_F(TreeScript, OnChangeGetsTheSelectedNode)
{
    // Changed logs the node or nil and Clicked logs click, so Log shows the order of the two
    // events; the three helper procedures are the script-side ways to move the selection.
    ASSERT_EQ(
        run("var T: TTreeView; A, B, C: TTreeNode; Log: string;\n"
            "procedure Changed(Sender: TObject; Node: TTreeNode);\n"
            "begin if Node = nil then Log := Log + 'nil;' else Log := Log + Node.Text + ';'; end;\n"
            "procedure Clicked(Sender: TObject); begin Log := Log + 'click;'; end;\n"
            "procedure SelectB; begin T.Selected := B; end;\n"
            "procedure DeleteSelected; begin T.Selected.Delete; end;\n"
            "procedure ClearAll; begin T.Items.Clear; if T.Selected = nil then Log := Log + 'none selected;'; end;\n"
            "begin\n"
            "  T := TTreeView.Create(nil);\n"
            "  A := T.Items.Add(nil, 'A'); B := T.Items.Add(nil, 'B'); C := T.Items.Add(nil, 'C');\n"
            "  T.OnChange := @Changed; T.OnClick := @Clicked;\n"
            "end."),
        "");
    QTreeWidget *t = tree();
    ASSERT_TRUE(t);
    t->resize(200, 200);
    t->show();

    ASSERT_EQ(call("SelectB"), "");
    // Selecting from the script fires OnChange once with B, and Selected on the nodes follows it.
    EXPECT_EQ(text("Log"), QStringLiteral("B;"));
    EXPECT_TRUE(engine.evaluate("B.Selected").toBool());
    EXPECT_FALSE(engine.evaluate("A.Selected").toBool());

    // A press and release at the centre of C's row, in viewport coordinates with the matching
    // global point, act as a user's click.
    const QPoint at = t->visualItemRect(t->topLevelItem(2)).center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), t->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), t->viewport()->mapToGlobal(QPointF(at)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &release);
    // The click first changes the selection to C and then fires OnClick.
    EXPECT_EQ(text("Log"), QStringLiteral("B;C;click;"));
    EXPECT_TRUE(engine.evaluate("T.Selected = C").toBool());

    engine.setVariable("Log", Value::string(u""));
    ASSERT_EQ(call("DeleteSelected"), "");
    EXPECT_EQ(t->topLevelItemCount(), 2);
    ASSERT_TRUE(t->currentItem());
    // Which node is selected after the deletion is left to the view; OnChange must have run once,
    // with that node.
    EXPECT_EQ(text("Log"), t->currentItem()->text(0) + QStringLiteral(";")) << "once, with the node selected now";

    engine.setVariable("Log", Value::string(u""));
    ASSERT_EQ(call("ClearAll"), "");
    // Clear reports nil to OnChange, and afterwards Selected is nil in the script.
    EXPECT_EQ(text("Log"), QStringLiteral("nil;none selected;"));
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// A procedure may delete the very node that Qt is busy with: the one the Right key opens, the
// one a click selects. The node's handle dies at once and Qt finishes its event unharmed.
TEST_F(TreeScript, ProceduresMayDeleteTheNodeQtIsHandling)
{
    // Expanding deletes the very node being expanded.
    ASSERT_EQ(run("var T: TTreeView; A, B: TTreeNode; Log: string;\n"
                  "procedure Expanding(Sender: TObject; Node: TTreeNode; var AllowExpansion: Boolean);\n"
                  "begin Log := Log + 'expanding ' + Node.Text + ';'; Node.Delete; end;\n"
                  "begin\n"
                  "  T := TTreeView.Create(nil);\n"
                  "  A := T.Items.Add(nil, 'A'); T.Items.AddChild(A, 'a1'); B := T.Items.Add(nil, 'B');\n"
                  "  T.OnExpanding := @Expanding;\n"
                  "end."),
              "");
    QTreeWidget *t = tree();
    ASSERT_TRUE(t);
    t->resize(200, 200);
    t->show();
    // A is made current so the Right key asks to open it; its Expanding deletes it while the key
    // press is still being handled.
    t->setCurrentItem(t->topLevelItem(0));
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(t, &right);
    ASSERT_EQ(t->topLevelItemCount(), 1);
    EXPECT_EQ(t->topLevelItem(0)->text(0), QStringLiteral("B"));
    EXPECT_EQ(text("Log"), QStringLiteral("expanding A;"));
    // A's handle is invalid as soon as the key event returns.
    EXPECT_FALSE(engine.isValid(engine.variable("A").toHandle()));
    // The user goes on with the tree after the deleted item is gone for good.
    QCoreApplication::processEvents();
    QTreeWidgetItem *b = t->topLevelItem(0);
    // A press on B's row must select it, both in Qt and in the script.
    const QPoint atB = t->visualItemRect(b).center();
    QMouseEvent pressB(QEvent::MouseButtonPress, QPointF(atB), t->viewport()->mapToGlobal(QPointF(atB)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &pressB);
    EXPECT_EQ(t->currentItem(), b);
    EXPECT_TRUE(engine.evaluate("T.Selected = B").toBool());

    // A click whose OnChange clears the whole list.
    ASSERT_EQ(run("var T: TTreeView; Log: string;\n"
                  "procedure Changed(Sender: TObject; Node: TTreeNode);\n"
                  "begin if Node <> nil then begin Log := Log + Node.Text + ';'; T.Items.Clear; end; end;\n"
                  "begin T := TTreeView.Create(nil); T.Items.Add(nil, 'X'); T.Items.Add(nil, 'Y'); T.OnChange := "
                  "@Changed; end."),
              "");
    // The new program's T is another tree view, so the pointer is fetched again.
    t = tree();
    ASSERT_TRUE(t);
    t->resize(200, 200);
    t->show();
    // A click on Y: Changed clears all items from inside the selection change, and its nil guard
    // keeps the change that Clear reports out of the log.
    const QPoint at = t->visualItemRect(t->topLevelItem(1)).center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), t->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), t->viewport()->mapToGlobal(QPointF(at)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &release);
    // Pending events are processed before the checks.
    QCoreApplication::processEvents();
    // Only Y was logged, and no item is left.
    EXPECT_EQ(text("Log"), QStringLiteral("Y;"));
    EXPECT_EQ(t->topLevelItemCount(), 0);
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

} // namespace
