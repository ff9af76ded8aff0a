#include "util/HttpClient.h"

#include "util/CurlTransfer.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

struct Sink {
    QByteArray *memory = nullptr;
    QSaveFile *file = nullptr;
    bool tooLarge = false;
    bool writeFailed = false;
};

struct Headers {
    QByteArray statusLine;
    QByteArray contentType;
    int status = 0;
};

size_t onBody(char *data, size_t size, size_t count, void *p)
{
    auto *sink = static_cast<Sink *>(p);
    const size_t n = size * count;
    if (sink->memory) {
        if (sink->memory->size() + qint64(n) > HttpClient::MaxBodyBytes) {
            sink->tooLarge = true;
            return 0;
        }
        sink->memory->append(data, qsizetype(n));
    } else if (sink->file) {
        if (sink->file->write(data, qint64(n)) != qint64(n)) {
            sink->writeFailed = true;
            return 0;
        }
    }
    return n;
}

// Each response of a redirect chain starts again with its status line.
size_t onHeader(char *data, size_t size, size_t count, void *p)
{
    auto *h = static_cast<Headers *>(p);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        h->statusLine = line;
        h->status = line.split(' ').value(1).toInt();
        h->contentType.clear();
    } else if (line.toLower().startsWith("content-type:")) {
        h->contentType = line.mid(13).trimmed();
    }
    return n;
}

bool safeByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || QByteArrayView("*@._-$!'()").contains(char(c));
}

} // namespace

struct HttpClient::Impl {
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    // What requests of one client keep from each other: cookies, open connections, names
    // looked up and TLS sessions.
    CURLSH *share = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    Impl()
    {
        curlwrap::globalInit();
        multi = curl_multi_init();
        share = curl_share_init();
        for (curl_lock_data what :
             {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_CONNECT})
            curl_share_setopt(share, CURLSHOPT_SHARE, what);
    }
    ~Impl()
    {
        curl_easy_cleanup(easy); // before the share it uses
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
    }

    // A fresh handle for every request, so that no option of an earlier one stays; what
    // should stay is in the share. (One handle reused through curl_easy_reset leaked the
    // cookie engine's file list at every reset in libcurl 7.88.)
    void prepare(const QString &url, const NetConfig &config)
    {
        curl_easy_cleanup(easy);
        easy = curl_easy_init();
        error[0] = 0;
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(easy, CURLOPT_URL, url.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 15L);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory only
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0 (compatible; OrvantaPlayer)");
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(config.connectTimeoutMs));
        curlwrap::applyTls(easy, config.tls);
    }

    HttpResponse perform(const NetConfig &config, Sink &sink)
    {
        Headers headers;
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &headers);
        const curlwrap::TransferResult r = curlwrap::run(multi, easy, config.readTimeoutMs);

        HttpResponse out;
        out.status = headers.status;
        out.statusLine = headers.statusLine;
        out.contentType = headers.contentType;
        if (sink.tooLarge) {
            out.error = NetErrorKind::Other;
            out.message = QStringLiteral("The response is larger than %1 MB.").arg(MaxBodyBytes / (1024 * 1024));
        } else if (sink.writeFailed) {
            out.error = NetErrorKind::File;
            out.message = sink.file->errorString();
        } else if (r.code != CURLE_OK || r.readTimedOut) {
            curlwrap::describe(r, error, config.tls, out.error, out.message);
        } else if (headers.status >= 400) {
            out.error = NetErrorKind::Http;
            out.message = QString::fromLatin1(headers.statusLine);
        }
        // An error status keeps its page (a SOAP fault is read from it); nothing else that failed
        // keeps a part.
        if (!out.ok() && out.error != NetErrorKind::Http && sink.memory)
            sink.memory->clear();
        return out;
    }
};

HttpClient::HttpClient() : d(std::make_unique<Impl>()) { }
HttpClient::~HttpClient() = default;

HttpResponse HttpClient::get(const QString &url, const NetConfig &config)
{
    d->prepare(url, config);
    curl_easy_setopt(d->easy, CURLOPT_HTTPGET, 1L);
    QByteArray body;
    Sink sink;
    sink.memory = &body;
    HttpResponse r = d->perform(config, sink);
    r.body = std::move(body);
    return r;
}

HttpResponse HttpClient::post(const QString &url, const QByteArray &body, const QByteArray &contentType,
                              const NetConfig &config, const QList<QByteArray> &headers)
{
    d->prepare(url, config);
    curl_easy_setopt(d->easy, CURLOPT_POST, 1L);
    curl_easy_setopt(d->easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(d->easy, CURLOPT_POSTFIELDS, body.constData());
    curl_slist *list = curl_slist_append(nullptr, ("Content-Type: " + contentType).constData());
    for (const QByteArray &h : headers)
        list = curl_slist_append(list, h.constData());
    list = curl_slist_append(list, "Expect:"); // no 100-continue round trip
    curl_easy_setopt(d->easy, CURLOPT_HTTPHEADER, list);
    QByteArray answer;
    Sink sink;
    sink.memory = &answer;
    HttpResponse r = d->perform(config, sink);
    curl_easy_setopt(d->easy, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    r.body = std::move(answer);
    return r;
}

HttpResponse HttpClient::download(const QString &url, const QString &path, const NetConfig &config)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        HttpResponse r;
        r.error = NetErrorKind::File;
        r.message =
            QStringLiteral("Cannot create file \"%1\". %2").arg(QFileInfo(path).absoluteFilePath(), file.errorString());
        return r;
    }
    d->prepare(url, config);
    curl_easy_setopt(d->easy, CURLOPT_HTTPGET, 1L);
    // An error page is no download: curl stops at an error status before the body.
    curl_easy_setopt(d->easy, CURLOPT_FAILONERROR, 1L);
    Sink sink;
    sink.file = &file;
    HttpResponse r = d->perform(config, sink);
    if (r.error == NetErrorKind::Other && r.status >= 400) {
        r.error = NetErrorKind::Http;
        r.message = QString::fromLatin1(r.statusLine);
    }
    if (!r.ok()) {
        file.cancelWriting();
        return r;
    }
    if (!file.commit()) {
        r.error = NetErrorKind::File;
        r.message = QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString());
    }
    return r;
}

QString HttpResponse::text() const
{
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "");
    }
    if (!charset.isEmpty() && charset.toLower() != "utf-8" && charset.toLower() != "utf8") {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QString HttpEncode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (safeByte(c)) {
            out += QLatin1Char(char(c));
        } else if (c == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 15]);
        }
    }
    return out;
}

QByteArray FormEncode(const QList<QPair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += HttpEncode(name).toLatin1() + '=' + HttpEncode(value).toLatin1();
    }
    return out;
}

QByteArray FormEncodeLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        if (!out.isEmpty())
            out += '&';
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            out += HttpEncode(line).toLatin1();
        else
            out += HttpEncode(line.left(eq)).toLatin1() + '=' + HttpEncode(line.mid(eq + 1)).toLatin1();
    }
    return out;
}
