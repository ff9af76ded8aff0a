#include "util/MimeMessage.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Deeper nesting than any real mail uses; a message nested further is read as flat data, so
// a crafted one cannot exhaust the stack.
constexpr int MaxDepth = 32;

bool isSpace(char c) { return c == ' ' || c == '\t'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The lines of `data`, each without its line break (CRLF or a lone LF).
QList<QByteArray> splitLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        const qsizetype next = end < 0 ? data.size() : end + 1;
        if (end < 0)
            end = data.size();
        qsizetype stop = end;
        if (stop > start && data.at(stop - 1) == '\r')
            --stop;
        lines << data.mid(start, stop - start);
        start = next;
    }
    return lines;
}

struct RawHeader {
    QByteArray name;
    QByteArray value; // unfolded, undecoded
};

// Header lines up to the first empty line; `bodyStart` is the index of the first body line.
QList<RawHeader> readHeaders(const QList<QByteArray> &lines, qsizetype from, qsizetype to, qsizetype &bodyStart)
{
    QList<RawHeader> headers;
    qsizetype i = from;
    for (; i < to; ++i) {
        const QByteArray &line = lines.at(i);
        if (line.isEmpty()) {
            ++i;
            break;
        }
        if (isSpace(line.at(0))) {
            if (!headers.isEmpty())
                headers.last().value += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue; // neither a field nor its continuation: damaged, skipped
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    bodyStart = i;
    return headers;
}

QByteArray rawHeader(const QList<RawHeader> &headers, const char *name)
{
    for (const RawHeader &h : headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    return {};
}

// Splits at `sep` outside quotes (and, for addresses, outside <...> and comments).
QList<QByteArray> splitOutsideQuotes(const QByteArray &value, char sep)
{
    QList<QByteArray> out;
    QByteArray cur;
    bool quoted = false;
    int angle = 0, paren = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (quoted && c == '\\' && i + 1 < value.size()) {
            cur += c;
            cur += value.at(++i);
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '<')
            ++angle;
        else if (!quoted && c == '>' && angle > 0)
            --angle;
        else if (!quoted && c == '(')
            ++paren;
        else if (!quoted && c == ')' && paren > 0)
            --paren;
        if (c == sep && !quoted && angle == 0 && paren == 0) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

QByteArray unquote(QByteArray v)
{
    v = v.trimmed();
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) {
        QByteArray out;
        for (qsizetype i = 1; i + 1 < v.size(); ++i) {
            if (v.at(i) == '\\' && i + 2 < v.size())
                ++i;
            out += v.at(i);
        }
        return out;
    }
    return v;
}

QByteArray percentDecode(const QByteArray &v)
{
    QByteArray out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v.at(i) == '%' && i + 2 < v.size() && hexValue(v.at(i + 1)) >= 0 && hexValue(v.at(i + 2)) >= 0) {
            out += char(hexValue(v.at(i + 1)) * 16 + hexValue(v.at(i + 2)));
            i += 2;
        } else {
            out += v.at(i);
        }
    }
    return out;
}

// "type/subtype; a=1; b=\"two\"; name*=utf-8''%D0%90; title*0*=...; title*1*=..." -> the value
// in lower case, and the parameters (lower-case names) with their texts decoded.
struct HeaderValue {
    QByteArray value;
    QList<QPair<QByteArray, QString>> params;
    QString param(const char *name) const
    {
        for (const auto &p : params)
            if (p.first == name)
                return p.second;
        return {};
    }
};

HeaderValue parseHeaderValue(const QByteArray &raw)
{
    HeaderValue h;
    const QList<QByteArray> pieces = splitOutsideQuotes(raw, ';');
    h.value = pieces.value(0).trimmed().toLower();
    // Extended (RFC 2231) values: name -> charset and the pieces by their number.
    struct Extended {
        QByteArray charset;
        QMap<int, QByteArray> pieces;
    };
    QMap<QByteArray, Extended> extended;
    QList<QByteArray> order;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces.at(i).trimmed();
        const qsizetype eq = piece.indexOf('=');
        if (eq <= 0)
            continue;
        QByteArray name = piece.left(eq).trimmed().toLower();
        QByteArray value = piece.mid(eq + 1).trimmed();
        if (!name.contains('*')) {
            h.params.append({name, DecodeHeaderText(unquote(value))});
            continue;
        }
        const bool encoded = name.endsWith('*');
        if (encoded)
            name.chop(1);
        int number = 0;
        const qsizetype star = name.indexOf('*');
        if (star >= 0) {
            number = name.mid(star + 1).toInt();
            name = name.left(star);
        }
        Extended &e = extended[name];
        if (!order.contains(name))
            order << name;
        value = unquote(value);
        if (encoded && number == 0) {
            // charset'language'text
            const qsizetype q1 = value.indexOf('\'');
            const qsizetype q2 = q1 < 0 ? -1 : value.indexOf('\'', q1 + 1);
            if (q2 > q1) {
                e.charset = value.left(q1);
                value = value.mid(q2 + 1);
            }
        }
        e.pieces.insert(number, encoded ? percentDecode(value) : value);
    }
    for (const QByteArray &name : order) {
        QByteArray bytes;
        for (const QByteArray &p : extended.value(name).pieces)
            bytes += p;
        QString text = DecodeCharset(bytes, extended.value(name).charset);
        bool replaced = false;
        for (auto &p : h.params)
            if (p.first == name) {
                p.second = text;
                replaced = true;
            }
        if (!replaced)
            h.params.append({name, text});
    }
    return h;
}

QByteArray decodeBase64(const QByteArray &data)
{
    QByteArray clean;
    clean.reserve(data.size());
    for (const char c : data)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
            clean += c;
    // A truncated quantum: what its whole bytes hold.
    clean.chop(clean.size() % 4 == 1 ? 1 : 0);
    return QByteArray::fromBase64(clean);
}

QByteArray decodeTransfer(const QByteArray &data, const QByteArray &encoding)
{
    const QByteArray e = encoding.trimmed().toLower();
    if (e == "base64")
        return decodeBase64(data);
    if (e == "quoted-printable")
        return DecodeQuotedPrintable(data);
    return data;
}

QByteArray joinLines(const QList<QByteArray> &lines, qsizetype from, qsizetype to)
{
    QByteArray out;
    for (qsizetype i = from; i < to; ++i) {
        out += lines.at(i);
        if (i + 1 < to)
            out += "\r\n";
    }
    return out;
}

// One entity (a message or a part): its headers, then its body from `bodyStart` up to `to`.
void readEntity(const QList<QByteArray> &lines, qsizetype to, const QList<RawHeader> &headers, qsizetype bodyStart,
                int depth, bool defaultRfc822, MimeMessage &msg, bool topLevel)
{
    const HeaderValue type = parseHeaderValue(rawHeader(headers, "Content-Type"));
    QByteArray mime = type.value;
    if (mime.isEmpty() || !mime.contains('/'))
        mime = defaultRfc822 ? "message/rfc822" : "text/plain";
    const QString boundary = type.param("boundary");

    if (mime.startsWith("multipart/") && !boundary.isEmpty() && depth < MaxDepth) {
        const QByteArray delimiter = "--" + boundary.toLatin1();
        QList<qsizetype> starts;
        qsizetype end = to;
        for (qsizetype i = bodyStart; i < to; ++i) {
            const QByteArray &line = lines.at(i);
            if (!line.startsWith(delimiter))
                continue;
            const QByteArray rest = line.mid(delimiter.size());
            if (rest.startsWith("--")) {
                end = i;
                break;
            }
            if (rest.trimmed().isEmpty())
                starts << i;
        }
        const bool digest = mime == "multipart/digest";
        for (qsizetype k = 0; k < starts.size(); ++k) {
            const qsizetype partFrom = starts.at(k) + 1;
            const qsizetype partTo = k + 1 < starts.size() ? starts.at(k + 1) : end;
            if (partFrom > partTo)
                continue;
            qsizetype partBody = partTo;
            const QList<RawHeader> partHeaders = readHeaders(lines, partFrom, partTo, partBody);
            readEntity(lines, partTo, partHeaders, partBody, depth + 1, digest, msg, false);
        }
        return;
    }

    const QByteArray body =
        decodeTransfer(joinLines(lines, bodyStart, to), rawHeader(headers, "Content-Transfer-Encoding"));
    const HeaderValue disposition = parseHeaderValue(rawHeader(headers, "Content-Disposition"));
    MimePart part;
    part.contentType = QString::fromLatin1(mime);
    part.charset = type.param("charset");
    part.disposition = QString::fromLatin1(disposition.value);
    part.fileName = disposition.param("filename");
    if (part.fileName.isEmpty())
        part.fileName = type.param("name");
    part.contentId =
        DecodeHeaderText(rawHeader(headers, "Content-ID")).remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    part.isText = mime.startsWith("text/") && part.fileName.isEmpty() && disposition.value != "attachment";
    part.data = body;
    if (topLevel && part.isText) {
        msg.body = part.text();
        return;
    }
    msg.parts << part;
}

QDateTime parseDate(QByteArray v)
{
    // Trailing comments ("(UTC)") and a missing weekday are common; Qt wants neither extra.
    const qsizetype paren = v.indexOf('(');
    if (paren >= 0)
        v.truncate(paren);
    v = v.simplified();
    QDateTime d = QDateTime::fromString(QString::fromLatin1(v), Qt::RFC2822Date);
    if (!d.isValid()) {
        const qsizetype comma = v.indexOf(',');
        if (comma >= 0)
            d = QDateTime::fromString(QString::fromLatin1(v.mid(comma + 1).trimmed()), Qt::RFC2822Date);
    }
    return d.isValid() ? d.toLocalTime() : QDateTime();
}

} // namespace

QString MimeAddress::text() const
{
    if (name.isEmpty())
        return address;
    static const QRegularExpression special(QStringLiteral("[,;:<>@\"()\\[\\]\\\\]"));
    const bool needsQuotes = name.contains(special);
    QString n = name;
    if (needsQuotes)
        n = QLatin1Char('"')
            + n.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""))
            + QLatin1Char('"');
    return address.isEmpty() ? n : n + QStringLiteral(" <") + address + QLatin1Char('>');
}

QString MimePart::text() const { return DecodeCharset(data, charset.toLatin1()); }

QString MimeMessage::header(const QString &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QString DecodeCharset(const QByteArray &bytes, const QByteArray &charset)
{
    QByteArray name = charset.trimmed().toLower();
    const qsizetype star = name.indexOf('*'); // RFC 2231 language suffix
    if (star >= 0)
        name.truncate(star);
    if (name.isEmpty() || name == "utf-8" || name == "utf8" || name == "us-ascii")
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

QByteArray DecodeQuotedPrintable(const QByteArray &data, bool headerStyle)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (headerStyle && c == '_') {
            out += ' ';
        } else if (c == '=') {
            // A soft line break: "=" at the end of a line, maybe with blanks after it.
            qsizetype j = i + 1;
            while (j < data.size() && isSpace(data.at(j)))
                ++j;
            if (j >= data.size() && !headerStyle) {
                i = j;
                continue;
            }
            if (j < data.size() && (data.at(j) == '\r' || data.at(j) == '\n')) {
                if (data.at(j) == '\r' && j + 1 < data.size() && data.at(j + 1) == '\n')
                    ++j;
                i = j;
                continue;
            }
            if (i + 2 < data.size() && hexValue(data.at(i + 1)) >= 0 && hexValue(data.at(i + 2)) >= 0) {
                out += char(hexValue(data.at(i + 1)) * 16 + hexValue(data.at(i + 2)));
                i += 2;
            } else {
                out += c; // not an escape: kept as written
            }
        } else {
            out += c;
        }
    }
    return out;
}

QString DecodeHeaderText(const QByteArray &value)
{
    QString out;
    qsizetype i = 0;
    QByteArray pendingBytes, pendingCharset; // adjacent words of one charset decode together
    auto flushWords = [&] {
        if (!pendingBytes.isEmpty())
            out += DecodeCharset(pendingBytes, pendingCharset);
        pendingBytes.clear();
        pendingCharset.clear();
    };
    auto plain = [](const QByteArray &b) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString s = utf8.decode(b);
        return utf8.hasError() ? QString::fromLatin1(b) : s;
    };
    QByteArray text; // plain bytes since the last encoded word
    while (i < value.size()) {
        if (value.at(i) == '=' && i + 1 < value.size() && value.at(i + 1) == '?') {
            // =?charset?X?text?=
            const qsizetype q1 = value.indexOf('?', i + 2);
            const qsizetype q2 = q1 < 0 ? -1 : value.indexOf('?', q1 + 1);
            const qsizetype end = q2 < 0 ? -1 : value.indexOf("?=", q2 + 1);
            if (q1 > 0 && q2 == q1 + 2 && end > 0) {
                const QByteArray charset = value.mid(i + 2, q1 - i - 2);
                const char enc = char(value.at(q1 + 1) | 0x20);
                const QByteArray payload = value.mid(q2 + 1, end - q2 - 1);
                if (enc == 'b' || enc == 'q') {
                    const bool onlyBlanks = !text.isEmpty() && text.trimmed().isEmpty();
                    if (!text.isEmpty() && !(onlyBlanks && !pendingBytes.isEmpty())) {
                        flushWords();
                        out += plain(text);
                    }
                    text.clear();
                    if (charset.toLower() != pendingCharset.toLower())
                        flushWords();
                    pendingCharset = charset;
                    pendingBytes += enc == 'b' ? decodeBase64(payload) : DecodeQuotedPrintable(payload, true);
                    i = end + 2;
                    continue;
                }
            }
        }
        text += value.at(i);
        ++i;
    }
    flushWords();
    out += plain(text);
    return out;
}

QList<MimeAddress> ParseAddressList(const QByteArray &value)
{
    QList<MimeAddress> out;
    for (QByteArray item : splitOutsideQuotes(value, ',')) {
        item = item.trimmed();
        // A group ("Team: a@b, c@d;") lends its members; the group name is dropped.
        const qsizetype colon = item.indexOf(':');
        if (colon >= 0 && !item.left(colon).contains('"') && !item.left(colon).contains('<')
            && !item.left(colon).contains('@'))
            item = item.mid(colon + 1).trimmed();
        if (item.endsWith(';'))
            item.chop(1);
        if (item.isEmpty())
            continue;
        MimeAddress a;
        const qsizetype lt = item.lastIndexOf('<');
        const qsizetype gt = item.lastIndexOf('>');
        if (lt >= 0 && gt > lt) {
            a.address = QString::fromUtf8(item.mid(lt + 1, gt - lt - 1).trimmed());
            a.name = DecodeHeaderText(unquote(item.left(lt).trimmed())).trimmed();
        } else {
            QByteArray rest = item;
            const qsizetype open = rest.indexOf('(');
            if (open >= 0) {
                const qsizetype close = rest.lastIndexOf(')');
                a.name = DecodeHeaderText(rest.mid(open + 1, close > open ? close - open - 1 : -1)).trimmed();
                rest = rest.left(open);
            }
            a.address = QString::fromUtf8(rest.trimmed());
        }
        out << a;
    }
    return out;
}

MimeMessage ParseMimeMessage(const QByteArray &raw, bool headersOnly)
{
    MimeMessage msg;
    const QList<QByteArray> lines = splitLines(raw);
    qsizetype bodyStart = lines.size();
    const QList<RawHeader> headers = readHeaders(lines, 0, lines.size(), bodyStart);
    for (const RawHeader &h : headers)
        msg.headers.append({QString::fromLatin1(h.name), DecodeHeaderText(h.value)});
    msg.from = ParseAddressList(rawHeader(headers, "From")).value(0);
    msg.to = ParseAddressList(rawHeader(headers, "To"));
    msg.cc = ParseAddressList(rawHeader(headers, "Cc"));
    msg.bcc = ParseAddressList(rawHeader(headers, "Bcc"));
    msg.replyTo = ParseAddressList(rawHeader(headers, "Reply-To"));
    msg.subject = DecodeHeaderText(rawHeader(headers, "Subject"));
    msg.date = parseDate(rawHeader(headers, "Date"));
    msg.messageId = QString::fromLatin1(rawHeader(headers, "Message-ID"));
    msg.contentType = QString::fromLatin1(rawHeader(headers, "Content-Type"));
    if (msg.contentType.isEmpty())
        msg.contentType = QStringLiteral("text/plain");
    if (!headersOnly)
        readEntity(lines, lines.size(), headers, bodyStart, 0, false, msg, true);
    return msg;
}
