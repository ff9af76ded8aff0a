// A POP3 session against the test's own server: the password only over TLS (STLS or implicit),
// the server's certificate checked, the commands and their answers, deletions at QUIT, and
// servers that fail.
#include "util/Pop3Client.h"
#include "support/MailSamples.h"
#include "support/NetTestServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace mailsamples;

class Pop3Client : public ::testing::Test {
protected:
    Pop3Config config(const Pop3TestServer &server, bool implicitTls = false)
    {
        Pop3Config c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = server.port();
        c.implicitTls = implicitTls;
        c.username = QStringLiteral("reader");
        c.password = QStringLiteral("s3cret");
        c.tls.caFile = pki.caFile;
        c.plainPasswordHint = QStringLiteral("(hint)");
        c.readTimeoutMs = 1000;
        return c;
    }
    QTemporaryDir dir;
    TestPki pki{dir.path()};
};

TEST_F(Pop3Client, ReadsAndDeletesOverStls)
{
    Pop3TestServer server(pki, {Invoice, Cyrillic1251, Truncated}, {});
    {
        Pop3Session s(config(server));
        ASSERT_TRUE(s.connect().ok);
        int count = 0;
        qint64 size = 0;
        ASSERT_TRUE(s.stat(count, size).ok);
        EXPECT_EQ(count, 3);
        qint64 bytes = 0;
        ASSERT_TRUE(s.size(2, bytes).ok);
        EXPECT_EQ(bytes, server.messages().at(1).size());
        EXPECT_EQ(size,
                  server.messages().at(0).size() + server.messages().at(1).size() + bytes * 0
                      + server.messages().at(2).size());

        // The message as the server holds it, dot-stuffing undone.
        const Pop3Result r = s.retrieve(2);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.data, server.messages().at(1));
        const Pop3Result top = s.top(1, 0);
        ASSERT_TRUE(top.ok);
        EXPECT_TRUE(top.data.startsWith("Return-Path:"));
        EXPECT_FALSE(top.data.contains("--outer-b"));

        // Numbers the mail box does not hold are refused without asking the server (whose
        // refusal would end the connection with QUIT), and the session stands.
        ASSERT_TRUE(s.remove(1).ok);
        for (const int n : {0, 1, 4, -1}) {
            const Pop3Result missing = s.retrieve(n);
            EXPECT_FALSE(missing.ok);
            EXPECT_TRUE(missing.refused);
            EXPECT_FALSE(missing.sessionEnded);
        }
        EXPECT_EQ(s.top(1, 0).message, QStringLiteral("Message 1 is marked for deletion."));
        EXPECT_EQ(s.remove(4).message, QStringLiteral("There is no message 4 in the mail box."));
        ASSERT_TRUE(s.stat(count, size).ok);
        EXPECT_EQ(count, 2);
        EXPECT_TRUE(s.retrieve(3).ok);
        EXPECT_EQ(server.messages().size(), 3); // not before QUIT
    }
    EXPECT_EQ(server.messages().size(), 2);
    EXPECT_EQ(server.messages().value(0), Pop3TestServer(pki, {Cyrillic1251}, {}).messages().value(0));

    // One connection for the whole session, logged in once, and over TLS.
    const QList<QPair<QByteArray, bool>> logins = server.logins();
    ASSERT_EQ(logins.size(), 2);
    EXPECT_TRUE(logins.at(0).second && logins.at(1).second);
    const QList<QByteArray> commands = server.commands();
    EXPECT_EQ(commands.count("STLS"), 1);
    EXPECT_EQ(commands.count("QUIT"), 1);
    EXPECT_FALSE(commands.contains("RETR 4"));
    EXPECT_TRUE(commands.contains("TOP 1 0"));
    EXPECT_TRUE(commands.contains("DELE 1"));
    EXPECT_EQ(commands.last(), "QUIT");
}

// curl ends the connection, with QUIT, when the server refuses a command: without marked
// messages the session goes on over a new connection; with them the server has deleted them
// and numbers the rest anew, so the session is over.
TEST_F(Pop3Client, ServerRefusal)
{
    Pop3TestServer::Options o;
    o.refuseRetr = 2;
    Pop3TestServer server(pki, {Invoice, Cyrillic1251, Truncated}, o);
    Pop3Session s(config(server));
    ASSERT_TRUE(s.connect().ok);
    Pop3Result r = s.retrieve(2);
    EXPECT_TRUE(r.refused);
    EXPECT_FALSE(r.sessionEnded);
    EXPECT_EQ(r.message, QStringLiteral("The mail server refused RETR: message is locked"));
    EXPECT_TRUE(s.retrieve(3).ok);
    ASSERT_TRUE(s.remove(1).ok);
    r = s.retrieve(2);
    EXPECT_TRUE(r.refused);
    EXPECT_TRUE(r.sessionEnded);
    EXPECT_EQ(server.messages().size(), 2);
}

TEST_F(Pop3Client, ImplicitTls)
{
    Pop3TestServer::Options o;
    o.implicitTls = true;
    o.offerStls = false;
    Pop3TestServer server(pki, {Cyrillic1251}, o);
    Pop3Session s(config(server, true));
    int count = 0;
    qint64 size = 0;
    const Pop3Result r = s.stat(count, size);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(server.logins().value(0).second);
}

TEST_F(Pop3Client, PasswordNeverInClearUnlessAllowed)
{
    Pop3TestServer::Options o;
    o.offerStls = false;
    Pop3TestServer server(pki, {Cyrillic1251}, o);
    {
        Pop3Session s(config(server));
        const Pop3Result r = s.connect();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, NetErrorKind::Tls);
        EXPECT_TRUE(r.message.contains(QStringLiteral("password was not sent"))) << r.message.toStdString();
        EXPECT_TRUE(r.message.endsWith(QStringLiteral("(hint)")));
        EXPECT_TRUE(server.logins().isEmpty());
    }
    Pop3Config allowed = config(server);
    allowed.allowPlainPassword = true;
    Pop3Session s(allowed);
    EXPECT_TRUE(s.connect().ok);
    ASSERT_EQ(server.logins().size(), 2);
    EXPECT_FALSE(server.logins().at(1).second);
}

TEST_F(Pop3Client, CertificateChecked)
{
    Pop3TestServer server(pki, {Cyrillic1251}, {});
    Pop3Config c = config(server);
    c.tls.caFile.clear();
    c.tls.verifyHint = QStringLiteral("(where to set it)");
    const Pop3Result untrusted = Pop3Session(c).connect();
    EXPECT_FALSE(untrusted.ok);
    EXPECT_EQ(untrusted.error, NetErrorKind::TlsVerify);
    EXPECT_TRUE(untrusted.message.endsWith(QStringLiteral("(where to set it)")));
    EXPECT_TRUE(server.logins().isEmpty());

    Pop3TestServer::Options o;
    o.wrongName = true;
    Pop3TestServer other(pki, {Cyrillic1251}, o);
    EXPECT_EQ(Pop3Session(config(other)).connect().error, NetErrorKind::TlsVerify);
    c = config(other);
    c.tls.verify = false;
    EXPECT_TRUE(Pop3Session(c).connect().ok);
}

TEST_F(Pop3Client, FailingServers)
{
    Pop3TestServer server(pki, {}, {});
    Pop3Config c = config(server);
    c.password = QStringLiteral("wrong");
    const Pop3Result denied = Pop3Session(c).connect();
    EXPECT_FALSE(denied.ok);
    EXPECT_TRUE(denied.loginDenied);
    EXPECT_TRUE(denied.message.contains(QStringLiteral("invalid user name or password")))
        << denied.message.toStdString();

    Pop3TestServer::Options o;
    o.silent = true;
    Pop3TestServer silent(pki, {}, o);
    const Pop3Result timedOut = Pop3Session(config(silent)).connect();
    EXPECT_EQ(timedOut.error, NetErrorKind::Timeout) << timedOut.message.toStdString();

    int closedPort = 0;
    {
        Pop3TestServer gone(pki, {}, {});
        closedPort = gone.port();
    }
    c = config(server);
    c.port = closedPort;
    const Pop3Result refused = Pop3Session(c).connect();
    EXPECT_EQ(refused.error, NetErrorKind::Connect) << refused.message.toStdString();

    c.host.clear();
    EXPECT_EQ(Pop3Session(c).connect().message, QStringLiteral("No mail server is given."));
}

} // namespace
