// Identifiers may use letters beyond ASCII, compared without case.
var Сумма: Integer;
begin
  сумма := 2;
  СУММА := Сумма + 1;
  WriteLn(Сумма);
end.
// expect: 3
