// Floats and rounding: halves go to the even neighbour.
var x: Double;
begin
  x := 7 / 2;
  ShowMessage(FloatToStr(x));
  ShowMessage(Round(2.5) + Round(3.5));
  ShowMessage(Trunc(-2.7));
  ShowMessage(FormatFloat('0.00', 3.14159));
end.
// expect: 3.5
// expect: 6
// expect: -2
// expect: 3.14
