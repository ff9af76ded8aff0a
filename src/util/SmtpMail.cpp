#include "util/SmtpMail.h"

#include "util/CurlTransfer.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

QString oneLine(QString s)
{
    s.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
    return s;
}

bool isPlainAscii(const QString &s)
{
    for (const QChar ch : s)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7e)
            return false;
    return true;
}

// RFC 2047 encoded words of at most 45 UTF-8 bytes each, never splitting a character.
QByteArray encodedWords(const QString &text)
{
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?utf-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        i += n - 1;
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

QByteArray headerText(const QString &text)
{
    const QString line = oneLine(text);
    return isPlainAscii(line) ? line.toLatin1() : encodedWords(line);
}

QByteArray quotedName(const QString &name)
{
    if (!isPlainAscii(name))
        return '"' + encodedWords(name) + '"';
    QByteArray n = name.toLatin1();
    n.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + n + '"';
}

QByteArray crlfText(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QByteArray out = t.toUtf8();
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// Addresses go into SMTP commands and headers: nothing that would end or bend either.
bool acceptableAddress(const QString &a)
{
    static const QRegularExpression bad(QStringLiteral("[\\s<>,;\"\\x00-\\x1f\\x7f]"));
    return a.contains(QLatin1Char('@')) && !a.contains(bad);
}

struct Upload {
    const QByteArray *data;
    qsizetype pos = 0;
};

size_t onRead(char *buffer, size_t size, size_t count, void *p)
{
    auto *u = static_cast<Upload *>(p);
    const size_t n = std::min(size * count, size_t(u->data->size() - u->pos));
    memcpy(buffer, u->data->constData() + u->pos, n);
    u->pos += qsizetype(n);
    return n;
}

SmtpResult failure(NetErrorKind kind, const QString &message)
{
    SmtpResult r;
    r.error = kind;
    r.message = message;
    return r;
}

} // namespace

QStringList MailRecipients(const QString &recipient)
{
    QStringList out;
    if (recipient.contains(QLatin1Char(';'))) {
        for (const QString &part : recipient.split(QLatin1Char(';')))
            if (part.contains(QLatin1Char('@')))
                out << part.trimmed();
    } else if (!recipient.trimmed().isEmpty()) {
        out << recipient.trimmed();
    }
    return out;
}

bool BuildMailMessage(const MailMessage &m, const QDateTime &date, const QByteArray &boundary, QByteArray &out,
                      QString *error)
{
    out.clear();
    const QString domain = m.from.section(QLatin1Char('@'), 1).trimmed();
    out += "From: " + oneLine(m.from).toUtf8() + "\r\n";
    out += "To: " + oneLine(m.to.join(QStringLiteral(", "))).toUtf8() + "\r\n";
    out += "Subject: " + headerText(m.subject) + "\r\n";
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "Message-ID: <" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + '.'
        + QByteArray::number(date.toMSecsSinceEpoch(), 36) + '@'
        + (domain.isEmpty() || !isPlainAscii(domain) ? QByteArray("localhost") : domain.toLatin1()) + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    const QByteArray textHeaders = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n";
    if (m.attachments.isEmpty()) {
        out += textHeaders + "\r\n" + crlfText(m.body);
        return true;
    }
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a multi-part message in MIME format.\r\n";
    out += "--" + boundary + "\r\n" + textHeaders + "\r\n" + crlfText(m.body);
    QMimeDatabase mimes;
    for (const QString &path : m.attachments) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString());
            return false;
        }
        const QByteArray data = f.readAll();
        const QString name = QFileInfo(path).fileName();
        const QByteArray type = mimes.mimeTypeForFileNameAndData(name, data.left(4096)).name().toLatin1();
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + (type.isEmpty() ? QByteArray("application/octet-stream") : type)
            + "; name=" + quotedName(name) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; filename=" + quotedName(name) + "\r\n\r\n";
        out += base64Lines(data);
    }
    out += "--" + boundary + "--\r\n";
    return true;
}

SmtpResult SendMailMessage(const SmtpConfig &config, const MailMessage &message)
{
    const QString host = config.host.trimmed();
    if (host.isEmpty())
        return failure(NetErrorKind::Other, QStringLiteral("No mail server is given."));
    if (!acceptableAddress(message.from))
        return failure(NetErrorKind::Other, QStringLiteral("Invalid sender address \"%1\".").arg(message.from));
    if (message.to.isEmpty())
        return failure(NetErrorKind::Other, QStringLiteral("No recipient address is given."));
    for (const QString &to : message.to)
        if (!acceptableAddress(to))
            return failure(NetErrorKind::Other, QStringLiteral("Invalid recipient address \"%1\".").arg(to));

    QByteArray data;
    QString error;
    const QByteArray boundary = "=_orvanta_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    if (!BuildMailMessage(message, QDateTime::currentDateTime(), boundary, data, &error))
        return failure(NetErrorKind::File, error);

    curlwrap::globalInit();
    CURL *easy = curl_easy_init();
    CURLM *multi = curl_multi_init();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QString hostPart = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    const QString url = (config.implicitTls ? QStringLiteral("smtps://") : QStringLiteral("smtp://")) + hostPart
        + QLatin1Char(':') + QString::number(config.port);
    const bool credentials = !config.username.isEmpty();
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(config.connectTimeoutMs));
    // STARTTLS whenever offered; required when a password would otherwise go out in clear.
    if (!config.implicitTls)
        curl_easy_setopt(easy, CURLOPT_USE_SSL,
                         long(credentials && !config.allowPlainPassword ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curlwrap::applyTls(easy, config.tls);
    if (credentials) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, config.username.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, config.password.toUtf8().constData());
    }
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, ('<' + message.from + '>').toUtf8().constData());
    curl_slist *rcpt = nullptr;
    for (const QString &to : message.to)
        rcpt = curl_slist_append(rcpt, ('<' + to + '>').toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, rcpt);
    Upload upload{&data};
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, &upload);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));

    const curlwrap::TransferResult r = curlwrap::run(multi, easy, config.readTimeoutMs);
    SmtpResult out;
    if (r.code == CURLE_OK && !r.readTimedOut) {
        out.ok = true;
    } else if (r.code == CURLE_USE_SSL_FAILED && credentials && !config.allowPlainPassword && !config.implicitTls) {
        out.error = NetErrorKind::Tls;
        out.message = QStringLiteral("The mail server %1 offers no encrypted connection (STARTTLS), so the "
                                     "password was not sent.")
                          .arg(host);
        if (!config.plainPasswordHint.isEmpty())
            out.message += QLatin1Char(' ') + config.plainPasswordHint;
    } else {
        curlwrap::describe(r, errorBuffer, config.tls, out.error, out.message);
    }
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    return out;
}
