// The record grid's members beyond cells and rows, seen from a project script: text files and
// HTML, child rows that fold, the cells' own look, columns inserted, copied, moved and
// deleted, footer values, scripts' own grids, and the events scripts assign at run time with
// what their var parameters hand back.
#include "actions/OnButtonClick.h"
#include "app/TfrmMainVorn.h"
#include "controls/GridFiles.h"
#include "controls/TdbButton.h"
#include "controls/TdbStringGridEx.h"
#include "core/ScriptSeam.h"
#include "db/Schema.h"
#include "loader/FormsLoader.h"
#include "script/host/TScript.h"
#include "support/ScriptProjectFixture.h"

#include <QBrush>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QStyleOptionViewItem>

namespace {

using orvanta::script::Value;

// The three fields become the grid's Name, Qty and Born columns; the tests need qty to be numeric,
// because it is read back as a number and summed in the footer.
const QByteArray Tables = "[items]\n-name=TEXT\n_qty=INTEGER\n_born=DATE\n";

// Searching fills grid sorted by name ascending, so apple (qty 3) is row 0 and pear (qty 10) is
// row 1; the second list field's footer ',Sum:Total ^ pcs' is expected to read "Total 13 pcs", the
// ^ taking the sum 3 + 10.
const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='600' Height='400' ScriptEnabled='True'>"
    "<TdbStringGrid Name='grid' Left='8' Top='40' Width='500' Height='300'/>"
    "<TdbButton Name='btnSearch' Left='8' Top='8' Width='80' Height='25' dbResultControl='grid'"
    " dbGeneralTable='items' dbListFields='items.name,items.qty,items.born' dbListFieldsNames='Name,Qty,Born'"
    " dbListFooters=',Sum:Total ^ pcs' dbSortField='items.name' dbSortAsc='True'/>"
    "</frmMain></main>";

// Routines the tests call by name; the globals Log, KeptColumn, Made and Kept keep their values
// between calls on one engine, so a handler assigned in Assign writes to the same Log that GetLog
// later returns.
const char *Script = R"(
var Log: string;
    KeptColumn: TNxCustomColumn;
    Made: TdbStringGridEx;
    Kept: TStringList;

procedure SetCell(c, r: Integer; s: string);
begin
  grid.Cells[c, r] := s;
end;

function GetCell(c, r: Integer): string;
begin
  Result := grid.Cells[c, r];
end;

function Rows: string;
var r: Integer;
begin
  Result := '';
  for r := 0 to grid.RowCount - 1 do
    Result := Result + grid.Cells[0, r] + '/' + grid.Cells[1, r] + ';';
end;

procedure SaveText(f: string; sep, ml: Char);
begin
  grid.SaveToTextFile(f, sep, ml);
end;

procedure LoadText(f: string; sep, ml: Char; start: Integer);
begin
  grid.LoadFromTextFile(f, sep, ml, start);
end;

procedure LoadDefault(f: string);
begin
  grid.LoadFromTextFile(f);
end;

procedure SaveHtml(f: string; headers, all, style, footer, caption: Boolean);
begin
  grid.SaveToHtml(f, headers, all, style, footer, caption);
end;

function Tree: string;
var r: Integer;
begin
  grid.ClearRows;
  grid.AddRow(2);
  grid.Cells[0, 0] := 'A';
  grid.Cells[0, 1] := 'B';
  grid.AddChildRow(0, crLast);
  grid.Cells[0, grid.LastAddedRow] := 'A1';
  grid.AddChildRow(0, crLast);
  grid.Cells[0, grid.LastAddedRow] := 'A2';
  grid.AddChildRow(0, crFirst);
  grid.Cells[0, grid.LastAddedRow] := 'A0';
  grid.AddChildRow(2, crFirst);
  grid.Cells[0, grid.LastAddedRow] := 'A1a';
  Result := '';
  for r := 0 to grid.RowCount - 1 do
    Result := Result + grid.Cells[0, r] + ';';
end;

procedure SetExpanded(r: Integer; e: Boolean);
begin
  grid.Expanded[r] := e;
end;

function IsExpanded(r: Integer): Boolean;
begin
  Result := grid.Expanded[r];
end;

function Style: string;
var c: TCell;
begin
  c := grid.Cell[0, 1];
  c.Color := $0000FF;
  c.TextColor := $FF0000;
  c.FontStyle := [fsBold, fsUnderline];
  c.Hint := 'a hint';
  Kept := TStringList.Create;
  Kept.Add('kept');
  c.ObjectReference := Kept;
  grid.Columns[1].Color := $00FF00;
  Result := IntToHex(c.Color, 6) + ' ' + IntToHex(c.TextColor, 6) + ' ' + IntToStr(Integer(c.FontStyle))
    + BoolToStr(fsUnderline in c.FontStyle, True) + BoolToStr(fsItalic in c.FontStyle, True) + ' ' + c.Hint
    + ' ' + (c.ObjectReference as TStringList).Strings[0]
    + ' ' + IntToHex(grid.Cell[1, 0].Color, 6) + ' ' + IntToStr(grid.Cell[0, 0].TextColor);
end;

function ReferenceAfterFree: string;
begin
  Kept.Free;
  if grid.Cell[0, 0].ObjectReference = nil then Result := 'nil' else Result := 'kept';
end;

function Columns: string;
var i: Integer;
    added: TNxCustomColumn;
begin
  KeptColumn := grid.Columns[1];
  grid.Columns.InsertCheckBoxColumn(1);
  grid.Columns.InsertTreeColumn(0);
  grid.Columns.InsertGraphicColumn(6);
  added := grid.Columns.Add(KeptColumn);
  Result := IntToStr(grid.Columns.Count) + ' ' + KeptColumn.FieldName + '@' + IntToStr(KeptColumn.Index)
    + ' last=' + grid.Columns.LastAdded.ClassName + ':' + added.Header.Caption + ';';
  for i := 0 to grid.Columns.Count - 1 do
    Result := Result + grid.Columns[i].ClassName + ',';
  KeptColumn.Index := 0;
  Result := Result + ' moved=' + grid.Columns[0].FieldName + '@' + IntToStr(KeptColumn.Index) + ':' + grid.Cells[0, 0];
  grid.Columns.Delete(1);
  Result := Result + ' deleted=' + IntToStr(grid.Columns.Count) + ':' + grid.Columns[0].ClassName + '@'
    + IntToStr(KeptColumn.Index) + ' slide=' + IntToStr(grid.Columns[0].SlideWidth);
end;

procedure DeleteKept;
begin
  grid.Columns.Delete(KeptColumn.Index);
end;

procedure InsertFirst;
begin
  grid.InsertRow(0);
end;

procedure DeleteFirst;
begin
  grid.DeleteRow(0);
end;

function UseKeptColumn: string;
begin
  Result := KeptColumn.FieldName;
end;

function Footer: string;
begin
  Result := FloatToStr(grid.Columns[1].Footer.FormulaValue);
  grid.Columns[1].Footer.FormulaValue := 42.5;
  Result := Result + ' ' + FloatToStr(grid.Columns[1].Footer.FormulaValue) + ' ' + grid.Columns[1].Footer.Caption;
end;

function Members: string;
begin
  grid.ClientWidth := 300;
  grid.ClientHeight := 150;
  grid.FixedCols := 1;
  Result := IntToStr(grid.ClientWidth) + 'x' + IntToStr(grid.ClientHeight) + ' fixed=' + IntToStr(grid.FixedCols)
    + ' id=' + IntToStr(grid.dbIndexToID(0)) + ' ' + IntToStr(grid.dbIndexToID(9));
  grid.RowHeight[1] := 30;
  grid.RowVisible[0] := False;
  grid.Selected[1] := True;
  Result := Result + ' h=' + IntToStr(grid.RowHeight[1]) + ' v=' + BoolToStr(grid.RowVisible[0], True)
    + ' s=' + BoolToStr(grid.Selected[1], True);
  grid.Options := grid.Options or 1024; { goMultiSelect }
  grid.SelectAll;
  Result := Result + ' all=' + IntToStr(grid.SelectedCount);
  grid.ClearRows;
  Result := Result + ' update=''' + grid.dbUpdate + ''' rows=' + IntToStr(grid.RowCount);
end;

function MakeGrid: string;
begin
  Made := TdbStringGridEx.Create(frmMain);
  Made.Parent := frmMain;
  Made.Columns.InsertTreeColumn(0);
  Made.AddRow;
  Made.Cells[0, 0] := 'mine';
  Result := Made.Cells[0, 0] + ' ' + Made.Parent.Name;
end;

procedure FreeGrid;
begin
  Made.Free;
end;

procedure Unparent;
begin
  Made.Parent := nil;
end;

procedure AddTreeColumn;
begin
  grid.Columns.InsertTreeColumn(0);
end;

{ Event handlers: each writes its arguments to Log and answers through its var parameters. }
procedure CellClick(Sender: TObject; ACol, ARow: Integer);
begin
  Log := Log + 'click ' + TComponent(Sender).Name + ' ' + IntToStr(ACol) + ' ' + IntToStr(ARow) + ';';
end;

procedure Change(Sender: TObject; ACol, ARow: Integer);
begin
  Log := Log + 'change ' + IntToStr(ACol) + ' ' + IntToStr(ARow) + ';';
end;

procedure CheckChange(Sender: TObject);
begin
  Log := Log + 'check ' + Sender.ClassName + ';';
end;

procedure Expand(Sender: TObject; ARow: Integer);
begin
  Log := Log + 'expand ' + IntToStr(ARow) + ';';
end;

procedure KeyUp(Sender: TObject; var Key: Word; Shift: TShiftState);
begin
  Log := Log + 'key ' + IntToStr(Key) + ' ' + IntToStr(Integer(Shift)) + ';';
  if ssCtrl in Shift then Key := 0;
end;

procedure RowMove(Sender: TObject; FromPos, ToPos: Integer; var Accept: Boolean);
begin
  Log := Log + 'move ' + IntToStr(FromPos) + ' ' + IntToStr(ToPos) + ';';
  Accept := ToPos <> 0;
end;

procedure AfterRowMove(Sender: TObject; FromPos, ToPos: Integer);
begin
  Log := Log + 'moved ' + IntToStr(FromPos) + ' ' + IntToStr(ToPos) + ';';
end;

procedure BeforeEdit(Sender: TObject; ACol, ARow: Integer; var Accept: Boolean);
begin
  Log := Log + 'before ' + IntToStr(ACol) + ' ' + IntToStr(ARow) + ';';
  Accept := ACol <> 1;
end;

procedure ApplyEditText(Sender: TObject; ACol, ARow: Integer; var Value: string);
begin
  Log := Log + 'apply ' + IntToStr(ACol) + ' ' + IntToStr(ARow) + ' ' + Value + ';';
  Value := UpperCase(Value);
end;

procedure EditAccept(Sender: TObject; ACol, ARow: Integer; Value: string; var Accept: Boolean);
begin
  Log := Log + 'accept ' + IntToStr(ACol) + ' ' + IntToStr(ARow) + ' ' + Value + ';';
  Accept := Value <> 'no';
end;

procedure InputAccept(Sender: TObject; var Accept: Boolean);
begin
  Log := Log + 'input;';
  Accept := False;
end;

procedure InputSelectCell(Sender: TObject; ACol: Integer);
begin
  Log := Log + 'select ' + IntToStr(ACol) + ';';
end;

{ Handlers that change nothing, and one that fails. }
procedure QuietKey(Sender: TObject; var Key: Word; Shift: TShiftState);
begin
  Log := Log + 'quiet;';
end;

procedure QuietAccept(Sender: TObject; ACol, ARow: Integer; var Accept: Boolean);
begin
  Log := Log + 'quiet;';
end;

procedure QuietValue(Sender: TObject; ACol, ARow: Integer; var Value: string);
begin
  Log := Log + 'quiet;';
end;

procedure QuietMove(Sender: TObject; FromPos, ToPos: Integer; var Accept: Boolean);
begin
  Log := Log + 'quiet;';
end;

procedure Failing(Sender: TObject; FromPos, ToPos: Integer; var Accept: Boolean);
begin
  Accept := False;
  raise Exception.Create('refused badly');
end;

procedure AddBox;
var cb: TNxCheckBoxColumn;
begin
  cb := grid.Columns.InsertCheckBoxColumn(3) as TNxCheckBoxColumn;
  cb.OnChange := @CheckChange;
end;

procedure Assign;
begin
  Log := '';
  grid.OnCellClick := @CellClick;
  grid.OnChange := @Change;
  grid.OnExpand := @Expand;
  grid.OnKeyUp := @KeyUp;
  grid.OnRowMove := @RowMove;
  grid.OnAfterRowMove := @AfterRowMove;
  grid.OnBeforeEdit := @BeforeEdit;
  grid.OnApplyEditText := @ApplyEditText;
  grid.OnEditAccept := @EditAccept;
  grid.OnInputAccept := @InputAccept;
  grid.OnInputSelectCell := @InputSelectCell;
end;

procedure ClearLog;
begin
  Log := '';
end;

procedure AssignQuiet;
begin
  Log := '';
  grid.OnKeyUp := @QuietKey;
  grid.OnRowMove := @QuietMove;
  grid.OnBeforeEdit := @QuietAccept;
  grid.OnApplyEditText := @QuietValue;
end;

procedure AssignFailing;
begin
  Log := '';
  grid.OnRowMove := @Failing;
end;

procedure DoMove(a, b: Integer);
begin
  grid.MoveRow(a, b);
end;

function GetLog: string;
begin
  Result := Log;
end;

begin
end.
)";

class GridScriptMembers : public ScriptProjectFixture {
protected:
    // Every test starts from the same two searched rows, so expected strings can name apple and
    // pear by row.
    void SetUp() override
    {
        ScriptProjectFixture::SetUp();
        // A skipped base setup has no project to open.
        if (IsSkipped())
            return;
        // Pear is inserted first with no date and apple second with one; the sort by name then
        // swaps them in the grid.
        openProject(
            Tables, QStringLiteral("items"),
            QStringLiteral("INSERT INTO %1 (name, qty, born) VALUES ('pear', 10, NULL), ('apple', 3, '2020-01-02')"),
            Forms, Script);
        if (HasFatalFailure())
            return;
        // The search runs through the button, which hands back the grid it fills.
        search("btnSearch", "grid", grid);
        // Later expectations hard-code two rows; stopping here keeps them from failing in
        // confusing ways.
        ASSERT_EQ(grid->model().rowCount(), 2);
    }
    // The exception class a routine ends with ("" when it ran through), and its message.
    std::string failure(const char *routine, std::vector<Value> args, std::string *message = nullptr)
    {
        // run is used rather than call so that a script exception is left in lastError for the
        // test to inspect.
        run(routine, std::move(args));
        const auto &err = script->engine().lastError();
        if (message)
            *message = err.message;
        // Returns an empty string on success, so a test can compare the result with an exception
        // class name such as "EListError".
        return err.ok ? std::string() : err.className;
    }
    // Short form for wrapping text as a script string argument.
    static Value s(const QString &text) { return str(text); }
    // Every file a test saves or loads lives under the fixture's dir.
    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // The grid's check box column (AddBox inserts one); -1 when there is none.
    int checkBoxColumn() const
    {
        // Returns the first column whose checkBox flag is set; the tests call it after AddBox, so
        // the index tracks wherever that insert placed the column.
        const GridModel &m = grid->model();
        for (int c = 0; c < m.columnCountTotal(); ++c)
            if (m.column(c).checkBox)
                return c;
        return -1;
    }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        // An unopenable file gives empty bytes, so the later contains/startsWith checks fail
        // instead of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Set by search in SetUp; it stays null if SetUp returned early.
    TdbStringGridEx *grid = nullptr;
};

// The first row holds all three separators at once, so every format tested below has to quote it.
TEST_P(GridScriptMembers, TextFilesRoundTripSeparatorsQuotesAndLineBreaks)
{
    call("SetCell", {Value::integer(0), Value::integer(0), s(QStringLiteral("a,b;c\tc"))});
    // Tests both the doubling of embedded quotes and a non-ASCII character that has to survive as
    // UTF-8.
    call("SetCell", {Value::integer(0), Value::integer(1), s(QStringLiteral("say \"hi\" \u00FC"))});
    // A third row is added so that one row has an empty qty and a line break in its text.
    script->engine().evaluate("grid.AddRow");
    call("SetCell", {Value::integer(0), Value::integer(2), s(QStringLiteral("line one\nline two"))});
    // Rows prints column 0 and column 1 of each row; the added row has no qty, hence "line two/".
    ASSERT_EQ(call("Rows"), QStringLiteral("a,b;c\tc/3;say \"hi\" \u00FC/10;line one\nline two/;"));

    struct Case {
        const char *file, *separator, *multiLine;
    };
    // Each case pairs a field separator with the character that stands in for line breaks inside a
    // field.
    for (const Case &c : {Case{"comma.txt", ",", "|"}, Case{"semi.txt", ";", "~"}, Case{"tab.txt", "\t", "|"}}) {
        SCOPED_TRACE(c.file);
        // The expected text is captured afresh on each pass, because each pass rebuilds the rows
        // from its own file.
        const QString before = call("Rows");
        call("SaveText", {s(path(c.file)), s(QLatin1String(c.separator)), s(QLatin1String(c.multiLine))});
        // Loading appends, so the rows are cleared first; otherwise the comparison would see six
        // rows.
        grid->model().clearRows();
        // Start row 0 reads every line of the saved file.
        call("LoadText",
             {s(path(c.file)), s(QLatin1String(c.separator)), s(QLatin1String(c.multiLine)), Value::integer(0)});
        EXPECT_EQ(call("Rows"), before);
        // Row 0 is apple, whose qty 3 must come back as a real number and not only as text.
        EXPECT_EQ(grid->model().number(0, 1), 3.0); // the number column got the number back
    }
    // The file itself: quoted where needed, line breaks as the multi-line separator, UTF-8.
    const QByteArray comma = read(path("comma.txt"));
    // The first field holds a comma and is quoted; qty follows unquoted.
    EXPECT_TRUE(comma.startsWith("\"a,b;c\tc\",3,")) << comma.constData();
    // The inner quotes are doubled and ü is written as its two UTF-8 bytes.
    EXPECT_TRUE(comma.contains("\"say \"\"hi\"\" \xC3\xBC\",10,")) << comma.constData();
    // Rows end in CRLF; the embedded newline is written as '|', and the empty qty and born fields
    // leave ",,".
    EXPECT_TRUE(comma.contains("\r\nline one|line two,,")) << comma.constData();
    const QByteArray semi = read(path("semi.txt"));
    // In the semicolon file the same field is still quoted, because it contains ';'.
    EXPECT_TRUE(semi.startsWith("\"a,b;c\tc\";3;")) << semi.constData();

    // StartRow skips lines; extra fields are ignored and missing ones stay empty; loading appends.
    QFile f(path("short.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four lines: one to skip, one with extra fields, a quoted field alone with doubled quotes,
    // and a qty that is not a number.
    f.write("skipped,1\r\nfig,7,,,extra,more\r\n\"plum \"\"x\"\"\"\r\nkiwi,not a number\r\n");
    f.close();
    grid->model().clearRows();
    // Start row 1 skips the first line, "skipped,1".
    call("LoadText", {s(path("short.txt")), s(QStringLiteral(",")), s(QStringLiteral("|")), Value::integer(1)});
    // Extra fields after born are dropped, the quoted line keeps one quote pair, and kiwi gets no
    // qty because its text is not a number.
    EXPECT_EQ(call("Rows"), QStringLiteral("fig/7;plum \"x\"/;kiwi/;"));
    // Plum's line had only one field, so its qty cell stays empty rather than becoming 0.
    EXPECT_TRUE(grid->model().isEmpty(1, 1));
    // No clear here, and the default start row reads every line.
    call("LoadDefault", {s(path("short.txt"))});
    // Three rows remain and four are appended, including the "skipped" line: 3 + 4 = 7.
    EXPECT_EQ(grid->model().rowCount(), 7);

    // A file that is not there is a script error with the system's reason.
    std::string message;
    // The error message has to carry both the file name and the operating system's reason.
    EXPECT_EQ(failure("LoadDefault", {s(path("missing.txt"))}, &message), "EFOpenError");
    EXPECT_NE(message.find("missing.txt"), std::string::npos) << message;
    EXPECT_NE(message.find("No such file"), std::string::npos) << message;
    // A directory opens as no text file and raises the same class as a missing file.
    EXPECT_EQ(failure("LoadDefault", {s(dir.path())}), "EFOpenError"); // a folder is no text file
    // The directory in the save path does not exist, so creating the file fails with
    // EFCreateError.
    EXPECT_EQ(failure("SaveText", {s(path("no/dir/x.txt")), s(QStringLiteral(",")), s(QStringLiteral("|"))}),
              "EFCreateError");
    // None of the failed loads or saves touched the seven rows.
    EXPECT_EQ(grid->model().rowCount(), 7);
}

// Exercises the line splitter and joiner directly, without a grid.
TEST(GridScriptTextLines, FieldsAreSplitUnquotedAndJoinedBack)
{
    struct Case {
        QString line;
        QStringList fields;
    };
    const Case cases[] = {
        {QStringLiteral("a,\"b,c\",d"), {QStringLiteral("a"), QStringLiteral("b,c"), QStringLiteral("d")}},
        {QStringLiteral("\"x\"\"y\""), {QStringLiteral("x\"y")}},
        {QStringLiteral("\"open,to the end"), {QStringLiteral("open,to the end")}},            // unterminated quote
        {QStringLiteral("say \"hi\",2"), {QStringLiteral("say \"hi\""), QStringLiteral("2")}}, // quote inside a field
        {QStringLiteral("one|two,|"), {QStringLiteral("one\ntwo"), QStringLiteral("\n")}},
        {QStringLiteral(","), {QString(), QString()}},
        {QString(), {QString()}},
    };
    for (const Case &c : cases) {
        // "one|two,|" shows that '|' in an unquoted field becomes a newline; "," gives two empty
        // fields; an empty line gives a single empty field.
        EXPECT_EQ(ParseGridTextLine(c.line, QLatin1Char(','), QLatin1Char('|')), c.fields) << c.line.toStdString();
        // Written back, the fields read the same.
        const QString written = GridTextLine(c.fields, QLatin1Char(','), QLatin1Char('|'));
        EXPECT_EQ(ParseGridTextLine(written, QLatin1Char(','), QLatin1Char('|')), c.fields) << written.toStdString();
    }
}

// Cell (0,0) holds markup, an ampersand, quotes and é, which must be escaped in the HTML.
TEST_P(GridScriptMembers, HtmlEscapesTextAndFollowsItsFlags)
{
    call("SetCell", {Value::integer(0), Value::integer(0), s(QStringLiteral("<b>&\"x\"</b> \u00E9"))});
    // Row 1 is pear, so "pear" appears only when the all flag exports hidden rows.
    grid->setRowHidden(1, true);
    grid->setCaption(QStringLiteral("Fruit & more"));
    struct Case {
        bool headers, all, style, footer, caption;
    };
    // The second case flips every flag of the first, so each flag is seen both on and off.
    const Case cases[] = {{true, false, true, false, false}, {false, true, false, true, true}};
    for (const Case &c : cases) {
        // headers differs between the two cases, so it alone identifies the failing pass.
        SCOPED_TRACE(c.headers);
        // Both passes overwrite the same file, and each read sees only its own output.
        call("SaveHtml",
             {s(path("grid.html")), Value::boolean(c.headers), Value::boolean(c.all), Value::boolean(c.style),
              Value::boolean(c.footer), Value::boolean(c.caption)});
        const QString html = QString::fromUtf8(read(path("grid.html")));
        // The charset meta tag and the escaping are expected whatever the flags.
        EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt; \u00E9")))
            << html.toStdString();
        EXPECT_EQ(html.contains(QStringLiteral("<th>Qty</th>")), c.headers);
        EXPECT_EQ(html.contains(QStringLiteral("pear")), c.all); // the hidden row
        EXPECT_EQ(html.contains(QStringLiteral("<style>")), c.style);
        // The footer sum includes the hidden pear row: 3 + 10 = 13.
        EXPECT_EQ(html.contains(QStringLiteral("<td>Total 13 pcs</td>")), c.footer) << html.toStdString();
        EXPECT_EQ(html.contains(QStringLiteral("<caption>Fruit &amp; more</caption>")), c.caption);
        // Each exported row has three cells, plus three footer cells: with all and footer that is
        // 2*3+3 = 9, and otherwise 1*3 = 3; "<th" does not match "<td".
        EXPECT_EQ(html.count(QStringLiteral("<td")), (c.all ? 2 : 1) * 3 + (c.footer ? 3 : 0)); // no id column
    }
}

TEST_P(GridScriptMembers, ChildRowsFoldUnderTheirParent)
{
    // A tree column is added first; the end of this test shows that the plain grid has no tree.
    call("AddTreeColumn");
    // A1 and A2 go last under A, A0 goes first, giving A,A0,A1,A2,B; A1a then goes first under row
    // 2, which is A1 at that point.
    EXPECT_EQ(call("Tree"), QStringLiteral("A;A0;A1;A1a;A2;B;"));
    const GridModel &m = grid->model();
    const int levels[] = {0, 1, 1, 2, 1, 0};
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(m.data(m.index(r, 0), GridModel::LevelRole).toInt(), levels[r]) << r;
    // One character per row, 'h' for a hidden row and '.' for a visible one.
    auto hidden = [this] {
        QString h;
        for (int r = 0; r < grid->model().rowCount(); ++r)
            h += grid->isRowHidden(r) ? QLatin1Char('h') : QLatin1Char('.');
        return h;
    };
    // Folding A1 (row 2) hides only its child A1a (row 3).
    call("SetExpanded", {Value::integer(2), Value::boolean(false)});
    EXPECT_EQ(hidden(), QStringLiteral("...h.."));
    // Folding A hides all four of its descendants, rows 1 to 4.
    call("SetExpanded", {Value::integer(0), Value::boolean(false)});
    EXPECT_EQ(hidden(), QStringLiteral(".hhhh."));
    EXPECT_EQ(call("IsExpanded", {Value::integer(0)}), QStringLiteral("False"));
    // Unfolding the parent shows its children but not the grandchild of the still folded row.
    call("SetExpanded", {Value::integer(0), Value::boolean(true)});
    EXPECT_EQ(hidden(), QStringLiteral("...h.."));
    // A press on the tree column's mark folds the row; a press on its text does not.
    QStyleOptionViewItem option;
    // One row-sized cell rectangle, 18 pixels high, passed to the delegate.
    option.rect = QRect(0, 0, 120, 18);
    const QModelIndex a = m.index(0, 0);
    // x=40 falls on the text and changes nothing; x=6 falls on the fold mark and folds A, so the
    // second pass expects False.
    for (const auto &[x, toggles] : {std::pair{40, false}, std::pair{6, true}}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, 9), QPointF(x, 9), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // The delegate is called directly, so no real mouse or window layout is needed.
        grid->itemDelegate()->editorEvent(&press, &grid->model(), option, a);
        EXPECT_EQ(call("IsExpanded", {Value::integer(0)}), toggles ? QStringLiteral("False") : QStringLiteral("True"))
            << x;
    }
    EXPECT_EQ(hidden(), QStringLiteral(".hhhh."));
    // Painting the folded tree must produce an image.
    EXPECT_FALSE(grid->grab().isNull()); // the tree column draws its marks and indents
    call("SetExpanded", {Value::integer(0), Value::boolean(true)});
    // Folded rows stay folded when the rows are rebuilt around them.
    call("SetExpanded", {Value::integer(0), Value::boolean(false)});
    // Inserting at row 0 shifts A to row 1 and moves the whole pattern right by one.
    call("InsertFirst");
    EXPECT_EQ(hidden(), QStringLiteral("..hhhh."));
    EXPECT_EQ(call("IsExpanded", {Value::integer(1)}), QStringLiteral("False"));
    // Plain rows: level 0, expanded, nothing stored.
    grid->model().clearRows();
    EXPECT_FALSE(m.hasTree());
    // Folding row 0 of an empty grid is a script EListError rather than a silent no-op.
    EXPECT_EQ(failure("SetExpanded", {Value::integer(0), Value::boolean(true)}), "EListError");
}

TEST_P(GridScriptMembers, CellStylesReadBackAndReachTheView)
{
    // FontStyle [fsBold, fsUnderline] reads as 5 (bits 0 and 2 of the set); cell (1,0) shows the
    // column colour, and cell (0,0) has no style of its own.
    EXPECT_EQ(call("Style"),
              QStringLiteral("0000FF FF0000 5TrueFalse a hint kept 00FF00 ") + QString::number(-16777208));
    const GridModel &m = grid->model();
    const QModelIndex styled = m.index(1, 0);
    // $0000FF is stored blue-green-red, so the view draws red; $FF0000 becomes blue.
    EXPECT_EQ(m.data(styled, Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0)); // TColor is BGR
    EXPECT_EQ(m.data(styled, Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    const QFont f = m.data(styled, Qt::FontRole).value<QFont>();
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.underline());
    EXPECT_FALSE(f.italic());
    EXPECT_EQ(m.data(styled, Qt::ToolTipRole).toString(), QStringLiteral("a hint"));
    // The column colour reaches cells of that column that have no style.
    EXPECT_EQ(m.data(m.index(0, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 255, 0)); // column colour
    // An unstyled cell answers invalid variants, leaving the look to the view's defaults.
    for (int role : {int(Qt::BackgroundRole), int(Qt::ForegroundRole), int(Qt::FontRole), int(Qt::ToolTipRole)})
        EXPECT_FALSE(m.data(m.index(0, 0), role).isValid()) << role;
    // The style travels with its row, and is gone with the rows.
    call("DeleteFirst");
    EXPECT_EQ(m.data(m.index(0, 0), Qt::ToolTipRole).toString(), QStringLiteral("a hint"));
    // Once the script frees the referenced list, the cell reports nil instead of keeping the freed
    // object.
    EXPECT_EQ(call("ReferenceAfterFree"), QStringLiteral("nil"));
    EXPECT_FALSE(grid->grab().isNull()); // styled cells draw
    // Rows refilled after a clear start with no style, even at a position that used to have one.
    grid->model().clearRows();
    grid->model().beginFill(1);
    grid->model().appendRow();
    grid->model().endFill();
    EXPECT_EQ(m.cellStyle(0, 0), nullptr);
}

TEST_P(GridScriptMembers, ColumnsAreInsertedCopiedMovedAndDeleted)
{
    // The class of the fourth column is read from the engine, since the test does not fix its
    // name.
    const QString idClass =
        QString::fromStdString(script->engine().classOf(script->engine().evaluate("grid.Columns[3]").toHandle()));
    // Inserted before the kept qty column, which follows; the copy of it is appended last; then
    // qty moves to the front and the tree column is deleted.
    EXPECT_EQ(call("Columns"),
              QStringLiteral("8 qty@3 last=TNxNumberColumn:Qty;"
                             "TNxTreeColumn,TNxTextColumn,TNxCheckBoxColumn,TNxNumberColumn,TNxDateColumn,%1,"
                             "TNxGraphicColumn,TNxNumberColumn, moved=qty@0:3 deleted=7:TNxNumberColumn@0 slide=0")
                  .arg(idClass));
    const GridModel &m = grid->model();
    // After the moves and delete the order is qty, name, check box, born, the fourth column,
    // graphic, qty copy.
    EXPECT_EQ(m.column(1).FieldName, QStringLiteral("name"));
    EXPECT_TRUE(m.column(2).checkBox);
    // A new check box column starts unchecked, and its cells are user checkable.
    EXPECT_EQ(m.data(m.index(0, 2), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_TRUE(m.flags(m.index(0, 2)) & Qt::ItemIsUserCheckable);
    // The footer followed its column.
    EXPECT_EQ(grid->footerText(0), QStringLiteral("Total 13 pcs"));
    // The script's column object still names qty at its new index.
    EXPECT_EQ(call("UseKeptColumn"), QStringLiteral("qty"));
    // A deleted column's object fails rather than naming the next column.
    call("DeleteKept");
    EXPECT_EQ(m.column(0).FieldName, QStringLiteral("name"));
    // The stale column object raises EListError instead of reading whatever column took its place.
    EXPECT_EQ(failure("UseKeptColumn", {}), "EListError");
    // The footer went away with its column.
    EXPECT_EQ(grid->footerText(0), QString());
}

TEST_P(GridScriptMembers, FooterValuesAreComputedOrSet)
{
    // The sum 13 is computed first; after setting 42.5, the caption template shows the set value.
    EXPECT_EQ(call("Footer"), QStringLiteral("13 42.5 Total 42.5 pcs"));
}

TEST_P(GridScriptMembers, SizesIdsRowsAndRefresh)
{
    // Apple, inserted second, is row 0 with id 2; row 9 does not exist and gives -1; 1024 turns on
    // multi-select so SelectAll selects both rows; dbUpdate, evaluated earlier in the same
    // expression, returns '' and refills the cleared rows to 2.
    EXPECT_EQ(call("Members"), QStringLiteral("300x150 fixed=1 id=2 -1 h=30 v=False s=True all=2 update='' rows=2"));
    // The computed client size is the viewport the scroll area lays out.
    QResizeEvent layout(grid->size(), grid->size());
    QCoreApplication::sendEvent(grid, &layout);
    EXPECT_EQ(grid->clientSize(), grid->viewport()->size());
    // The FixedCols set from the script is visible on the C++ side.
    EXPECT_EQ(grid->FixedCols, 1);
}

TEST_P(GridScriptMembers, ScriptsMakeAndFreeTheirOwnGrids)
{
    // The script makes the grid with frmMain as owner and parent.
    EXPECT_EQ(call("MakeGrid"), QStringLiteral("mine frmMain"));
    // The QPointer becomes null when the widget is deleted, which the end of the test checks.
    QPointer<TdbStringGridEx> made;
    // The script grid is found as frmMain's only grid that is not the designed one.
    for (auto *g : main->findChildren<TdbStringGridEx *>())
        if (g != grid)
            made = g;
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->isHidden());
    call("Unparent");
    // Taking the parent away hides the grid without freeing it.
    EXPECT_TRUE(made->isHidden());
    call("FreeGrid");
    // Free appears to defer the deletion; delivering the deferred deletes makes it happen before
    // the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(made);
}

TEST_P(GridScriptMembers, EventsPassTheirArgumentsAndTakeBackVarParameters)
{
    // The check box column is added before Assign, so its OnChange handler is in place for the
    // toggle below.
    call("AddBox");
    call("Assign");
    // Each read clears Log, so every expectation sees only the events since the previous read.
    auto log = [this] {
        const QString l = call("GetLog");
        call("ClearLog");
        return l;
    };
    // Emitting the signal directly calls the script handler with the grid as Sender.
    emit grid->OnCellClick(1, 0);
    EXPECT_EQ(log(), QStringLiteral("click grid 1 0;"));

    // A check box toggled by the user: the column's event and the grid's change.
    GridModel &m = grid->model();
    const int box = checkBoxColumn();
    ASSERT_GE(box, 0);
    // Checking the box stores "True" as the cell text and fires both the grid's change and the
    // column's own event.
    EXPECT_TRUE(m.setData(m.index(1, box), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(m.text(1, box), QStringLiteral("True"));
    const QString toggled = log();
    EXPECT_TRUE(toggled.contains(QStringLiteral("change %1 1;").arg(box))) << toggled.toStdString();
    EXPECT_TRUE(toggled.contains(QStringLiteral("check TNxCheckBoxColumn;"))) << toggled.toStdString();

    int key = 65;
    // Shift value 1 has no Ctrl bit, so Key stays 65.
    emit grid->OnKeyUp(key, 1);
    EXPECT_EQ(key, 65);
    // 4 is the Ctrl bit, so the handler clears Key and the C++ caller sees 0 through the
    // reference.
    emit grid->OnKeyUp(key, 4 | 1);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(log(), QStringLiteral("key 65 1;key 65 5;"));

    // A refused move leaves the rows; an accepted one is announced after.
    call("DoMove", {Value::integer(1), Value::integer(0)});
    EXPECT_EQ(m.text(0, 0), QStringLiteral("apple"));
    // The move 0 to 1 is accepted, so pear comes first and AfterRowMove logs it.
    call("DoMove", {Value::integer(0), Value::integer(1)});
    EXPECT_EQ(m.text(0, 0), QStringLiteral("pear"));
    EXPECT_EQ(m.text(1, 0), QStringLiteral("apple"));
    EXPECT_EQ(log(), QStringLiteral("move 1 0;move 0 1;moved 0 1;"));
    // A row dragged by its indicator (goRowMoving) moves the same way, or stays when refused.
    grid->setOptions(grid->options() | goRowMoving);
    // Dragging a header section goes through the same handler: a drag to 0 is refused.
    grid->verticalHeader()->moveSection(1, 0);
    EXPECT_EQ(m.text(0, 0), QStringLiteral("pear"));
    grid->verticalHeader()->moveSection(0, 1);
    EXPECT_EQ(m.text(0, 0), QStringLiteral("apple"));
    // The accepted drag is carried by the model, and the header's visual order is put back to
    // identity.
    EXPECT_EQ(grid->verticalHeader()->visualIndex(0), 0);
    EXPECT_EQ(log(), QStringLiteral("move 1 0;move 0 1;moved 0 1;"));

    // The rows are rebuilt as the tree; folding logs nothing, and only the unfold raises OnExpand.
    call("Tree");
    call("SetExpanded", {Value::integer(0), Value::boolean(false)});
    call("SetExpanded", {Value::integer(0), Value::boolean(true)});
    EXPECT_EQ(log(), QStringLiteral("expand 0;"));

    // Column 1 is refused for editing; other columns are allowed.
    EXPECT_FALSE(grid->askBeforeEdit(1, 0));
    EXPECT_TRUE(grid->askBeforeEdit(0, 2));
    // The handler's changed var Value is what the grid applies.
    EXPECT_EQ(grid->applyEditText(0, 1, QStringLiteral("abc")), QStringLiteral("ABC"));
    EXPECT_FALSE(grid->askEditAccept(2, 0, QStringLiteral("no")));
    EXPECT_TRUE(grid->askEditAccept(2, 0, QStringLiteral("yes")));
    // InputAccept refuses every time, whatever the input.
    EXPECT_FALSE(grid->askInputAccept());
    grid->inputSelectCell(2);
    EXPECT_EQ(log(),
              QStringLiteral("before 1 0;before 0 2;apply 0 1 abc;accept 2 0 no;accept 2 0 yes;input;select 2;"));
    // None of the handlers raised, so no error dialog appeared.
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
}

TEST_P(GridScriptMembers, HandlersThatChangeNothingOrFailLeaveTheValues)
{
    call("AssignQuiet");
    int key = 65;
    // Even with Ctrl held, a handler that leaves Key alone hands back 65.
    emit grid->OnKeyUp(key, 4);
    EXPECT_EQ(key, 65);
    // An untouched Accept keeps its default of true.
    EXPECT_TRUE(grid->askBeforeEdit(1, 0));
    EXPECT_EQ(grid->applyEditText(0, 1, QStringLiteral("abc")), QStringLiteral("abc"));
    // The quiet move handler leaves Accept true, so pear moves to the front.
    call("DoMove", {Value::integer(1), Value::integer(0)});
    EXPECT_EQ(grid->model().text(0, 0), QStringLiteral("pear"));
    // Four quiet entries: key, before-edit, apply-text and row move.
    EXPECT_EQ(call("GetLog"), QStringLiteral("quiet;quiet;quiet;quiet;"));
    // Without handlers the entries answer for themselves.
    TdbStringGridEx plain;
    EXPECT_TRUE(plain.askBeforeEdit(0, 0));
    EXPECT_EQ(plain.applyEditText(0, 0, QStringLiteral("x")), QStringLiteral("x"));

    // A handler that fails is reported; the move it was asked about goes ahead as if unanswered.
    call("AssignFailing");
    // Accept was set to False before the raise, but the move still happens, so apple returns to
    // row 0.
    EXPECT_TRUE(grid->moveRow(0, 1));
    EXPECT_EQ(grid->model().text(0, 0), QStringLiteral("apple"));
    // The exception is shown in exactly one dialog carrying its message.
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->texts().join(QString()).contains(QStringLiteral("refused badly")));
}

TEST_P(GridScriptMembers, EventsOfAnEngineThatIsGoneCallNothing)
{
    call("AddBox");
    call("Assign");
    const int box = checkBoxColumn();
    ASSERT_GE(box, 0);
    // Installing a new host drops the old engine together with the handlers Assign set.
    InstallScriptHost(std::make_unique<TScript>()); // the old engine and its handlers go
    // The old engine is gone, so the fixture's pointer to it is cleared.
    script = nullptr;
    // A check box toggled by the user raises the column's event and the grid's change.
    GridModel &m = grid->model();
    // Toggling still updates the cell even though no handler runs.
    EXPECT_TRUE(m.setData(m.index(1, box), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(m.text(1, box), QStringLiteral("True"));
    bool accept = true;
    // With no handler left to refuse, moving apple below pear succeeds.
    EXPECT_TRUE(grid->moveRow(0, 1));
    EXPECT_EQ(grid->model().text(0, 0), QStringLiteral("pear"));
    EXPECT_EQ(grid->applyEditText(0, 0, QStringLiteral("abc")), QStringLiteral("abc"));
    int key = 65;
    emit grid->OnKeyUp(key, 4);
    // No handler ran, so Key is not cleared even with Ctrl.
    EXPECT_EQ(key, 65);
    EXPECT_TRUE(accept);
    // Calls into a gone engine produce no error dialogs.
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// Only the false parameter value is instantiated, so each test here runs once.
INSTANTIATE_TEST_SUITE_P(GridScriptMembers, GridScriptMembers, ::testing::Values(false), DialectName);

} // namespace
