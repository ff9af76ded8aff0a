// TTurboSmsUa and TClickatellCom as scripts use them, against fake gateways on 127.0.0.1 that
// check each request: the service description, SOAP actions and bodies, the session cookie,
// the form fields and their order.
#include "app/TfrmMainVorn.h"
#include "db/sqlite/SqliteConnection.h"
#include "script/host/TScript.h"
#include "support/NetTestServer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedProject.h"
#include "support/TestProject.h"
#include "util/SmsGateways.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using orvanta::script::Value;

namespace {

// T is a global TTurboSmsUa, created by the main block and kept between calls, so its session
// carries over from Auth to later calls. Fresh swaps in a new, unauthorised instance. Click makes
// a TClickatellCom for each call: Op picks send or balance, and any other Op is taken as a message
// id. Its except block turns a raised exception into the result string, so the test sees it
// instead of a box.
const char *Script = R"(
var T: TTurboSmsUa;

function Auth(L, P: string): string;
begin
  Result := T.Auth(L, P);
  if T.Connected then Result := Result + ' (connected)';
end;

function Send(Sender: string): string;
begin
  Result := T.SendSMS(Sender, '+380501234567', 'Привіт & бувай');
end;

function Balance: string;
begin
  Result := T.GetBalance;
end;

function Status(Id: string): string;
begin
  Result := T.GetMessageStatus(Id);
end;

procedure Fresh;
begin
  T.Destroy;
  T := TTurboSmsUa.Create;
end;

function Click(Op, Sender: string): string;
var C: TClickatellCom;
begin
  C := TClickatellCom.Create;
  try
    if Op = 'send' then Result := C.SendSMS('u', 'p&w', '123', '+44700', 'Hi there', Sender)
    else if Op = 'balance' then Result := C.GetBalance('u', 'p&w', '123')
    else Result := C.GetMessageStatus('u', 'p&w', '123', Op);
  except
    Result := 'raised ' + ExceptionClassName + ': ' + ExceptionMessage;
  end;
  C.Free;
end;

begin
  T := TTurboSmsUa.Create;
end.
)";

// The service description served on GET. Its ports name addresses on another host; the test
// expects each later request to go to the path on the configured host.
const QByteArray Wsdl = R"(<?xml version="1.0" encoding="utf-8"?>
<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/" targetNamespace="http://turbosms.in.ua/api/Turbo">
  <wsdl:service name="Service">
    <wsdl:port name="ServiceSoap12" binding="tns:ServiceSoap12"><soap12:address location="http://turbosms.invalid/api/soap12.html"/></wsdl:port>
    <wsdl:port name="ServiceSoap" binding="tns:ServiceSoap"><soap:address location="http://turbosms.invalid/api/soap.html"/></wsdl:port>
  </wsdl:service>
</wsdl:definitions>)";

// The operation a SOAP request body calls, its namespace and its parameters.
struct SoapCall {
    QString operation, ns;
    QMap<QString, QString> params;
};

// Counts element depth: Envelope is 1, Body 2, the operation 3 and its parameters 4.
// readElementText consumes the parameter's end element, so depth is lowered by hand. For example,
// a body holding Auth with login shop gives operation Auth and params {login: shop}.
SoapCall readCall(const QByteArray &body)
{
    SoapCall call;
    QXmlStreamReader r(body);
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (depth == 3) {
                call.operation = r.name().toString();
                call.ns = r.namespaceUri().toString();
            } else if (depth == 4) {
                call.params.insert(r.name().toString(), r.readElementText());
                --depth;
            }
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    return call;
}

// Wraps inner in opResponse/opResult, for example GetCreditBalanceResult holding 42.5. inner is
// inserted unescaped, so markup built by items() becomes child elements.
QByteArray soapReply(const QString &operation, const QByteArray &inner)
{
    return R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><)"
        + operation.toUtf8() + "Response xmlns=\"http://turbosms.in.ua/api/Turbo\"><" + operation.toUtf8() + "Result>"
        + inner + "</" + operation.toUtf8() + "Result></" + operation.toUtf8()
        + "Response></soap:Body></soap:Envelope>";
}

// A SOAP Fault with HTTP status 500. The client reports faultstring, as in "ERemotableException.
// Invalid sender".
HttpTestReply fault(const QByteArray &text)
{
    return {
        500,
        R"(<?xml version="1.0"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><soap:Fault><faultcode>soap:Server</faultcode><faultstring>)"
            + text + "</faultstring></soap:Fault></soap:Body></soap:Envelope>",
        {"Content-Type: text/xml; charset=utf-8"}};
}

// Wraps each value in its own ResultArray element, the form in which list answers come back.
QByteArray items(const QStringList &values)
{
    QByteArray out;
    for (const QString &v : values)
        out += "<ResultArray>" + v.toUtf8() + "</ResultArray>";
    return out;
}

// Serves the description on GET and SOAP calls on POST to /api/soap.html; anything else gets 404.
// Each call must carry the Turbo namespace, a quoted SOAPAction that ends in the operation's name
// and a text/xml content type. Auth accepts only shop with the password p<w>&, whose markup
// characters the client must escape, and sets the session cookie. Every other operation faults
// without that cookie.
HttpTestReply turboSms(const HttpTestRequest &r)
{
    if (r.method == "GET" && r.target == "/api/wsdl.html")
        return {200, Wsdl, {"Content-Type: text/xml; charset=utf-8"}};
    if (r.method != "POST" || r.target != "/api/soap.html")
        return {404, "not here"};
    const SoapCall call = readCall(r.body);
    if (call.ns != QLatin1String(sms::TurboNamespace)
        || r.headers.value("soapaction") != "\"http://turbosms.in.ua/api/Turbo/" + call.operation.toUtf8() + '"'
        || !r.headers.value("content-type").startsWith("text/xml"))
        return fault("bad request: " + r.headers.value("soapaction") + " " + call.ns.toUtf8());
    if (call.operation == QLatin1String("Auth")) {
        const bool ok = call.params.value("login") == QLatin1String("shop")
            && call.params.value("password") == QLatin1String("p<w>&");
        HttpTestReply reply{200, soapReply(call.operation, ok ? "Вы успешно авторизировались" : "Неверный логин")};
        reply.headers = {"Content-Type: text/xml; charset=utf-8"};
        if (ok)
            reply.headers << "Set-Cookie: ASP.NET_SessionId=s1; path=/";
        return reply;
    }
    if (r.headers.value("cookie") != "ASP.NET_SessionId=s1")
        return fault("Not authorised");
    QByteArray inner;
    if (call.operation == QLatin1String("GetCreditBalance")) {
        inner = "42.5";
    } else if (call.operation == QLatin1String("GetMessageStatus")) {
        inner = call.params.value("MessageId") == QLatin1String("m-1") ? "Доставлено" : "Не найдено";
    } else if (call.operation == QLatin1String("SendSMS")) {
        const QString sender = call.params.value("sender");
        if (call.params.value("destination") != QLatin1String("+380501234567")
            || call.params.value("text") != QStringLiteral("Привіт & бувай") || !call.params.contains("wappush"))
            return fault("bad message");
        if (sender == QLatin1String("Fault"))
            return fault("Invalid sender");
        const QStringList replies = {QStringLiteral("Отправлено"), QStringLiteral("m-1"), QStringLiteral("m-2")};
        inner = items(replies.mid(0, sender.size() - 2)); // "One" one item, "Shop" two, "Shops" three
    } else {
        return fault("unknown operation");
    }
    return {200, soapReply(call.operation, inner), {"Content-Type: text/xml; charset=utf-8"}};
}

// Compares each form-encoded body exactly, so field order and encoding both count: p&w must be
// sent as p%26w, + as %2B and a space as +. from is expected only when a sender is given. Anything
// else gets 400.
HttpTestReply clickatell(const HttpTestRequest &r)
{
    const QByteArray login = "user=u&password=p%26w&api_id=123";
    if (r.method == "POST" && r.target == "/http/sendmsg") {
        if (r.body == login + "&to=%2B44700&text=Hi+there")
            return {200, "ID: plain"};
        if (r.body == login + "&to=%2B44700&text=Hi+there&from=Shop")
            return {200, "ID: from-shop"};
    }
    if (r.method == "POST" && r.target == "/http/getbalance" && r.body == login)
        return {200, "Credit: 10.5"};
    if (r.method == "POST" && r.target == "/http/querymsg" && r.body == login + "&apimsgid=abc")
        return {200, "ID: abc Status: 004"};
    return {400, "unexpected " + r.target + " " + r.body};
}

// Wraps a QString as a script string Value for call arguments.
Value s(const QString &text) { return Value::string(text.toStdU16String()); }

class SmsClasses : public ScriptedProjectTest {
protected:
    void SetUp() override
    {
        // Points both services at the local fake servers; the turbosms address gets a trailing
        // slash. openProject runs with no forms and this file's Script.
        project.write(QStringLiteral("settings.ini"),
                      "[network]\nturbosms=" + turbo.base().toUtf8() + "/\nclickatell=" + click.base().toUtf8() + "\n");
        openProject({}, Script);
    }
    // The text of the one box shown since the last look, or "" when none.
    QString box()
    {
        // EXPECT_LE fails the test when more than one box was shown since the last look. The list
        // is cleared so that the next look starts empty.
        const QString text = dialogs->shown.isEmpty() ? QString() : dialogs->shown.last().text;
        EXPECT_LE(dialogs->shown.size(), 1);
        dialogs->shown.clear();
        return text;
    }

    HttpTestServer turbo{turboSms};
    HttpTestServer click{clickatell};
};

TEST_F(SmsClasses, TurboSmsSessionFromAuthOn)
{
    // Before Auth there is no session: each call says so in its own words.
    EXPECT_EQ(call("Balance"), QString());
    EXPECT_EQ(box(),
              QStringLiteral("Ошибка получения баланса. \"EAccessViolation. There is no connection to the "
                             "service; call Auth first.\"."));

    // A wrong password returns the server's reply text and shows no box. No cookie is set, so the
    // result has no "(connected)".
    EXPECT_EQ(call("Auth", {s(QStringLiteral("shop")), s(QStringLiteral("wrong"))}), QStringLiteral("Неверный логин"));
    EXPECT_EQ(box(), QString());
    EXPECT_EQ(call("Auth", {s(QStringLiteral("shop")), s(QStringLiteral("p<w>&"))}),
              QStringLiteral("Вы успешно авторизировались (connected)"));

    // Each sender sets how many ResultArray items the fake returns, as explained in turboSms.
    // Fault makes the server fault instead, which shows a box and returns empty.
    const struct {
        const char *sender;
        QString result;
        QString message;
    } sends[] = {
        {"One", QStringLiteral("Отправлено"), {}},
        {"Shop", QStringLiteral("Отправлено,m-1"), {}},
        {"Shops", QString(), {}}, // three strings are no answer the script knows
        {"Fault", QString(), QStringLiteral("Ошибка отправки SMS. \"ERemotableException. Invalid sender\".")},
    };
    for (const auto &c : sends) {
        EXPECT_EQ(call("Send", {s(QString::fromLatin1(c.sender))}), c.result) << c.sender;
        EXPECT_EQ(box(), c.message) << c.sender;
    }
    EXPECT_EQ(call("Balance"), QStringLiteral("42.5"));
    EXPECT_EQ(call("Status", {s(QStringLiteral("m-1"))}), QStringLiteral("Доставлено"));
    EXPECT_EQ(box(), QString());

    // Each request after the description went to the address it names, on the configured host.
    for (const HttpTestRequest &r : turbo.requests())
        EXPECT_TRUE(r.target == "/api/wsdl.html" || r.target == "/api/soap.html") << r.target.toStdString();
}

TEST_F(SmsClasses, TurboSmsFailuresShowTheirMessages)
{
    // Fresh drops the session, so Status and Send fail without sending, each with its own box.
    call("Fresh");
    EXPECT_EQ(call("Status", {s(QStringLiteral("m-1"))}), QString());
    EXPECT_TRUE(box().startsWith(QStringLiteral("Ошибка получения статуса сообщения. \"EAccessViolation. ")));
    EXPECT_EQ(call("Send", {s(QStringLiteral("Shop"))}), QString());
    EXPECT_TRUE(box().startsWith(QStringLiteral("Ошибка отправки SMS. \"EAccessViolation. ")));

    // The settings file is rewritten after opening, and the next Auth uses the new address. The
    // Clickatell fake answers 400 to the SOAP post, which shows up as ESOAPHTTPException.
    project.write(QStringLiteral("settings.ini"), "[network]\nturbosms=" + click.base().toUtf8() + "\n");
    EXPECT_EQ(call("Auth", {s(QStringLiteral("shop")), s(QStringLiteral("p<w>&"))}), QString());
    EXPECT_EQ(box(), QStringLiteral("Ошибка авторизации: \"ESOAPHTTPException. HTTP/1.1 400 Test\"."));
}

TEST_F(SmsClasses, ClickatellPostsTheFieldsInOrder)
{
    // An empty sender sends no from field; "Shop" adds from=Shop at the end.
    EXPECT_EQ(call("Click", {s(QStringLiteral("send")), s(QString())}), QStringLiteral("ID: plain"));
    EXPECT_EQ(call("Click", {s(QStringLiteral("send")), s(QStringLiteral("Shop"))}), QStringLiteral("ID: from-shop"));
    EXPECT_EQ(call("Click", {s(QStringLiteral("balance")), s(QString())}), QStringLiteral("Credit: 10.5"));
    EXPECT_EQ(call("Click", {s(QStringLiteral("abc")), s(QString())}), QStringLiteral("ID: abc Status: 004"));
    // An error status reaches the script.
    EXPECT_EQ(call("Click", {s(QStringLiteral("zzz")), s(QString())}),
              QStringLiteral("raised EIdHTTPProtocolException: HTTP/1.1 400 Test"));
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

} // namespace
