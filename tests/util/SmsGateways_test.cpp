// The SOAP pieces of the TurboSMS client that the fake gateway cannot show: replies the
// service may send, descriptions without the port, and an address that would leave https.
#include "util/SmsGateways.h"

#include <gtest/gtest.h>

namespace {

QByteArray envelope(const QByteArray &body)
{
    return R"(<?xml version="1.0"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)"
        + body + "</soap:Body></soap:Envelope>";
}

TEST(SoapReply, TextsArraysFaultsAndNoise)
{
    const struct {
        QByteArray body;
        bool parsed, fault;
        QStringList values;
        QString faultString;
    } cases[] = {
        {envelope("<GetCreditBalanceResponse xmlns=\"x\"><GetCreditBalanceResult>12.5</GetCreditBalanceResult>"
                  "</GetCreditBalanceResponse>"),
         true,
         false,
         {"12.5"},
         {}},
        {envelope("<GetCreditBalanceResponse><GetCreditBalanceResult/></GetCreditBalanceResponse>"),
         true,
         false,
         {""},
         {}},
        {envelope("<SendSMSResponse><SendSMSResult><ResultArray>a &amp; b</ResultArray><ResultArray>id</ResultArray>"
                  "</SendSMSResult></SendSMSResponse>"),
         true,
         false,
         {"a & b", "id"},
         {}},
        {envelope("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>Bad login</faultstring></soap:Fault>"),
         true,
         true,
         {},
         "Bad login"},
        {envelope("<OtherResponse><OtherResult>x</OtherResult></OtherResponse>"), false, false, {}, {}},
        {"<html>not soap", false, false, {}, {}},
        {"", false, false, {}, {}},
    };
    for (const auto &c : cases) {
        const QString op = c.body.contains("SendSMS") ? QStringLiteral("SendSMS") : QStringLiteral("GetCreditBalance");
        const sms::SoapReply r = sms::ParseSoapReply(c.body, op);
        EXPECT_EQ(r.parsed, c.parsed) << c.body.constData();
        EXPECT_EQ(r.fault, c.fault) << c.body.constData();
        EXPECT_EQ(r.values, c.values) << c.body.constData();
        EXPECT_EQ(r.faultString, c.faultString) << c.body.constData();
    }
}

TEST(SoapReply, TheServiceAddressKeepsTheConfiguredSchemeAndHost)
{
    const QByteArray wsdl = R"(<definitions xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/">
      <service name="Service"><port name="ServiceSoap"><soap:address location="http://turbosms.in.ua/api/soap.html"/>
      </port></service></definitions>)";
    const QString address = sms::WsdlServiceAddress(wsdl);
    EXPECT_EQ(address, QStringLiteral("http://turbosms.in.ua/api/soap.html"));
    EXPECT_EQ(sms::SoapEndpoint(QStringLiteral("https://turbosms.in.ua"), address),
              QStringLiteral("https://turbosms.in.ua/api/soap.html"));
    EXPECT_EQ(sms::SoapEndpoint(QStringLiteral("http://127.0.0.1:8080"), address),
              QStringLiteral("http://127.0.0.1:8080/api/soap.html"));
    // Another service or port of the description is not ours.
    EXPECT_EQ(sms::WsdlServiceAddress(QByteArray(wsdl).replace("\"ServiceSoap\"", "\"ServiceSoap12\"")), QString());
    EXPECT_EQ(sms::WsdlServiceAddress(QByteArray(wsdl).replace("\"Service\"", "\"Other\"")), QString());
    EXPECT_EQ(sms::WsdlServiceAddress("not xml <"), QString());
}

TEST(SoapReply, TheEnvelopeEscapesTheParameters)
{
    const QByteArray e = sms::SoapEnvelope(
        QStringLiteral("Auth"),
        {{QStringLiteral("login"), QStringLiteral("a<b&c")}, {QStringLiteral("password"), QStringLiteral("п")}});
    EXPECT_TRUE(e.contains("<Auth xmlns=\"http://turbosms.in.ua/api/Turbo\"><login>a&lt;b&amp;c</login>"
                           "<password>\xd0\xbf</password></Auth>"))
        << e.constData();
}

} // namespace
