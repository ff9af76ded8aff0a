// Literals: quotes, glued character codes, hex numbers.
var s: String;
begin
  s := 'It''s' + #32 + 'ok'#33;
  ShowMessage(s);
  ShowMessage(Length(s));
  ShowMessage($FF + $0a);
end.
// expect: It's ok!
// expect: 8
// expect: 265
