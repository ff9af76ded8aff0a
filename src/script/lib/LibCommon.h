#pragma once
// Shared by the themed parts of the function library: conversions between script values and
// Qt types, and the handlers each part implements.
#include "script/engine/engine.h"
#include "script/engine/value.h"

#include <QString>
#include <QVariant>
#include <string>

struct AppContext;

namespace orvanta::lib {

using script::HostCall;
using script::ScriptError;
using script::Value;

inline QString qstr(const Value &v) { return QString::fromStdU16String(v.toStr()); }
inline QString arg(HostCall &c, size_t i) { return qstr(c.args.at(i)); }
inline Value sval(const QString &s) { return Value::string(s.toStdU16String()); }
// A column value of a query as the script sees it: numbers stay numbers, temporal values
// become TDateTime numbers, blobs become strings of their bytes.
Value fromVariant(const QVariant &v);
// The TDateTime of a script argument; raises a conversion error when it is not a usable date.
double dateArg(HostCall &c, size_t i);

[[noreturn]] inline void fail(const QString &message, const char *cls = "Exception")
{
    throw ScriptError(message.toStdString(), cls);
}

// The running project (the main form's context): its connection, dialect, schema and folders.
const ::AppContext &appContext();

// Registered but not served by this build; the script gets an exception it can catch.
void notAvailable(HostCall &c);

// Database
void SQLExecute(HostCall &c);
QVariant reportSQLExecute(const QString &sql);
void SQLQuery(HostCall &c);
void DataSetToXML(HostCall &c);
void Last_Insert_id(HostCall &c);
void Total_changes(HostCall &c);
void UpdateDatabase(HostCall &c);
void SaveFileFromDataBase(HostCall &c);
void escape_special_characters(HostCall &c);
void CreateDatabaseTablesMySQL(HostCall &c);
void ShowRecord(HostCall &c);
void ShowRecordEx(HostCall &c);

// Pictures
void JpegResize(HostCall &c);
void PictureResizeToJpg(HostCall &c);

// Files and folders
void OpenFile(HostCall &c);
void OpenURL(HostCall &c);
void FileExists(HostCall &c);
void DirectoryExists(HostCall &c);
void GetFilesList(HostCall &c);
void GetDirectories(HostCall &c);
void RemoveDir(HostCall &c);
void CopyFile(HostCall &c);
void DeleteFile(HostCall &c);
void RenameFile(HostCall &c);
void ExtractFilePath(HostCall &c);
void ExtractFileDir(HostCall &c);
void ExtractFileDrive(HostCall &c);
void ExtractFileName(HostCall &c);
void ExtractFileExt(HostCall &c);
void SelectDirectory(HostCall &c);
void WriteLnToFile(HostCall &c);
void ChangeFileExt(HostCall &c);
void GetTempFileName(HostCall &c);
void CreatedFileTime(HostCall &c);
void ModifiedFileTime(HostCall &c);
void AccessedFileTime(HostCall &c);
void DirectoryCopy(HostCall &c);
void DirectoryMove(HostCall &c);
void CreateDir(HostCall &c);
void ForceDirectories(HostCall &c);
void CompressDirectory(HostCall &c);
void CompressFile(HostCall &c);
void DecompressFiles(HostCall &c);
void GetFileSize(HostCall &c);
void GetFileCreationTime(HostCall &c);
void GetFileLastWriteTime(HostCall &c);
void GetFileLastAccessTime(HostCall &c);
void GetHardDiskSerial(HostCall &c);

// Dates
void WeekOfTheYear(HostCall &c);
void WeekOfTheYear2(HostCall &c);
void YearsBetween(HostCall &c);
void MonthsBetween(HostCall &c);
void WeeksBetween(HostCall &c);
void DaysBetween(HostCall &c);
void HoursBetween(HostCall &c);
void MinutesBetween(HostCall &c);
void SecondsBetween(HostCall &c);
void MilliSecondsBetween(HostCall &c);
void IncMonth(HostCall &c);
void SQLDateTimeToDateTime(HostCall &c);

// Text, numbers and encodings
void StrToMD5(HostCall &c);
void ReplaceStr(HostCall &c);
void SplitString(HostCall &c);
void PosEx(HostCall &c);
void StrToCurrency(HostCall &c);
void Calculator(HostCall &c);
void IntToHex(HostCall &c);
void Power(HostCall &c);
void IntPower(HostCall &c);
void RGB(HostCall &c);
void ChartPreview(HostCall &c);
void EncodeString(HostCall &c);
void DecodeString(HostCall &c);
void ObjectToInt(HostCall &c);
void Translate(HostCall &c);
void ToWords(HostCall &c);
void ToWordsRu(HostCall &c);
void EncryptFileRC5(HostCall &c);
void DecryptFileRC5(HostCall &c);
void EncryptRC5(HostCall &c);
void DecryptRC5(HostCall &c);

// The machine, the session and the windows
void GetUserName(HostCall &c);
void GetComputerName(HostCall &c);
void ChangeKeyboardLayout(HostCall &c);
void Beep(HostCall &c);
void DecimalSeparator(HostCall &c);
void ClipboardSet(HostCall &c);
void ClipboardGet(HostCall &c);
void Sleep(HostCall &c);
void GetTickCount(HostCall &c);
void FindWindow(HostCall &c);
void SetParent(HostCall &c);
void SetWindowPos(HostCall &c);
void MessageBox(HostCall &c);
void MessageDlgTimeOut(HostCall &c);
// Machine: sounds, ICMP echo, hints, console output
void MessageBeep(HostCall &c);
void PlaySound(HostCall &c);
void Ping(HostCall &c);
void PingEx(HostCall &c);
void ShowHint(HostCall &c);
void WriteLn(HostCall &c);
void Write(HostCall &c);
void ParamStr(HostCall &c);
void ParamCount(HostCall &c);
void SetWindowLong(HostCall &c);
void GetWindowLong(HostCall &c);
void GetEnvironmentVariable(HostCall &c);
void GetFirstMacAddress(HostCall &c);

// Objects
void EncryptStreamRC5(HostCall &c);
void DecryptStreamRC5(HostCall &c);
void GetAdaptersInfo(HostCall &c);
void BeginSQLiteTransaction(HostCall &c);
void CommitSQLiteTransaction(HostCall &c);

} // namespace orvanta::lib
