// HTTPGet, HTTPGetFile, HTTPPost, HTTPEncode and SendMail as a project's script meets them,
// against servers the test runs on 127.0.0.1, with settings.ini in the project folder.
#include "app/TfrmMainVorn.h"
#include "db/sqlite/SqliteConnection.h"
#include "script/host/TScript.h"
#include "support/NetTestServer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedProject.h"
#include "support/TestProject.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using orvanta::script::Value;

namespace {

// The script compiled into every test project. Get and GetFile catch any exception and return it
// as "raised Class: Message", so a test can tell a quiet failure (empty text or False, plus a
// dialog) from one the script sees when Loud is true. Post and Mail have no handler, so the tests
// read their failures from the return value alone. Mail pads the host, sender and subject with
// spaces, and the mail test expects them trimmed.
const char *Script = R"(
function Get(Url: string; Loud: boolean): string;
begin
  try
    Result := HTTPGet(Url, Loud);
  except
    Result := 'raised ' + ExceptionClassName + ': ' + ExceptionMessage;
  end;
end;

function GetFile(Url, Path: string; Loud: boolean): string;
begin
  try
    if HTTPGetFile(Url, Path, Loud) then Result := 'True' else Result := 'False';
  except
    Result := 'raised ' + ExceptionClassName + ': ' + ExceptionMessage;
  end;
end;

function Post(Url: string): string;
var L: TStringList;
begin
  L := TStringList.Create;
  L.Add('name=Jürgen X');
  L.Add('city=Київ & Co');
  Result := HTTPPost(Url, L);
  L.Free;
end;

function Encode(s: string): string;
begin
  Result := HTTPEncode(s);
end;

function Mail(Port: integer; Recipient, Files: string): boolean;
begin
  Result := SendMail(' 127.0.0.1 ', 'mailer', 's3cret', Port, '  shop@example.org ', Recipient, '  Invoice 7  ',
    'Thank you.', Files);
end;

begin
end.
)";

// Passes the text to the script as UTF-16, so the Cyrillic and accented test strings reach it
// unchanged.
Value s(const QString &text) { return Value::string(text.toStdU16String()); }

// Each test opens a fresh project that has no forms and only Script. The call, project and dialogs
// members come from ScriptedProjectTest.
class LibNetwork : public ScriptedProjectTest {
protected:
    void SetUp() override { openProject({}, Script); }
    // With loud false a failure should return empty text and show one box. With loud true it
    // should come back as the "raised ..." string instead.
    QString get(const QString &url, bool loud) { return call("Get", {s(url), Value::boolean(loud)}); }
    // Writes settings.ini in the project folder as a [network] section followed by the given
    // lines.
    void settings(const QByteArray &network) { project.write(QStringLiteral("settings.ini"), "[network]\n" + network); }
    // Every dialog text, one per line, appended to failing expectations.
    QString boxes() const { return dialogs->texts().join(QLatin1Char('\n')); }

    // Key material in the project folder: the HTTPS and SMTP test servers use it, and
    // "cafile=ca.pem" refers to it. The mail test also attaches ca.pem from that folder.
    TestPki pki{project.path()};
};

TEST_F(LibNetwork, GetPostAndEncode)
{
    // /page answers with Cyrillic text. Any other request succeeds only as a POST whose body is
    // exactly the expected form encoding; otherwise the server echoes the body with 400 so a
    // mismatch shows in the failure.
    HttpTestServer web([](const HttpTestRequest &r) {
        if (r.target == "/page")
            return HttpTestReply{200, "Привет"};
        // Spaces must arrive as '+' and '&' inside a value as %26, with non-ASCII text sent as
        // percent-encoded UTF-8 bytes.
        const bool good = r.method == "POST" && r.body == "name=J%C3%BCrgen+X&city=%D0%9A%D0%B8%D1%97%D0%B2+%26+Co";
        return HttpTestReply{good ? 200 : 400, good ? "stored" : r.body};
    });
    EXPECT_EQ(get(web.base() + "/page", false), QStringLiteral("Привет"));
    EXPECT_EQ(call("Post", {s(web.base() + "/form")}), QStringLiteral("stored"));
    EXPECT_EQ(call("Encode", {s(QStringLiteral("a b&ё"))}), QStringLiteral("a+b%26%D1%91"));
    // Successful calls show no box at all.
    EXPECT_TRUE(dialogs->shown.isEmpty()) << boxes().toStdString();
}

TEST_F(LibNetwork, ErrorsShowABoxOrReachTheScript)
{
    // Every request gets 404; the server's reason phrase is "Test".
    HttpTestServer web([](const HttpTestRequest &) { return HttpTestReply{404, "missing"}; });

    // The quiet failure shows a single Error box whose text is the server's status line.
    EXPECT_EQ(get(web.base() + "/x", false), QString());
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(dialogs->shown[0].icon, Dialogs::Error);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("HTTP/1.1 404 Test"));

    // Loud, the same status line reaches the script as the exception message.
    EXPECT_EQ(get(web.base() + "/x", true), QStringLiteral("raised EIdHTTPProtocolException: HTTP/1.1 404 Test"));
    // HTTPPost keeps quiet and answers nothing.
    EXPECT_EQ(call("Post", {s(web.base() + "/form")}), QString());
    // Still one box, so neither the loud Get nor the failing Post added one.
    EXPECT_EQ(dialogs->shown.size(), 1) << boxes().toStdString();
}

TEST_F(LibNetwork, AFailedDownloadShowsTheErrorAndCreatesNoFile)
{
    int closedPort = 0;
    {
        // The server lives only inside this block, so its port is free again once the block ends
        // and the connection below is refused.
        HttpTestServer gone([](const HttpTestRequest &) { return HttpTestReply{}; });
        closedPort = QUrl(gone.base()).port();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/file.pdf").arg(closedPort);
    EXPECT_EQ(call("GetFile", {s(url), s(QStringLiteral("got.pdf")), Value::boolean(false)}), QStringLiteral("False"));
    // A failed download leaves no partial file behind.
    EXPECT_FALSE(QFile::exists(project.path() + QStringLiteral("got.pdf")));
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Error"));
    EXPECT_FALSE(dialogs->shown[0].text.isEmpty());

    // Loud, the connection failure is raised as a socket error instead of shown.
    EXPECT_TRUE(call("GetFile", {s(url), s(QStringLiteral("got.pdf")), Value::boolean(true)})
                    .startsWith(QStringLiteral("raised EIdSocketError: ")));

    HttpTestServer web([](const HttpTestRequest &) { return HttpTestReply{200, "%PDF"}; });
    // The relative path "got.pdf" resolves against the project folder, where project.read finds
    // it.
    EXPECT_EQ(call("GetFile", {s(web.base() + "/file.pdf"), s(QStringLiteral("got.pdf")), Value::boolean(false)}),
              QStringLiteral("True"));
    EXPECT_EQ(project.read(QStringLiteral("got.pdf")), "%PDF");
}

TEST_F(LibNetwork, HttpsTrustFollowsTheSettings)
{
    // HTTPS with a certificate from pki, which the default settings do not trust.
    HttpTestServer secure([](const HttpTestRequest &) { return HttpTestReply{200, "secret"}; }, &pki);
    const QString url = secure.base() + "/";

    // The box names both settings that would let the request through.
    EXPECT_EQ(get(url, false), QString());
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("cafile"))) << boxes().toStdString();
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("verifycertificates=0"))) << boxes().toStdString();
    // HTTPPost, quiet otherwise, says why it could not reach the server.
    EXPECT_EQ(call("Post", {s(url)}), QString());
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_TRUE(dialogs->shown[1].text.contains(QStringLiteral("cafile")));

    // Either setting alone is enough for the loud Get to succeed without raising.
    settings("cafile=ca.pem\n"); // relative to the project folder
    EXPECT_EQ(get(url, true), QStringLiteral("secret"));
    settings("verifycertificates=0\n");
    EXPECT_EQ(get(url, true), QStringLiteral("secret"));
    // No box was added by the two successful requests.
    EXPECT_EQ(dialogs->shown.size(), 2);
}

TEST_F(LibNetwork, AServerThatNeverAnswersTimesOut)
{
    // The connection is accepted but no reply is ever sent, so only the client's read timeout ends
    // the request.
    HttpTestServer silent([](const HttpTestRequest &) {
        HttpTestReply r;
        r.silent = true;
        return r;
    });
    EXPECT_EQ(get(silent.base() + "/", true), QStringLiteral("raised EIdReadTimeout: Read timed out."));
}

TEST_F(LibNetwork, SendMailToTheAddressesOfTheListWithItsAttachments)
{
    // Lets SendMail trust the test server's certificate when it upgrades the connection.
    settings("cafile=ca.pem\n");
    // Default options, which offer STARTTLS (the next test turns that off).
    SmtpTestServer server(pki, {});
    // Recipients are split on ';' with surrounding spaces dropped, and "word", which has no '@',
    // is left out. Attachments are CRLF-separated paths in the project folder, and a missing one
    // is skipped without a box.
    EXPECT_EQ(call("Mail",
                   {Value::integer(server.port()), s(QStringLiteral("a@example.org; b@example.org;word")),
                    s(QStringLiteral("ca.pem\r\nmissing.txt\r\n"))}),
              QStringLiteral("True"))
        << boxes().toStdString();
    ASSERT_EQ(server.mails().size(), 1);
    const SmtpTestServer::Mail mail = server.mails()[0];
    EXPECT_EQ(mail.from, "<shop@example.org>");
    EXPECT_EQ(mail.recipients, (QList<QByteArray>{"<a@example.org>", "<b@example.org>"}));
    EXPECT_TRUE(mail.data.contains("\r\nSubject: Invoice 7\r\n"));
    EXPECT_TRUE(mail.data.contains("filename=\"ca.pem\""));
    EXPECT_FALSE(mail.data.contains("missing.txt"));
    EXPECT_TRUE(dialogs->shown.isEmpty()) << boxes().toStdString();
}

// When no STARTTLS is offered, SendMail refuses to send the password in clear, returns False and
// names the setting that allows it. The server records no AUTH attempt.
TEST_F(LibNetwork, SendMailKeepsThePasswordOffPlainConnections)
{
    SmtpTestServer::Options plain;
    plain.offerStartTls = false;
    SmtpTestServer server(pki, plain);
    const std::vector<Value> args = {Value::integer(server.port()), s(QStringLiteral("a@example.org")), s(QString())};

    EXPECT_EQ(call("Mail", args), QStringLiteral("False"));
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Error"));
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("password was not sent"))) << boxes().toStdString();
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("plainpassword=1"))) << boxes().toStdString();
    EXPECT_TRUE(server.auths().isEmpty());

    // With plainpassword=1 the same call authenticates and delivers one mail.
    settings("plainpassword=1\n");
    EXPECT_EQ(call("Mail", args), QStringLiteral("True")) << boxes().toStdString();
    EXPECT_TRUE(server.authenticated());
    EXPECT_EQ(server.mails().size(), 1);
}

} // namespace
