#language PascalScript
// Comments of three kinds, directives read as comments, case-insensitive names,
// character codes glued to strings, hex and real literals.
{$I not_a_file.pas}
(* a (* comment does not nest *)
VAR Counter: INTEGER;
begin
  counter := $10 + 1;   { brace comment }
  WriteLn(COUNTER);
  WriteLn('a'#9'b' + #$41 + #66);
  WriteLn('don''t');
  WriteLn(1.5e2 + 2E-1 + 1e1);
  WriteLn(12.25);
  WriteLn(Length(#13#10));
  WriteLn(9223372036854775807);
  WriteLn(99999999999999999999);
end.
// expect: 17
// expect: a	bAB
// expect: don't
// expect: 160.2
// expect: 12.25
// expect: 2
// expect: 9223372036854775807
// expect: 1E20
