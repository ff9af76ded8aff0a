// String indexing, in, and the Copy/Pos/Delete/Insert/case functions.
var s: String; i, n: Integer;
begin
  s := 'a1b22c333';
  n := 0;
  for i := 1 to Length(s) do
    if s[i] in ['0'..'9'] then Inc(n);
  s[1] := 'A';
  Delete(s, 2, 1);
  Insert('-', s, 2);
  ShowMessage(IntToStr(n) + ' ' + s);
  ShowMessage(Copy('Hello, World', 8, 5) + IntToStr(Pos('World', 'Hello, World')));
  ShowMessage(Uppercase('abc') + Lowercase('DEF') + NameCase('john smith') + Trim('  x  '));
end.
// expect: 6 A-b22c333
// expect: World8
// expect: ABCdefJohn Smithx
