// The HTTP client against servers of the test's own on 127.0.0.1: redirects and cookies, form
// posts, downloads that fail midway, and TLS with an authority the test makes.
#include "util/HttpClient.h"
#include "support/NetTestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(HttpEncode, EncodesUtf8TheWayHtmlFormsDo)
{
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"abcXYZ019", "abcXYZ019"},
        {"*@._-$!'()", "*@._-$!'()"},
        {"a b", "a+b"},
        {"a+b&c=d/e?f#g%h", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25h"},
        {"Привет", "%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82"},
        {"€ \r\n", "%E2%82%AC+%0D%0A"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HttpEncode(QString::fromUtf8(c.text)).toStdString(), c.expected) << c.text;
    EXPECT_EQ(FormEncodeLines({QStringLiteral("name=Jürgen X"), QStringLiteral("q=a=b&c"), QStringLiteral("flag")}),
              "name=J%C3%BCrgen+X&q=a%3Db%26c&flag");
}

class HttpClientTest : public ::testing::Test {
protected:
    NetConfig config;
    HttpClient client;
};

TEST_F(HttpClientTest, FollowsRedirectsAndKeepsCookiesForItsLife)
{
    HttpTestServer web([](const HttpTestRequest &r) {
        if (r.target == "/login")
            return HttpTestReply{302, "", {"Location: /home", "Set-Cookie: session=abc123; Path=/"}};
        if (r.target == "/elsewhere")
            return HttpTestReply{302, "", {"Location: file:///etc/hostname"}};
        if (r.target == "/home" || r.target == "/again")
            return HttpTestReply{200, "cookie: " + r.headers.value("cookie")};
        return HttpTestReply{404, "no"};
    });
    const HttpResponse first = client.get(web.base() + "/login", config);
    ASSERT_TRUE(first.ok()) << first.message.toStdString();
    EXPECT_EQ(first.body, "cookie: session=abc123");
    EXPECT_EQ(client.get(web.base() + "/again", config).body, "cookie: session=abc123");
    // A redirect leads to web addresses only.
    const HttpResponse local = client.get(web.base() + "/elsewhere", config);
    EXPECT_FALSE(local.ok());
    EXPECT_TRUE(local.body.isEmpty());
    // Another client is another session.
    HttpClient other;
    EXPECT_EQ(other.get(web.base() + "/again", config).body, "cookie: ");
}

TEST_F(HttpClientTest, ErrorStatusesAndRefusedConnectionsAreErrors)
{
    HttpTestServer web([](const HttpTestRequest &) { return HttpTestReply{404, "missing page"}; });
    const HttpResponse notFound = client.get(web.base() + "/x", config);
    EXPECT_EQ(notFound.error, NetErrorKind::Http);
    EXPECT_EQ(notFound.message, QStringLiteral("HTTP/1.1 404 Test"));
    EXPECT_EQ(notFound.body, "missing page");

    int closedPort = 0;
    {
        HttpTestServer gone([](const HttpTestRequest &) { return HttpTestReply{}; });
        closedPort = QUrl(gone.base()).port();
    }
    const HttpResponse refused = client.get(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort), config);
    EXPECT_EQ(refused.error, NetErrorKind::Connect) << refused.message.toStdString();
    EXPECT_FALSE(refused.message.isEmpty());

    const HttpResponse scheme = client.get(QStringLiteral("file:///etc/passwd"), config);
    EXPECT_FALSE(scheme.ok());
    EXPECT_TRUE(scheme.body.isEmpty());
}

TEST_F(HttpClientTest, PostsTheFormAsGiven)
{
    HttpTestServer web([](const HttpTestRequest &r) {
        const bool good = r.method == "POST" && r.headers.value("content-type") == "application/x-www-form-urlencoded"
            && r.body == "user=J%C3%BCrgen&note=a+b%26c";
        return HttpTestReply{
            good ? 200 : 400, good ? "Привет" : "bad: " + r.body, {"Content-Type: text/plain; charset=utf-8"}};
    });
    const HttpResponse r =
        client.post(web.base() + "/form", "user=J%C3%BCrgen&note=a+b%26c", "application/x-www-form-urlencoded", config);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.text(), QStringLiteral("Привет"));
}

TEST_F(HttpClientTest, ResponsesAreDecodedByTheirCharset)
{
    HttpTestServer web([](const HttpTestRequest &r) {
        if (r.target == "/latin1")
            return HttpTestReply{200, "caf\xe9", {"Content-Type: text/html; charset=ISO-8859-1"}};
        return HttpTestReply{200, "caf\xc3\xa9", {"Content-Type: text/html"}};
    });
    EXPECT_EQ(client.get(web.base() + "/latin1", config).text(), QStringLiteral("café"));
    EXPECT_EQ(client.get(web.base() + "/utf8", config).text(), QStringLiteral("café"));
}

TEST_F(HttpClientTest, ADownloadIsWrittenOnlyWhenComplete)
{
    const QByteArray payload(100000, 'x');
    HttpTestServer web([&](const HttpTestRequest &r) {
        if (r.target == "/whole")
            return HttpTestReply{200, payload};
        if (r.target == "/cut") {
            HttpTestReply cut{200, payload};
            cut.cutAfter = 40000;
            return cut;
        }
        return HttpTestReply{500, "server error page"};
    });
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("file.bin"));

    const HttpResponse whole = client.download(web.base() + "/whole", target, config);
    ASSERT_TRUE(whole.ok()) << whole.message.toStdString();
    EXPECT_EQ(readAll(target), payload);

    // A failure midway, or an error page, leaves the earlier file as it was and no other.
    for (const char *path : {"/cut", "/error"}) {
        const HttpResponse r = client.download(web.base() + path, target, config);
        EXPECT_FALSE(r.ok()) << path;
        EXPECT_EQ(readAll(target), payload) << path;
        const QString fresh = dir.filePath(QStringLiteral("fresh.bin"));
        EXPECT_FALSE(client.download(web.base() + path, fresh, config).ok());
        EXPECT_FALSE(QFile::exists(fresh)) << path;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.bin")}) << path;
    }
    EXPECT_EQ(client.download(web.base() + "/error", target, config).error, NetErrorKind::Http);

    const HttpResponse noFolder = client.download(web.base() + "/whole", dir.filePath("missing/x.bin"), config);
    EXPECT_EQ(noFolder.error, NetErrorKind::File);
    EXPECT_TRUE(noFolder.message.contains(QStringLiteral("missing/x.bin"))) << noFolder.message.toStdString();
}

class HttpsTest : public HttpClientTest {
protected:
    QTemporaryDir dir;
    TestPki pki{dir.path()};
};

TEST_F(HttpsTest, CertificatesAreVerifiedAgainstTheConfiguredAuthority)
{
    HttpTestServer secure([](const HttpTestRequest &) { return HttpTestReply{200, "secret"}; }, &pki);
    config.tls.verifyHint = QStringLiteral("(see cafile)");

    // By default the test's authority is unknown: the request fails and says where to look.
    const HttpResponse unknown = client.get(secure.base() + "/", config);
    EXPECT_EQ(unknown.error, NetErrorKind::TlsVerify) << unknown.message.toStdString();
    EXPECT_TRUE(unknown.message.endsWith(QStringLiteral("(see cafile)"))) << unknown.message.toStdString();
    EXPECT_TRUE(unknown.body.isEmpty());

    config.tls.caFile = pki.caFile;
    const HttpResponse trusted = client.get(secure.base() + "/", config);
    ASSERT_TRUE(trusted.ok()) << trusted.message.toStdString();
    EXPECT_EQ(trusted.body, "secret");

    // Trusting the authority does not excuse a certificate made out to another host.
    HttpTestServer impostor([](const HttpTestRequest &) { return HttpTestReply{200, "secret"}; }, &pki, true);
    const HttpResponse wrongName = client.get(impostor.base() + "/", config);
    EXPECT_EQ(wrongName.error, NetErrorKind::TlsVerify) << wrongName.message.toStdString();

    // Verification turned off reaches both.
    NetConfig off;
    off.tls.verify = false;
    EXPECT_EQ(client.get(impostor.base() + "/", off).body, "secret");
    EXPECT_EQ(HttpClient().get(secure.base() + "/", off).body, "secret");
}

} // namespace
