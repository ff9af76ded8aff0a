// String functions, UTF-16 semantics and formatting.
var s: String;
begin
  s := 'Привет, мир';
  WriteLn(Length(s));
  WriteLn(UpperCase(s));
  WriteLn(s[1] + s[Length(s)]);
  WriteLn(Length('😀'));
  WriteLn(Copy('abc', 2, 100) + '|' + Copy('abc', 5, 1) + '|' + Copy('abc', 0, 2));
  WriteLn(Pos('z', 'abc'));
  WriteLn(StringReplace('a-b-c', '-', '+', [rfReplaceAll]));
  WriteLn(StringReplace('aXbx', 'x', '_', [rfReplaceAll, rfIgnoreCase]));
  WriteLn(StringReplace('a-b-c', '-', '+', []));
  WriteLn('[' + TrimLeft('  a ') + '][' + TrimRight(' a  ') + ']');
  WriteLn(IntToHex(255, 4) + ' ' + IntToHex(-1, 8));
  WriteLn(QuotedStr('it''s'));
  WriteLn(CompareText('abc', 'ABD') < 0);
  WriteLn(SameText('Straße', 'STRASSE'));
  WriteLn(Ord('A') + Ord(Chr(66)));
  WriteLn(Format('%d items, %s, %5.2f, %-4s|, %x, %.3d', [3, 'ok', 3.14159, 'ab', 255, 7]));
  WriteLn(Format('%2:s %0:s %1:s', ['a', 'b', 'c']));
  WriteLn(FormatFloat('#,##0.00', 1234567.891));
  WriteLn(FormatFloat('0.###', 2.5));
  WriteLn(FormatFloat('000', 7));
  WriteLn(FormatFloat('0.00;(0.00)', -3.5));
  WriteLn(FormatFloat('0.00E+00', 12345));
  WriteLn(StrToIntDef('x', -1) + StrToInt(' 42 ') + StrToInt('$10'));
  WriteLn(FloatToStr(StrToFloat('2.50')) + ' ' + FloatToStr(1/3) + ' ' + FloatToStr(1e-7));
  WriteLn(BoolToStr(True) + BoolToStr(False, True));
  WriteLn(ValidInt('12') and not ValidInt('1.5') and ValidFloat('1.5'));
  s := 'abc';
  SetLength(s, 2);
  WriteLn(s + IntToStr(Length(s)));
  WriteLn(StringOfChar('-', 3) + DupeString('ab', 2));
end.
// expect: 11
// expect: ПРИВЕТ, МИР
// expect: Пр
// expect: 2
// expect: bc||ab
// expect: 0
// expect: a+b+c
// expect: a_b_
// expect: a+b-c
// expect: [a ][ a]
// expect: 00FF FFFFFFFF
// expect: 'it''s'
// expect: True
// expect: False
// expect: 131
// expect: 3 items, ok,  3.14, ab  |, FF, 007
// expect: c a b
// expect: 1,234,567.89
// expect: 2.5
// expect: 007
// expect: (3.50)
// expect: 1.23E+04
// expect: 57
// expect: 2.5 0.333333333333333 1E-7
// expect: -1False
// expect: True
// expect: ab2
// expect: ---abab
