// The rest of the function library: string helpers, date parts, math
// helpers, masks, and the memory stream's reads, writes and seeks.
var M, N: TMemoryStream; buf: String; d: TDateTime; a: Variant;
begin
  WriteLn(LeftStr('abcdef', 2) + RightStr('abcdef', 2) + ReverseString('abc') + UpCase('q'));
  WriteLn(IntToStr(CompareStr('a', 'B')) + ' ' + IntToStr(AnsiPos('c', 'abc')));
  WriteLn(IntToStr(Succ(1)) + IntToStr(Pred(1)) + ' ' + FloatToStr(IntPower(2, 3)) + ' ' + FormatFloat('0.000', Tan(Pi / 4)));
  WriteLn(FloatToStrF(2.5, ffFixed, 15, 3));
  WriteLn(FormatMaskText('(000) 000-0000;0;_', '5551234567'));
  d := EncodeDate(2024, 5, 6) + EncodeTime(7, 8, 9, 0);
  WriteLn(IntToStr(HourOf(d)) + ':' + IntToStr(MinuteOf(d)) + ':' + IntToStr(SecondOf(d)) + ' ' + FormatDateTime('yyyy-mm-dd', IncDay(d, 30)));
  WriteLn((RandomRange(5, 10) >= 5) and (RandomRange(5, 10) < 10));
  a := VarArrayCreate([1, 3], varVariant);
  WriteLn(IntToStr(VarArrayLowBound(a, 1)) + '..' + IntToStr(VarArrayHighBound(a, 1)));
  M := TMemoryStream.Create;
  M.Write('hello world', 11);
  WriteLn(IntToStr(M.Size) + ' ' + IntToStr(M.Position));
  M.Seek(6, soFromBeginning);
  M.Read(buf, 5);
  WriteLn(buf);
  M.Position := 0;
  N := TMemoryStream.Create;
  N.CopyFrom(M, 5);
  N.Position := 0;
  N.Read(buf, 100);
  WriteLn(buf + ' ' + IntToStr(N.Size));
  M.Free;
  N.Free;
end.
// expect: abefcbaQ
// expect: 1 3
// expect: 20 8 1.000
// expect: 2.500
// expect: (555) 123-4567
// expect: 7:8:9 2024-06-05
// expect: True
// expect: 1..3
// expect: 11 11
// expect: world
// expect: hello 5
