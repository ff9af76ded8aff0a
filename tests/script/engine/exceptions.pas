// Exception classes and messages of run-time errors, raise with an object,
// re-raise, nested handlers.
var a, b: Integer; L: TStringList; arr: array[0..2] of Integer;
procedure Check(const what: String);
begin
  WriteLn(what + ': ' + ExceptionClassName + ': ' + ExceptionMessage);
end;
begin
  b := 0;
  try a := 1 div b; except Check('div'); end;
  try WriteLn(1 / b); except Check('float'); end;
  try StrToFloat('1,5x'); except Check('float text'); end;
  try arr[3] := 1; except Check('index'); end;
  L := nil;
  try L.Add('x'); except Check('nil'); end;
  try raise Exception.Create('custom'); except Check('raise'); end;
  try raise EConvertError.Create('typed'); except Check('typed'); end;
  try
    try
      RaiseException('inner');
    except
      WriteLn('handling ' + ExceptionMessage);
      raise;
    end;
  except
    Check('re-raised');
  end;
  try
    try
      a := 1;
    finally
      WriteLn('finally without error');
    end;
  except
    WriteLn('not reached');
  end;
end.
// expect: div: EDivByZero: Division by zero
// expect: float: EZeroDivide: Floating point division by zero
// expect: float text: EConvertError: '1,5x' is not a valid floating point value
// expect: index: ERangeError: Index 3 out of bounds (0..2)
// expect: nil: EAccessViolation: Object reference is nil
// expect: raise: Exception: custom
// expect: typed: EConvertError: typed
// expect: handling inner
// expect: re-raised: Exception: inner
// expect: finally without error
