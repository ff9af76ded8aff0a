// 'in' read its operand after handing it over (undefined order of evaluation).
begin
  if 'a' in ['a'..'c'] then ShowMessage('in');
end.
