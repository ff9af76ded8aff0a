// The tree view seen from a project script: the load, the folding and navigation members, the
// record id of a row, and a subtree delete, on a chain deep enough that any recursion in them
// would have run out of stack.
#include "controls/TdbTreeView.h"
#include "support/ScriptProjectFixture.h"

namespace {

const QByteArray Tables = "[nodes]\n-name=TEXT\n_parent=INTEGER\n";

const QByteArray Forms = "<main><frmMain Caption='Main' Width='600' Height='400' ScriptEnabled='True'>"
                         "<TdbTreeView Name='tree' Left='8' Top='8' Width='500' Height='300' dbForeignKey='nodes'"
                         " dbFieldParentID='parent' dbField='name' dbListFields='nodes.name'"
                         " dbCustomOrderBy='nodes.id'/>"
                         "</frmMain></main>";

const char *Script = R"(
function Walk: string;
var r, steps: Integer;
begin
  tree.dbExecute;
  tree.CollapseAll;
  tree.ExpandNode(tree.RowCount - 1);
  tree.ExpandAll;
  steps := 0;
  r := tree.RowCount - 1;
  while r >= 0 do
  begin
    r := tree.GetParent(r);
    steps := steps + 1;
  end;
  Result := IntToStr(tree.RowCount) + ';' + IntToStr(steps) + ';' + IntToStr(tree.GetLevel(tree.RowCount - 1))
    + ';' + IntToStr(tree.GetChildCount(0, True)) + ';' + IntToStr(tree.GetChildCount(0, False)) + ';'
    + IntToStr(tree.dbIndexToID(2)) + ';' + IntToStr(tree.GetFirstChild(1)) + ';'
    + IntToStr(tree.GetNextSibling(1));
  if tree.HasChildren(0) then Result := Result + ';has';
end;

function Prune: Integer;
begin
  tree.DeleteRecord(2);
  Result := tree.RowCount;
end;

begin
end.
)";

class DbTreeScript : public ScriptProjectFixture { };

TEST_P(DbTreeScript, MembersWalkADeepChain)
{
    const int n = 100000;
    // One statement: node 1 at the top, each next one the child of the one before.
    QString rows = QStringLiteral("INSERT INTO %1 (id, name, parent) VALUES (1, 'n1', NULL)");
    openProject(Tables, QStringLiteral("nodes"), rows, Forms, Script);
    if (HasFatalFailure())
        return;
    db().exec(dialect().beginTransaction());
    for (int start = 2; start <= n; start += 1000) {
        QStringList values;
        for (int id = start; id < start + 1000 && id <= n; ++id)
            values << QStringLiteral("(%1,'n%1',%2)").arg(id).arg(id - 1);
        db().exec(QStringLiteral("INSERT INTO %1 (id, name, parent) VALUES ").arg(q(QStringLiteral("nodes")))
                  + values.join(QLatin1Char(',')));
    }
    db().exec(QStringLiteral("COMMIT"));
    EXPECT_EQ(call("Walk"), QStringLiteral("100000;100000;99999;99999;1;3;2;-1;has"));
    EXPECT_EQ(call("Prune"), QStringLiteral("1"));
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(DbTreeScript, DbTreeScript, ::testing::Values(false, true), DialectName);

} // namespace
