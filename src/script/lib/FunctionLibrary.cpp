// The global functions a project script sees, registered in the order scripts have always
// known them. Each themed file (LibDatabase, LibFiles, LibDates, LibText, LibSystem) serves
// its part; this file only holds the declarations.
//
// Served with the Linux meaning of a Windows call:
//   GetHardDiskSerial  the UUID of the file system mounted where the path lies
//   ChangeKeyboardLayout  False: the desktop owns the keyboard layouts
//   GetFirstMacAddress  the first Ethernet, wireless or FireWire interface of /sys/class/net
//     by interface index
//   Beep  the desktop's bell; frequency and duration are not honoured
//   MessageBeep  the desktop's sound theme (freedesktop) when installed, else tones of our own
//   Ping, PingEx  the unprivileged ICMP socket, or a raw one where allowed
//   MessageDlgTimeOut  our message box, kept in front, closing itself with 32000
//   FindWindow, SetParent, SetWindowPos, SetWindowLong, GetWindowLong  the player's own
//     windows only, by ids that LibSystem.cpp hands out (its comment lists what is honoured)
//   HTTPGet, HTTPGetFile, HTTPPost, SendMail  over libcurl, TLS 1.2 or later, certificates
//     verified unless settings.ini turns it off; a mail password never goes out without TLS
//     unless settings.ini allows it (LibNetwork.cpp and settings/NetworkSettings.h say how)
//   HTTPEncode  HTML form encoding of the text's UTF-8 bytes (there is no ANSI code page)
#include "script/lib/FunctionLibrary.h"

#include "controls/TAForm.h"
#include "script/lib/LibCommon.h"
#include "script/lib/LibNetwork.h"
#include "settings/AppContext.h"

namespace {

using namespace orvanta::lib;

struct Entry {
    const char *decl;
    void (*fn)(HostCall &);
};

const Entry kFunctions[] = {
    {"function SQLExecute(s: String): Variant", SQLExecute},
    {"function SQLQuery(SQL: String; var Results: TDataSet): integer", SQLQuery},
    {"function OpenFile(FileName: string; OpenWith: string = '');", OpenFile},
    {"function OpenURL(Url: string);", OpenURL},
    {"function FileExists(const FileName: string): boolean;", FileExists},
    {"function DirectoryExists(const Directory: string): boolean", DirectoryExists},
    {"function Last_Insert_id: integer", Last_Insert_id},
    {"function Total_changes: integer", Total_changes},
    {"procedure UpdateDatabase(TableName: string)", UpdateDatabase},
    {"function StrToMD5 (s: string): string", StrToMD5},
    {"function HTTPGet(Url: string; EnableExeption: boolean = False): string", HTTPGet},
    {"function HTTPGetFile(Url: string; SaveToFile: string; EnableExeption: boolean = False): boolean", HTTPGetFile},
    {"function HTTPPost(Url: string; ASource: TStrings): string", HTTPPost},
    {"function WeekOfTheYear (const AValue: TDateTime): Word", WeekOfTheYear},
    {"function WeekOfTheYear2 (const AValue: TDateTime; var AYear: Word): Word", WeekOfTheYear2},
    {"function YearsBetween(const ANow, AThen: TDateTime): Integer", YearsBetween},
    {"function MonthsBetween(const ANow, AThen: TDateTime): Integer", MonthsBetween},
    {"function WeeksBetween(const ANow, AThen: TDateTime): Integer", WeeksBetween},
    {"function DaysBetween(const ANow, AThen: TDateTime): Integer", DaysBetween},
    {"function HoursBetween(const ANow, AThen: TDateTime): Int64", HoursBetween},
    {"function MinutesBetween (const ANow, AThen: TDateTime): Int64", MinutesBetween},
    {"function SecondsBetween(const ANow, AThen: TDateTime): Int64", SecondsBetween},
    {"function MilliSecondsBetween(const ANow, AThen: TDateTime): Int64", MilliSecondsBetween},
    {"function IncMonth(const DateTime: TDateTime; NumberOfMonths: TDateTime): TDateTime", IncMonth},
    {"function SQLDateTimeToDateTime (const DateTime: string) : TDateTime", SQLDateTimeToDateTime},
    {"function GetUserName: string", GetUserName},
    {"function GetComputerName: string", GetComputerName},
    {"function ChangeKeyboardLayout(Lang: integer): Boolean", ChangeKeyboardLayout},
    {"function GetHardDiskSerial(DriveLetter: string): string", GetHardDiskSerial},
    {"function SaveFileFromDataBase (TableName, FieldName: string; id: integer; DestFolder: string = ''): string",
     SaveFileFromDataBase},
    {"function GetFilesList(Path: string; ext: string = '*.*'): string", GetFilesList},
    {"function GetDirectories(Path: string; SearchPattern: string = '*'): string", GetDirectories},
    {"function ReplaceStr(const AText, AFromText, AToText: string): string", ReplaceStr},
    {"function SplitString(const S, Delimiters: string): array of string", SplitString},
    {"function PosEx(const SubStr, S: string; Offset: Integer = 1): Integer", PosEx},
    {"function RemoveDir(const Dir: string): Boolean", RemoveDir},
    {"function CopyFile(ExistingFileName, NewFileName: string; bFailIfExists: boolean = False): boolean", CopyFile},
    {"function DeleteFile(const FileName: string): Boolean", DeleteFile},
    {"function RenameFile(const OldName, NewName: string): Boolean", RenameFile},
    {"function ExtractFilePath(const FileName: string): string", ExtractFilePath},
    {"function ExtractFileDir(const FileName: string): string", ExtractFileDir},
    {"function ExtractFileDrive(const FileName: string): string", ExtractFileDrive},
    {"function ExtractFileName(const FileName: string): string", ExtractFileName},
    {"function ExtractFileExt(const FileName: string): string", ExtractFileExt},
    {"function SelectDirectory(const Caption: string; const Root: String; var Directory: string; optNewFolder: boolean "
     "= False; optShowFiles: boolean = False) : Boolean",
     SelectDirectory},
    {"procedure WriteLnToFile(const FileName: string; text: string)", WriteLnToFile},
    {"function ChangeFileExt(const FileName, Extension: string): string", ChangeFileExt},
    {"function GetTempFileName: string", GetTempFileName},
    {"function CreatedFileTime(const FileName: string; var FileTime: TDateTime): boolean", CreatedFileTime},
    {"function ModifiedFileTime(const FileName: string; var FileTime: TDateTime): boolean", ModifiedFileTime},
    {"function AccessedFileTime(const FileName: string; var FileTime: TDateTime): boolean", AccessedFileTime},
    {"function ToWords(value: real; currencyName: string = 'usd'; qDec: integer = 2; Fraction: boolean = false): "
     "string",
     ToWords},
    {"function ToWordsRu(value: real; currencyName: string = 'rub'; qDec: integer = 2; Fraction: boolean = false): "
     "string",
     ToWordsRu},
    {"function StrToCurrency(s: string; DecimalSeparator: Char = '.'; ThousandSeparator: Char = ','): Currency",
     StrToCurrency},
    {"procedure MessageBeep(TypeSound: integer)", MessageBeep},
    {"procedure Beep(Freq, Duration: integer)", Beep},
    {"function DecimalSeparator: string", DecimalSeparator},
    {"procedure ClipboardSet(text: string)", ClipboardSet},
    {"function ClipboardGet: string", ClipboardGet},
    {"procedure Sleep(milliseconds: integer)", Sleep},
    {"procedure DirectoryCopy(const SourceDirName, DestDirName: string)", DirectoryCopy},
    {"procedure DirectoryMove(const SourceDirName, DestDirName: string)", DirectoryMove},
    {"function CreateDir(Dir: string): boolean", CreateDir},
    {"function ForceDirectories(Dir: string): boolean", ForceDirectories},
    {"function MessageDlgTimeOut(Msg, Caption: string; Flags: integer; Milliseconds: integer)", MessageDlgTimeOut},
    {"function DataSetToXML(DataSet: TDataSet; const FileName: string): boolean", DataSetToXML},
    {"function GetTickCount: cardinal", GetTickCount},
    {"function PlaySound(FileName: string): boolean", PlaySound},
    {"function SendMail(Host, Username, Password: string; Port: integer; FromAddress, Recipient, Subject, Msg: string; "
     "FileName: string = ''): boolean",
     SendMail},
    {"procedure CompressDirectory(DirectoryName, ZlibFilename: string)", CompressDirectory},
    {"procedure CompressFile(FileName, ZlibFilename: string)", CompressFile},
    {"procedure DecompressFiles(const ZlibFilename, DestDirectory : string)", DecompressFiles},
    {"function FindWindow(ClassName, WindowName: string): integer", FindWindow},
    {"function Calculator(const Expression: string): variant", Calculator},
    {"function IntToHex(Value: Integer; Digits: Integer): string", IntToHex},
    {"function HTTPEncode(const AStr: string): string", HTTPEncode},
    {"function escape_special_characters(Str: string): string", escape_special_characters},
    {"function BeginSQLiteTransaction: TDBXSqliteTransaction", BeginSQLiteTransaction},
    {"procedure CommitSQLiteTransaction(Transaction: TDBXSqliteTransaction)", CommitSQLiteTransaction},
    {"function Power(const Base: Extended; const Exponent: Extended): Extended", Power},
    {"function IntPower(const Base: Extended; const Exponent: integer): Extended", IntPower},
    {"function RGB(r, g, b: Byte): TColor", RGB},
    {"procedure ChartPreview(AOwner: TComponent; TeePanel: TCustomTeePanel)", ChartPreview},
    {"procedure ShowRecord(Form: TForm; TableName: string; id: integer)", ShowRecord},
    {"procedure ShowRecordEx(Form: TForm; TableName: string; id: integer; MySQLConnection: TMyConnection = nil)",
     ShowRecordEx},
    {"function SetParent(hWndChild, hWndNewParent: integer): integer", SetParent},
    {"function SetWindowPos(hWnd: integer; hWndInsertAfter: integer; X, Y, cx, cy: Integer; uFlags: integer): boolean",
     SetWindowPos},
    {"function MessageBox(const Text, Caption: string; Flags: Longint): Integer", MessageBox},
    {"function GetFileSize(const FileName: string): Int64", GetFileSize},
    {"function ParamStr(Index: Integer): string", ParamStr},
    {"function ParamCount: Integer", ParamCount},
    {"procedure Translate(NameMessage: string; Value: string)", Translate},
    {"function GetAdaptersInfo(var slMac: TStringList; var slFriendlyName: TStringList; var slDescription: "
     "TStringList; var slType: TStringList): boolean",
     GetAdaptersInfo},
    {"function GetFirstMacAddress: string", GetFirstMacAddress},
    {"function EncryptFileRC5(FileName: string; Key: string): boolean", EncryptFileRC5},
    {"function DecryptFileRC5(FileName: string; Key: string): boolean", DecryptFileRC5},
    {"function EncryptStreamRC5(Stream: TStream; Key: string): boolean", EncryptStreamRC5},
    {"function DecryptStreamRC5(Stream: TStream; Key: string): boolean", DecryptStreamRC5},
    {"function EncryptRC5(Text: string; Key: string): string", EncryptRC5},
    {"function DecryptRC5(Text: string; Key: string): string", DecryptRC5},
    {"function EncodeString(const Input: string): string", EncodeString},
    {"function DecodeString(const Input: string): string", DecodeString},
    {"function ObjectToInt(Object: TObject): integer", ObjectToInt},
    {"function Ping(Host: string; RaiseException: boolean = false; Timeout: integer = 1000): boolean", Ping},
    {"function PingEx(Host: string; Times: integer; var AvgMS: Double): boolean", PingEx},
    {"function SetWindowLong(hWnd: Integer; nIndex: Integer; dwNewLong: Integer): Integer", SetWindowLong},
    {"function GetWindowLong(hWnd: Integer; nIndex: Integer): Integer", GetWindowLong},
    {"function GetEnvironmentVariable(const VarName: string): string", GetEnvironmentVariable},
    {"function GetFileCreationTime(const FileName: string): TDateTime", GetFileCreationTime},
    {"function GetFileLastWriteTime(const FileName: string): TDateTime", GetFileLastWriteTime},
    {"function GetFileLastAccessTime(const FileName: string): TDateTime", GetFileLastAccessTime},
    {"procedure ShowHint(Ctrl: TControl; Msg: string; x: integer = -1; y: integer = -1)", ShowHint},
    {"function CreateDatabaseTablesMySQL: boolean", CreateDatabaseTablesMySQL},
    {"function JpegResize(InJpgFile, OutJpgFile: string; NewWidth: integer = -1; NewHeight: integer = -1; Quality: "
     "integer = 80)",
     JpegResize},
    {"function PictureResizeToJpg(InFile, OutFile: string; NewWidth: integer = -1; NewHeight: integer = -1; Quality: "
     "integer = 80)",
     PictureResizeToJpg},
    // Console output for batch scripts (and for a terminal the player was started from).
    {"procedure WriteLn(S: Variant = '')", WriteLn},
    {"procedure Write(S: Variant)", Write},
};

// The declared name, as the message of a function that is not served shows it.
std::string declaredName(const char *decl)
{
    std::string_view d(decl);
    d.remove_prefix(d.find(' ') + 1);
    const size_t end = d.find_first_of(" (:;");
    return std::string(d.substr(0, end));
}

} // namespace

namespace orvanta::lib {

void notAvailable(HostCall &c)
{
    // The engine hands the name in upper case; show it as declared.
    for (const Entry &e : kFunctions) {
        const std::string name = declaredName(e.decl);
        if (script::upperKey(name) == c.name)
            throw ScriptError(name + " is not available yet");
    }
    throw ScriptError(std::string(c.name) + " is not available yet");
}

} // namespace orvanta::lib

const AppContext &orvanta::lib::appContext() { return TAForm::contextOf(TAForm::mainForm()); }

void RegisterFunctionLibrary(orvanta::script::Engine &engine)
{
    // The transaction object BeginSQLiteTransaction hands out; Free rolls it back.
    if (!engine.hasClass("TDBXSqliteTransaction"))
        engine.addClass("TDBXSqliteTransaction", "TObject");
    for (const Entry &e : kFunctions)
        engine.addFunction(e.decl, e.fn);
}
