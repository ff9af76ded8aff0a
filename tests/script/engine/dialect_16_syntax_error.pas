begin
  ShowMessage('a')
  ShowMessage('b');
end.
// exit: 1
// expect: dialect_16_syntax_error.pas:3:3: compile error: ';' expected
