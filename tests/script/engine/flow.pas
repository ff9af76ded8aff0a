// Exit, Break and Continue through try..finally; loops that do not run;
// the for bounds are read once, and a real bound is rounded.
var i, n, count: Integer; log: String;
function Find(x: Integer): Integer;
var k: Integer;
begin
  Result := -1;
  for k := 0 to 9 do
    try
      if k = x then
      begin
        Result := k;
        Exit;
      end;
    finally
      log := log + '.';
    end;
end;
begin
  log := '';
  WriteLn(Find(2));
  WriteLn(log);
  n := 3; count := 0;
  for i := 1 to n do
  begin
    n := 10;
    Inc(count);
  end;
  WriteLn(count);
  count := 0;
  for i := 5 to 1 do Inc(count);
  WriteLn(IntToStr(count) + ' ' + IntToStr(i));
  count := 0;
  for i := 1 to 7 / 2 do Inc(count);
  WriteLn(count);
  i := 0;
  while True do
  begin
    Inc(i);
    if i < 3 then Continue;
    try
      Break;
    finally
      WriteLn('finally at ' + IntToStr(i));
    end;
  end;
  repeat
    Dec(i);
    if i = 1 then Break;
  until i < 0;
  WriteLn(i);
  Exit;
  WriteLn('not reached');
end.
// expect: 2
// expect: ...
// expect: 3
// expect: 0 5
// expect: 4
// expect: finally at 3
// expect: 1
