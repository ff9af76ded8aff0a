// var and default parameters, a nested function, a call to a routine defined later.
var a: Integer;
procedure Twice(var n: Integer; k: Integer = 2);
begin
  n := n * k;
end;
function Describe(n: Integer): String;
  function Sign: String;
  begin
    if n < 0 then Result := 'neg' else Result := 'pos';
  end;
begin
  Result := Sign + ':' + IntToStr(n) + '/' + IntToStr(Later);
end;
function Later: Integer;
begin
  Result := 7;
end;
begin
  a := 5;
  Twice(a);
  Twice(a, 3);
  ShowMessage(Describe(a));
end.
// expect: pos:30/7
