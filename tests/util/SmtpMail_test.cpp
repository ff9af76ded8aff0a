// Mail over SMTP against the test's own server: STARTTLS before the password, implicit TLS,
// the refusal to send a password in clear, and the message as the server receives it.
#include "util/SmtpMail.h"
#include "support/NetTestServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The parts of a received message: headers (lower-case names) and body.
struct Part {
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

Part parsePart(const QByteArray &text)
{
    Part p;
    const qsizetype end = text.indexOf("\r\n\r\n");
    QByteArray last;
    for (const QByteArray &line : text.left(end).split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if ((l.startsWith(' ') || l.startsWith('\t')) && !last.isEmpty()) {
            p.headers[last] += l.trimmed(); // a folded header goes on
            continue;
        }
        last = l.left(l.indexOf(':')).toLower();
        p.headers[last] = l.mid(l.indexOf(':') + 1).trimmed();
    }
    p.body = text.mid(end + 4);
    return p;
}

QList<Part> subParts(const Part &message)
{
    const QByteArray type = message.headers.value("content-type");
    const QByteArray boundary = type.mid(type.indexOf("boundary=\"") + 10).split('"').value(0);
    QList<Part> parts;
    const QList<QByteArray> chunks = message.body.split('\n');
    QByteArray current;
    bool inside = false;
    for (const QByteArray &line : chunks) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (l == "--" + boundary || l == "--" + boundary + "--") {
            if (inside)
                parts << parsePart(current);
            current.clear();
            inside = l == "--" + boundary;
            continue;
        }
        if (inside)
            current += line + '\n';
    }
    return parts;
}

QString decodeWords(const QByteArray &header)
{
    QString out;
    static const QRegularExpression word(QStringLiteral("=\\?utf-8\\?B\\?([^?]*)\\?="));
    auto it = word.globalMatch(QString::fromLatin1(header));
    if (!it.hasNext())
        return QString::fromUtf8(header);
    while (it.hasNext())
        out += QString::fromUtf8(QByteArray::fromBase64(it.next().captured(1).toLatin1()));
    return out;
}

class SmtpMailTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TestPki pki{dir.path()};
    SmtpConfig config()
    {
        SmtpConfig c;
        c.host = QStringLiteral("127.0.0.1");
        c.username = QStringLiteral("mailer");
        c.password = QStringLiteral("s3cret");
        c.tls.caFile = pki.caFile;
        c.plainPasswordHint = QStringLiteral("(see plainpassword)");
        return c;
    }
    MailMessage message()
    {
        MailMessage m;
        m.from = QStringLiteral("shop@example.org");
        m.to = {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")};
        m.subject = QStringLiteral("Счёт № 12");
        m.body = QStringLiteral("Здравствуйте!\nLine two.\n.starts with a dot");
        return m;
    }
    QString writeFile(const QString &name, const QByteArray &data)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    }
};

TEST(MailRecipients, SemicolonListsKeepOnlyAddresses)
{
    const struct {
        const char *text;
        QStringList expected;
    } cases[] = {
        {"a@x.org; b@y.org;word", {"a@x.org", "b@y.org"}},
        {" one@x.org ", {"one@x.org"}},
        {"word", {"word"}}, // without ";" the text is taken as it is
        {";;", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MailRecipients(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(SmtpMailTest, StartTlsComesBeforeThePasswordAndTheMessageArrivesWhole)
{
    SmtpTestServer server(pki, {});
    SmtpConfig c = config();
    c.port = server.port();
    MailMessage m = message();
    static const char bytes[] = "\x00\x01\xff PDF bytes\r\n.\r\n";
    const QByteArray binary(bytes, sizeof bytes - 1);
    m.attachments = {writeFile(QStringLiteral("invoice.pdf"), binary),
                     writeFile(QStringLiteral("заметка.txt"), "note")};

    const SmtpResult r = SendMailMessage(c, m);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_EQ(server.auths().size(), 1);
    EXPECT_TRUE(server.auths()[0].second) << "the password went out before STARTTLS";
    EXPECT_TRUE(server.authenticated());
    ASSERT_EQ(server.mails().size(), 1);
    const SmtpTestServer::Mail mail = server.mails()[0];
    EXPECT_EQ(mail.from, "<shop@example.org>");
    EXPECT_EQ(mail.recipients, (QList<QByteArray>{"<a@example.org>", "<b@example.org>"}));

    const Part whole = parsePart(mail.data);
    EXPECT_EQ(decodeWords(whole.headers.value("subject")), QStringLiteral("Счёт № 12"));
    EXPECT_EQ(whole.headers.value("from"), "shop@example.org");
    EXPECT_EQ(whole.headers.value("to"), "a@example.org, b@example.org");
    const QList<Part> parts = subParts(whole);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].headers.value("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(parts[0].headers.value("content-transfer-encoding"), "8bit");
    EXPECT_EQ(QString::fromUtf8(parts[0].body), QStringLiteral("Здравствуйте!\r\nLine two.\r\n.starts with a dot\r\n"));
    EXPECT_TRUE(parts[1].headers.value("content-disposition").contains("filename=\"invoice.pdf\""));
    EXPECT_EQ(QByteArray::fromBase64(parts[1].body), binary);
    EXPECT_EQ(decodeWords(parts[2].headers.value("content-disposition").split('"').value(1)),
              QStringLiteral("заметка.txt"));
    EXPECT_EQ(QByteArray::fromBase64(parts[2].body), "note");
}

TEST_F(SmtpMailTest, AMessageWithoutAttachmentsIsPlainText)
{
    SmtpTestServer server(pki, {});
    SmtpConfig c = config();
    c.port = server.port();
    MailMessage m = message();
    m.subject = QStringLiteral("Plain\r\nBcc: injected@example.org");
    ASSERT_TRUE(SendMailMessage(c, m).ok);
    ASSERT_EQ(server.mails().size(), 1);
    const Part whole = parsePart(server.mails()[0].data);
    EXPECT_EQ(whole.headers.value("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(whole.headers.value("subject"), "Plain Bcc: injected@example.org");
    EXPECT_FALSE(whole.headers.contains("bcc"));
    EXPECT_TRUE(whole.body.startsWith("\xd0\x97")); // the body's first letter, in UTF-8
}

TEST_F(SmtpMailTest, ImplicitTlsFromTheFirstByte)
{
    SmtpTestServer::Options o;
    o.implicitTls = true;
    SmtpTestServer server(pki, o);
    SmtpConfig c = config();
    c.port = server.port();
    c.implicitTls = true;
    const SmtpResult r = SendMailMessage(c, message());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_EQ(server.auths().size(), 1);
    EXPECT_TRUE(server.auths()[0].second);
    EXPECT_TRUE(ImplicitTlsPort(465));
    EXPECT_FALSE(ImplicitTlsPort(587));
    EXPECT_FALSE(ImplicitTlsPort(25));
}

TEST_F(SmtpMailTest, APasswordIsNotSentWithoutTlsUnlessAllowed)
{
    SmtpTestServer::Options o;
    o.offerStartTls = false;
    SmtpTestServer server(pki, o);
    SmtpConfig c = config();
    c.port = server.port();

    const SmtpResult refused = SendMailMessage(c, message());
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("password was not sent"))) << refused.message.toStdString();
    EXPECT_TRUE(refused.message.endsWith(QStringLiteral("(see plainpassword)")));
    EXPECT_TRUE(server.auths().isEmpty());
    EXPECT_TRUE(server.mails().isEmpty());

    c.allowPlainPassword = true;
    const SmtpResult allowed = SendMailMessage(c, message());
    ASSERT_TRUE(allowed.ok) << allowed.message.toStdString();
    ASSERT_EQ(server.auths().size(), 1);
    EXPECT_FALSE(server.auths()[0].second);

    // Without a user name there is no password to protect.
    c.allowPlainPassword = false;
    c.username.clear();
    EXPECT_TRUE(SendMailMessage(c, message()).ok);
    EXPECT_EQ(server.mails().size(), 2);
}

TEST_F(SmtpMailTest, FailuresAreReported)
{
    SmtpTestServer server(pki, {});
    SmtpConfig c = config();
    c.port = server.port();

    SmtpConfig wrongPassword = c;
    wrongPassword.password = QStringLiteral("guess");
    EXPECT_FALSE(SendMailMessage(wrongPassword, message()).ok);
    EXPECT_EQ(server.auths().size(), 1);

    SmtpConfig untrusted = c;
    untrusted.tls.caFile.clear();
    untrusted.tls.verifyHint = QStringLiteral("(see cafile)");
    const SmtpResult r = SendMailMessage(untrusted, message());
    EXPECT_EQ(r.error, NetErrorKind::TlsVerify) << r.message.toStdString();
    EXPECT_TRUE(r.message.endsWith(QStringLiteral("(see cafile)")));
    EXPECT_EQ(server.auths().size(), 1); // nothing more went to an unverified server

    MailMessage noRecipient = message();
    noRecipient.to.clear();
    EXPECT_FALSE(SendMailMessage(c, noRecipient).ok);
    MailMessage badAddress = message();
    badAddress.to = {QStringLiteral("a@example.org>\r\nRCPT TO:<b@example.org")};
    EXPECT_FALSE(SendMailMessage(c, badAddress).ok);
    EXPECT_TRUE(server.mails().isEmpty());
}

TEST_F(SmtpMailTest, AServerThatNeverGreetsTimesOut)
{
    SmtpTestServer::Options o;
    o.silent = true;
    SmtpTestServer server(pki, o);
    SmtpConfig c = config();
    c.port = server.port();
    const SmtpResult r = SendMailMessage(c, message());
    EXPECT_EQ(r.error, NetErrorKind::Timeout) << r.message.toStdString();
    EXPECT_EQ(r.message, QStringLiteral("Read timed out."));
}

} // namespace
