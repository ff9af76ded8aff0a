/*
 * Checks how the template reader handles real, inherited, damaged and binary-packed inputs, and
 * that writing a read template gives the same bytes back. Most tests go straight to ReadTemplate
 * or ReadTemplateFile and inspect the node tree, its datasets, its variables and its script. The
 * damaged-file test also passes each loadable input through ReportEngine.prepare, to check that
 * reading and preparing both finish. The last test covers FindImageBytes, which locates image data
 * inside stored picture bytes.
 */
#include "reports/TemplateReader.h"
#include "reports/PropData.h"
#include "reports/ReportEngine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reports;

namespace {

// Passes a fixed file name, so errors start with "t.fr3: ". When the caller gives no error
// pointer, a local string takes the message so the reader always has somewhere to write it.
std::unique_ptr<ReportTemplate> read(const QByteArray &xml, QString *error = nullptr)
{
    QString e;
    auto t = ReadTemplate(xml, QStringLiteral("t.fr3"), error ? error : &e);
    return t;
}

// Looks up a node anywhere under the root by its Name. Callers check the result before using it,
// because a missing name gives whatever findByName returns.
const Node *memo(const ReportTemplate &t, const char *name) { return t.root->findByName(QString::fromLatin1(name)); }

} // namespace

TEST(TemplateReader, ReadsWhatRealTemplatesWrite)
{
    // Decimal commas, a bare '&', cp1251 bytes beside UTF-8, lower-case Booleans, no XML
    // declaration, and designer junk after the root.
    QByteArray xml =
        "<TfrxReport ScriptText.Text=\"// \xCF\xF0\xE8\xE2\xE5\xF2&#13;&#10;begin end.\">\n"
        "<TfrxReportPage Name=\"Page1\"><TfrxMemoView Name=\"M\" Left=\"1,5\" Top=\"-2,685E-5\" "
        "Font.Charset=\"204\" Visible=\"false\" Text=\"Tom & Jerry &#60;b&#62; \xD0\x9F\xD1\x80\xD0\xB8\"/>"
        "</TfrxReportPage></TfrxReport>\n[MRUFont]\nx=<\n";
    // The trailing designer section holds a bare '<'. The test expects loading to succeed anyway,
    // so nothing after the root's end tag is read as XML.
    QString error;
    auto t = read(xml, &error);
    ASSERT_TRUE(t) << error.toStdString();
    const Node *m = memo(*t, "M");
    ASSERT_TRUE(m);
    // With a decimal comma, "1,5" reads as 1.5, and "-2,685E-5" still takes its exponent.
    EXPECT_DOUBLE_EQ(m->number(u"Left"), 1.5);
    EXPECT_NEAR(m->number(u"Top"), -2.685e-5, 1e-12);
    // The default of true is ignored because lower-case "false" is read as a Boolean.
    EXPECT_FALSE(m->boolean(u"Visible", true));
    // The bare '&' stays as text and &#60; &#62; become angle brackets. The UTF-8 bytes come out
    // as the expected Cyrillic, whatever Font.Charset says.
    EXPECT_EQ(m->attr(u"Text"), QString::fromUtf8("Tom & Jerry <b> При"));
    // &#13;&#10; become CR LF. The script's single-byte text is expected as the same Cyrillic
    // word, so it is decoded differently from the UTF-8 attribute.
    EXPECT_EQ(t->script(), QString::fromUtf8("// Привет\r\nbegin end."));
}

TEST(TemplateReader, OldTemplatesKeepDatasetsAndVariablesInPropData)
{
    // Datasets: one fragment; Variables: a category and a value, as older writers store them.
    // Built from its parts so that the lengths are right.
    auto lstr = [](const QByteArray &s) {
        // Each string is one marker byte, then its length as four little-endian bytes, then the
        // bytes themselves. For example, a 5-byte string gets 05 00 00 00 after the marker.
        QByteArray b("\x0C", 1);
        quint32 n = quint32(s.size());
        // No mask is needed on n >> 24 because only the top byte is left.
        b.append(char(n & 0xFF)).append(char(n >> 8 & 0xFF)).append(char(n >> 16 & 0xFF)).append(char(n >> 24));
        return b + s;
    };
    // Each section opens with its name's length byte (8 for "Datasets", 9 for "Variables")
    // followed by the name.
    QByteArray stream;
    stream += "\x08"
              "Datasets"
              "\x01\x01"
        + lstr(" DataSet=\"x\" DataSetName=\"frxDBPRODUTOS\"") + QByteArray("\x00\x00", 2);
    stream += "\x09"
              "Variables"
              "\x01\x01"
        + lstr(" Name=\" Cat\" Value=\"\"") + QByteArray("\x00\x01", 2) + lstr(" Name=\"User\" Value=\"'abc'\"")
        + QByteArray("\x00\x00", 2);
    stream += QByteArray("\x00", 1);
    // The packed stream goes into the PropData attribute as upper-case hex.
    const QByteArray xml = "<TfrxReport PropData=\"" + stream.toHex().toUpper() + "\"/>";
    auto t = read(xml);
    ASSERT_TRUE(t);
    // Of the two attributes, the dataset is expected to take the DataSetName value as its name.
    ASSERT_EQ(t->dataSets.size(), 1);
    EXPECT_EQ(t->dataSets[0].name, QStringLiteral("frxDBPRODUTOS"));
    ASSERT_EQ(t->variables.size(), 2);
    // The first entry, whose name starts with a space and whose value is empty, is expected to
    // come back flagged as a category.
    EXPECT_TRUE(t->variables[0].category);
    EXPECT_EQ(t->variables[1].name, QStringLiteral("User"));
    EXPECT_EQ(t->variables[1].value, QStringLiteral("'abc'"));
}

TEST(TemplateReader, WritingKeepsEveryAttributeAndElement)
{
    QString error;
    // The checked-in list template carries extra attributes, so a round trip through the writer
    // can be checked on them.
    auto t = ReadTemplateFile(QStringLiteral(ORVANTA_SOURCE_DIR "/tests/reports/templates/list.fr3"), &error);
    ASSERT_TRUE(t) << error.toStdString();
    const QByteArray written = WriteTemplate(*t);
    auto back = read(written, &error);
    ASSERT_TRUE(back) << error.toStdString();
    // Unknown properties (a later designer's) survive, as do texts with quotes and line breaks.
    EXPECT_EQ(back->root->attr(u"DesignerOnly.Color"), QStringLiteral("42"));
    EXPECT_EQ(back->root->findByName(u"Page1")->attr(u"FutureOption"), QStringLiteral("keep me"));
    EXPECT_EQ(back->script(), t->script());
    EXPECT_EQ(back->root->findByName(u"MName")->attr(u"Text"), QStringLiteral("[People.\"Name\"]"));
    // Writing what was read gives the same bytes again, so saving twice does not keep changing the
    // file.
    EXPECT_EQ(WriteTemplate(*back), written) << "writing is not stable";

    // Characters XML cannot hold as they are come back too (NUL included).
    Node *m = t->root->findByName(u"MName");
    // A byte-order mark inside a value too: a reader takes a raw one for a mark and drops it.
    m->setAttr(QStringLiteral("Text"),
               QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b\x01c\td\"e&f<g>\r\n") + QChar(0xFEFF)
                   + QStringLiteral("h"));
    // The node is changed in place, written, read back and compared with the string as it was set.
    auto again = ReadTemplate(WriteTemplate(*t), QStringLiteral("t.fr3"), &error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_EQ(again->root->findByName(u"MName")->attr(u"Text"), m->attr(u"Text"));
    EXPECT_EQ(WriteTemplate(*again), WriteTemplate(*t)) << "writing is not stable";
}

TEST(TemplateReader, DamagedAndHostileFilesGiveAClearError)
{
    // 5000 nested opening tags, beyond the reader's nesting limit.
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<TfrxChild>";
    // Entity a holds ten letters, and b to j each hold ten references to the one before. Fully
    // expanded, j would be 10^10 characters. The replace turns ten '&' into ten "&a;" (then "&b;"
    // and so on).
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY " + QByteArray(1, char('a' + i)) + " \""
            + QByteArray(10, '&').replace("&", "&" + QByteArray(1, char('a' + i - 1)) + ";") + "\">";
    laughs += "]><TfrxReport Name=\"&j;\"/>";
    struct Case {
        const char *what;
        QByteArray data;
        const char *error; // empty: the file loads
    };
    const Case cases[] = {
        {"empty", "", "empty file"},
        {"not XML", "hello world", "not a report template"},
        {"designer settings", "[Form]\nLeft=1\n", "designer settings"},
        {"binary stream", "TPF0\x0bTfrxReport", "unsupported template format"},
        {"truncated in a tag", "<TfrxReport><TfrxReportPage Name=\"P", "truncated"},
        {"truncated element", "<TfrxReport><TfrxReportPage Name=\"P\">", "truncated"},
        {"mismatched tags", "<TfrxReport><A></B></TfrxReport>", "malformed XML"},
        {"another root", "<html><body/></html>", "not a report template (root element <html>)"},
        {"deep nesting", "<TfrxReport>" + deep, "nested deeper"},
        {"unquoted value", "<TfrxReport Name=x/>", "not quoted"},
        {"bad gzip", "\x1F\x8B\x08\x00garbage", "compressed"},
        // These load: entities are never expanded, numbers are checked where they are used.
        {"billion laughs", laughs, ""},
        {"huge numbers",
         "<TfrxReport><TfrxReportPage PaperWidth=\"1e308\" LeftMargin=\"-1E400\"><TfrxMemoView "
         "Left=\"99999999999999999999999\" Font.Height=\"-2147483649\"/></TfrxReportPage></TfrxReport>",
         ""},
        {"PropData garbage",
         "<TfrxReport PropData=\"FF00FF0AFFFFFFFF\"><TfrxReportPage><TfrxPictureView "
         "Picture.PropData=\"0444617461 0AFFFFFF7F\"/></TfrxReportPage></TfrxReport>",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        auto t = ReadTemplate(c.data, QStringLiteral("bad.fr3"), &error);
        // An empty error text selects the loading path, because *c.error tests only its first
        // character.
        if (*c.error) {
            EXPECT_FALSE(t);
            // Every failure is prefixed with the file name that was passed in.
            EXPECT_TRUE(error.startsWith(QStringLiteral("bad.fr3: "))) << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(t) << error.toStdString();
        // A template that loads also prepares without crashing.
        ReportEngine engine;
        ASSERT_TRUE(engine.loadFromData(c.data, QStringLiteral("bad.fr3"), &error));
        // The prepare result is ignored; only a crash or a hang fails this case.
        engine.prepare({}, &error);
    }
}

TEST(TemplateReader, InheritedTemplatesMergeTheirParent)
{
    QTemporaryDir dir;
    // The QFile is closed when the lambda returns, so each file is complete on disk before any
    // read. An ASSERT here leaves only the lambda.
    auto write = [&](const char *name, const QByteArray &text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("base.fr3",
          "<TfrxReport><Variables><item Name=\"Title\" Value=\"''\"/></Variables>"
          "<TfrxReportPage Name=\"Page1\"><TfrxReportTitle Name=\"T\" Height=\"20\">"
          "<TfrxMemoView Name=\"M\" Width=\"200\" Height=\"18\" Text=\"Base [Title]\"/></TfrxReportTitle>"
          "</TfrxReportPage></TfrxReport>");
    // The child names its parent by an absolute Windows path, yet the test expects base.fr3 to be
    // found in the child's folder. Nodes match the parent's by Name, and variables match by
    // InheritedName.
    write("child.fr3",
          "<inherited ParentReport=\"C:\\Reports\\base.fr3\"><Variables><item InheritedName=\"Title\" "
          "Value=\"'from child'\"/></Variables><inherited Name=\"Page1\" Orientation=\"poLandscape\">"
          "<inherited Name=\"M\" Font.Style=\"1\"/></inherited></inherited>");
    // This template names itself as its parent.
    write("loop.fr3", "<inherited ParentReport=\"loop.fr3\"/>");
    QString error;
    auto t = ReadTemplateFile(dir.filePath(QStringLiteral("child.fr3")), &error);
    ASSERT_TRUE(t) << error.toStdString();
    EXPECT_EQ(t->root->findByName(u"Page1")->attr(u"Orientation"), QStringLiteral("poLandscape"));
    EXPECT_EQ(t->root->findByName(u"M")->attr(u"Font.Style"), QStringLiteral("1"));
    ASSERT_EQ(t->variables.size(), 1);
    // The child's value replaces the parent's, leaving one variable, not two.
    EXPECT_EQ(t->variables[0].value, QStringLiteral("'from child'"));
    // Writing gives the child back, not the merged parent.
    EXPECT_TRUE(WriteTemplate(*t).startsWith("<?xml"));
    EXPECT_TRUE(WriteTemplate(*t).contains("<inherited ParentReport"));
    // Reading the self-inheriting file ends in the depth limit's error rather than looping.
    EXPECT_FALSE(ReadTemplateFile(dir.filePath(QStringLiteral("loop.fr3")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nested too deep"))) << error.toStdString();
}

TEST(PropData, PicturesAreFoundByTheirMagicBytes)
{
    // The explicit length 13 covers the 8 signature bytes plus " rest".
    const QByteArray png("\x89PNG\r\n\x1a\n rest", 13);
    // The class-name prefix in front is skipped, and the bytes come back from the signature
    // onwards.
    EXPECT_EQ(FindImageBytes("\x0ATPngImage" + png), png);
    // A four-byte prefix before the signature is dropped as well.
    EXPECT_EQ(FindImageBytes(QByteArray("\x04\x00\x00\x00\xFF\xD8\xFF\xE0", 8)), QByteArray("\xFF\xD8\xFF\xE0", 4));
    // When no known signature is present, the result is empty.
    EXPECT_TRUE(FindImageBytes("TBitmap no image here").isEmpty());
}
