#include "util/SmsGateways.h"

#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace sms {

namespace {

CallResult transportError(const HttpResponse &r)
{
    CallResult out;
    out.errorClass = QStringLiteral("ESOAPHTTPException");
    out.message = r.message;
    return out;
}

} // namespace

QByteArray SoapEnvelope(const QString &operation, const Fields &params)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"), QStringLiteral("soap"));
    w.writeStartElement(QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"), QStringLiteral("Envelope"));
    w.writeStartElement(QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"), QStringLiteral("Body"));
    w.writeStartElement(operation);
    w.writeDefaultNamespace(QLatin1String(TurboNamespace));
    for (const auto &[name, value] : params)
        w.writeTextElement(name, value);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

SoapReply ParseSoapReply(const QByteArray &body, const QString &operation)
{
    SoapReply reply;
    QXmlStreamReader r(body);
    const QString resultName = operation + QStringLiteral("Result");
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.name() == QLatin1String("Fault")) {
            reply.fault = reply.parsed = true;
            while (!r.atEnd() && !(r.isEndElement() && r.name() == QLatin1String("Fault"))) {
                r.readNext();
                if (r.isStartElement() && r.name() == QLatin1String("faultstring"))
                    reply.faultString = r.readElementText(QXmlStreamReader::IncludeChildElements);
            }
            return reply;
        }
        if (r.name() != resultName)
            continue;
        reply.parsed = true;
        // A text, or an array whose items are child elements.
        QString text;
        bool children = false;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isCharacters())
                text += r.text();
            else if (r.isStartElement()) {
                children = true;
                reply.values << r.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (r.isEndElement())
                break;
        }
        if (!children)
            reply.values << text;
        return reply;
    }
    return reply;
}

QString WsdlServiceAddress(const QByteArray &wsdl)
{
    QXmlStreamReader r(wsdl);
    bool inService = false, inPort = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.attributes().value(QLatin1String("name")).toString();
            if (r.name() == QLatin1String("service"))
                inService = name == QLatin1String("Service");
            else if (r.name() == QLatin1String("port"))
                inPort = inService && name == QLatin1String("ServiceSoap");
            else if (inPort && r.name() == QLatin1String("address"))
                return r.attributes().value(QLatin1String("location")).toString().trimmed();
        } else if (r.isEndElement()) {
            if (r.name() == QLatin1String("service"))
                inService = false;
            else if (r.name() == QLatin1String("port"))
                inPort = false;
        }
    }
    return {};
}

QString SoapEndpoint(const QString &base, const QString &wsdlAddress)
{
    const QUrl named(wsdlAddress);
    QUrl url(base);
    url.setPath(named.path());
    url.setQuery(named.query());
    return url.toString();
}

CallResult TurboSmsService::open(const QString &base, const NetConfig &config, std::unique_ptr<TurboSmsService> &out)
{
    auto service = std::make_unique<TurboSmsService>();
    const HttpResponse r = service->m_http.get(base + QStringLiteral("/api/wsdl.html"), config);
    if (!r.ok())
        return transportError(r);
    const QString address = WsdlServiceAddress(r.body);
    if (address.isEmpty()) {
        CallResult fail;
        fail.errorClass = QStringLiteral("ESOAPDomConvertError");
        fail.message = QStringLiteral("The service description names no address for port ServiceSoap.");
        return fail;
    }
    service->m_endpoint = SoapEndpoint(base, address);
    out = std::move(service);
    CallResult ok;
    ok.ok = true;
    return ok;
}

CallResult TurboSmsService::call(const QString &operation, const Fields &params, const NetConfig &config)
{
    const QByteArray action = QByteArray("SOAPAction: \"") + TurboNamespace + '/' + operation.toLatin1() + '"';
    const HttpResponse r =
        m_http.post(m_endpoint, SoapEnvelope(operation, params), "text/xml; charset=utf-8", config, {action});
    // A fault comes with status 500; its body says more than the status.
    const SoapReply reply = ParseSoapReply(r.ok() || r.status == 500 ? r.body : QByteArray(), operation);
    CallResult out;
    if (reply.fault) {
        out.errorClass = QStringLiteral("ERemotableException");
        out.message = reply.faultString;
    } else if (!r.ok()) {
        return transportError(r);
    } else if (!reply.parsed) {
        out.errorClass = QStringLiteral("ESOAPDomConvertError");
        out.message = QStringLiteral("The reply holds no %1Result.").arg(operation);
    } else {
        out.ok = true;
        out.values = reply.values;
    }
    return out;
}

FormPost ClickatellSend(const QString &login, const QString &password, const QString &apiId, const QString &phone,
                        const QString &text, const QString &sender)
{
    FormPost p{QStringLiteral("/http/sendmsg"),
               {{QStringLiteral("user"), login},
                {QStringLiteral("password"), password},
                {QStringLiteral("api_id"), apiId},
                {QStringLiteral("to"), phone},
                {QStringLiteral("text"), text}}};
    if (!sender.isEmpty())
        p.fields.append({QStringLiteral("from"), sender});
    return p;
}

FormPost ClickatellBalance(const QString &login, const QString &password, const QString &apiId)
{
    return {
        QStringLiteral("/http/getbalance"),
        {{QStringLiteral("user"), login}, {QStringLiteral("password"), password}, {QStringLiteral("api_id"), apiId}}};
}

FormPost ClickatellStatus(const QString &login, const QString &password, const QString &apiId, const QString &messageId)
{
    return {QStringLiteral("/http/querymsg"),
            {{QStringLiteral("user"), login},
             {QStringLiteral("password"), password},
             {QStringLiteral("api_id"), apiId},
             {QStringLiteral("apimsgid"), messageId}}};
}

} // namespace sms
