// Shop example: the procedures that forms.xml names for its events, and a main block that
// runs once at start-up.
var
  Searches: Integer;
  SalesChart: TChart;

// The customer grid was filled (a search, a refresh after a save). VIP names are bold and
// large balances green.
procedure CustomersFound(Sender: TObject);
var r: Integer;
begin
  Searches := Searches + 1;
  for r := 0 to frmMain.gridCustomers.RowCount - 1 do
  begin
    if frmMain.gridCustomers.Cell[4, r].AsBoolean then
      frmMain.gridCustomers.Cell[0, r].FontStyle := [fsBold];
    if frmMain.gridCustomers.Cell[5, r].AsFloat >= 1000 then
      frmMain.gridCustomers.Cell[5, r].TextColor := clGreen;
  end;
  frmMain.lblSubtitle.Caption := IntToStr(frmMain.gridCustomers.RowCount) + ' of ' +
    VarToStr(SQLExecute('SELECT count(*) FROM customers')) + ' customers found (search ' + IntToStr(Searches) + ')';
end;

// The chart of the statistics form: the orders' amounts summed per month, one bar a month.
// The chart is made once, on the form's empty panel, and filled again each time.
procedure FillSalesChart;
var
  Q: TDataSet;
  Bars: TBarSeries;
  Month: string;
begin
  if SalesChart = nil then
  begin
    SalesChart := TChart.Create(frmStats);
    SalesChart.Parent := frmStats.pnlChart;
    SalesChart.Align := alClient;
    SalesChart.Title.Text.Text := 'Sales per month';
    SalesChart.Legend.Visible := False;
    SalesChart.LeftAxis.Title.Caption := 'EUR';
    Bars := TBarSeries.Create(SalesChart);
    Bars.Title := 'Sales';
    Bars.SeriesColor := $C08040;
  end;
  Bars := TBarSeries(SalesChart.Series[0]);
  Bars.Clear;
  SQLQuery('SELECT substr(order_date, 1, 7) AS month, sum(amount) AS total FROM orders ' +
    'GROUP BY substr(order_date, 1, 7) ORDER BY 1', Q);
  while not Q.Eof do
  begin
    Month := Q.FieldByName('month').AsString;
    Bars.AddY(Q.FieldByName('total').AsFloat,
      FormatDateTime('mmm yyyy', EncodeDate(StrToInt(Copy(Month, 1, 4)), StrToInt(Copy(Month, 6, 2)), 1)));
    Q.Next;
  end;
  Q.Free;
end;

// The Statistics button: a grid filled by the script and a chart made by the script, on a
// form opened by the script.
procedure ShowStatistics(Sender: TObject; var Cancel: Boolean);
begin
  frmStats.gridStats.dbSQL := 'SELECT c.name AS "Country", count(cu.id) AS "Customers" FROM countries c ' +
    'LEFT JOIN cities ci ON ci.id_countries = c.id LEFT JOIN customers cu ON cu.id_cities = ci.id ' +
    'GROUP BY c.name ORDER BY c.name';
  frmStats.gridStats.dbSQLExecute;
  FillSalesChart;
  frmStats.ShowModal;
end;

// Every database error comes here first; False lets the player show its own message.
function OnSQLException(Sender: TObject; Msg, SQL: string): Boolean;
begin
  frmMain.lblSubtitle.Caption := 'Database error: ' + Msg;
  Result := False;
end;

// Escape in the name box clears it, which searches again at once.
procedure NameKeyDown(Sender: TObject; var Key: Word; Shift: TShiftState);
begin
  if Key = VK_ESCAPE then
  begin
    frmMain.edName.Text := '';
    Key := 0;
  end;
end;

// The main block runs before the tables of a new database exist: it touches no data.
begin
  Translate('Entry_to_edit_is_no_selected', 'Choose a customer or an order in the list first.');
  frmMain.lblSubtitle.Caption := 'Customers, products and orders. Type a name to search as you type.';
  frmMain.edName.OnKeyDown := @NameKeyDown;
end.
