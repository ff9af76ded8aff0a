// Static, multi-dimensional and dynamic arrays.
var a: array[0..2] of Integer;
    m: array[1..2, 1..3] of Integer;
    d: array of String;
    i, j, s: Integer;
begin
  for i := 0 to 2 do a[i] := i * i;
  s := 0;
  for i := 1 to 2 do
    for j := 1 to 3 do
    begin
      m[i, j] := i * 10 + j;
      s := s + m[i, j];
    end;
  SetLength(d, 3);
  d[2] := 'z';
  ShowMessage(IntToStr(a[2]) + ' ' + IntToStr(s) + ' ' + IntToStr(Length(d)) + d[2]);
end.
// expect: 4 102 3z
