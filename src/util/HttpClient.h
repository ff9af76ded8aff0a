#pragma once
// HTTP and HTTPS over libcurl for scripts and the SMS gateways: GET, form POST and downloads,
// with redirects followed, cookies kept for the life of one client, a connect time-out and a
// read time-out (no byte in either direction for that long), proxies from the usual
// environment variables (http_proxy, https_proxy, no_proxy), TLS 1.2 or later with the
// server's certificate and host name verified unless the configuration says otherwise.
// Blocking: a call returns when the transfer ends. No widgets and no settings file here; the
// caller hands in what the settings say.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

// What both HTTP and mail need of TLS.
struct TlsConfig {
    bool verify = true; // the peer's certificate chain and its host name
    QString caFile;     // PEM authorities trusted beside the system's; empty: the system's only
    // Appended to the message of a failed verification: where the user can change the above.
    QString verifyHint;
};

struct NetConfig {
    TlsConfig tls;
    int connectTimeoutMs = 5000;
    int readTimeoutMs = 5000;
};

enum class NetErrorKind { None, Http, Timeout, Connect, TlsVerify, Tls, File, Other };

struct HttpResponse {
    NetErrorKind error = NetErrorKind::None;
    QString message;        // the error, as the user reads it
    int status = 0;         // of the last response (after redirects)
    QByteArray statusLine;  // e.g. "HTTP/1.1 404 Not Found"
    QByteArray contentType; // of the last response
    QByteArray body;        // with an error status, the error page; empty for downloads
    bool ok() const { return error == NetErrorKind::None; }
    // The body as text, decoded by the charset the response names (UTF-8 when none).
    QString text() const;
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    HttpResponse get(const QString &url, const NetConfig &config);
    // Posts `body` with the given content type (extra headers as "Name: value").
    HttpResponse post(const QString &url, const QByteArray &body, const QByteArray &contentType,
                      const NetConfig &config, const QList<QByteArray> &headers = {});
    // Streams the body into a temporary file beside `path` and renames it to `path` only when
    // the whole body arrived with a success status: a failure leaves no file and an earlier
    // file of that name as it was.
    HttpResponse download(const QString &url, const QString &path, const NetConfig &config);

    // A body held in memory is refused beyond this size.
    static constexpr qint64 MaxBodyBytes = qint64(512) * 1024 * 1024;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// HTML form encoding of a text's UTF-8 bytes: letters, digits and * @ . _ - $ ! ' ( ) stay,
// a space becomes "+", every other byte becomes "%XX" (upper-case hexadecimal).
QString HttpEncode(const QString &text);
// name=value pairs, each side form-encoded, joined with "&", in the given order.
QByteArray FormEncode(const QList<QPair<QString, QString>> &fields);
// Lines of a script's string list as form fields: "name=value" splits at the first "=", a
// line without one is a name alone.
QByteArray FormEncodeLines(const QStringList &lines);
