// Operators: precedence, integer and float division, booleans, comparisons,
// in with sets and ranges, string comparison, not.
var a, b: Integer; x: Double; t, f: Boolean; s: String; v: Variant;
begin
  a := 7; b := 2;
  WriteLn(a / b);
  WriteLn(a div b * b + a mod b);
  WriteLn(-a div b);
  WriteLn(not 0);
  WriteLn(5 xor 3);
  WriteLn(1 shl 10 shr 3);
  t := True; f := False;
  WriteLn(t and not f);
  WriteLn((a > b) or (a div 0 = 1));
  WriteLn((a < b) and (a div 0 = 1));
  WriteLn(t xor t);
  WriteLn(not t = f);
  WriteLn(3 in [1, 2, 3]);
  WriteLn(5 in [1..4, 6]);
  WriteLn('b' in ['a'..'c']);
  s := 'abc';
  WriteLn(s < 'abd');
  WriteLn(s = 'ABC');
  WriteLn(s <> 'ABC');
  x := 0.1 + 0.2;
  WriteLn(x > 0.3);
  WriteLn(a >= 7.0);
  v := '10';
  WriteLn(v + 5);
  v := 'ab';
  WriteLn(v + 'cd');
  WriteLn(-(a + b));
  WriteLn(a * (-b));
end.
// expect: 3.5
// expect: 7
// expect: -3
// expect: -1
// expect: 6
// expect: 128
// expect: True
// expect: True
// expect: False
// expect: False
// expect: True
// expect: True
// expect: False
// expect: True
// expect: True
// expect: False
// expect: True
// expect: True
// expect: True
// expect: 15
// expect: abcd
// expect: -9
// expect: -14
