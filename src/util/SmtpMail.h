#pragma once
// One e-mail over SMTP with libcurl: the message is written here (UTF-8 text sent as 8bit,
// attachments in base64), the connection uses implicit TLS when asked (port 465 by custom),
// otherwise STARTTLS whenever the server offers it. TLS 1.2 or later. A password is never sent
// over a connection without TLS unless the configuration allows it (a local relay).
#include "util/HttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

struct MailMessage {
    QString from;
    QStringList to;
    QString subject;
    QString body;
    QStringList attachments; // paths of existing files
};

// The recipients of a script's recipient text: with ";" every part that holds "@", trimmed;
// without, the whole text trimmed. Empty parts never count.
QStringList MailRecipients(const QString &recipient);

// The message as sent: headers, then the text alone, or a multipart/mixed body of the text and
// one part per attachment. Line breaks become CRLF; header texts lose their line breaks.
// False with `error` when an attachment cannot be read.
bool BuildMailMessage(const MailMessage &m, const QDateTime &date, const QByteArray &boundary, QByteArray &out,
                      QString *error);

struct SmtpConfig {
    QString host;
    int port = 25;
    bool implicitTls = false; // TLS from the first byte instead of STARTTLS
    QString username;         // empty: no authentication
    QString password;
    TlsConfig tls;
    bool allowPlainPassword = false;
    QString plainPasswordHint; // appended to the refusal: where to allow it
    int connectTimeoutMs = 5000;
    int readTimeoutMs = 2000;
};

// Port 465 is the implicit-TLS port.
inline bool ImplicitTlsPort(int port) { return port == 465; }

struct SmtpResult {
    bool ok = false;
    NetErrorKind error = NetErrorKind::None;
    QString message;
};

SmtpResult SendMailMessage(const SmtpConfig &config, const MailMessage &message);
