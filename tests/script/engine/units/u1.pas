procedure Hello(s: String);
begin
  ShowMessage('u1:' + s);
end;
begin
  ShowMessage('u1 init');
end.
