// HTTP and mail for the script library.
//
// The three HTTP functions share one client for the whole run, so cookies a server sets
// reach it again on later calls. Settings are read from settings.ini ([network], see
// settings/NetworkSettings.h) on every call, so a changed file counts at once.
//
// Errors: with EnableExeption the error reaches the script (ExceptionClassName tells the
// kind: EIdHTTPProtocolException for an error status, EIdReadTimeout, EIdSocketError,
// EIdOSSLConnectError for TLS, EFCreateError for the target file); without it HTTPGet and
// HTTPGetFile show it in an "Error" box. HTTPPost keeps quiet about errors and answers the
// empty text, except when a certificate could not be verified: that box says which setting
// to change, as the user could not find out otherwise.
#include "script/lib/LibNetwork.h"

#include "core/Dialogs.h"
#include "settings/AppContext.h"
#include "settings/NetworkSettings.h"
#include "util/HttpClient.h"
#include "util/SmtpMail.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace orvanta::lib {

namespace {

HttpClient &sessionClient()
{
    static HttpClient client;
    return client;
}

const char *errorClass(NetErrorKind kind)
{
    switch (kind) {
    case NetErrorKind::Http: return "EIdHTTPProtocolException";
    case NetErrorKind::Timeout: return "EIdReadTimeout";
    case NetErrorKind::Connect: return "EIdSocketError";
    case NetErrorKind::Tls:
    case NetErrorKind::TlsVerify: return "EIdOSSLConnectError";
    case NetErrorKind::File: return "EFCreateError";
    default: return "EIdException";
    }
}

void showError(const QString &message)
{
    Dialogs::instance().messageBox(nullptr, message, QStringLiteral("Error"), Dialogs::Error);
}

bool raiseArg(HostCall &c, size_t i) { return c.args.size() > i && c.args[i].toBool(); }

QStringList listArg(HostCall &c, size_t i)
{
    std::vector<std::u16string> lines;
    const Value &v = c.args.at(i);
    if (!(v.isObject() && v.toHandle() == 0) && !c.engine.readStrings(v, lines))
        fail(QStringLiteral("A TStrings object is required"), "EInvalidCast");
    QStringList out;
    for (const std::u16string &l : lines)
        out << QString::fromStdU16String(l);
    return out;
}

// Relative paths of a script start in the project folder.
QString projectPath(const QString &path)
{
    const QString folder = appContext().ProjectFolder;
    return folder.isEmpty() || !QFileInfo(path).isRelative() ? path : folder + path;
}

} // namespace

void HTTPGet(HostCall &c)
{
    c.result = sval(QString());
    const HttpResponse r = sessionClient().get(arg(c, 0), NetworkSettings::read(appContext()).http());
    if (r.ok()) {
        c.result = sval(r.text());
        return;
    }
    if (raiseArg(c, 1))
        fail(r.message, errorClass(r.error));
    showError(r.message);
}

void HTTPGetFile(HostCall &c)
{
    c.result = Value::boolean(false);
    const QString path = projectPath(arg(c, 1));
    const HttpResponse r = sessionClient().download(arg(c, 0), path, NetworkSettings::read(appContext()).http());
    if (r.ok()) {
        c.result = Value::boolean(QFileInfo::exists(path));
        return;
    }
    if (raiseArg(c, 2))
        fail(r.message, errorClass(r.error));
    showError(r.message);
}

void HTTPPost(HostCall &c)
{
    c.result = sval(QString());
    const QByteArray form = FormEncodeLines(listArg(c, 1));
    const HttpResponse r = sessionClient().post(arg(c, 0), form, "application/x-www-form-urlencoded",
                                                NetworkSettings::read(appContext()).http());
    if (r.ok())
        c.result = sval(r.text());
    else if (r.error == NetErrorKind::TlsVerify)
        showError(r.message);
}

void HTTPEncode(HostCall &c) { c.result = sval(HttpEncode(arg(c, 0))); }

void SendMail(HostCall &c)
{
    // Host, Username, Password, Port, FromAddress, Recipient, Subject, Msg, FileName
    const NetworkSettings s = NetworkSettings::read(appContext());
    SmtpConfig config;
    config.host = arg(c, 0).trimmed();
    config.username = arg(c, 1);
    config.password = arg(c, 2);
    config.port = int(c.args.at(3).toInt());
    config.implicitTls = ImplicitTlsPort(config.port);
    config.tls = s.tls;
    config.allowPlainPassword = s.plainPassword;
    config.plainPasswordHint = s.plainPasswordHint;

    MailMessage m;
    m.from = arg(c, 4).trimmed();
    m.to = MailRecipients(arg(c, 5));
    m.subject = arg(c, 6).trimmed();
    m.body = arg(c, 7);
    const QString files = c.args.size() > 8 ? arg(c, 8) : QString();
    for (const QString &line : files.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts)) {
        const QString path = projectPath(line);
        if (QFileInfo(path).isFile())
            m.attachments << path;
    }

    const SmtpResult r = SendMailMessage(config, m);
    if (!r.ok)
        showError(r.message);
    c.result = Value::boolean(r.ok);
}

} // namespace orvanta::lib
