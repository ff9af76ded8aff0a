#pragma once
// The protocols of the two SMS gateways scripts use: TurboSMS over SOAP 1.1 (envelopes written
// here, replies read here) and Clickatell over form posts. Both ride on HttpClient; the
// script classes in script/host/SmsClasses add the objects, messages and settings.
#include "util/HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace sms {

using Fields = QList<QPair<QString, QString>>;

// The TurboSMS service's namespace; each operation's SOAP action is this, "/" and its name.
inline constexpr char TurboNamespace[] = "http://turbosms.in.ua/api/Turbo";

// The request envelope of one operation with its parameters, in order (UTF-8).
QByteArray SoapEnvelope(const QString &operation, const Fields &params);

struct SoapReply {
    bool fault = false;
    QString faultString;
    QStringList values; // the result: one text, or the items of an array
    bool parsed = false;
};
// Reads "<operation>Response/<operation>Result", or a SOAP fault.
SoapReply ParseSoapReply(const QByteArray &body, const QString &operation);

// The address of port "ServiceSoap" of service "Service" in a WSDL; empty when none.
QString WsdlServiceAddress(const QByteArray &wsdl);

// Where to post: the path the WSDL names, on the scheme, host and port of the configured base
// (a description that names plain http cannot take the password off an https setting).
QString SoapEndpoint(const QString &base, const QString &wsdlAddress);

struct CallResult {
    bool ok = false;
    QString errorClass; // as the script's message shows it
    QString message;
    QStringList values;
};

// A service proxy: the session (cookies) and the address it posts to.
class TurboSmsService {
public:
    // Reads the service description at base + "/api/wsdl.html" and finds the address.
    static CallResult open(const QString &base, const NetConfig &config, std::unique_ptr<TurboSmsService> &out);
    CallResult call(const QString &operation, const Fields &params, const NetConfig &config);
    QString endpoint() const { return m_endpoint; }

private:
    HttpClient m_http;
    QString m_endpoint;
};

// Clickatell's three calls: path and fields in the order the service expects.
struct FormPost {
    QString path;
    Fields fields;
};
FormPost ClickatellSend(const QString &login, const QString &password, const QString &apiId, const QString &phone,
                        const QString &text, const QString &sender);
FormPost ClickatellBalance(const QString &login, const QString &password, const QString &apiId);
FormPost ClickatellStatus(const QString &login, const QString &password, const QString &apiId,
                          const QString &messageId);

} // namespace sms
