// A unit's main block runs first; its routines join the global namespace.
uses 'units/u1.pas';
begin
  Hello('main');
end.
// expect: u1 init
// expect: u1:main
