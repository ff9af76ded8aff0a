// Math functions; Round rounds halves to even; Abs is always a float.
begin
  WriteLn(IntToStr(Round(0.5)) + ' ' + IntToStr(Round(1.5)) + ' ' + IntToStr(Round(-2.5)) + ' ' + IntToStr(Round(2.6)));
  WriteLn(Trunc(7.9) + Int(-7.9));
  WriteLn(FloatToStr(Frac(2.75)));
  WriteLn(Sqrt(16) + Abs(-2));
  WriteLn(FormatFloat('0.0000', Sin(Pi / 2) + Cos(0) + ArcTan(1) * 4));
  WriteLn(FormatFloat('0.000', Exp(1)) + ' ' + FormatFloat('0.000', Ln(10)));
  WriteLn(Power(2, 10));
  WriteLn(Max(3, 9) + Min(3, 9));
  WriteLn(Odd(3) and not Odd(4));
  WriteLn(Sqr(5));
  Randomize;
  WriteLn((Random >= 0) and (Random < 1) and (Random(10) < 10));
end.
// expect: 0 2 -2 3
// expect: 0
// expect: 0.75
// expect: 6
// expect: 5.1416
// expect: 2.718 2.303
// expect: 1024
// expect: 12
// expect: True
// expect: 25
// expect: True
