#pragma once
// Reading an e-mail as a mail box hands it over: header fields (folded lines joined, RFC 2047
// encoded words decoded in any charset Qt's decoders know), addresses, the date, and the body
// split into its MIME parts with their transfer encodings (quoted-printable, base64) undone.
//
// Nested multiparts (mixed, alternative, related) are flattened into one list of leaf parts in
// the order they appear. A text part without a file name is text; every other part, and a
// part with a file name, is an attachment. A single-part text message has no parts: its text
// is the message's body.
//
// Damaged input is read as far as it goes: a missing closing boundary ends the part at the end
// of the data, bad base64 or quoted-printable characters are skipped or kept as they are, an
// unknown charset is read as UTF-8. Nothing here fails.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

struct MimeAddress {
    QString name;
    QString address;
    // "Name <address>", or the address alone when there is no name.
    QString text() const;
};

struct MimePart {
    QString contentType; // lower case, without parameters: "text/plain"
    QString charset;     // as the part names it; empty when it names none
    QString fileName;    // decoded; only a name, it may hold anything
    QString disposition; // "inline", "attachment" or empty
    QString contentId;
    QByteArray data; // the decoded bytes
    bool isText = false;
    // The data decoded by the part's charset.
    QString text() const;
};

struct MimeMessage {
    QList<QPair<QString, QString>> headers; // name as written, decoded value
    MimeAddress from;
    QList<MimeAddress> to, cc, bcc, replyTo;
    QString subject;
    QDateTime date; // invalid when absent or unreadable
    QString messageId;
    QString contentType; // the whole Content-Type value as written, or "text/plain"
    QString body;        // the text of a single-part text message
    QList<MimePart> parts;

    // The first header of that name (any case), decoded; empty when there is none.
    QString header(const QString &name) const;
};

// `headersOnly` reads the header and no body (the answer to TOP n 0).
MimeMessage ParseMimeMessage(const QByteArray &raw, bool headersOnly = false);

// A header value with its encoded words decoded; bytes outside them are read as UTF-8 when
// they are valid UTF-8, otherwise as Latin-1.
QString DecodeHeaderText(const QByteArray &value);

// An address list: "Name <a@b>, \"Last, First\" <c@d>, e@f (Comment)".
QList<MimeAddress> ParseAddressList(const QByteArray &value);

// Text in a named charset; UTF-8 when the charset is empty or unknown.
QString DecodeCharset(const QByteArray &bytes, const QByteArray &charset);

QByteArray DecodeQuotedPrintable(const QByteArray &data, bool headerStyle = false);
