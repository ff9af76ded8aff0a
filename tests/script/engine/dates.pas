// TDateTime: days since 1899-12-30 with the time as the fraction.
var d: TDateTime; y, m, dd, h, n, s, ms: Word;
begin
  d := EncodeDate(2024, 2, 29);
  WriteLn(d);
  WriteLn(EncodeDate(1899, 12, 30));
  DecodeDate(d + 1, y, m, dd);
  WriteLn(IntToStr(y) + '-' + IntToStr(m) + '-' + IntToStr(dd));
  WriteLn(DayOfWeek(d));
  d := d + EncodeTime(13, 5, 9, 250);
  DecodeTime(d, h, n, s, ms);
  WriteLn(IntToStr(h) + ':' + IntToStr(n) + ':' + IntToStr(s) + '.' + IntToStr(ms));
  WriteLn(FormatDateTime('dd.mm.yyyy hh:nn:ss.zzz', d));
  WriteLn(FormatDateTime('d mmm yy, dddd, h:n am/pm', d));
  WriteLn(DateToStr(d) + ' ' + TimeToStr(d));
  WriteLn(DateTimeToStr(EncodeDate(2000, 1, 1)));
  WriteLn(FormatDateTime('yyyy-mm-dd', IncMonth(EncodeDate(2024, 1, 31), 1)));
  WriteLn(FormatDateTime('yyyy-mm-dd', StrToDate('05.03.2021')) + ' ' + FormatDateTime('yyyy-mm-dd', StrToDate('2021-03-05')));
  WriteLn(FormatDateTime('hh:nn', StrToTime('2:30 PM')));
  WriteLn(IntToStr(DaysInMonth(2023, 2)) + ' ' + BoolToStr(IsLeapYear(2000), True) + ' ' + BoolToStr(IsLeapYear(1900), True));
  WriteLn(Now > EncodeDate(2020, 1, 1));
  WriteLn(Date = Trunc(Now));
  WriteLn(YearOf(d) + MonthOf(d) + DayOf(d));
  WriteLn(ValidDate('31.02.2020'));
end.
// expect: 45351
// expect: 0
// expect: 2024-3-1
// expect: 5
// expect: 13:5:9.250
// expect: 29.02.2024 13:05:09.250
// expect: 29 Feb 24, Thursday, 1:5 pm
// expect: 2024-02-29 13:05:09
// expect: 2000-01-01
// expect: 2024-02-29
// expect: 2021-03-05 2021-03-05
// expect: 14:30
// expect: 28 True False
// expect: True
// expect: True
// expect: 2055
// expect: False
