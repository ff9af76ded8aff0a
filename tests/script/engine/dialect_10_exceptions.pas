// try..finally inside try..except, and a conversion error's class and text.
var log: String;
begin
  log := '';
  try
    try
      log := log + 'a';
      RaiseException('boom');
      log := log + 'x';
    finally
      log := log + 'f';
    end;
  except
    log := log + 'e:' + ExceptionMessage;
  end;
  ShowMessage(log);
  try
    StrToInt('12x');
  except
    ShowMessage(ExceptionClassName);
    ShowMessage(ExceptionMessage);
  end;
end.
// expect: afe:boom
// expect: EConvertError
// expect: '12x' is not a valid integer value
