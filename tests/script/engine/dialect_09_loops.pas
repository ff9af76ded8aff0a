// Loops, break and continue, the loop variable afterwards.
var i, s: Integer; t: String;
begin
  s := 0;
  for i := 1 to 10 do
  begin
    if i mod 2 = 0 then Continue;
    if i > 7 then Break;
    s := s + i;
  end;
  ShowMessage(IntToStr(s) + ' ' + IntToStr(i));
  t := '';
  for i := 3 downto 1 do t := t + IntToStr(i);
  i := 0;
  repeat Inc(i, 5) until i >= 12;
  while i > 13 do Dec(i);
  ShowMessage(t + ' ' + IntToStr(i));
end.
// expect: 16 9
// expect: 321 13
