// An uncaught run-time error stops the script; the runner prints the message
// with the position of the failing statement and exits with status 3.
var Items: array[0..2] of Integer;
procedure Fill(n: Integer);
var i: Integer;
begin
  for i := 0 to n do
    Items[i] := i;
end;
begin
  WriteLn('before');
  Fill(3);
  WriteLn('not reached');
end.
// exit: 3
// expect: before
// expect: runtime_error_in_routine.pas:8:5: run-time error: Index 3 out of bounds (0..2)
