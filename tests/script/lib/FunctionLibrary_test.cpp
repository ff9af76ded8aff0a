// The script function library as scripts see it: an engine with the library registered runs
// small expressions and scripts; the SQL functions run on both dialects.
#include "script/lib/FunctionLibrary.h"
#include "app/TfrmMainVorn.h"
#include "controls/ModalForms.h"
#include "controls/TAForm.h"
#include "controls/TdbEdit.h"
#include "core/Dialogs.h"
#include "core/ScriptSeam.h"
#include "db/Schema.h"
#include "db/mysql/MysqlConnection.h"
#include "db/sqlite/SqliteConnection.h"
#include "loader/FormsLoader.h"
#include "script/engine/engine.h"
#include "settings/Lang.h"
#include "support/DialectFixture.h"
#include "support/MariaDb.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using orvanta::script::Engine;
using orvanta::script::Value;

namespace {

QString qs(const Value &v) { return QString::fromStdString(v.toUtf8()); }

// An engine with the library and a few globals the cases fill in.
struct LibraryEngine {
    Engine engine;
    LibraryEngine(const char *extra = "")
    {
        RegisterFunctionLibrary(engine);
        const std::string src =
            std::string("var D: string; N: Integer; F: TDateTime; B: Boolean;\n") + extra + "\nbegin\nend.";
        EXPECT_TRUE(engine.compile(src)) << engine.lastError().message << " at " << engine.lastError().position();
        EXPECT_TRUE(engine.execute());
    }
    // The value of an expression; a run-time error fails the test unless `error` takes it.
    Value eval(const std::string &expr, std::string *error = nullptr)
    {
        engine.clearError();
        Value v = engine.evaluate(expr);
        if (error)
            *error = engine.lastError().ok ? std::string() : engine.lastError().message;
        else
            EXPECT_TRUE(engine.lastError().ok) << expr << ": " << engine.lastError().message;
        return v;
    }
    std::string text(const std::string &expr) { return eval(expr).toUtf8(); }
    void setD(const QString &s) { engine.setVariable("D", Value::string(s.toStdU16String())); }
};

// Hands OnSQLException and friends to the engine, as the player's script host does.
class EngineSeam : public ScriptSeam {
public:
    explicit EngineSeam(Engine &e) : m_engine(e) { }
    QVariant CallFunction(const QString &name, const QVariantList &args) override
    {
        if (!m_engine.hasRoutine(name.toStdString()))
            return QVariant();
        std::vector<Value> a;
        for (const QVariant &v : args)
            a.push_back(v.metaType().id() == QMetaType::QString ? Value::string(v.toString().toStdU16String())
                                                                : Value::integer(0));
        const Value r = m_engine.call(name.toStdString(), a);
        if (r.isBool())
            return r.rawBool();
        return r.isNull() || r.isUnassigned() ? QVariant() : QVariant(qs(r));
    }
    bool FunctionExists(const QString &name) const override { return m_engine.hasRoutine(name.toStdString()); }

private:
    Engine &m_engine;
};

class FunctionLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
    }
    void TearDown() override { ResetPlayerState(); }
    ScriptedDialogs *dialogs = nullptr;
};

TEST_F(FunctionLibrary, EveryDeclarationCompiles)
{
    // One call of each function, in the order of registration: each declaration has to
    // read, with its parameter kinds and defaults.
    const char *calls = R"(
SQLExecute('x'); SQLQuery('x', V); OpenFile('x'); OpenURL('x'); FileExists('x'); DirectoryExists('x');
Last_Insert_id; Total_changes; UpdateDatabase('x'); StrToMD5('x'); HTTPGet('x'); HTTPGetFile('x', 'y');
HTTPPost('x', nil); WeekOfTheYear(F); WeekOfTheYear2(F, N); YearsBetween(F, F); MonthsBetween(F, F);
WeeksBetween(F, F); DaysBetween(F, F); HoursBetween(F, F); MinutesBetween(F, F); SecondsBetween(F, F);
MilliSecondsBetween(F, F); IncMonth(F, 1); SQLDateTimeToDateTime('x'); GetUserName; GetComputerName;
ChangeKeyboardLayout(1); GetHardDiskSerial('C'); SaveFileFromDataBase('t', 'f', 1); GetFilesList('x');
GetDirectories('x'); ReplaceStr('a', 'b', 'c'); SplitString('a', ','); PosEx('a', 'b'); RemoveDir('x');
CopyFile('a', 'b'); DeleteFile('x'); RenameFile('a', 'b'); ExtractFilePath('x'); ExtractFileDir('x');
ExtractFileDrive('x'); ExtractFileName('x'); ExtractFileExt('x'); SelectDirectory('a', 'b', D);
WriteLnToFile('a', 'b'); ChangeFileExt('a', 'b'); GetTempFileName; CreatedFileTime('x', F);
ModifiedFileTime('x', F); AccessedFileTime('x', F); ToWords(1.5); ToWordsRu(1.5); StrToCurrency('1');
MessageBeep(0); Beep(1, 1); DecimalSeparator; ClipboardSet('x'); ClipboardGet; Sleep(1);
DirectoryCopy('a', 'b'); DirectoryMove('a', 'b'); CreateDir('x'); ForceDirectories('x');
MessageDlgTimeOut('a', 'b', 0, 1); DataSetToXML(nil, 'x'); GetTickCount; PlaySound('x');
SendMail('h', 'u', 'p', 25, 'f', 'r', 's', 'm'); CompressDirectory('a', 'b'); CompressFile('a', 'b');
DecompressFiles('a', 'b'); FindWindow('a', 'b'); Calculator('1'); IntToHex(1, 2); HTTPEncode('x');
escape_special_characters('x'); BeginSQLiteTransaction; CommitSQLiteTransaction(nil); Power(1, 2);
IntPower(1, 2); RGB(1, 2, 3); ChartPreview(nil, nil); ShowRecord(nil, 't', 1); ShowRecordEx(nil, 't', 1);
SetParent(1, 2); SetWindowPos(1, 0, 0, 0, 0, 0, 0); MessageBox('a', 'b', 0); GetFileSize('x'); ParamStr(0);
ParamCount; Translate('a', 'b'); GetAdaptersInfo(V, V, V, V); GetFirstMacAddress; EncryptFileRC5('a', 'b');
DecryptFileRC5('a', 'b'); EncryptStreamRC5(nil, 'k'); DecryptStreamRC5(nil, 'k'); EncryptRC5('a', 'b');
DecryptRC5('a', 'b'); EncodeString('x'); DecodeString('x'); ObjectToInt(nil); Ping('h'); PingEx('h', 1, X);
SetWindowLong(1, 2, 3); GetWindowLong(1, 2); GetEnvironmentVariable('x'); GetFileCreationTime('x');
GetFileLastWriteTime('x'); GetFileLastAccessTime('x'); ShowHint(nil, 'm'); CreateDatabaseTablesMySQL;
JpegResize('a', 'b'); PictureResizeToJpg('a', 'b');
)";
    Engine engine;
    RegisterFunctionLibrary(engine);
    const std::string src = std::string("var V: Variant; X: Double; N: Integer; F: TDateTime; D: string;\n"
                                        "begin\nif False then\nbegin")
        + calls + "end;\nend.";
    EXPECT_TRUE(engine.compile(src)) << engine.lastError().message << " at " << engine.lastError().position();
    EXPECT_EQ(QString(calls).count(QLatin1Char(';')), 115);
}

TEST_F(FunctionLibrary, TextNumbersAndDates)
{
    LibraryEngine lib("function T(s: string): TDateTime; begin Result := SQLDateTimeToDateTime(s); end;");
    qputenv("ORVANTA_LIB_TEST", "set here");
    const struct {
        const char *expr;
        const char *expected;
    } cases[] = {
        {"StrToMD5('abc')", "900150983CD24FB0D6963F7D28E17F72"},
        {"StrToMD5('Привет')", "DF64DC2EB4A0B85091DD31EB4923EAAC"}, // six '?'
        {"ReplaceStr('a-b-A-a', 'a', 'xy')", "xy-b-A-xy"},
        {"ReplaceStr('abc', '', 'x')", "abc"},
        {"IntToStr(Length(SplitString('a,b;;c', ',;')))", "4"},
        {"SplitString('a,b;;c', ',;')[3]", "c"},
        {"IntToStr(Length(SplitString('', ',')))", "0"},
        {"PosEx('b', 'abcabc', 3)", "5"},
        {"PosEx('b', 'abcabc')", "2"},
        {"PosEx('z', 'abc')", "0"},
        {"PosEx('a', 'abc', 0)", "0"},
        {"PosEx('a', 'abc', 9)", "0"},
        {"IntToHex(255, 4)", "00FF"},
        {"IntToHex(-1, 2)", "FFFFFFFF"},
        {"RGB(1, 2, 3)", "197121"},
        {"RGB(255, 0, 0)", "255"},
        {"Power(2, 10)", "1024"},
        {"IntPower(2, -1)", "0.5"},
        {"StrToCurrency('1,234.5')", "1234.5"},
        {"StrToCurrency('1.234,5', ',', '.')", "1234.5"},
        {"StrToCurrency(' -0.12345 ')", "-0.1235"},
        {"EncodeString('hello')", "aGVsbG8="},
        {"DecodeString('aGVsbG8=')", "hello"},
        {"DecodeString(EncodeString('Привет, мир'))", "Привет, мир"},
        {"Length(EncodeString(StringOfChar('x', 100)))", "138"}, // 136 characters and one line break
        {"Calculator('2 * 21')", "42"},
        {"escape_special_characters('it''s')", "it''s"},
        {"GetEnvironmentVariable('ORVANTA_LIB_TEST')", "set here"},
        {"GetEnvironmentVariable('ORVANTA_LIB_TEST_UNSET')", ""},
        {"ChangeKeyboardLayout(1049)", "False"},
        {"DateTimeToStr(T('2024-02-29 13:45:10.000'))", "2024-02-29 13:45:10"},
        {"DateToStr(IncMonth(T('2024-01-31'), 1))", "2024-02-29"},
        {"DateToStr(IncMonth(T('2024-03-31'), -13))", "2023-02-28"},
        {"DateTimeToStr(IncMonth(T('2024-01-15 08:30'), 2.9))", "2024-03-15 08:30:00"},
        {"DateTimeToStr(IncMonth(-1.25, 1))", "1900-01-29 06:00:00"}, // before day 0 the time still counts forward
        {"WeekOfTheYear(T('2021-01-03'))", "53"},
        {"WeekOfTheYear(T('2024-12-30'))", "1"},
        {"YearsBetween(T('2020-01-01'), T('2021-01-01'))", "1"},
        {"YearsBetween(T('2021-01-01'), T('2022-01-01'))", "0"}, // 365 days are short of an average year
        {"MonthsBetween(T('2024-03-01'), T('2024-01-01'))", "1"},
        {"WeeksBetween(T('2024-01-01'), T('2024-01-15'))", "2"},
        {"DaysBetween(T('2024-03-01'), T('2024-02-28 12:00'))", "1"},
        {"HoursBetween(T('2024-03-01'), T('2024-02-28 12:00'))", "36"},
        {"MinutesBetween(T('2024-01-01'), T('2024-01-01 01:30:59'))", "90"},
        {"SecondsBetween(T('2024-01-01'), T('2024-01-01 01:30:59'))", "5459"},
        {"MilliSecondsBetween(T('2024-01-01'), T('2024-01-01 00:00:01.250'))", "1250"},
        {"DaysBetween(T('1899-12-29 06:00'), T('1899-12-30 05:00'))", "0"},
        {"ToWords(1234.5)", "One thousand two hundred thirty four dollars and 50 cents"},
        {"ToWords(0)", "Null dollars and 00 cents"},
        {"ToWords(12)", "Twelve dollars and 00 cents"},
        {"ToWords(40)", "Forty dollars and 00 cents"},
        {"ToWords(912614)", "Nine hundred twelve thousand six hundred fourteen dollars and 00 cents"},
        {"ToWords(47.2, 'rub')", "Forty seven rubles and 20 kopek"},
        {"ToWords(1.01)", "One dollar and 01 cent"},
        {"ToWords(1.999)", "One dollars and 00 cents"}, // words truncated, form and decimals rounded
        {"ToWords(5.125, 'usd', 3, True)", "Five dollars and 125/1000 cents"},
        {"ToWords(7.5, 'EUR')", "Seven and 50"},
        {"ToWords(3000017, 'rub', 0)", "Three million seventeen rubles"},
        {"ToWordsRu(21)", "Двадцать один рубль и 00 коп."},
        {"ToWordsRu(1000)", "Одна тысяча рублей и 00 коп."},
        {"ToWordsRu(3000)", "Три тысячи рублей и 00 коп."},
        {"ToWordsRu(2000000)", "Два миллиона рублей и 00 коп."},
        {"ToWordsRu(111)", "Сто одиннадцать рублей и 00 коп."},
        {"ToWordsRu(1000000022.01, 'usd')", "Один миллиард двадцать два доллара и 01 цент"},
        {"ToWordsRu(415)", "Четыреста пятнадцать рублей и 00 коп."},
        {"Length(EncryptRC5('', 'key'))", "6"},
        {"EncryptRC5('abc', '') = 'abc' + #0#0#0#0#0#0", "True"},
        {"DecryptRC5(EncryptRC5('Привет', 'pw'), 'pw') = 'Привет' + #0#0#0#0#0#0", "True"},
        {"EncryptRC5('Привет', 'pw') <> 'Привет' + #0#0#0#0#0#0", "True"},
        {"EncryptRC5('secret text', 'abc') = EncryptRC5('secret text', 'abcabc')", "True"},
        {"EncryptRC5('secret text', StringOfChar('k', 64) + 'x') <> EncryptRC5('secret text', StringOfChar('k', 64))",
         "True"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lib.text(c.expr), c.expected) << c.expr;
    qunsetenv("ORVANTA_LIB_TEST");

    int week = 0;
    lib.eval("WeekOfTheYear2(T('2021-01-03'), N)");
    week = int(lib.engine.variable("N").toInt());
    EXPECT_EQ(week, 2020);
}

TEST_F(FunctionLibrary, PicturesAreResizedIntoJpegFiles)
{
    QTemporaryDir dir;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(dir.filePath("in.png")));
    ASSERT_TRUE(picture.save(dir.filePath("in.jpg")));
    ASSERT_TRUE(picture.save(dir.filePath("in.ico")));
    LibraryEngine lib;
    lib.setD(dir.path() + QLatin1Char('/'));
    const struct {
        const char *expr;
        const char *expected;
        QSize size; // of the written file; empty when none is written
        const char *out;
    } cases[] = {
        {"PictureResizeToJpg(D + 'in.png', D + 'a.jpg', 200)", "True", {200, 150}, "a.jpg"},
        {"PictureResizeToJpg(D + 'in.png', D + 'b.jpg', 100, 100, 50)", "True", {100, 100}, "b.jpg"},
        {"JpegResize(D + 'in.jpg', D + 'c.jpg', -1, 30)", "True", {40, 30}, "c.jpg"},
        // Another format answers False and writes nothing.
        {"PictureResizeToJpg(D + 'in.ico', D + 'd.jpg', 10, 10)", "False", {}, "d.jpg"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(lib.text(c.expr), c.expected) << c.expr;
        const QImage out(dir.filePath(QLatin1String(c.out)));
        EXPECT_EQ(out.isNull() ? QSize() : out.size(), c.size) << c.expr;
    }
    std::string error;
    lib.eval("PictureResizeToJpg(D + 'missing.png', D + 'e.jpg')", &error);
    EXPECT_NE(error.find("Cannot open"), std::string::npos) << error;
}

TEST_F(FunctionLibrary, ErrorsReachTheScript)
{
    LibraryEngine lib;
    const struct {
        const char *expr;
        const char *message;
    } cases[] = {
        {"SQLDateTimeToDateTime('garbage')", "'garbage' is not a valid date and time"},
        {"SQLDateTimeToDateTime('')", "is not a valid date and time"},
        {"StrToCurrency('12x')", "'12x' is not a valid floating point value"},
        {"StrToCurrency('1e5')", "not a valid floating point value"},
        {"DecodeString('@@@')", "Invalid Base64 text"},
        {"IncMonth(1e12, 1)", "Invalid argument to date encode"},
        {"ChartPreview(nil, nil)", "ChartPreview needs a chart"},
        {"DataSetToXML(nil, 'x')", "DataSetToXML needs a data set"},
        {"EncryptStreamRC5(nil, 'b')", "Object reference is nil"},
        {"ToWords(-5)", "Ошибка преобразования строки в число"},
        {"ToWordsRu(1e12)", "Ошибка преобразования строки в число"},
        {"EncryptFileRC5('/nonexistent/orvanta/x', 'k')", "Cannot open file"},
        {"GetFileCreationTime('/nonexistent/orvanta/x')", "No such file or directory"},
        {"ForceDirectories('')", "Unable to create directory"},
    };
    for (const auto &c : cases) {
        std::string error;
        lib.eval(c.expr, &error);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.expr << " gave: " << error;
    }

    // A script can catch them like any exception.
    ASSERT_TRUE(lib.engine.compile("var S: string; begin try Ping('', True); except S := ExceptionMessage; end; end."));
    ASSERT_TRUE(lib.engine.execute());
    EXPECT_EQ(lib.engine.variable("S").toUtf8(), "No host name was given");
}

TEST_F(FunctionLibrary, FilesAndFolders)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    LibraryEngine lib;
    lib.setD(root);
    auto write = [](const QString &path, const QByteArray &data) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };

    EXPECT_EQ(lib.text("ForceDirectories(D + '/src/sub/deeper')"), "True");
    EXPECT_EQ(lib.text("CreateDir(D + '/src')"), "False"); // exists already
    lib.eval("WriteLnToFile(D + '/src/a.txt', 'Привет')");
    lib.eval("WriteLnToFile(D + '/src/a.txt', 'two')");
    QFile a(root + "/src/a.txt");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("Привет\ntwo\n"));
    write(root + "/src/sub/b.pas", "begin end.");
    write(root + "/src/sub/deeper/c.TXT", "");

    EXPECT_EQ(lib.text("FileExists(D + '/src/a.txt')"), "True");
    EXPECT_EQ(lib.text("FileExists(D + '/src')"), "False");
    EXPECT_EQ(lib.text("DirectoryExists(D + '/src/sub')"), "True");
    EXPECT_EQ(lib.text("GetFileSize(D + '/src/a.txt')"), "17");
    EXPECT_EQ(lib.text("GetFileSize(D + '/none')"), "-1");

    // Every matching file of the folder and its subfolders, each line ended; a trailing
    // separator on the folder changes nothing.
    const std::string txt = QString(root + "/src/a.txt\r\n" + root + "/src/sub/deeper/c.TXT\r\n").toStdString();
    EXPECT_EQ(lib.text("GetFilesList(D + '/src', '*.txt')"), txt);
    EXPECT_EQ(lib.text("GetFilesList(D + '/src\\', '*.txt')"), txt);
    EXPECT_EQ(lib.text("GetFilesList(D + '/src/', '*.txt')"), txt);
    EXPECT_EQ(lib.text("GetFilesList(D + '/src')"),
              QString(root + "/src/a.txt\r\n" + root + "/src/sub/b.pas\r\n" + root + "/src/sub/deeper/c.TXT\r\n")
                  .toStdString());
    EXPECT_EQ(lib.text("GetFilesList(D + '/missing')"), "");
    EXPECT_EQ(lib.text("GetDirectories(D + '/src')"),
              QString(root + "/src/sub\r\n" + root + "/src/sub/deeper\r\n").toStdString());

    // Copy, rename and delete never replace what they must not.
    EXPECT_EQ(lib.text("CopyFile(D + '/src/a.txt', D + '/copy.txt')"), "True");
    EXPECT_EQ(lib.text("CopyFile(D + '/src/sub/b.pas', D + '/copy.txt', True)"), "False");
    EXPECT_EQ(lib.text("GetFileSize(D + '/copy.txt')"), "17");
    EXPECT_EQ(lib.text("CopyFile(D + '/src/sub/b.pas', D + '/copy.txt')"), "True");
    EXPECT_EQ(lib.text("GetFileSize(D + '/copy.txt')"), "10");
    EXPECT_EQ(lib.text("CopyFile(D + '/copy.txt', D + '/copy.txt')"), "False");
    EXPECT_EQ(lib.text("GetFileSize(D + '/copy.txt')"), "10");
    EXPECT_EQ(lib.text("RenameFile(D + '/copy.txt', D + '/src/a.txt')"), "False");
    EXPECT_EQ(lib.text("RenameFile(D + '/copy.txt', D + '/moved.txt')"), "True");
    EXPECT_EQ(lib.text("DeleteFile(D + '/src')"), "False");
    EXPECT_EQ(lib.text("DeleteFile(D + '/moved.txt')"), "True");
    EXPECT_EQ(lib.text("FileExists(D + '/moved.txt')"), "False");

    {
        EXPECT_EQ(lib.text("ModifiedFileTime(D + '/src/a.txt', F)"), "True");
        const double f = lib.engine.variable("F").toFloat();
        EXPECT_NEAR(f, lib.eval("Now").toFloat(), 1.0 / 24);
        EXPECT_EQ(lib.text("ModifiedFileTime(D + '/none', F)"), "False");
        EXPECT_EQ(lib.engine.variable("F").toFloat(), 0.0);
        EXPECT_NEAR(lib.eval("GetFileLastWriteTime(D + '/src/a.txt')").toFloat(), f, 1e-9);
    }

    // Whole folders.
    lib.eval("DirectoryCopy(D + '/src', D + '/copy')");
    EXPECT_TRUE(QFileInfo::exists(root + "/copy/sub/deeper/c.TXT"));
    EXPECT_TRUE(QFileInfo::exists(root + "/src/a.txt"));
    std::string error;
    lib.eval("DirectoryCopy(D + '/src', D + '/src/sub/inside')", &error);
    EXPECT_NE(error.find("into itself"), std::string::npos) << error;
    lib.eval("DirectoryMove(D + '/copy', D + '/moved')");
    EXPECT_FALSE(QFileInfo::exists(root + "/copy"));
    EXPECT_TRUE(QFileInfo::exists(root + "/moved/sub/b.pas"));
    EXPECT_EQ(lib.text("RemoveDir(D + '/moved')"), "False"); // not empty
    EXPECT_EQ(lib.text("RemoveDir(D + '/moved/sub/deeper/')"), "False");
    QFile::remove(root + "/moved/sub/deeper/c.TXT");
    EXPECT_EQ(lib.text("RemoveDir(D + '/moved/sub/deeper')"), "True");

    // A temporary name is a new file of its own.
    const QString t1 = qs(lib.eval("GetTempFileName")), t2 = qs(lib.eval("GetTempFileName"));
    EXPECT_NE(t1, t2);
    EXPECT_TRUE(QFileInfo(t1).isFile());
    QFile::remove(t1);
    QFile::remove(t2);
}

TEST_F(FunctionLibrary, Rc5Files)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/thirteen.bin";
    const QByteArray plain("0123456789abc");
    auto write = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(plain);
    };
    auto read = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    write();
    LibraryEngine lib;
    lib.setD(path);

    // Whole blocks change; the rest of five bytes stays; the same password restores all.
    EXPECT_EQ(lib.text("EncryptFileRC5(D, 'pass')"), "True");
    const QByteArray once = read();
    ASSERT_EQ(once.size(), 13);
    EXPECT_NE(once.left(8), plain.left(8));
    EXPECT_EQ(once.mid(8), plain.mid(8));
    EXPECT_EQ(lib.text("EncryptFileRC5(D, 'pass')"), "True");
    EXPECT_EQ(lib.text("DecryptFileRC5(D, 'pass')"), "True");
    EXPECT_EQ(read(), once);
    EXPECT_EQ(lib.text("DecryptFileRC5(D, 'pass')"), "True");
    EXPECT_EQ(read(), plain);
    // A wrong password gives other bytes, silently; an empty one changes nothing.
    lib.eval("EncryptFileRC5(D, 'pass')");
    lib.eval("DecryptFileRC5(D, 'other')");
    EXPECT_NE(read(), plain);
    write();
    EXPECT_EQ(lib.text("EncryptFileRC5(D, '')"), "True");
    EXPECT_EQ(read(), plain);
}

TEST_F(FunctionLibrary, Rc5StreamsAndAdapterLists)
{
    LibraryEngine lib("var S: TMemoryStream;");
    // Thirteen bytes: the first block changes, the rest of five stays, decrypting restores.
    lib.engine.setVariable("S", lib.eval("TMemoryStream.Create"));
    auto bytes = lib.engine.streamBytes(lib.engine.variable("S"));
    ASSERT_TRUE(bytes);
    const std::string plain = "0123456789abc";
    *bytes->data = plain;
    auto run = [&](const char *expr) {
        *bytes->position = 0;
        EXPECT_EQ(lib.text(expr), "True") << expr;
        EXPECT_EQ(*bytes->position, 8u) << expr; // past the last whole block
        return *bytes->data;
    };
    const std::string once = run("EncryptStreamRC5(S, 'pass')");
    EXPECT_NE(once.substr(0, 8), plain.substr(0, 8));
    EXPECT_EQ(once.substr(8), plain.substr(8));
    EXPECT_EQ(run("DecryptStreamRC5(S, 'pass')"), plain);
    // From a later position only the whole blocks up to the end change.
    *bytes->position = 5;
    EXPECT_EQ(lib.text("EncryptStreamRC5(S, 'pass')"), "True");
    EXPECT_EQ(bytes->data->substr(0, 5), plain.substr(0, 5));
    EXPECT_NE(bytes->data->substr(5, 8), plain.substr(5, 8));
    *bytes->data = plain;
    EXPECT_EQ(run("EncryptStreamRC5(S, '')"), plain);

    // Adapters: one name, description and type per adapter, MACs in the Windows notation;
    // the lists are appended to.
    ASSERT_TRUE(lib.engine.compile("var Mac, Names, Descr, Kinds: TStringList; Ok: Boolean;\n"
                                   "begin Mac := TStringList.Create; Names := TStringList.Create;\n"
                                   "  Descr := TStringList.Create; Kinds := TStringList.Create; Names.Add('kept');\n"
                                   "  Ok := GetAdaptersInfo(Mac, Names, Descr, Kinds); end."));
    ASSERT_TRUE(lib.engine.execute()) << lib.engine.lastError().message;
    EXPECT_TRUE(lib.engine.variable("Ok").toBool());
    std::vector<std::u16string> mac, names, descr, kinds;
    lib.engine.readStrings(lib.engine.variable("Mac"), mac);
    lib.engine.readStrings(lib.engine.variable("Names"), names);
    lib.engine.readStrings(lib.engine.variable("Descr"), descr);
    lib.engine.readStrings(lib.engine.variable("Kinds"), kinds);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), u"kept");
    EXPECT_EQ(names.size() - 1, kinds.size());
    EXPECT_EQ(descr.size(), kinds.size());
    EXPECT_LE(mac.size(), kinds.size());
    for (const std::u16string &k : kinds)
        EXPECT_TRUE(k == u"Ethernet Network Adapter" || k == u"Wireless Network Adapter"
                    || k == u"FireWire Network Adapter");
    for (const std::u16string &m : mac)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{2}(-[0-9A-F]{2}){5}$"))
                        .match(QString::fromStdU16String(m))
                        .hasMatch());
    EXPECT_EQ(QString::fromStdString(lib.eval("GetFirstMacAddress").toUtf8()),
              mac.empty() ? QString() : QString::fromStdU16String(mac.front()));
}

TEST_F(FunctionLibrary, PathStrings)
{
    LibraryEngine lib;
    const struct {
        const char *expr;
        const char *expected;
    } cases[] = {
        {"ExtractFileName('/a/b/c.txt')", "c.txt"},
        {"ExtractFileName('C:\\dir\\f.pas')", "f.pas"},
        {"ExtractFileName('C:f.pas')", "f.pas"},
        {"ExtractFilePath('/a/b/c.txt')", "/a/b/"},
        {"ExtractFilePath('c.txt')", ""},
        {"ExtractFileDir('/a/b/c.txt')", "/a/b"},
        {"ExtractFileDir('/c.txt')", "/"},
        {"ExtractFileDir('C:\\c.txt')", "C:\\"},
        {"ExtractFileExt('/a.b/c.tar.gz')", ".gz"},
        {"ExtractFileExt('/a.b/c')", ""},
        {"ExtractFileDrive('C:\\x\\y')", "C:"},
        {"ExtractFileDrive('/x/y')", ""},
        {"ExtractFileDrive('\\\\srv\\share\\x')", "\\\\srv\\share"},
        {"ChangeFileExt('/a/b.txt', '.bak')", "/a/b.bak"},
        {"ChangeFileExt('/a.d/b', '.x')", "/a.d/b.x"},
        {"ChangeFileExt('/a/b.txt', '')", "/a/b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lib.text(c.expr), c.expected) << c.expr;
}

TEST_F(FunctionLibrary, PackRoundTripAndHostileNames)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QDir().mkpath(root + "/in/sub");
    const QByteArray big(100000, 'z');
    for (const auto &[name, data] :
         {std::pair<QString, QByteArray>{"top.txt", "top"}, {"sub/deep.bin", big}, {"sub/empty", QByteArray()}}) {
        QFile f(root + "/in/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    LibraryEngine lib;
    lib.setD(root);
    lib.eval("CompressDirectory(D + '/in', D + '/p.zl')");
    lib.eval("DecompressFiles(D + '/p.zl', D + '/out')");
    QFile deep(root + "/out/sub/deep.bin");
    ASSERT_TRUE(deep.open(QIODevice::ReadOnly));
    EXPECT_EQ(deep.readAll(), big);
    EXPECT_EQ(QFileInfo(root + "/out/top.txt").size(), 3);
    EXPECT_TRUE(QFileInfo(root + "/out/sub/empty").isFile());

    lib.eval("CompressFile(D + '/in/sub/deep.bin', D + '/one.zl')");
    lib.eval("DecompressFiles(D + '/one.zl', D + '/one')");
    EXPECT_EQ(QFileInfo(root + "/one/deep.bin").size(), big.size());

    // An empty folder writes no pack.
    QDir().mkpath(root + "/nothing");
    lib.eval("CompressDirectory(D + '/nothing', D + '/none.zl')");
    EXPECT_FALSE(QFileInfo::exists(root + "/none.zl"));

    // Entry names from the file never lead out of the destination; a size -1 entry is an empty file.
    auto pack = [](std::initializer_list<std::pair<QByteArray, qint32>> entries) {
        QByteArray out;
        auto put = [&](qint32 v) { out.append(reinterpret_cast<const char *>(&v), 4); };
        put(qint32(entries.size()));
        for (const auto &[name, size] : entries) {
            put(qint32(name.size()));
            out += name;
            put(size);
        }
        return out;
    };
    auto writePack = [&](const QString &name, const QByteArray &data) {
        QFile f(root + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    writePack("minus.zl", pack({{"a\\b.txt", -1}}));
    lib.eval("DecompressFiles(D + '/minus.zl', D + '/minus')");
    EXPECT_TRUE(QFileInfo(root + "/minus/a/b.txt").isFile());

    for (const QByteArray &hostile :
         {QByteArray("..\\escaped.txt"), QByteArray("/tmp/escaped.txt"), QByteArray("a\\..\\..\\escaped.txt")}) {
        writePack("evil.zl", pack({{hostile, -1}}));
        std::string error;
        lib.eval("DecompressFiles(D + '/evil.zl', D + '/evil')", &error);
        EXPECT_NE(error.find("leads outside"), std::string::npos) << hostile.constData() << ": " << error;
    }
    EXPECT_FALSE(QFileInfo::exists(root + "/escaped.txt"));

    writePack("short.zl", pack({{"x", 50}}) + "garbage");
    std::string error;
    lib.eval("DecompressFiles(D + '/short.zl', D + '/short')", &error);
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    writePack("huge.zl", pack({{"x", 2000000000}}) + "ab"); // a size no two bytes can unpack to
    lib.eval("DecompressFiles(D + '/huge.zl', D + '/huge')", &error);
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    writePack("count.zl", QByteArray("\x05\x00\x00\x00", 4));
    lib.eval("DecompressFiles(D + '/count.zl', D + '/count')", &error);
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST_F(FunctionLibrary, MachineAndSession)
{
    LibraryEngine lib;
    EXPECT_FALSE(lib.text("GetUserName").empty());
    EXPECT_FALSE(lib.text("GetComputerName").empty());
    EXPECT_EQ(lib.text("DecimalSeparator").size(), 1u);
    EXPECT_GT(lib.eval("GetTickCount").toInt(), 0);
    EXPECT_EQ(lib.text("ParamStr(999)"), "");
    EXPECT_EQ(lib.text("ParamStr(0)"), QCoreApplication::applicationFilePath().toStdString());
    EXPECT_EQ(lib.eval("ParamCount").toInt(), QCoreApplication::arguments().size() - 1);
    lib.eval("ClipboardSet('copied')");
    EXPECT_EQ(lib.text("ClipboardGet"), "copied");

    // The file system UUID of a path's mount, or empty where the machine has none to tell.
    const std::string uuid = lib.text("GetHardDiskSerial('/')");
    if (QDir(QStringLiteral("/dev/disk/by-uuid")).isEmpty())
        EXPECT_TRUE(uuid.empty() || QFileInfo::exists(QString::fromStdString("/dev/disk/by-uuid/" + uuid)));
    else if (!uuid.empty())
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString("/dev/disk/by-uuid/" + uuid))) << uuid;
    EXPECT_EQ(lib.text("GetHardDiskSerial('/nonexistent/orvanta')"), "");

    // The language table takes a new text.
    const TLang saved = Lang();
    lib.eval("Translate('Error', 'Fehler')");
    EXPECT_EQ(Lang().Error, QStringLiteral("Fehler"));
    Lang() = saved;

    // MessageBox: MB_YESNO + MB_ICONQUESTION, second button the default.
    dialogs->answers.push_back(Dialogs::No);
    EXPECT_EQ(lib.eval("MessageBox('Go on?', 'Ask', 4 + 32 + 256)").toInt(), 7);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown.at(0).caption, QStringLiteral("Ask"));
    EXPECT_EQ(dialogs->shown.at(0).icon, Dialogs::Question);
    EXPECT_EQ(dialogs->shown.at(0).buttons, Dialogs::Yes | Dialogs::No);
    EXPECT_EQ(lib.eval("MessageBox('Done', 'Info', 0)").toInt(), 1);

    dialogs->inputs.push_back(QStringLiteral("/chosen"));
    EXPECT_EQ(lib.text("SelectDirectory('Pick', '/', D)"), "True");
    EXPECT_EQ(lib.engine.variable("D").toUtf8(), "/chosen");
    dialogs->inputs.push_back(QString());
    EXPECT_EQ(lib.text("SelectDirectory('Pick', '/', D)"), "False");

    lib.eval("OpenURL('https://example.org/')");
    EXPECT_EQ(dialogs->shown.back().kind, QStringLiteral("desktop"));
}

TEST_F(FunctionLibrary, PlayerWindows)
{
    auto host = std::make_unique<TAForm>();
    auto guest = std::make_unique<TAForm>();
    host->setObjectName("Host");
    host->setWindowTitle("Host window");
    guest->setWindowTitle("Guest window");
    LibraryEngine lib;

    const qint64 h = lib.eval("FindWindow('TAForm', 'host WINDOW')").toInt();
    const qint64 g = lib.eval("FindWindow('', 'Guest window')").toInt();
    EXPECT_NE(h, 0);
    EXPECT_NE(g, 0);
    EXPECT_NE(h, g);
    EXPECT_EQ(lib.eval("FindWindow('TAForm', 'Host window')").toInt(), h); // the same id again
    EXPECT_EQ(lib.eval("FindWindow('QLabel', '')").toInt(), 0);
    EXPECT_EQ(lib.eval("FindWindow('', 'No such window')").toInt(), 0);

    const std::string hs = std::to_string(h), gs = std::to_string(g);
    // SWP_NOZORDER + SWP_NOMOVE: only the size changes.
    EXPECT_EQ(lib.text("SetWindowPos(" + gs + ", 0, 500, 500, 320, 200, 4 + 2)"), "True");
    EXPECT_EQ(guest->size(), QSize(320, 200));
    EXPECT_NE(guest->pos(), QPoint(500, 500));
    EXPECT_EQ(lib.text("SetWindowPos(" + gs + ", -1, 0, 0, 0, 0, 1 + 2)"), "True");
    EXPECT_TRUE(guest->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_NE(lib.eval("GetWindowLong(" + gs + ", -20)").toInt() & 8, 0);
    EXPECT_EQ(lib.text("SetWindowPos(99999, 0, 0, 0, 0, 0, 0)"), "False");

    // Clearing WS_CAPTION takes the frame away; other bits and indexes are kept.
    const qint64 style = lib.eval("GetWindowLong(" + gs + ", -16)").toInt();
    EXPECT_NE(style & 0x00C00000, 0);
    lib.eval("SetWindowLong(" + gs + ", -16, " + std::to_string(style & ~0x00C00000) + ")");
    EXPECT_TRUE(guest->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(lib.eval("SetWindowLong(" + gs + ", -21, 1234)").toInt(), 0);
    EXPECT_EQ(lib.eval("GetWindowLong(" + gs + ", -21)").toInt(), 1234);

    // Embedding and back.
    EXPECT_EQ(lib.eval("SetParent(" + gs + ", " + hs + ")").toInt(), 0);
    EXPECT_FALSE(guest->isWindow());
    EXPECT_EQ(guest->parentWidget(), host->clientArea());
    EXPECT_EQ(lib.eval("SetParent(" + hs + ", " + gs + ")").toInt(), 0); // no loops
    EXPECT_TRUE(host->isWindow());
    EXPECT_EQ(lib.eval("SetParent(" + gs + ", 0)").toInt(), h);
    EXPECT_TRUE(guest->isWindow());

    // A window that is gone answers as an invalid handle.
    guest.reset();
    EXPECT_EQ(lib.eval("GetWindowLong(" + gs + ", -16)").toInt(), 0);
    EXPECT_EQ(lib.eval("SetParent(" + gs + ", 0)").toInt(), 0);
}

// ---- SQL, on both dialects ----------------------------------------------------------------

class FunctionLibrarySql : public DialectFixture { };

TEST_P(FunctionLibrarySql, ExecuteQueryAndErrors)
{
    const bool my = GetParam();
    db().exec(my ? "CREATE TABLE t (id INTEGER PRIMARY KEY AUTO_INCREMENT, name VARCHAR(20), amount DOUBLE)"
                 : "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, amount REAL)");
    LibraryEngine lib("var Handled: Boolean; LastError: string;\n"
                      "function OnSQLException(Sender: TObject; Msg, SQL: string): Boolean;\n"
                      "begin LastError := Msg; Result := Handled; end;");
    InstallScriptHost(std::make_unique<EngineSeam>(lib.engine));

    // Statements without rows give an empty result and no dialog.
    EXPECT_TRUE(lib.eval("SQLExecute('INSERT INTO t (name, amount) VALUES (''a'', 1.5)')").isUnassigned());
    EXPECT_TRUE(lib.eval("SQLExecute('INSERT INTO t (name, amount) VALUES (''b'', 2)')").isUnassigned());
    EXPECT_TRUE(dialogs->shown.isEmpty());
    const Value count = lib.eval("SQLExecute('SELECT count(*) FROM t')");
    EXPECT_TRUE(count.isInt());
    EXPECT_EQ(count.toInt(), 2);
    EXPECT_EQ(lib.text("SQLExecute('SELECT name FROM t WHERE amount = 1.5')"), "a");
    EXPECT_DOUBLE_EQ(lib.eval("SQLExecute('SELECT amount FROM t WHERE id = 1')").toFloat(), 1.5);
    EXPECT_TRUE(lib.eval("SQLExecute('SELECT name FROM t WHERE id = 99')").isUnassigned());
    EXPECT_EQ(lib.eval("Last_Insert_id").toInt(), 2);
    if (!my)
        EXPECT_EQ(lib.eval("Total_changes").toInt(), 2);

    // A failing statement: the script's handler answers True, nothing is shown.
    lib.engine.setVariable("Handled", Value::boolean(true));
    EXPECT_TRUE(lib.eval("SQLExecute('SELECT nothing FROM nowhere')").isUnassigned());
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_FALSE(lib.engine.variable("LastError").toUtf8().empty());
    // It answers False: the error box names the script function; No skips the SQL text.
    lib.engine.setVariable("Handled", Value::boolean(false));
    dialogs->answers.push_back(Dialogs::No);
    EXPECT_TRUE(lib.eval("SQLExecute('SELECT nothing FROM nowhere')").isUnassigned());
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown.at(0).caption, QStringLiteral("Error"));
    EXPECT_TRUE(dialogs->shown.at(0).text.contains(QStringLiteral("Script: \rSQLExecute")))
        << dialogs->shown.at(0).text.toStdString();

    // The quoting rule of the dialect.
    EXPECT_EQ(lib.text("escape_special_characters('a''b\\c\"d')"), my ? "a''b\\\\c\\\"d" : "a''b\\c\"d");
}

TEST_P(FunctionLibrarySql, SqliteTransactionsCommitOrRollBack)
{
    if (GetParam())
        GTEST_SKIP() << "transactions of the SQLite file only";
    db().exec("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)");
    LibraryEngine lib;
    // Committed rows stay; rows of a transaction freed without a commit go.
    ASSERT_TRUE(
        lib.engine.compile("var T: TDBXSqliteTransaction; E1, E2: string;\n"
                           "begin T := BeginSQLiteTransaction; SQLExecute('INSERT INTO t (name) VALUES (''kept'')');\n"
                           "  try BeginSQLiteTransaction; except E1 := ExceptionMessage; end;\n"
                           "  CommitSQLiteTransaction(T);\n"
                           "  try CommitSQLiteTransaction(T); except E2 := ExceptionClassName; end;\n"
                           "  T := BeginSQLiteTransaction; SQLExecute('INSERT INTO t (name) VALUES (''dropped'')');\n"
                           "  T.Free;\n"
                           "end."))
        << lib.engine.lastError().message;
    ASSERT_TRUE(lib.engine.execute()) << lib.engine.lastError().message;
    EXPECT_NE(lib.engine.variable("E1").toUtf8(), "");
    EXPECT_EQ(lib.engine.variable("E2").toUtf8(), "EAccessViolation");
    EXPECT_EQ(lib.text("SQLExecute('SELECT group_concat(name) FROM t')"), "kept");
}

TEST_P(FunctionLibrarySql, SaveFileFromDataBase)
{
    const bool my = GetParam();
    db().exec(my ? "CREATE TABLE docs (id INTEGER PRIMARY KEY AUTO_INCREMENT, doc LONGBLOB, doc_filename TEXT)"
                 : "CREATE TABLE docs (id INTEGER PRIMARY KEY AUTOINCREMENT, doc BLOB, doc_filename TEXT)");
    const QByteArray bytes("\x00\x01binary\xff", 9);
    db().exec("INSERT INTO docs (doc, doc_filename) VALUES (:d, :n)",
              {{"d", bytes}, {"n", QStringLiteral("C:\\somewhere\\..\\report.pdf")}});
    db().exec("INSERT INTO docs (doc, doc_filename) VALUES (NULL, :n)", {{"n", QStringLiteral("\\files\\linked.pdf")}});
    app.DatabaseFile = dir.path() + "/t.db";
    QTemporaryDir out;
    LibraryEngine lib;
    lib.setD(out.path());

    const QString saved = qs(lib.eval("SaveFileFromDataBase('docs', 'doc', 1, D)"));
    EXPECT_EQ(saved, out.path() + "/report.pdf");
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    // A linked file: the stored name, beside the database file when it starts with a backslash.
    EXPECT_EQ(qs(lib.eval("SaveFileFromDataBase('docs', 'doc', 2, D)")), dir.path() + "/files/linked.pdf");
    // No such record: nothing written.
    EXPECT_EQ(lib.text("SaveFileFromDataBase('docs', 'doc', 42, D)"), "");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 1);
    // A statement error is the script's exception.
    std::string error;
    lib.eval("SaveFileFromDataBase('nosuchtable', 'doc', 1, D)", &error);
    EXPECT_FALSE(error.empty());
}

TEST_P(FunctionLibrarySql, ShowRecordOnAForm)
{
    app.ProjectFolder = project.path();
    createTables("[people]\n-name=TEXT\n");
    auto main = std::make_unique<TfrmMainVorn>();
    attach(main.get());
    project.write("forms.xml",
                  "<main><frmMain Caption='Main' Width='300' Height='200'/>"
                  "<frmPerson Caption='Person' Width='300' Height='200'>"
                  "<TdbEdit Name='edName' Left='8' Top='8' Width='200' Height='22' dbTable='people'"
                  " dbField='name'/></frmPerson></main>");
    QString error;
    ASSERT_TRUE(LoadForms(main.get(), project.path() + "forms.xml", &error)) << error.toStdString();
    const QString &q = dialect().quoteChar();
    db().exec("INSERT INTO " + q + "people" + q + " (name) VALUES ('Ann'), ('Bob')");
    TAForm *person = TAForm::findForm("frmPerson");
    ASSERT_TRUE(person);
    QString shownName;
    SetModalHook([&](TAForm *f) { shownName = f->findChild<TdbEdit *>("edName")->text(); });

    Engine engine;
    RegisterFunctionLibrary(engine);
    engine.addClass("TAForm", "TObject");
    engine.addObject("Person", engine.registerObject(static_cast<QObject *>(person), "TAForm"));
    ASSERT_TRUE(engine.compile("begin ShowRecord(Person, 'people', 2); end.")) << engine.lastError().message;
    EXPECT_TRUE(engine.execute()) << engine.lastError().message;
    EXPECT_EQ(shownName, QStringLiteral("Bob"));
    shownName.clear();
    ASSERT_TRUE(engine.compile("begin ShowRecordEx(Person, 'people', 1); end.")) << engine.lastError().message;
    EXPECT_TRUE(engine.execute()) << engine.lastError().message;
    EXPECT_EQ(shownName, QStringLiteral("Ann"));

    // Anything but a form is a clear error.
    ASSERT_TRUE(engine.compile("var S: string; L: TStringList;\n"
                               "begin\n"
                               "  try ShowRecord(nil, 'people', 1); except S := ExceptionMessage; end;\n"
                               "  L := TStringList.Create;\n"
                               "  try ShowRecord(L, 'people', 1); except S := S + '/' + ExceptionMessage; end;\n"
                               "end."))
        << engine.lastError().message;
    EXPECT_TRUE(engine.execute()) << engine.lastError().message;
    EXPECT_EQ(engine.variable("S").toUtf8(), "ShowRecord needs a form/ShowRecord needs a form");

    // ShowRecordEx with a connection of its own reads there, and the form's connection is the
    // application's again afterwards.
    std::unique_ptr<Connection> other;
    QString otherDb;
    if (GetParam()) {
        auto m = std::make_unique<MysqlConnection>();
        testdb::connectFresh(*m, &otherDb);
        m->exec("CREATE TABLE people (id INTEGER PRIMARY KEY AUTO_INCREMENT, name TEXT)");
        other = std::move(m);
    } else {
        auto l = std::make_unique<SqliteConnection>();
        l->open(QStringLiteral(":memory:"), true);
        l->exec("CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)");
        other = std::move(l);
    }
    other->exec("INSERT INTO people (name) VALUES ('Zed')");
    int token = 0;
    const uint32_t connHandle = engine.registerObject(&token, "TObject");
    SetScriptConnectionResolver([&](Engine &, const Value &v) -> Connection * {
        return v.isObject() && v.rawHandle() == connHandle ? other.get() : nullptr;
    });
    engine.addObject("OwnConn", connHandle);
    engine.addObject("NotAConn", engine.registerObject(&otherDb, "TObject"));
    ASSERT_TRUE(engine.compile("var S: string;\n"
                               "begin\n"
                               "  ShowRecordEx(Person, 'people', 1, OwnConn);\n"
                               "  try ShowRecordEx(Person, 'people', 1, NotAConn); except S := ExceptionMessage; end;\n"
                               "end."))
        << engine.lastError().message;
    EXPECT_TRUE(engine.execute()) << engine.lastError().message;
    EXPECT_EQ(shownName, QStringLiteral("Zed"));
    EXPECT_EQ(engine.variable("S").toUtf8(), "ShowRecordEx needs a TMyConnection");
    ASSERT_TRUE(engine.compile("begin ShowRecord(Person, 'people', 2); end."));
    EXPECT_TRUE(engine.execute());
    EXPECT_EQ(shownName, QStringLiteral("Bob"));
    SetScriptConnectionResolver({});
    if (!otherDb.isEmpty()) {
        other.reset();
        testdb::dropDatabase(otherDb);
    }
    SetModalHook(nullptr);
    main.reset();
}

INSTANTIATE_TEST_SUITE_P(FunctionLibrary, FunctionLibrarySql, ::testing::Values(false, true), DialectName);

} // namespace
