// Variants: Null and Unassigned, conversions by the variant rules, VarType.
var v, w: Variant; i: Integer; s: String;
begin
  WriteLn(VarIsNull(v));
  WriteLn('[' + VarToStr(v) + ']');
  w := Unassigned;
  WriteLn(VarIsEmpty(w));
  v := 5;
  i := v;
  WriteLn(i + 1);
  v := '12';
  i := v;
  WriteLn(i * 2);
  v := 2.5;
  s := v;
  WriteLn(s);
  WriteLn(VarType(1) = varInteger);
  WriteLn(VarType('a') = varUString);
  WriteLn(VarType(Null) = varNull);
  v := Null;
  WriteLn(VarIsNull(v + 1));
  v := True;
  WriteLn(v);
  try
    v := 'abc';
    i := v;
  except
    WriteLn(ExceptionClassName + ': ' + ExceptionMessage);
  end;
end.
// expect: True
// expect: []
// expect: True
// expect: 6
// expect: 24
// expect: 2.5
// expect: True
// expect: True
// expect: True
// expect: True
// expect: True
// expect: EVariantTypeCastError: Could not convert variant of type (String) into type (Integer)
