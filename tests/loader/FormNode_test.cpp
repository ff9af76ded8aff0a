// Reading forms.xml: the scanner for plain files and the stream reader behind it build the
// same tree; what the scanner does not take (other encodings, document types, errors) goes
// to the stream reader with its message.
#include "loader/FormNode.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

namespace {

// The scanner either builds the stream reader's tree or passes the document on.
void expectAgreement(const QByteArray &doc, bool scannerTakesIt)
{
    FormNode scanned, streamed;
    QString error;
    const bool scannedOk = ScanFormsXml(doc, scanned);
    const bool streamedOk = ParseFormsXmlStream(doc, streamed, &error);
    EXPECT_EQ(scannedOk, scannerTakesIt) << doc.toStdString();
    if (scannedOk) {
        ASSERT_TRUE(streamedOk) << doc.toStdString() << "\n" << error.toStdString();
        EXPECT_TRUE(scanned == streamed) << doc.toStdString();
    }
    FormNode viaEntry;
    QString entryError;
    EXPECT_EQ(ParseFormsXml(doc, viaEntry, &entryError), streamedOk) << doc.toStdString();
    EXPECT_EQ(entryError, streamedOk ? QString() : error);
    if (streamedOk)
        EXPECT_TRUE(viaEntry == streamed) << doc.toStdString();
}

TEST(FormsXml, ScannerAndStreamReaderAgree)
{
    const struct {
        const char *doc;
        bool scanned;
    } cases[] = {
        {"<main/>", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<main a='1'  b = \"2\"/>", true},
        {"<?xml version='1.0'?><!-- a comment --><main><frmA Caption=\"&lt;&amp;&gt;&quot;&apos;\"/></main>", true},
        {"<main x=\"line&#10;break &#x41;&#66; \xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2 \xF0\x9F\x98\x80\"/>", true},
        {"<main x=\"tab\there\r\nnew\rline\nend\"/>", true}, // white space in values becomes spaces
        {"<main>text &amp; more <a/> tail\n<!-- c --></main>\n<!-- after -->\n", true},
        {"<main><a><b><c d=\"1\"/></b></a><a/></main>", true},
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><main a=\"\xCA\xE8\xBF\xE2\"/>", false},
        {"<!DOCTYPE main [<!ENTITY e \"x\">]><main a=\"&e;\"/>", false},
        {"<main><![CDATA[ <x> ]]></main>", false},
        {"<main xmlns:o=\"urn:x\"><o:a/></main>", false},
        {"<main><?pi data?></main>", false},
        {"<main a=\"1\" a=\"2\"/>", false}, // repeated attribute: the stream reader's error
        {"<main a=\"1\"b=\"2\"/>", false},  // no space between attributes
        {"<main><a></b></main>", false},    // mismatched end tag
        {"<main a=\"x<y\"/>", false},       // '<' in a value
        {"<main a=\"&nope;\"/>", false},    // unknown entity
        {"<main a=\"&#0;\"/>", false},      // not an XML character
        {"<main a=\"&#x41\t;\"/>", false},  // only digits in a reference
        {"<main>&#x41 ;&#0x41;&#+65;</main>", false},
        {"<main>]]></main>", false},
        {"<main><!-- a -- b --></main>", false},
        {"<main/><second/>", false},
        {"<main>", false},
        {"", false},
        {"  text before <main/>", false},
        {"<main a=\"\xFF\"/>", false},         // not UTF-8
        {"<main a=\"\xEF\xBF\xBF\"/>", false}, // U+FFFF
        {"<m\xC3\xA9in/>", false},             // non-ASCII names go to the stream reader
    };
    for (const auto &c : cases)
        expectAgreement(QByteArray(c.doc), c.scanned);
}

TEST(FormsXml, DeepNestingGoesToTheStreamReadersError)
{
    QByteArray doc;
    for (int i = 0; i < MaxFormNesting + 5; ++i)
        doc += "<a>";
    for (int i = 0; i < MaxFormNesting + 5; ++i)
        doc += "</a>";
    FormNode root;
    QString error;
    EXPECT_FALSE(ParseFormsXml(doc, root, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nested too deeply"))) << error.toStdString();
}

// The example's forms file is read by the scanner, and thousands of damaged copies of it are
// either read the same way by both or passed on.
TEST(FormsXml, DamagedCopiesOfARealFileNeverReadDifferently)
{
    QFile f(QStringLiteral(ORVANTA_SOURCE_DIR "/examples/shop/forms.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    expectAgreement(original, true);
    const QByteArray alphabet = "<>/=\"'&;#x!-? \t\r\naZ09\xC3\xA9\xFF";
    QRandomGenerator rng(11);
    for (int round = 0; round < 3000; ++round) {
        QByteArray doc = original;
        const int edits = 1 + int(rng.bounded(3));
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = rng.bounded(doc.size());
            switch (rng.bounded(3)) {
            case 0: doc[at] = alphabet[rng.bounded(alphabet.size())]; break;
            case 1: doc.insert(at, alphabet[rng.bounded(alphabet.size())]); break;
            case 2: doc.remove(at, 1 + rng.bounded(4)); break;
            }
        }
        FormNode scanned, streamed;
        QString error;
        if (!ScanFormsXml(doc, scanned))
            continue;
        ASSERT_TRUE(ParseFormsXmlStream(doc, streamed, &error)) << "round " << round << ": " << error.toStdString();
        ASSERT_TRUE(scanned == streamed) << "round " << round;
    }
}

} // namespace
