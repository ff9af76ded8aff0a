// Value parameters do not leak back.
var i: Integer;
procedure P(i: Integer);
begin
  i := i + 100;
  ShowMessage(i);
end;
begin
  i := 1;
  P(i);
  ShowMessage(i);
end.
// expect: 101
// expect: 1
