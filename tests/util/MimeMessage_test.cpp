// Reading mail as mail programs write it: encoded header words in several charsets, folded
// headers, nested multiparts, transfer encodings, file names, and damaged messages.
#include "util/MimeMessage.h"
#include "support/MailSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace mailsamples;

TEST(MimeMessage, NestedMultipartWithAttachment)
{
    const MimeMessage m = ParseMimeMessage(Invoice);
    EXPECT_EQ(m.from.name, QStringLiteral("Марія Петренко"));
    EXPECT_EQ(m.from.address, QStringLiteral("maria@example.test"));
    // Two Windows-1251 words over a folded line join without the blank between them.
    EXPECT_EQ(m.subject, QStringLiteral("Счёт №5 от 12.12"));
    ASSERT_EQ(m.to.size(), 2);
    EXPECT_EQ(m.to.at(1).name, QStringLiteral("Doe, John"));
    EXPECT_EQ(m.to.at(1).address, QStringLiteral("john@example.test"));
    EXPECT_EQ(m.to.at(1).text(), QStringLiteral("\"Doe, John\" <john@example.test>"));
    ASSERT_EQ(m.cc.size(), 1);
    EXPECT_EQ(m.cc.at(0).address, QStringLiteral("accounts@example.test"));
    EXPECT_EQ(m.cc.at(0).name, QStringLiteral("Accounts"));
    EXPECT_EQ(m.date.toUTC(), QDateTime(QDate(2026, 12, 12), QTime(8, 30), Qt::UTC));
    EXPECT_TRUE(m.contentType.startsWith(QStringLiteral("multipart/mixed;")));
    EXPECT_TRUE(m.body.isEmpty());

    ASSERT_EQ(m.parts.size(), 3);
    const MimePart &plain = m.parts.at(0);
    EXPECT_TRUE(plain.isText);
    EXPECT_EQ(plain.contentType, QStringLiteral("text/plain"));
    // Soft line breaks join, even one that splits a character's bytes.
    EXPECT_EQ(plain.text(), QStringLiteral("Добрий день! Рахунок у вкладенні.\r\nСума: 1 200,00 грн — до сплати."));
    const MimePart &html = m.parts.at(1);
    EXPECT_TRUE(html.isText);
    EXPECT_EQ(html.contentType, QStringLiteral("text/html"));
    EXPECT_EQ(html.text(), QStringLiteral("<p>Добрий день! Рахунок у вкладенні.</p>"));
    const MimePart &pdf = m.parts.at(2);
    EXPECT_FALSE(pdf.isText);
    EXPECT_EQ(pdf.contentType, QStringLiteral("application/pdf"));
    EXPECT_EQ(pdf.fileName, QStringLiteral("Рахунок №5.pdf"));
    EXPECT_EQ(pdf.disposition, QStringLiteral("attachment"));
    EXPECT_EQ(pdf.data, InvoicePdf());
}

TEST(MimeMessage, SinglePartIsTheBody)
{
    const MimeMessage m = ParseMimeMessage(Cyrillic1251);
    EXPECT_EQ(m.subject, QStringLiteral("Привет, мир"));
    EXPECT_EQ(m.from.name, QStringLiteral("Petrenko, Olena"));
    EXPECT_EQ(m.date.toUTC(), QDateTime(QDate(2026, 12, 11), QTime(8, 5, 9), Qt::UTC));
    EXPECT_TRUE(m.parts.isEmpty());
    EXPECT_EQ(m.body, QStringLiteral("Привет!\r\n.Заказ № 7\r\n\r\n--\r\nОлена"));
}

TEST(MimeMessage, FileNamesAndPartsWithoutHeaders)
{
    const MimeMessage m = ParseMimeMessage(Hostile);
    ASSERT_EQ(m.parts.size(), 3);
    EXPECT_TRUE(m.parts.at(0).isText);
    EXPECT_EQ(m.parts.at(0).text(), QStringLiteral("plain text without headers"));
    EXPECT_FALSE(m.parts.at(1).isText);
    EXPECT_EQ(m.parts.at(1).fileName, QStringLiteral("../../evil.sh")); // the reader keeps it as written
    EXPECT_EQ(m.parts.at(1).data, QByteArray("#!/bin/sh\n"));
    // A text part with a file name is an attachment.
    EXPECT_FALSE(m.parts.at(2).isText);
    EXPECT_EQ(m.parts.at(2).fileName, QStringLiteral("C:\\temp\\notes.txt"));
    EXPECT_EQ(m.parts.at(2).data, QByteArray("notes"));
}

TEST(MimeMessage, HeadersOnly)
{
    const MimeMessage m = ParseMimeMessage(Invoice, true);
    EXPECT_EQ(m.subject, QStringLiteral("Счёт №5 от 12.12"));
    EXPECT_EQ(m.header(QStringLiteral("message-id")), QStringLiteral("<inv-5@example.test>"));
    EXPECT_TRUE(m.parts.isEmpty());
    EXPECT_TRUE(m.body.isEmpty());
}

TEST(MimeMessage, EncodedWords)
{
    const struct {
        const char *raw;
        QString text;
    } cases[] = {
        {"=?UTF-8?B?0J/RgNC40LLRltGC?=", QStringLiteral("Привіт")},
        {"=?utf-8?q?caf=C3=A9_au_lait?=", QStringLiteral("café au lait")},
        // A character's bytes split over two words of one charset.
        {"=?utf-8?B?0J8=?= =?utf-8?B?0YA=?=", QStringLiteral("Пр")},
        // The blank between a word and plain text stays; between two words it goes.
        {"Re: =?windows-1251?Q?=CF=F0=E8?= =?koi8-r?Q?=D7=C5?= end", QStringLiteral("Re: Приве end")},
        {"=?iso-8859-5?B?v+DY?=", QStringLiteral("При")},
        // Language tag (RFC 2231) on the charset.
        {"=?utf-8*uk?Q?=D1=97?=", QStringLiteral("ї")},
        // Broken words are kept as written; an unknown charset is read as UTF-8.
        {"=?utf-8?X?abc?= =?utf-8?B?", QStringLiteral("=?utf-8?X?abc?= =?utf-8?B?")},
        {"=?no-such-charset?Q?ok?=", QStringLiteral("ok")},
        // Raw 8-bit bytes: UTF-8 when valid, Latin-1 otherwise.
        {"Gr\xc3\xbc\xc3\x9f", QStringLiteral("Grüß")},
        {"Gr\xfc\xdf", QStringLiteral("Grüß")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeHeaderText(c.raw), c.text) << c.raw;
}

TEST(MimeMessage, AddressLists)
{
    const QList<MimeAddress> list = ParseAddressList(
        "\"Shop \\\"Main\\\"\" <shop@example.test>, plain@example.test, Team: a@example.test, b@example.test;,"
        " =?utf-8?B?0J7Qu9C10L3QsA==?= <olena@example.test>");
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list.at(0).name, QStringLiteral("Shop \"Main\""));
    EXPECT_EQ(list.at(1).address, QStringLiteral("plain@example.test"));
    EXPECT_EQ(list.at(1).text(), QStringLiteral("plain@example.test"));
    EXPECT_EQ(list.at(2).address, QStringLiteral("a@example.test"));
    EXPECT_EQ(list.at(3).address, QStringLiteral("b@example.test"));
    EXPECT_EQ(list.at(4).name, QStringLiteral("Олена"));
    EXPECT_EQ(list.at(4).text(), QStringLiteral("Олена <olena@example.test>"));
}

TEST(MimeMessage, QuotedPrintable)
{
    EXPECT_EQ(DecodeQuotedPrintable("a=3Db=\r\nc= \r\nd=XYe=4"), QByteArray("a=bcd=XYe=4"));
    EXPECT_EQ(DecodeQuotedPrintable("tail="), QByteArray("tail"));
}

TEST(MimeMessage, TruncatedMessageGivesWhatItHas)
{
    const MimeMessage m = ParseMimeMessage(Truncated);
    EXPECT_EQ(m.subject, QStringLiteral("cut оф"));
    ASSERT_EQ(m.parts.size(), 2);
    EXPECT_EQ(m.parts.at(0).text(), QStringLiteral("before the cut"));
    EXPECT_EQ(m.parts.at(1).fileName, QStringLiteral("pic.png"));
    EXPECT_TRUE(m.parts.at(1).data.startsWith("\x89PNG\r\n\x1a\n"));
}

// Every prefix of every sample, and each with a byte flipped along the way, reads without
// failing; a prefix that keeps the whole header keeps the subject.
TEST(MimeMessage, EveryTruncationReads)
{
    for (const QByteArray &sample : {Invoice, Cyrillic1251, Hostile, Truncated}) {
        const MimeMessage whole = ParseMimeMessage(sample);
        const qsizetype headerEnd = sample.indexOf("\n\n");
        for (qsizetype n = 0; n <= sample.size(); ++n) {
            const MimeMessage m = ParseMimeMessage(sample.left(n));
            if (n > headerEnd + 1) {
                EXPECT_EQ(m.subject, whole.subject) << n;
            }
            QByteArray damaged = sample;
            damaged[n % sample.size()] = char(damaged.at(n % sample.size()) ^ (n % 2 ? 0x80 : '\n'));
            ParseMimeMessage(damaged.left(n));
        }
    }
}

TEST(MimeMessage, DeepNestingStaysBounded)
{
    QByteArray deep = "Content-Type: multipart/mixed; boundary=b0\n\n";
    for (int i = 1; i < 5000; ++i)
        deep += "--b" + QByteArray::number(i - 1) + "\nContent-Type: multipart/mixed; boundary=b"
            + QByteArray::number(i) + "\n\n";
    deep += "--b4999\n\ninnermost\n";
    const MimeMessage m = ParseMimeMessage(deep);
    ASSERT_EQ(m.parts.size(), 1); // the nesting too deep to follow is one opaque part
    EXPECT_TRUE(m.parts.at(0).contentType.startsWith(QStringLiteral("multipart/")));
}

} // namespace
