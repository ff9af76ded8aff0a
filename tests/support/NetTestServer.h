#pragma once
// Servers on 127.0.0.1 for tests of clients that block the calling thread (libcurl): each
// connection is served on a thread of its own, in plain TCP or TLS, so the test's thread can
// sit in the client call. Certificates come from TestPki, made by the test with OpenSSL.
//
//   HttpTestServer web([](const HttpTestRequest &r) { return HttpTestReply{200, "hello"}; });
//   ... client.get(web.base() + "/x") ...
//   web.requests() // what arrived
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// A certificate authority and server certificates signed by it, written as PEM files into
// `folder`.
struct TestPki {
    explicit TestPki(const QString &folder);
    QString caFile;
    QString certFile, keyFile;                   // for 127.0.0.1 and localhost
    QString wrongNameCertFile, wrongNameKeyFile; // for another host name only
};

class NetConnection {
public:
    NetConnection(int fd, SSL_CTX *tls, const std::atomic<bool> &stopping);
    ~NetConnection();
    // A line without its CRLF; a null array when the peer closed or nothing came in time.
    QByteArray readLine(int timeoutMs = 10000);
    QByteArray read(qsizetype count, int timeoutMs = 10000);
    bool write(const QByteArray &data);
    // The server side of a TLS handshake on this connection.
    bool startTls();
    bool tls() const { return m_ssl != nullptr; }
    // A server that never answers: holds the connection until the peer or the server ends it.
    void hold();
    void close();

private:
    bool fill(int timeoutMs);
    int m_fd;
    SSL_CTX *m_ctx;
    SSL *m_ssl = nullptr;
    const std::atomic<bool> &m_stopping;
    QByteArray m_buffer;
};

class NetTestServer {
public:
    using Session = std::function<void(NetConnection &)>;
    // With a certificate, TLS is at hand: from the first byte when `implicitTls`, otherwise
    // when the session calls startTls().
    explicit NetTestServer(Session session, const QString &certFile = {}, const QString &keyFile = {},
                           bool implicitTls = false);
    ~NetTestServer();
    int port() const { return m_port; }

private:
    void acceptLoop();
    Session m_session;
    SSL_CTX *m_ctx = nullptr;
    bool m_implicitTls = false;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_workers;
    std::vector<int> m_fds;
};

struct HttpTestRequest {
    QByteArray method, target, body;
    QMap<QByteArray, QByteArray> headers; // names in lower case
};

struct HttpTestReply {
    HttpTestReply() = default;
    HttpTestReply(int status, QByteArray body, QList<QByteArray> headers = {})
        : status(status), body(std::move(body)), headers(std::move(headers))
    { }
    int status = 200;
    QByteArray body;
    QList<QByteArray> headers; // "Name: value"; Content-Type defaults to UTF-8 text
    bool silent = false;       // never answer
    qsizetype cutAfter = -1;   // send only this many bytes of the body, then close
};

class HttpTestServer {
public:
    using Handler = std::function<HttpTestReply(const HttpTestRequest &)>;
    // HTTPS with the server certificate of `pki` (or the wrong-name one), HTTP without.
    explicit HttpTestServer(Handler handler, const TestPki *pki = nullptr, bool wrongName = false);
    QString base() const;
    QList<HttpTestRequest> requests() const;

private:
    void serve(NetConnection &c);
    Handler m_handler;
    bool m_tls;
    mutable std::mutex m_lock;
    QList<HttpTestRequest> m_requests;
    std::unique_ptr<NetTestServer> m_server;
};

// An SMTP server that takes mail from one user: EHLO, STARTTLS, AUTH PLAIN and LOGIN, MAIL,
// RCPT, DATA. It records what it received.
class SmtpTestServer {
public:
    struct Options {
        bool offerStartTls = true;
        bool implicitTls = false;
        bool silent = false; // accepts and never greets
        QByteArray user = "mailer";
        QByteArray password = "s3cret";
    };
    struct Mail {
        QByteArray from;
        QList<QByteArray> recipients;
        QByteArray data; // without the final dot, dots unstuffed
    };
    SmtpTestServer(const TestPki &pki, Options options);
    int port() const { return m_server->port(); }
    QList<Mail> mails() const;
    // Every AUTH command seen, and whether it came over TLS.
    QList<QPair<QByteArray, bool>> auths() const;
    bool authenticated() const;

private:
    void serve(NetConnection &c);
    Options m_options;
    mutable std::mutex m_lock;
    QList<Mail> m_mails;
    QList<QPair<QByteArray, bool>> m_auths;
    bool m_authenticated = false;
    std::unique_ptr<NetTestServer> m_server;
};

// A POP3 server of one mail box: CAPA, STLS, USER and PASS, STAT, LIST, RETR, TOP, DELE, NOOP,
// RSET, QUIT. Messages marked with DELE leave the box when their session ends with QUIT, as in
// a real server; a session that breaks off deletes nothing.
class Pop3TestServer {
public:
    struct Options {
        bool offerStls = true;
        bool implicitTls = false;
        bool silent = false;    // accepts and never greets
        bool wrongName = false; // the certificate names another host
        int refuseRetr = 0;     // RETR of this message number answers -ERR
        QByteArray user = "reader";
        QByteArray password = "s3cret";
    };
    Pop3TestServer(const TestPki &pki, QList<QByteArray> messages, Options options);
    int port() const { return m_server->port(); }
    QList<QByteArray> messages() const; // what is still in the box
    // Every USER and PASS command seen, and whether it came over TLS.
    QList<QPair<QByteArray, bool>> logins() const;
    QList<QByteArray> commands() const; // every command line but PASS, in order

private:
    void serve(NetConnection &c);
    Options m_options;
    mutable std::mutex m_lock;
    QList<QByteArray> m_messages; // CRLF line breaks
    QList<QPair<QByteArray, bool>> m_logins;
    QList<QByteArray> m_commands;
    std::unique_ptr<NetTestServer> m_server;
};
