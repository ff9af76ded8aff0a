#include "util/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

IniFile fromText(const char *text)
{
    IniFile ini;
    ini.loadFromData(QByteArray(text));
    return ini;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(IniFile, KeepsMarkersAndOrderOfSectionsAndKeys)
{
    const IniFile ini = fromText("[orders]\n"
                                 "-number=TEXT\n"
                                 "_photo=IMAGE\n"
                                 "~id_customers=customers\n"
                                 "*record_count=1\n"
                                 "@number=none\n"
                                 "@1price=\"(EUR )\"\n"
                                 "%total=price*qty\n"
                                 ">id_cities=cities\n"
                                 "+id_a=a\n"
                                 "^id_b=b\n"
                                 "isdictionary=0\n"
                                 "[customers]\n"
                                 "_name=TEXT\n");
    EXPECT_EQ(ini.sections(), QStringList({"orders", "customers"}));
    EXPECT_EQ(ini.keys("orders"),
              QStringList({"-number", "_photo", "~id_customers", "*record_count", "@number", "@1price", "%total",
                           ">id_cities", "+id_a", "^id_b", "isdictionary"}));
    EXPECT_EQ(ini.readString("orders", "@1price"), "\"(EUR )\"");
    EXPECT_EQ(ini.readString("orders", "%total"), "price*qty");
    EXPECT_EQ(ini.readString("orders", "~id_customers"), "customers");
}

TEST(IniFile, LineRules)
{
    const IniFile ini = fromText("stray=before any section\n"
                                 "  [ Main ]  trailing text\n"
                                 "; a comment=with equals\n"
                                 "\n"
                                 "   \t\n"
                                 "  key one  =  value with  inner  spaces  \n"
                                 "expr=a=b==c\n"
                                 "empty=\n"
                                 "=no key\n"
                                 "just some words\n"
                                 "Dup=first\n"
                                 "DUP=second\n"
                                 "[other]\n"
                                 "x=1\n"
                                 "[MAIN]\n"
                                 "late=merged\n"
                                 "[unclosed\n"
                                 "y=2\n");
    EXPECT_EQ(ini.sections(), QStringList({"Main", "other", "unclosed"}));
    EXPECT_EQ(ini.keys("main"), QStringList({"key one", "expr", "empty", "", "Dup", "DUP", "late"}));
    EXPECT_EQ(ini.readString("MAIN", "KEY ONE"), "value with  inner  spaces");
    EXPECT_EQ(ini.readString("main", "expr"), "a=b==c");
    EXPECT_EQ(ini.readString("main", "empty", "def"), "");
    EXPECT_TRUE(ini.hasKey("main", "empty"));
    EXPECT_EQ(ini.readString("main", ""), "no key");
    EXPECT_EQ(ini.readString("main", "dup"), "first");
    EXPECT_EQ(ini.readString("main", "late"), "merged");
    EXPECT_FALSE(ini.hasKey("main", "; a comment"));
    EXPECT_FALSE(ini.hasKey("main", "just some words"));
    EXPECT_FALSE(ini.hasKey("main", "stray"));
    EXPECT_EQ(ini.readString("unclosed", "y"), "2");
    EXPECT_EQ(ini.readString("missing", "x", "def"), "def");
    EXPECT_EQ(ini.readString("main", "missing", "def"), "def");

    const auto entries = ini.entries("main");
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[5].first, "DUP");
    EXPECT_EQ(entries[5].second, "second");
}

TEST(IniFile, CaseInsensitiveBeyondAscii)
{
    const IniFile ini = fromText("[Таблица]\nПоле=1\n");
    EXPECT_EQ(ini.readString("таблица", "ПОЛЕ"), "1");
}

TEST(IniFile, EncodingsAndLineBreaks)
{
    struct Case {
        const char *name;
        QByteArray data;
        bool crlf = false;
    };
    const QByteArray utf16le =
        QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(u"[s]\r\nk=\u0416\r\n"), 2 * 10);
    const Case cases[] = {
        {"LF", QByteArray("[s]\nk=\xD0\x96\n")},
        {"CRLF with BOM", QByteArray("\xEF\xBB\xBF[s]\r\nk=\xD0\x96\r\n"), true},
        {"CR only", QByteArray("[s]\rk=\xD0\x96\r")},
        {"no final break", QByteArray("[s]\nk=\xD0\x96")},
        {"UTF-16LE with BOM", utf16le, true},
        // Found by fuzzing: a second mark written back first would become the BOM.
        {"second BOM and a NUL", QByteArray("\xEF\xBB\xBF\0\xEF\xBB\xBF[s]\nk=\xD0\x96\n", 16)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini;
        ini.loadFromData(c.data);
        EXPECT_EQ(ini.sections(), QStringList({"s"}));
        EXPECT_EQ(ini.readString("s", "k"), QString(QChar(0x416)));
        // Written back as UTF-8 without BOM, with the line ending of the file read.
        const QByteArray expected = c.crlf ? QByteArray("[s]\r\nk=\xD0\x96\r\n") : QByteArray("[s]\nk=\xD0\x96\n");
        EXPECT_EQ(ini.toData(), expected);
        IniFile back;
        back.loadFromData(ini.toData());
        EXPECT_EQ(back.toData(), expected);
    }
}

TEST(IniFile, ReadIntegerFollowsStrToIntDef)
{
    struct Case {
        const char *value;
        int expected;
    };
    const Case cases[] = {
        {"12", 12},
        {"-7", -7},
        {"+5", 5},
        {"$1F", 31},
        {"$ff", 255},
        {"0x10", 16},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$100000000", 99},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 99},
        {"12abc", 99},
        {"1.5", 99},
        {"", 99},
        {"$", 99},
        {"-", 99},
        {"0x", 99},
        {"1 2", 99},
        {"007", 7},
        {"true", 99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        IniFile ini;
        ini.writeString("s", "k", QString::fromUtf8(c.value));
        EXPECT_EQ(ini.readInteger("s", "k", 99), c.expected);
        EXPECT_EQ(StrToIntDef(QString::fromUtf8(c.value), 99), c.expected);
    }
    EXPECT_EQ(IniFile().readInteger("s", "missing", -3), -3);
}

TEST(IniFile, ReadBoolIsNonZeroInteger)
{
    const IniFile ini = fromText("[s]\none=1\nzero=0\nminus=-1\nhex0=$0\nword=true\nblank=\n");
    EXPECT_TRUE(ini.readBool("s", "one", false));
    EXPECT_FALSE(ini.readBool("s", "zero", true));
    EXPECT_TRUE(ini.readBool("s", "minus", false));
    EXPECT_FALSE(ini.readBool("s", "hex0", true));
    // Text that is not a number keeps the default, as the Windows ini classes do.
    EXPECT_TRUE(ini.readBool("s", "word", true));
    EXPECT_FALSE(ini.readBool("s", "word", false));
    EXPECT_TRUE(ini.readBool("s", "blank", true));
    EXPECT_TRUE(ini.readBool("s", "missing", true));
}

TEST(IniFile, WritingKeepsOrderCommentsAndLineEnding)
{
    IniFile ini =
        fromText("; header\r\n[Options]\r\n; why\r\nDBMS=sqlite\r\ndup=1\r\ndup=2\r\n[Grids]\r\nf.g.0=10\r\n");
    ini.writeString("options", "dbms", "mysql"); // replaces in place, keeps the spelling of the key
    ini.writeString("OPTIONS", "DUP", "x");      // the first of repeated keys
    ini.writeInteger("mysql", "port", 3307);     // a new section goes last
    ini.writeBool("mysql", "savepassword", true);
    ini.deleteKey("grids", "F.G.0");
    EXPECT_EQ(ini.toData(),
              QByteArray("; header\r\n"
                         "[Options]\r\n; why\r\nDBMS=mysql\r\ndup=x\r\ndup=2\r\n\r\n"
                         "[Grids]\r\n\r\n"
                         "[mysql]\r\nport=3307\r\nsavepassword=1\r\n"));
    ini.eraseSection("GRIDS");
    EXPECT_EQ(ini.sections(), QStringList({"Options", "mysql"}));

    IniFile fresh;
    fresh.writeString("check", "check", "check");
    fresh.writeString("a", "k", "v");
    EXPECT_EQ(fresh.toData(), QByteArray("[check]\ncheck=check\n\n[a]\nk=v\n"));
}

TEST(IniFile, WrittenLineBreakCannotForgeASection)
{
    IniFile ini;
    ini.writeString("s", "k", "a\r\n[evil]\nx=1");
    IniFile back;
    back.loadFromData(ini.toData());
    EXPECT_EQ(back.sections(), QStringList({"s"}));
    EXPECT_EQ(back.readString("s", "k"), "a  [evil] x=1");
}

TEST(IniFile, FilesOnDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("settings.ini");

    QString error;
    IniFile missing;
    EXPECT_FALSE(missing.load(path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(missing.sections().isEmpty());
    EXPECT_EQ(missing.path(), path);
    EXPECT_TRUE(IniFile(path).sections().isEmpty());

    missing.writeString("Options", "server", "/data/x.db");
    ASSERT_TRUE(missing.save(&error)) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("[Options]\nserver=/data/x.db\n"));
    EXPECT_EQ(IniFile(path).readString("options", "SERVER"), "/data/x.db");

    // No folder is created for a file that cannot be written.
    const QString nowhere = dir.filePath("no/such/folder/settings.ini");
    error.clear();
    EXPECT_FALSE(missing.saveAs(nowhere, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QDir(dir.filePath("no")).exists());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList({"settings.ini"}));

    // A folder where the file should be cannot be written either.
    EXPECT_FALSE(missing.saveAs(dir.path(), &error));
}
