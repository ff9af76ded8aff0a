// A mail box read by a script as users write it: TIdPOP3 against the test's POP3 server, the
// messages' addresses, texts and attachments through TIdMessage, deletion at disconnect, and
// the errors a script sees (password in clear, untrusted certificate, no server).
#include "app/TfrmMainVorn.h"
#include "db/SqlLiterals.h"
#include "db/sqlite/SqliteConnection.h"
#include "script/host/TScript.h"
#include "support/MailSamples.h"
#include "support/NetTestServer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedProject.h"
#include "support/TestProject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using orvanta::script::Value;

namespace {

using namespace mailsamples;

const char *Script = R"(
var
  POP: TIdPOP3;
  Msg: TIdMessage;

procedure Open(Port: Integer; User, Pass: string);
begin
  POP := TIdPOP3.Create(nil);
  POP.Host := '127.0.0.1';
  POP.Port := Port;
  POP.Username := User;
  POP.Password := Pass;
  POP.Connect;
end;

function Describe(Folder: string): string;
var
  i, j: Integer;
  Part: TIdMessagePart;
begin
  Result := 'count=' + IntToStr(POP.CheckMessages) + #10;
  for i := 1 to POP.CheckMessages do
  begin
    POP.Retrieve(i, Msg);
    Result := Result + '#' + IntToStr(i) + ' size=' + IntToStr(POP.RetrieveMsgSize(i)) + #10
      + 'from=' + Msg.From.Name + ' | ' + Msg.From.Address + ' | ' + Msg.From.Text + #10
      + 'to=' + Msg.Recipients.EMailAddresses + ' (' + IntToStr(Msg.Recipients.Count) + ')' + #10
      + 'subject=' + Msg.Subject + #10
      + 'type=' + Msg.ContentType + #10;
    if Msg.Body.Count > 0 then
      Result := Result + 'body=' + Msg.Body.Text;
    for j := 0 to Msg.MessageParts.Count - 1 do
    begin
      Part := Msg.MessageParts.Items[j];
      if Part is TIdText then
        Result := Result + 'text ' + Part.ContentType + ': ' + TIdText(Part).Body.Text
      else if Part is TIdAttachment then
      begin
        Result := Result + 'file ' + Part.ContentType + ' "' + Part.FileName + '"' + #10;
        TIdAttachment(Part).SaveToFile(Folder + Part.FileName);
      end;
    end;
  end;
end;

function Header(N: Integer): string;
begin
  POP.RetrieveHeader(N, Msg);
  Result := Msg.Subject + '|' + Msg.From.Address + '|' + IntToStr(Msg.MessageParts.Count) + '|'
    + IntToStr(Msg.Body.Count);
end;

function StalePart: string;
var
  P: TIdMessagePart;
  B: TStrings;
begin
  POP.Retrieve(1, Msg);
  P := Msg.MessageParts.Items[0];
  B := Msg.Body;
  Msg.Clear;
  Result := IntToStr(Msg.MessageParts.Count) + ' ' + Msg.Subject + '|';
  try
    Result := Result + P.ContentType;
  except
    Result := Result + ExceptionClassName;
  end;
  Msg.Free;
  try
    Result := Result + ' ' + IntToStr(B.Count);
  except
    Result := Result + ' ' + ExceptionClassName;
  end;
  Msg := TIdMessage.Create(nil);
end;

function DateOf(N: Integer): Double;
begin
  POP.Retrieve(N, Msg);
  Result := Msg.Date;
end;

function DeleteFirst: string;
begin
  POP.Delete(1);
  Result := IntToStr(POP.CheckMessages);
  try
    POP.Retrieve(1, Msg);
  except
    Result := Result + ' ' + ExceptionClassName + ': ' + ExceptionMessage;
  end;
  POP.Disconnect;
  if not POP.Connected then Result := Result + ' (disconnected)';
end;

function Attempt(Port: Integer; Pass: string): string;
begin
  Result := 'ok';
  try
    Open(Port, 'reader', Pass);
  except
    Result := ExceptionClassName + ': ' + ExceptionMessage;
  end;
  POP.Free;
end;

function NotConnected: string;
begin
  POP := TIdPOP3.Create(nil);
  try
    POP.CheckMessages;
  except
    Result := ExceptionClassName + ': ' + ExceptionMessage;
  end;
end;

begin
  Msg := TIdMessage.Create(nil);
end.
)";

Value s(const QString &text) { return Value::string(text.toStdU16String()); }
Value i(int n) { return Value::integer(n); }

class MailClasses : public ScriptedProjectTest {
protected:
    void SetUp() override
    {
        settings("cafile=" + pki.caFile.toUtf8());
        QDir().mkpath(project.path() + QStringLiteral("saved"));
        openProject({}, Script);
    }
    void settings(const QByteArray &network)
    {
        project.write(QStringLiteral("settings.ini"), "[network]\n" + network + "\n");
    }
    Value callValue(const char *routine, std::vector<Value> args = {})
    {
        const Value v = run(routine, std::move(args));
        EXPECT_TRUE(script->engine().lastError().ok) << routine << ": " << script->engine().lastError().message;
        return v;
    }
    void open(const Pop3TestServer &server) { call("Open", {i(server.port()), s("reader"), s("s3cret")}); }

    QTemporaryDir dir;
    TestPki pki{dir.path()};
};

TEST_F(MailClasses, ScriptReadsTheMailBox)
{
    Pop3TestServer server(pki, {Invoice, Cyrillic1251, Hostile, Truncated}, {});
    open(server);
    const QStringList sizes = [&] {
        QStringList out;
        for (const QByteArray &m : server.messages())
            out << QString::number(m.size());
        return out;
    }();
    const QString text = call("Describe", {s(project.path() + QStringLiteral("saved/"))});
    const QString expected =
        QStringLiteral("count=4\n"
                       "#1 size=%1\n"
                       "from=Марія Петренко | maria@example.test | Марія Петренко <maria@example.test>\n"
                       "to=shop@example.test, john@example.test (2)\n"
                       "subject=Счёт №5 от 12.12\n"
                       "type=multipart/mixed; boundary=\"outer-b\"\n"
                       "text text/plain: Добрий день! Рахунок у вкладенні.\nСума: 1 200,00 грн — до сплати.\n"
                       "text text/html: <p>Добрий день! Рахунок у вкладенні.</p>\n"
                       "file application/pdf \"Рахунок №5.pdf\"\n"
                       "#2 size=%2\n"
                       "from=Petrenko, Olena | olena@example.test | \"Petrenko, Olena\" <olena@example.test>\n"
                       "to=shop@example.test (1)\n"
                       "subject=Привет, мир\n"
                       "type=text/plain; charset=windows-1251\n"
                       "body=Привет!\n.Заказ № 7\n\n--\nОлена\n"
                       "#3 size=%3\n"
                       "from= | x@example.test | x@example.test\n"
                       "to= (0)\n"
                       "subject=files\n"
                       "type=multipart/mixed; boundary=\"b\"\n"
                       "text text/plain: plain text without headers\n"
                       "file application/octet-stream \"evil.sh\"\n"
                       "file text/plain \"notes.txt\"\n"
                       "#4 size=%4\n"
                       "from= | cut@example.test | cut@example.test\n"
                       "to= (0)\n"
                       "subject=cut оф\n"
                       "type=multipart/mixed; boundary=\"zz\"\n"
                       "text text/plain: before the cut\n"
                       "file image/png \"pic.png\"\n")
            .arg(sizes.value(0), sizes.value(1), sizes.value(2), sizes.value(3));
    EXPECT_EQ(text, expected);

    // Attachments are saved as decoded bytes, under plain file names inside the folder.
    const QDir saved(project.path() + QStringLiteral("saved"));
    QFile pdf(saved.filePath(QStringLiteral("Рахунок №5.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.readAll(), InvoicePdf());
    EXPECT_EQ(saved.entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("evil.sh"), QStringLiteral("notes.txt"), QStringLiteral("pic.png"),
                           QStringLiteral("Рахунок №5.pdf")}));
    EXPECT_FALSE(QFile::exists(project.path() + QStringLiteral("evil.sh")));

    // The header alone: no parts, no body; the message's old parts are gone.
    EXPECT_EQ(call("Header", {i(1)}), QStringLiteral("Счёт №5 от 12.12|maria@example.test|0|0"));
    // Parts and lists go with the message that holds them; a script that kept one gets an error.
    EXPECT_EQ(call("StalePart"), QStringLiteral("0 |EAccessViolation EAccessViolation"));
    EXPECT_EQ(callValue("DateOf", {i(2)}).toFloat(),
              ToTDateTime(QDateTime(QDate(2026, 12, 11), QTime(8, 5, 9), Qt::UTC).toLocalTime()));
}

TEST_F(MailClasses, DeleteTakesEffectAtDisconnect)
{
    Pop3TestServer server(pki, {Invoice, Cyrillic1251}, {});
    open(server);
    EXPECT_EQ(call("DeleteFirst"),
              QStringLiteral("1 EIdReplyPOP3Error: Message 1 is marked for deletion. (disconnected)"));
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_TRUE(server.messages().at(0).contains("Content-Type: text/plain; charset=windows-1251"));
}

TEST_F(MailClasses, ScriptErrors)
{
    Pop3TestServer::Options noTls;
    noTls.offerStls = false;
    Pop3TestServer plain(pki, {Cyrillic1251}, noTls);
    const QString refused = call("Attempt", {i(plain.port()), s("s3cret")});
    EXPECT_TRUE(refused.startsWith(QStringLiteral("EIdOSSLConnectError: The mail server 127.0.0.1 offers no "
                                                  "encrypted connection")))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("plainpassword=1"))) << refused.toStdString();
    EXPECT_TRUE(plain.logins().isEmpty());

    settings("cafile=" + pki.caFile.toUtf8() + "\nplainpassword=1");
    EXPECT_EQ(call("Attempt", {i(plain.port()), s("s3cret")}), QStringLiteral("ok"));

    // Without the test's authority the certificate is not trusted; the message says where to
    // name it.
    Pop3TestServer server(pki, {Cyrillic1251}, {});
    settings(QByteArray());
    const QString untrusted = call("Attempt", {i(server.port()), s("s3cret")});
    EXPECT_TRUE(untrusted.startsWith(QStringLiteral("EIdOSSLConnectError: "))) << untrusted.toStdString();
    EXPECT_TRUE(untrusted.contains(QStringLiteral("cafile"))) << untrusted.toStdString();
    settings("cafile=" + pki.caFile.toUtf8());
    EXPECT_EQ(call("Attempt", {i(server.port()), s("s3cret")}), QStringLiteral("ok"));

    const QString denied = call("Attempt", {i(server.port()), s("wrong")});
    EXPECT_TRUE(denied.startsWith(QStringLiteral("EIdReplyPOP3Error: The mail server 127.0.0.1 refused the user "
                                                 "name or password.")))
        << denied.toStdString();

    int closedPort = 0;
    {
        Pop3TestServer gone(pki, {}, {});
        closedPort = gone.port();
    }
    EXPECT_TRUE(call("Attempt", {i(closedPort), s("s3cret")}).startsWith(QStringLiteral("EIdSocketError: ")));
    EXPECT_EQ(call("NotConnected"), QStringLiteral("EIdNotConnected: Not Connected"));
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

} // namespace
