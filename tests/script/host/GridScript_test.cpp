// The record grid seen from a project script: cells, cell and row objects, rows added and
// removed, columns with their header, errors for indexes outside the grid, and a grid that
// is gone by the time the script uses it.
#include "actions/OnButtonClick.h"
#include "app/TfrmMainVorn.h"
#include "controls/TdbButton.h"
#include "controls/TdbStringGridEx.h"
#include "core/ScriptSeam.h"
#include "db/Schema.h"
#include "loader/FormsLoader.h"
#include "script/host/TScript.h"
#include "support/ScriptProjectFixture.h"

namespace {

using orvanta::script::Value;

const QByteArray Tables = "[items]\n-name=TEXT\n_qty=INTEGER\n_born=DATE\n";

const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='600' Height='400' ScriptEnabled='True'>"
    "<TdbStringGrid Name='grid' Left='8' Top='40' Width='500' Height='300'/>"
    "<TdbButton Name='btnSearch' Left='8' Top='8' Width='80' Height='25' dbResultControl='grid'"
    " dbGeneralTable='items' dbListFields='items.name,items.qty,items.born' dbListFieldsNames='Name,Qty,Born'"
    " dbSortField='items.name' dbSortAsc='True'/>"
    "</frmMain></main>";

const char *Script = R"(
var Kept: TdbStringGridEx;
    KeptColumn: TNxCustomColumn;
    KeptCell: TCell;

function ReadCells: string;
var r: Integer;
begin
  Result := IntToStr(grid.RowCount) + ':';
  for r := 0 to grid.RowCount - 1 do
    Result := Result + grid.Cells[0, r] + '=' + grid.Cells[1, r] + ';';
end;

function DescribeColumns: string;
var i: Integer;
begin
  Result := IntToStr(grid.Columns.Count) + ':';
  for i := 0 to 2 do
    Result := Result + grid.Columns[i].ClassName + ' ' + grid.Columns[i].FieldName + ' '
      + grid.Columns.Item[i].Header.Caption + ';';
end;

function EditCells: string;
begin
  grid.Cells[1, 0] := '7';
  grid.Cell[1, 1].AsInteger := grid.Cell[1, 0].AsInteger * 2;
  Result := grid.Cells[1, 1] + ';';
  try
    grid.Cells[1, 0] := 'seven';
  except
    Result := Result + ExceptionClassName + ';';
  end;
  Result := Result + IntToStr(grid.AddRow) + ';';
  grid.Cells[0, 2] := 'kiwi';
  grid.Cell[2, 2].AsDateTime := EncodeDate(2024, 2, 29);
  grid.DeleteRow(0);
  Result := Result + ReadCells + FormatDateTime('yyyy-mm-dd', grid.Cell[2, 1].AsDateTime) + ';';
  if grid.Cell[1, 1].Empty then Result := Result + 'empty;';
  grid.Row[0].Visible := False;
  grid.Columns[0].Header.Caption := 'Fruit';
  grid.Columns[2].Visible := False;
  grid.RowCount := 1;
  Result := Result + IntToStr(grid.RowCount);
end;

procedure Keep;
begin
  Kept := grid;
  KeptColumn := grid.Columns[0];
  KeptCell := grid.Cell[0, 0];
end;

function UseKeptGrid: string;
begin
  Result := Kept.Cells[0, 0];
end;

function UseKeptColumn: Integer;
begin
  Result := KeptColumn.Width;
end;

function UseKeptCell: string;
begin
  Result := KeptCell.AsString;
end;

begin
end.
)";

class GridScript : public ScriptProjectFixture {
protected:
    void SetUp() override
    {
        ScriptProjectFixture::SetUp();
        if (IsSkipped())
            return;
        openProject(
            Tables, QStringLiteral("items"),
            QStringLiteral("INSERT INTO %1 (name, qty, born) VALUES ('pear', 10, NULL), ('apple', 3, '2020-01-02')"),
            Forms, Script);
        if (HasFatalFailure())
            return;
        search("btnSearch", "grid", grid);
    }

    TdbStringGridEx *grid = nullptr;
};

TEST_P(GridScript, ReadsCellsAndColumnsOfASearch)
{
    EXPECT_EQ(call("ReadCells"), QStringLiteral("2:apple=3;pear=10;"));
    // Three shown columns and the hidden record id.
    EXPECT_EQ(call("DescribeColumns"),
              QStringLiteral("4:TNxTextColumn name Name;TNxNumberColumn qty Qty;TNxDateColumn born Born;"));
}

TEST_P(GridScript, WritesCellsRowsAndColumns)
{
    EXPECT_EQ(call("EditCells"), QStringLiteral("14;EConvertError;2;2:pear=14;kiwi=;2024-02-29;empty;1"));
    const GridModel &m = grid->model();
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.text(0, 0), QStringLiteral("pear"));
    EXPECT_EQ(m.number(0, 1), 14.0); // a number column keeps the number, not the text
    EXPECT_EQ(m.column(0).caption, QStringLiteral("Fruit"));
    EXPECT_TRUE(grid->isColumnHidden(2));
    EXPECT_FALSE(m.column(2).visible);
}

TEST_P(GridScript, IndexesOutsideTheGridAreScriptErrors)
{
    struct Case {
        const char *expression;
        const char *errorClass;
    };
    const Case cases[] = {
        {"grid.Cells[9, 0]", "EListError"},
        {"grid.Cells[0, 2]", "EListError"},
        {"grid.Cells[0, -1]", "EListError"},
        {"grid.Cell[4, 0].AsString", "EListError"},
        {"grid.Row[2].Visible", "EListError"},
        {"grid.Columns[4].Width", "EListError"},
        {"grid.Columns[-1].Width", "EListError"},
        {"grid.Expanded[2]", "EListError"},
        {"grid.Cell[0, 2].Color", "EListError"},
        {"grid.Columns.InsertTreeColumn(5)", "EListError"},
        {"grid.Columns.InsertCheckBoxColumn(-1)", "EListError"},
        {"grid.Columns[7].Footer.FormulaValue", "EListError"},
    };
    for (const Case &c : cases) {
        script->engine().clearError();
        script->engine().evaluate(c.expression);
        const auto &err = script->engine().lastError();
        EXPECT_FALSE(err.ok) << c.expression;
        EXPECT_EQ(err.className, c.errorClass) << c.expression << ": " << err.message;
    }
    EXPECT_EQ(call("ReadCells"), QStringLiteral("2:apple=3;pear=10;"));
}

TEST_P(GridScript, AGridThatIsGoneIsAScriptError)
{
    call("Keep");
    delete grid;
    grid = nullptr;
    for (const char *routine : {"UseKeptGrid", "UseKeptColumn", "UseKeptCell"}) {
        script->engine().clearError();
        script->engine().call(routine, {});
        const auto &err = script->engine().lastError();
        EXPECT_FALSE(err.ok) << routine;
        EXPECT_EQ(err.className, "EAccessViolation") << routine << ": " << err.message;
    }
}

INSTANTIATE_TEST_SUITE_P(GridScript, GridScript, ::testing::Values(false, true), DialectName);

} // namespace
