// Recursion with nested routines that read the enclosing frame, var
// parameters are copy-in/copy-out, functions called without parentheses,
// results discarded, Exit(value), defaults in the middle of the call list.
var g: Integer;
function Depth(n: Integer): Integer;
  function Inner: Integer;
  begin
    Result := n * 10;
  end;
begin
  if n = 0 then Result := 0
  else Result := Inner + Depth(n - 1);
end;
procedure Bump(var x: Integer);
begin
  x := x + 1;
  WriteLn('inside: g=' + IntToStr(g) + ' x=' + IntToStr(x));
end;
function Answer: Integer;
begin
  Exit(42);
  Result := 0;
end;
function Join(a: String; b: String = '-'; c: String = '!'): String;
begin
  Result := a + b + c;
end;
function Counter: Integer;
var calls: Integer;
begin
  calls := calls + 1;
  Result := calls;
end;
begin
  WriteLn(Depth(3));
  g := 1;
  Bump(g);
  WriteLn(g);
  WriteLn(Answer + 1);
  Answer;
  WriteLn(Join('a') + Join('a', '+') + Join('a', '', ''));
  Counter;
  WriteLn(Counter);
end.
// expect: 60
// expect: inside: g=1 x=2
// expect: 2
// expect: 43
// expect: a-!a+!a
// expect: 1
