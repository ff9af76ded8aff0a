var n: Integer;
begin
  n := 'text';
end.
