uses 'u4.pas';
function FromU2: String; begin Result := '2+' + FromU4; end;
begin
  WriteLn('u2 init');
end.
