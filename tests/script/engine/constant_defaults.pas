// A parameter default that names a constant, in a routine declared before the statements
// that call it: the first pass over the declarations meets the default before the constant
// is declared, and the compiler must not stay in constant-only mode afterwards.
const ONE = 1;
      TWO = ONE + 1;
procedure P(v: Integer = ONE);
begin
  WriteLn('P ' + IntToStr(v));
end;
function Q(a: Integer = TWO; b: String = 'x'): String;
begin
  Result := IntToStr(a) + b;
end;
var n: Integer;
begin
  P;
  P(5);
  n := 3;
  WriteLn(Q + Q(n) + Q(n, 'y'));
  WriteLn('done');
end.
// expect: P 1
// expect: P 5
// expect: 2x3x3y
// expect: done
