// Barcodes: the module patterns against what the symbologies' own rules give, data a
// symbology refuses, and how the objects take the code's size in a prepared report.
#include "reports/ReportEngine.h"
#include "reports/objects/BarcodeView.h"
#include "support/ReportFixtures.h"

#include <gtest/gtest.h>

namespace {

using reports::BarcodeSymbol;

// The dark modules of a one-row symbol as a string of 0 and 1 (widths rounded to modules).
std::string modules(const BarcodeSymbol &s)
{
    std::string m(size_t(std::lround(s.width)), '0');
    for (const QRectF &b : s.bars)
        for (long x = std::lround(b.left()); x < std::lround(b.right()); ++x)
            m[size_t(x)] = '1';
    return m;
}

// EAN-13 written out from the standard's tables: the first digit picks which of the left
// six use the odd (L) or even (G) set, the right six use R.
std::string ean13(const std::string &d)
{
    static const char *const kL[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                     "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char *const kParity[] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                          "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    auto r = [](int digit) {
        std::string s = kL[digit];
        for (char &c : s)
            c = c == '0' ? '1' : '0';
        return s;
    };
    std::string out = "101";
    const char *parity = kParity[d[0] - '0'];
    for (int i = 1; i <= 6; ++i) {
        const int digit = d[size_t(i)] - '0';
        if (parity[i - 1] == 'L')
            out += kL[digit];
        else {
            std::string g = r(digit); // G is R reversed
            out += std::string(g.rbegin(), g.rend());
        }
    }
    out += "01010";
    for (int i = 7; i <= 12; ++i)
        out += r(d[size_t(i)] - '0');
    return out + "101";
}

TEST(Barcodes, Ean13MatchesTheStandardTables)
{
    struct Case {
        const char *data, *full;
    };
    // Twelve digits get their check digit; a complete number keeps its own; short numbers
    // are padded with leading zeros (the five-digit catalogue numbers of the corpus).
    const Case cases[] = {
        {"590123412345", "5901234123457"},
        {"4006381333931", "4006381333931"},
        {"90311017", "0000903110172"},
        {"12345", "0000000123457"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        BarcodeSymbol s =
            reports::EncodeLinearBarcode(QStringLiteral("bcCodeEAN13"), QString::fromLatin1(c.data), true, 2);
        ASSERT_TRUE(s.error.isEmpty()) << s.error.toStdString();
        EXPECT_EQ(s.text.toStdString(), c.full);
        EXPECT_EQ(modules(s), ean13(c.full));
        // The first digit prints in the margin, the other twelve under the two halves.
        ASSERT_EQ(s.groups.size(), 3u);
        EXPECT_LT(s.groups[0].to, 1);
        EXPECT_EQ(s.groups[1].digits.size() + s.groups[2].digits.size(), 12);
    }
}

TEST(Barcodes, LinearWidthsFollowTheSymbologyRules)
{
    struct Case {
        const char *type, *data;
        bool check;
        double ratio;
        double width; // modules, from each symbology's structure
        const char *text;
    };
    const Case cases[] = {
        // 3 + 4×7 + 5 + 4×7 + 3 guard and digit modules
        {"bcCodeEAN8", "1234567", true, 2, 67, "12345670"},
        {"bcCodeEAN8", "12345670", true, 2, 67, "12345670"},
        {"bcCodeUPC_A", "01234567890", true, 2, 95, "012345678905"},
        // 3 + 6×7 + 6
        {"bcCodeUPC_E0", "123456", true, 2, 51, "01234565"},
        // start, four pairs, check (11 each) and the 13-module stop
        {"bcCode128C", "12345678", false, 2, 79, nullptr},
        {"bcCode128C", "NFe12345678", false, 2, 79, "12345678"}, // a prefixed document id: its digits
        {"bcCode128B", "abc", false, 2, 68, nullptr},
        // five characters of 3 wide and 6 narrow elements, narrow gaps between
        {"bcCode39", "AB1", false, 2, 5 * 12 + 4, nullptr},
        {"bcCode39", "AB1", false, 3, 5 * 15 + 4, nullptr},
        {"bcCode39", "AB1", true, 2, 6 * 12 + 5, nullptr}, // with the mod-43 character
        // 4-element start, two pairs of 4 wide and 6 narrow, wide-narrow-narrow stop
        {"bcCode_2_5_interleaved", "1234", false, 3, 4 + 2 * 18 + 5, nullptr},
        {"bcCode_2_5_interleaved", "1234", false, 2, 4 + 2 * 14 + 4, nullptr},
        {"bcCode_2_5_interleaved", "123", false, 2, 4 + 2 * 14 + 4, nullptr}, // odd: a leading 0
        // start, six characters, two check characters, stop (9 each) and the end bar
        {"bcCode93", "TEST93", false, 2, 10 * 9 + 1, nullptr},
        // 3-module start, 12 per digit, 4-module stop
        {"bcCodeMSI", "123", false, 2, 3 + 36 + 4, nullptr},
        {"bcCodeUPC_Supp5", "12345", true, 2, 47, "12345"},
        {"bcCodeUPC_Supp2", "7", true, 2, 20, "07"},
        // 32 bars and the spaces between them
        {"bcCodePostNet", "12345", false, 2, 63, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        BarcodeSymbol s =
            reports::EncodeLinearBarcode(QString::fromLatin1(c.type), QString::fromLatin1(c.data), c.check, c.ratio);
        ASSERT_TRUE(s.error.isEmpty()) << s.error.toStdString();
        EXPECT_DOUBLE_EQ(s.width, c.width);
        if (c.text) {
            EXPECT_EQ(s.text.toStdString(), c.text);
        }
        // Bars never overlap and stay inside the code.
        double right = 0;
        for (const QRectF &b : s.bars) {
            EXPECT_GE(b.left(), 0);
            EXPECT_LE(b.right(), s.width + 1e-9);
            if (b.top() == 0 && b.height() == 1) {
                EXPECT_GE(b.left(), right - 1e-9);
                right = b.right();
            }
        }
    }
}

TEST(Barcodes, DataTheSymbologyRefusesIsNamed)
{
    struct Case {
        const char *type, *data, *reason;
    };
    const Case cases[] = {
        {"bcCodeEAN13", "5901234123458", "check digit"},
        {"bcCodeEAN13", "59012341234A", "digits only"},
        {"bcCodeEAN8", "123456789", "more than 8 digits"},
        {"bcCodeUPC_E0", "01234566", "check digit"},
        {"bcCode128C", "ABC", "digits only"},
        {"bcCode93", "abc", "Code 93"},
        {"bcCodeEAN128", "0107891234567890", "application identifier"},
        {"bcCode128", "Ω", "8859-1"},
        {"bcCodeNoSuchType", "1", "unknown barcode type"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        BarcodeSymbol s = reports::EncodeLinearBarcode(QString::fromLatin1(c.type), QString::fromUtf8(c.data), true, 2);
        EXPECT_TRUE(s.error.contains(QString::fromLatin1(c.reason))) << s.error.toStdString();
        EXPECT_TRUE(s.bars.empty());
    }
}

TEST(Barcodes, TwoDimensionalSizes)
{
    struct Case {
        const char *type, *data, *encoding, *level;
        int quietZone;
        double width, height; // modules
    };
    const std::string a17(17, 'a'), a18(18, 'a'), a15(15, 'a'), a7(7, 'a'), a8(8, 'a');
    const Case cases[] = {
        // QR versions by byte capacity: 17 bytes fit version 1 (21 modules) at level L, 7 at H
        {"bcCodeQR", a17.c_str(), "qrUTF8NoBOM", "ecL", 0, 21, 21},
        {"bcCodeQR", a18.c_str(), "qrUTF8NoBOM", "ecL", 0, 25, 25},
        {"bcCodeQR", a7.c_str(), "qrUTF8NoBOM", "ecH", 0, 21, 21},
        {"bcCodeQR", a8.c_str(), "qrUTF8NoBOM", "ecH", 0, 25, 25},
        // the byte-order mark takes three bytes of the capacity
        {"bcCodeQR", a15.c_str(), "qrUTF8NoBOM", "ecL", 0, 21, 21},
        {"bcCodeQR", a15.c_str(), "qrUTF8BOM", "ecL", 0, 25, 25},
        {"bcCodeQR", "hi", "qrAuto", "ecL", 2, 25, 25},   // with the quiet zone on each side
        {"bcCodeDataMatrix", "hello", "", "", 0, 12, 12}, // five codewords need the 12×12 size
        {"bcCodeAztec", "x", "", "", 0, 15, 15},          // compact, one layer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data + " " + c.encoding + " " + c.level);
        reports::Barcode2DOptions o;
        o.quietZone = c.quietZone;
        o.encoding = QString::fromLatin1(c.encoding);
        o.errorLevel = QString::fromLatin1(c.level);
        BarcodeSymbol s = reports::Encode2DBarcode(QString::fromLatin1(c.type), QString::fromUtf8(c.data), o);
        ASSERT_TRUE(s.error.isEmpty()) << s.error.toStdString();
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
    }
    // PDF417: 17-module codewords between start (17), row indicators and the 18-module stop;
    // every row three modules high.
    BarcodeSymbol pdf = reports::Encode2DBarcode(QStringLiteral("bcCodePDF417"), QStringLiteral("hello"), {});
    ASSERT_TRUE(pdf.error.isEmpty());
    EXPECT_EQ(int(pdf.width - 69) % 17, 0);
    EXPECT_EQ(int(pdf.height) % 3, 0);
}

// ---------------------------------------------------------------- in a report

struct Printed {
    std::vector<reports::PreparedItem> items;
    QStringList texts, warnings;
};

Printed prepare(const QString &objects, const QString &sql)
{
    Printed p;
    SqliteScript db;
    QString error;
    EXPECT_TRUE(db.run(sql, &error)) << error.toStdString();
    reports::ReportEngine engine;
    const QString xml = QStringLiteral("<TfrxReport><TfrxReportPage Name=\"P\">"
                                       "<TfrxMasterData Name=\"M\" Top=\"10\" Height=\"120\" DataSet=\"Codes\" "
                                       "DataSetName=\"Codes\">%1"
                                       "<TfrxMemoView Name=\"Label\" Left=\"400\" Width=\"200\" Height=\"18\" "
                                       "Text=\"Item [Codes.&#34;Name&#34;]\"/></TfrxMasterData>"
                                       "</TfrxReportPage></TfrxReport>")
                            .arg(objects);
    EXPECT_TRUE(engine.loadFromData(xml.toUtf8(), QStringLiteral("codes.fr3"), &error)) << error.toStdString();
    engine.setDataSet(QStringLiteral("Codes"), db.dataSet(QStringLiteral("Codes")));
    EXPECT_TRUE(engine.prepare({}, &error)) << error.toStdString();
    for (const reports::PreparedPage &page : engine.prepared().pages)
        for (const reports::PreparedItem &it : page.items)
            if (it.name != u"Label")
                p.items.push_back(it);
    for (int i = 0; i < engine.pageCount(); ++i)
        p.texts << engine.prepared().pageTexts(i);
    p.warnings = engine.warnings();
    return p;
}

TEST(BarcodeObjects, ObjectsTakeTheCodesSize)
{
    struct Case {
        const char *attrs;
        float width, height;
    };
    const char *const sql = "CREATE TABLE Codes(Name TEXT, Code TEXT); INSERT INTO Codes VALUES('a','590123412345');";
    const Case cases[] = {
        // 95 modules and the margin for the leading digit
        {"BarType=\"bcCodeEAN13\"", 103, 60},
        {"BarType=\"bcCodeEAN13\" ShowText=\"False\"", 95, 60},
        {"BarType=\"bcCodeEAN13\" ShowText=\"False\" Zoom=\"2\"", 190, 60},
        // turned: the code runs down the object
        {"BarType=\"bcCodeEAN13\" ShowText=\"False\" Rotation=\"90\"", 300, 95},
        {"BarType=\"bcCodeEAN13\" ShowText=\"False\" AutoSize=\"False\"", 300, 60},
        // start, six digit pairs and the check character, then the stop
        {"BarType=\"bcCode128C\" ShowText=\"False\"", 11 * 8 + 13, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attrs);
        Printed p = prepare(QStringLiteral("<TfrxBarCodeView Name=\"Bar\" Left=\"8\" Top=\"4\" Width=\"300\" "
                                           "Height=\"60\" Expression=\"&#60;Codes.&#34;Code&#34;&#62;\" %1/>")
                                .arg(QLatin1String(c.attrs)),
                            QString::fromLatin1(sql));
        ASSERT_EQ(p.items.size(), 1u);
        EXPECT_EQ(p.items[0].kind, reports::PreparedItem::Custom);
        EXPECT_FLOAT_EQ(p.items[0].w, c.width);
        EXPECT_FLOAT_EQ(p.items[0].h, c.height);
        EXPECT_FLOAT_EQ(p.items[0].x, 8);
        EXPECT_TRUE(p.warnings.isEmpty()) << p.warnings.join(u'\n').toStdString();
    }
}

TEST(BarcodeObjects, RefusedDataLeavesTheFrameAndTheReportPrints)
{
    Printed p = prepare(QStringLiteral("<TfrxBarCodeView Name=\"Bar\" Width=\"300\" Height=\"60\" Frame.Typ=\"15\" "
                                       "BarType=\"bcCodeEAN13\" DataSet=\"Codes\" DataSetName=\"Codes\" "
                                       "DataField=\"Code\"/>"),
                        QStringLiteral("CREATE TABLE Codes(Name TEXT, Code TEXT);"
                                       "INSERT INTO Codes VALUES('good','590123412345'),('bad check','5901234123458'),"
                                       "('letters','59012341234X'),('empty',''),('after','4006381333931');"));
    ASSERT_EQ(p.items.size(), 5u);
    const reports::PreparedItem::Kind kinds[] = {reports::PreparedItem::Custom, reports::PreparedItem::Box,
                                                 reports::PreparedItem::Box, reports::PreparedItem::Box,
                                                 reports::PreparedItem::Custom};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(p.items[i].kind, kinds[i]) << "row " << i;
    EXPECT_FLOAT_EQ(p.items[1].w, 300); // the object's own frame
    EXPECT_TRUE(ContainsInOrder(p.texts.join(u'\n'),
                                {QStringLiteral("Item good"), QStringLiteral("Item bad check"),
                                 QStringLiteral("Item letters"), QStringLiteral("Item after")}));
    const QString w = p.warnings.join(u'\n');
    EXPECT_TRUE(w.contains(QStringLiteral("Bar: wrong check digit in \"5901234123458\" (7 expected)")))
        << w.toStdString();
    EXPECT_TRUE(w.contains(QStringLiteral("Bar: \"59012341234X\" is not a number"))) << w.toStdString();
    EXPECT_EQ(p.warnings.size(), 2); // an empty value is no fault

    // A column of bad codes: a few examples and a count, not a line per record.
    QString rows;
    for (int i = 0; i < 50; ++i)
        rows += QStringLiteral("%1('r%2','12345X%2')").arg(i ? QStringLiteral(",") : QString()).arg(i);
    p = prepare(QStringLiteral("<TfrxBarCodeView Name=\"Bar\" Width=\"300\" Height=\"60\" BarType=\"bcCodeEAN13\" "
                               "DataSet=\"Codes\" DataSetName=\"Codes\" DataField=\"Code\"/>"),
                QStringLiteral("CREATE TABLE Codes(Name TEXT, Code TEXT); INSERT INTO Codes VALUES %1;").arg(rows));
    ASSERT_EQ(p.warnings.size(), 4) << p.warnings.join(u'\n').toStdString();
    EXPECT_EQ(p.warnings.last(), QStringLiteral("Bar: 47 more values could not be drawn"));
}

TEST(BarcodeObjects, TwoDimensionalObjectReadsItsOptions)
{
    struct Case {
        const char *attrs;
        float side;
    };
    const char *const sql = "CREATE TABLE Codes(Name TEXT, Code TEXT); INSERT INTO Codes VALUES('a','hi');";
    const Case cases[] = {
        {"BarType=\"bcCodeQR\" BarProperties.PixelSize=\"4\" ShowText=\"False\"", 84},
        {"BarType=\"bcCodeQR\" BarProperties.PixelSize=\"2\" BarProperties.QuietZone=\"2\" ShowText=\"False\"", 50},
        {"BarType=\"bcCodeQR\" BarProperties.PixelSize=\"4\" Zoom=\"2\" ShowText=\"False\"", 168},
        {"BarType=\"bcCodeAztec\" BarProperties.PixelSize=\"1\" ShowText=\"False\"", 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attrs);
        Printed p = prepare(QStringLiteral("<TfrxBarcode2DView Name=\"Q\" Width=\"10\" Height=\"10\" "
                                           "Expression=\"&#60;Codes.&#34;Code&#34;&#62;\" %1/>")
                                .arg(QLatin1String(c.attrs)),
                            QString::fromLatin1(sql));
        ASSERT_EQ(p.items.size(), 1u);
        EXPECT_EQ(p.items[0].kind, reports::PreparedItem::Custom);
        EXPECT_FLOAT_EQ(p.items[0].w, c.side);
        EXPECT_FLOAT_EQ(p.items[0].h, c.side);
    }
    // Without data the designer's HexData (UTF-16LE) is the text.
    Printed hex =
        prepare(QStringLiteral("<TfrxBarcode2DView Name=\"Q\" Width=\"10\" Height=\"10\" ShowText=\"False\" "
                               "BarProperties.PixelSize=\"1\" HexData=\"31003200330034003500360037003800\"/>"),
                QString::fromLatin1(sql));
    ASSERT_EQ(hex.items.size(), 1u);
    EXPECT_EQ(hex.items[0].kind, reports::PreparedItem::Custom);
    EXPECT_FLOAT_EQ(hex.items[0].w, 21);
}

} // namespace
