// case on integers, characters and ranges (first match wins), else with
// several statements; with on an object and on a variant.
var i: Integer; L: TStringList; V: Variant; s: String;
function Grade(n: Integer): String;
begin
  case n of
    0: Result := 'zero';
    1..5, 7: Result := 'low';
    5..10: Result := 'mid';
  else
    Result := 'high';
    Result := Result + '!';
  end;
end;
begin
  for i := 0 to 11 do
    if i in [0, 5, 6, 7, 11] then WriteLn(IntToStr(i) + ' ' + Grade(i));
  case 'x' of
    'a'..'m': WriteLn('first half');
    'n'..'z': WriteLn('second half');
  end;
  L := TStringList.Create;
  V := L;
  with V do
  begin
    Add('one');
    Add('two');
    WriteLn(Count);
  end;
  with L do
    s := Strings[1] + Text;
  WriteLn(s);
  L.Free;
end.
// expect: 0 zero
// expect: 5 low
// expect: 6 mid
// expect: 7 low
// expect: 11 high!
// expect: second half
// expect: 2
// expect: twoone
// expect: two
// expect: 
