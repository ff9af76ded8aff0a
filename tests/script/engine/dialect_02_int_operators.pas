// Integer operators and precedence, truncating div and mod.
begin
  ShowMessage(IntToStr(17 div 5 * 2 + 17 mod 5));
  ShowMessage(IntToStr(1 shl 4 or 3));
  ShowMessage(IntToStr(6 and 3 xor 1));
  ShowMessage(IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 3));
end.
// expect: 8
// expect: 19
// expect: 3
// expect: -3 -1
