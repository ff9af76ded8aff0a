uses 'units/u4.pas';
function FromU3: String; begin Result := '+3+' + FromU4; end;
begin
  WriteLn('u3 init');
end.
