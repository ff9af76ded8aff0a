// case with string labels, lists, ranges and else.
function Kind(c: String): String;
begin
  case c of
    'a', 'e', 'i', 'o', 'u': Result := 'vowel';
    '0'..'9': Result := 'digit';
  else
    Result := 'other';
  end;
end;
begin
  ShowMessage(Kind('e') + ',' + Kind('7') + ',' + Kind('z'));
end.
// expect: vowel,digit,other
