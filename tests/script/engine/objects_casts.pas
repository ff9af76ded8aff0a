// Objects as integer references, typecasts, is and as.
var L: TStringList; o: TObject; h: Integer; v: Variant;
begin
  L := TStringList.Create;
  o := L;
  WriteLn(o is TStringList);
  WriteLn(o is TList);
  TStringList(o).Add('via cast');
  WriteLn(L[0]);
  h := Integer(o);
  WriteLn(h > 0);
  WriteLn(TStrings(h).Count);
  WriteLn((o as TStrings).Count);
  try
    (o as TList).Clear;
  except
    WriteLn(ExceptionMessage);
  end;
  v := L;
  WriteLn(v.Strings[0]);
  WriteLn(Assigned(L) and not Assigned(nil));
  L.Free;
  WriteLn(o = L);
  FreeAndNil(o);
end.
// expect: True
// expect: False
// expect: via cast
// expect: True
// expect: 1
// expect: 1
// expect: Invalid class typecast
// expect: via cast
// expect: True
// expect: True
