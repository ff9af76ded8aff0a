// TList and TStringList members beyond the basics. An empty value deletes
// its name; CommaText quotes items with blanks and splits at blanks.
var L: TStringList; T: TList; i: Integer; o: TObject;
begin
  L := TStringList.Create;
  L.Text := 'b=2' + #13#10 + 'a=1' + #10 + 'c=3';
  WriteLn(IntToStr(L.Count) + ' ' + L.Names[1] + ' ' + L.Values['c'] + ' ' + L.ValueFromIndex[0]);
  L.Values['a'] := '10';
  L.Values['d'] := '4';
  L.Values['b'] := '';
  WriteLn(L.CommaText);
  L.Sorted := True;
  WriteLn(L.CommaText);
  WriteLn(L.Find('c=3', i));
  WriteLn(i);
  L.Sorted := False;
  L.Insert(0, 'first item');
  L.Exchange(0, 1);
  L.Delete(2);
  WriteLn(L.CommaText);
  L.Clear;
  L.Duplicates := dupIgnore;
  L.Sorted := True;
  L.Add('x'); L.Add('X'); L.Add('y');
  WriteLn(L.Count);
  L.CommaText := 'one, "two three",four';
  WriteLn(L.Count);
  WriteLn(L[1]);
  L.Free;
  T := TList.Create;
  o := TObject.Create;
  T.Add(o);
  T.Add(nil);
  WriteLn(IntToStr(T.Count) + ' ' + IntToStr(T.IndexOf(o)) + ' ' + IntToStr(T.Remove(nil)));
  WriteLn(T[0] = o);
  WriteLn(o.ClassName);
  o.Free;
  T.Free;
end.
// expect: 3 a 3 2
// expect: a=10,c=3,d=4
// expect: a=10,c=3,d=4
// expect: True
// expect: 1
// expect: a=10,"first item",d=4
// expect: 2
// expect: 3
// expect: one
// expect: 2 0 1
// expect: True
// expect: TObject
