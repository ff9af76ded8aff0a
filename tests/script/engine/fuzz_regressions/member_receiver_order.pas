// Member access read the receiver's type after handing the receiver over.
var L: TStringList;
begin
  L := TStringList.Create;
  ShowMessage(L.Count);
end.
