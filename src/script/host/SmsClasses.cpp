#include "script/host/SmsClasses.h"

#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "script/host/MemberTable.h"
#include "settings/NetworkSettings.h"
#include "util/SmsGateways.h"

#include <optional>

using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

NetworkSettings networkSettings() { return NetworkSettings::read(TAForm::contextOf(TAForm::mainForm())); }

// ---- TTurboSmsUa

struct TurboSms {
    std::unique_ptr<sms::TurboSmsService> service;
    bool connected = false;
};

TurboSms &turbo(HostCall &c)
{
    auto *t = static_cast<TurboSms *>(c.engine.resolve(c.self));
    if (!t)
        throw ScriptError("Object reference is nil", "EAccessViolation");
    return *t;
}

// The service's messages; "%1" takes the error's class, ". " and its text.
const QString AuthFailed = QStringLiteral("Ошибка авторизации: \"%1\".");
const QString SendFailed = QStringLiteral("Ошибка отправки SMS. \"%1\".");
const QString BalanceFailed = QStringLiteral("Ошибка получения баланса. \"%1\".");
const QString StatusFailed = QStringLiteral("Ошибка получения статуса сообщения. \"%1\".");

void report(const QString &pattern, const sms::CallResult &r)
{
    Dialogs::instance().showMessage(pattern.arg(r.errorClass + QStringLiteral(". ") + r.message));
}

// One operation on the session Auth opened; an empty list after a reported failure.
std::optional<QStringList> callTurbo(HostCall &c, const QString &operation, const sms::Fields &params,
                                     const QString &failure)
{
    TurboSms &t = turbo(c);
    if (!t.service) {
        report(failure,
               {false,
                QStringLiteral("EAccessViolation"),
                QStringLiteral("There is no connection to the service; call Auth first."),
                {}});
        return std::nullopt;
    }
    const sms::CallResult r = t.service->call(operation, params, networkSettings().http());
    if (!r.ok) {
        report(failure, r);
        return std::nullopt;
    }
    return r.values;
}

void turboAuth(HostCall &c)
{
    c.result = str(QString());
    TurboSms &t = turbo(c);
    const NetworkSettings s = networkSettings();
    std::unique_ptr<sms::TurboSmsService> service;
    sms::CallResult r = sms::TurboSmsService::open(s.turboSmsBase, s.http(), service);
    if (r.ok) {
        // The new session replaces the old one whatever the service answers.
        t.service = std::move(service);
        r = t.service->call(
            QStringLiteral("Auth"),
            {{QStringLiteral("login"), qstr(c.args.at(0))}, {QStringLiteral("password"), qstr(c.args.at(1))}},
            s.http());
    }
    if (!r.ok) {
        report(AuthFailed, r);
        return;
    }
    const QString reply = r.values.value(0);
    if (reply == QStringLiteral("Вы успешно авторизировались"))
        t.connected = true;
    c.result = str(reply);
}

void turboSend(HostCall &c)
{
    c.result = str(QString());
    const auto values = callTurbo(c, QStringLiteral("SendSMS"),
                                  {{QStringLiteral("sender"), qstr(c.args.at(0))},
                                   {QStringLiteral("destination"), qstr(c.args.at(1))},
                                   {QStringLiteral("text"), qstr(c.args.at(2))},
                                   {QStringLiteral("wappush"), QString()}},
                                  SendFailed);
    if (!values)
        return;
    if (values->size() == 1)
        c.result = str(values->at(0));
    else if (values->size() == 2)
        c.result = str(values->at(0) + QLatin1Char(',') + values->at(1));
}

void turboBalance(HostCall &c)
{
    c.result = str(QString());
    if (const auto values = callTurbo(c, QStringLiteral("GetCreditBalance"), {}, BalanceFailed))
        c.result = str(values->value(0));
}

void turboStatus(HostCall &c)
{
    c.result = str(QString());
    if (const auto values = callTurbo(c, QStringLiteral("GetMessageStatus"),
                                      {{QStringLiteral("MessageId"), qstr(c.args.at(0))}}, StatusFailed))
        c.result = str(values->value(0));
}

void freeTurbo(void *p) { delete static_cast<TurboSms *>(p); }

void destroySelf(HostCall &c, void (*deleter)(void *))
{
    void *p = c.engine.resolve(c.self);
    c.engine.invalidate(c.self);
    if (p)
        deleter(p);
}

const ScriptMember kTurboSmsMembers[] = {
    ScriptMember::constructor(
        "constructor Create",
        [](HostCall &c) { c.result = Value::object(c.engine.registerObject(new TurboSms, "TTurboSmsUa", freeTurbo)); }),
    ScriptMember::method("procedure Destroy", [](HostCall &c) { destroySelf(c, freeTurbo); }),
    ScriptMember::method("function Auth(Login, Password: string): string", turboAuth),
    ScriptMember::method("function SendSMS(Sender, PhoneNumber, TextMessage: string): string", turboSend),
    ScriptMember::method("function GetBalance: string", turboBalance),
    ScriptMember::method("function GetMessageStatus(MessageId: string): string", turboStatus),
    ScriptMember::property("Connected", "Boolean", [](HostCall &c) { c.result = Value::boolean(turbo(c).connected); }),
};

// ---- TClickatellCom: no state; every call stands alone and its failures reach the script.

struct Clickatell { };

void freeClickatell(void *p) { delete static_cast<Clickatell *>(p); }

void clickatellPost(HostCall &c, const sms::FormPost &post)
{
    const NetworkSettings s = networkSettings();
    HttpClient http;
    const HttpResponse r =
        http.post(s.clickatellBase + post.path, FormEncode(post.fields), "application/x-www-form-urlencoded", s.http());
    if (!r.ok())
        throw ScriptError(r.message.toStdString(),
                          r.error == NetErrorKind::Http ? "EIdHTTPProtocolException" : "EIdSocketError");
    c.result = str(r.text());
}

QString a(HostCall &c, size_t i) { return c.args.size() > i ? qstr(c.args[i]) : QString(); }

const ScriptMember kClickatellMembers[] = {
    ScriptMember::constructor("constructor Create",
                              [](HostCall &c) {
                                  c.result = Value::object(
                                      c.engine.registerObject(new Clickatell, "TClickatellCom", freeClickatell));
                              }),
    ScriptMember::method("procedure Destroy", [](HostCall &c) { destroySelf(c, freeClickatell); }),
    ScriptMember::method("function SendSMS(Login, Password, Api_ID, PhoneNumber, TextMessage: string; Sender: string "
                         "= ''): string",
                         [](HostCall &c) {
                             clickatellPost(c,
                                            sms::ClickatellSend(a(c, 0), a(c, 1), a(c, 2), a(c, 3), a(c, 4), a(c, 5)));
                         }),
    ScriptMember::method("function GetBalance(Login, Password, Api_ID: string): string",
                         [](HostCall &c) { clickatellPost(c, sms::ClickatellBalance(a(c, 0), a(c, 1), a(c, 2))); }),
    ScriptMember::method(
        "function GetMessageStatus(Login, Password, Api_ID, MessageId: string): string",
        [](HostCall &c) { clickatellPost(c, sms::ClickatellStatus(a(c, 0), a(c, 1), a(c, 2), a(c, 3))); }),
};

} // namespace

void RegisterSmsClasses(Engine &e, HostObjects &)
{
    AddMembers(e.addClass("TTurboSmsUa", "TObject"), kTurboSmsMembers);
    AddMembers(e.addClass("TClickatellCom", "TObject"), kClickatellMembers);
}
