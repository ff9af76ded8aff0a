// Shop example: the script is switched off in forms.xml until the script host is in place.
begin
end.
