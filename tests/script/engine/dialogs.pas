// The runner's dialogs: messages on stderr, answers read from stdin.
var s: String;
begin
  ShowMessage(3.5);
  WriteLn(MessageDlg('Continue?', mtConfirmation, mbYes + mbNo, 0) = mrNo);
  s := 'default';
  if InputQuery('Login', 'User name', s) then WriteLn('user ' + s);
  WriteLn(InputBox('Login', 'Password', 'none'));
end.
// stdin: no
// stdin: alice
// expect: 3.5
// expect: Continue?
// expect: True
// expect: Login: User name
// expect: user alice
// expect: Login: Password
// expect: none
