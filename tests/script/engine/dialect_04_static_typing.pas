// A float may not be stored in an integer variable.
var i: Integer;
begin
  i := 10 / 2;
end.
// exit: 1
// expect: dialect_04_static_typing.pas:4:5: compile error: Incompatible types: 'Integer', 'Extended'
