// A working day in one batch run: searches, records shown, new records typed and saved,
// records deleted, and now and then a report, over and over. It prints a line every
// Step actions, so that whoever runs it can sample the player's memory as it goes.
var
  Total, Step, I, Done, NextMark: Integer;
  Id: Variant;

procedure SearchCustomers;
begin
  frmMain.edName.Text := '';
  frmMain.btnSearchCustomers.Click;
end;

procedure ShowFirstCustomer;
begin
  if frmMain.gridCustomers.RowCount > 0 then
  begin
    frmMain.gridCustomers.SelectedRow := 0;
    frmMain.btnOpenCustomer.Click;
  end;
end;

procedure NewCustomerSaved(N: Integer);
begin
  frmMain.btnNewCustomer.Click;
  frmCustomer.edName.Text := 'Soak ' + IntToStr(N);
  frmCustomer.edPhone.Text := '+380 44 ' + IntToStr(N mod 1000000);
  frmCustomer.btnSave.Click;
end;

procedure EditCustomerSaved(N: Integer);
begin
  Id := SQLExecute('SELECT max(id) FROM customers');
  if VarIsNull(Id) then Exit;
  frmCustomer.ShowRecord('customers', Id);
  frmCustomer.edPhone.Text := '+380 67 ' + IntToStr(N mod 1000000);
  frmCustomer.btnSave.Click;
end;

procedure DeleteSoakCustomer;
begin
  Id := SQLExecute('SELECT min(id) FROM customers WHERE name LIKE ''Soak %''');
  if not VarIsNull(Id) then
    SQLExecute('DELETE FROM customers WHERE id = ' + VarToStr(Id));
end;

begin
  Total := StrToIntDef(GetEnvironmentVariable('SOAK_ACTIONS'), 100000);
  Step := StrToIntDef(GetEnvironmentVariable('SOAK_STEP'), 10000);
  Done := 0;
  NextMark := Step;
  WriteLn('actions 0');
  I := 0;
  while Done < Total do
  begin
    I := I + 1;
    case I mod 5 of
      0: SearchCustomers;
      1: ShowFirstCustomer;
      2: NewCustomerSaved(I);
      3: EditCustomerSaved(I);
      4: DeleteSoakCustomer;
    end;
    Done := Done + 1;
    // A report now and then: it is the slowest action by far.
    if (I mod 2000 = 0) and (Done < Total) then
    begin
      frmMain.btnPrintCustomers.Click;
      Done := Done + 1;
    end;
    if Done >= NextMark then
    begin
      WriteLn('actions ' + IntToStr(Done));
      NextMark := NextMark + Step;
    end;
  end;
end.
