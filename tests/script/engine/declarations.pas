program Declarations;
// Constants are evaluated once; every declared type starts at its default;
// initialisers of globals run at the start, those of locals on every call.
const
  Base = 10;
  Limit = Base * 2 + 1;
  Greeting = 'Hi ' + 'there';
  Half = Limit / 2;
  Flag = not False;
var
  i: Integer; b: Byte; w: Word; l: Longint; c64: Int64; card: Cardinal;
  r: Real; d: Double; e: Extended; cur: Currency; dt: TDateTime;
  ok: Boolean; ch: Char; s: String; v: Variant; o: TObject;
  started: Integer = 5;
  pair1, pair2: String = 'p';

function NextTicket: Integer;
var n: Integer = 100;
begin
  n := n + 1;
  Result := n;
end;

begin
  WriteLn(IntToStr(Limit) + ' ' + Greeting + ' ' + FloatToStr(Half) + ' ' + BoolToStr(Flag, True));
  WriteLn(i + b + w + l + c64 + card);
  WriteLn(r + d + e + cur + dt);
  WriteLn(BoolToStr(ok, True) + '[' + ch + s + ']');
  WriteLn(VarIsNull(v));
  WriteLn(o = nil);
  WriteLn(started);
  WriteLn(pair1 + pair2);
  WriteLn(NextTicket + NextTicket);
  b := 1000;
  WriteLn(b);
  ch := 'x';
  s := ch + ch;
  WriteLn(s);
end.
// expect: 21 Hi there 10.5 True
// expect: 0
// expect: 0
// expect: False[]
// expect: True
// expect: True
// expect: 5
// expect: pp
// expect: 202
// expect: 1000
// expect: xx
