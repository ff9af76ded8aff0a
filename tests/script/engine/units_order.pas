// Units initialise once each, depth first, in uses order.
uses 'units/u2.pas', 'units/u3.pas';
begin
  WriteLn(FromU2 + FromU3);
end.
// expect: u4 init
// expect: u2 init
// expect: u3 init
// expect: 2+4+3+4
