// A node built for a host call leaked when its arguments failed to compile.
begin
  ShowMessage('n=' + 5);
end.
