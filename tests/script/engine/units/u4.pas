function FromU4: String; begin Result := '4'; end;
begin
  WriteLn('u4 init');
end.
