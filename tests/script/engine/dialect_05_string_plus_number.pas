// String + number is rejected at compile time.
begin
  ShowMessage('n=' + 5);
end.
// exit: 1
// expect: dialect_05_string_plus_number.pas:3:20: compile error: Incompatible types
