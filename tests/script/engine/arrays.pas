// Arrays are values: assignment copies. A new dynamic array holds one
// element until SetLength. High/Low, array parameters, variant arrays.
var a, b: array of Integer; s: array[1..3] of String; m: array[2] of Integer;
    v: Variant; i: Integer;
function Sum(x: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := 0 to Length(x) - 1 do Result := Result + x[k];
end;
begin
  WriteLn(Length(a));
  SetLength(a, 3);
  for i := 0 to 2 do a[i] := i + 1;
  b := a;
  b[0] := 100;
  WriteLn(IntToStr(a[0]) + ' ' + IntToStr(b[0]));
  SetLength(a, 5);
  WriteLn(IntToStr(Length(a)) + ' ' + IntToStr(a[2]) + ' ' + IntToStr(a[4]));
  WriteLn(IntToStr(Low(s)) + '..' + IntToStr(High(s)) + ' ' + IntToStr(Length(m)));
  s[3] := 'c';
  WriteLn('[' + s[1] + s[3] + ']');
  WriteLn(Sum(a));
  WriteLn(Sum([1, 2, 3]));
  v := VarArrayCreate([0, 1], varInteger);
  v[1] := 7;
  WriteLn(v[0] + v[1]);
  v := VarArrayOf(['x', 2]);
  WriteLn(VarArrayHighBound(v, 1));
  WriteLn(v[0]);
end.
// expect: 1
// expect: 1 100
// expect: 5 3 0
// expect: 1..3 2
// expect: [c]
// expect: 6
// expect: 6
// expect: 7
// expect: 1
// expect: x
