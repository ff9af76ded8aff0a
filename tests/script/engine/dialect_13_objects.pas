// TStringList: default property, with, is, ClassName.
var L: TStringList; i: Integer; s: String;
begin
  L := TStringList.Create;
  try
    with L do
    begin
      Add('pear'); Add('apple'); Add('fig');
      Sorted := True;
    end;
    s := '';
    for i := 0 to L.Count - 1 do s := s + L[i] + ';';
    ShowMessage(s);
    ShowMessage(IntToStr(L.IndexOf('fig')) + ' ' + L.CommaText);
    if L is TStrings then ShowMessage(L.ClassName);
  finally
    L.Free;
  end;
end.
// expect: apple;fig;pear;
// expect: 1 apple,fig,pear
// expect: TStringList
