// A compile error inside a used unit names that unit.
uses 'units/broken.pas';
begin
end.
// exit: 1
// expect: units/broken.pas:3:5: compile error: Incompatible types: 'Integer', 'String'
