#include "support/NetTestServer.h"

#include <QDir>
#include <QSet>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

// ---- certificates

namespace {

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("bad certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by `issuerKey` (self-signed when `issuer` is null).
X509 *makeCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, const char *altNames)
{
    static long serial = 1;
    X509 *x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Orvanta tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509 *signer = issuer ? issuer : x;
    addExtension(x, signer, NID_subject_key_identifier, "hash");
    addExtension(x, signer, NID_authority_key_identifier, "keyid:always");
    if (!issuer) {
        addExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(x, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(x, signer, NID_ext_key_usage, "serverAuth");
        addExtension(x, signer, NID_subject_alt_name, altNames);
    }
    X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256());
    return x;
}

void writeCertificate(X509 *x, const QString &path)
{
    BIO *b = BIO_new_file(QFile::encodeName(path).constData(), "w");
    PEM_write_bio_X509(b, x);
    BIO_free(b);
}

void writeKey(EVP_PKEY *k, const QString &path)
{
    BIO *b = BIO_new_file(QFile::encodeName(path).constData(), "w");
    PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(b);
}

} // namespace

TestPki::TestPki(const QString &folder)
{
    const QDir dir(folder);
    caFile = dir.filePath(QStringLiteral("ca.pem"));
    certFile = dir.filePath(QStringLiteral("server.pem"));
    keyFile = dir.filePath(QStringLiteral("server.key"));
    wrongNameCertFile = dir.filePath(QStringLiteral("other.pem"));
    wrongNameKeyFile = dir.filePath(QStringLiteral("other.key"));

    EVP_PKEY *caKey = EVP_EC_gen("P-256");
    X509 *ca = makeCertificate(caKey, "Orvanta test authority", nullptr, nullptr, nullptr);
    EVP_PKEY *serverKey = EVP_EC_gen("P-256");
    X509 *server = makeCertificate(serverKey, "127.0.0.1", ca, caKey, "DNS:localhost,IP:127.0.0.1");
    EVP_PKEY *otherKey = EVP_EC_gen("P-256");
    X509 *other = makeCertificate(otherKey, "mail.example.invalid", ca, caKey, "DNS:mail.example.invalid");
    writeCertificate(ca, caFile);
    writeCertificate(server, certFile);
    writeKey(serverKey, keyFile);
    writeCertificate(other, wrongNameCertFile);
    writeKey(otherKey, wrongNameKeyFile);
    for (X509 *x : {ca, server, other})
        X509_free(x);
    for (EVP_PKEY *k : {caKey, serverKey, otherKey})
        EVP_PKEY_free(k);
}

// ---- connections

NetConnection::NetConnection(int fd, SSL_CTX *tls, const std::atomic<bool> &stopping)
    : m_fd(fd), m_ctx(tls), m_stopping(stopping)
{ }

NetConnection::~NetConnection() { close(); }

void NetConnection::close()
{
    if (m_ssl) {
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

bool NetConnection::fill(int timeoutMs)
{
    char buf[16384];
    for (int waited = 0; !(m_ssl && SSL_pending(m_ssl) > 0);) {
        if (m_stopping || waited >= timeoutMs)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        const int n = ::poll(&p, 1, 50);
        if (n > 0)
            break;
        waited += 50;
    }
    const int n = m_ssl ? SSL_read(m_ssl, buf, sizeof buf) : int(::recv(m_fd, buf, sizeof buf, 0));
    if (n <= 0)
        return false;
    m_buffer.append(buf, n);
    return true;
}

QByteArray NetConnection::readLine(int timeoutMs)
{
    for (;;) {
        const qsizetype end = m_buffer.indexOf("\r\n");
        if (end >= 0) {
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            return line.isNull() ? QByteArray("") : line;
        }
        if (!fill(timeoutMs))
            return QByteArray();
    }
}

QByteArray NetConnection::read(qsizetype count, int timeoutMs)
{
    while (m_buffer.size() < count)
        if (!fill(timeoutMs))
            return QByteArray();
    QByteArray out = m_buffer.left(count);
    m_buffer.remove(0, count);
    return out;
}

bool NetConnection::write(const QByteArray &data)
{
    if (m_ssl)
        return SSL_write(m_ssl, data.constData(), int(data.size())) == int(data.size());
    return ::send(m_fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL) == ssize_t(data.size());
}

bool NetConnection::startTls()
{
    if (!m_ctx || m_ssl)
        return false;
    m_ssl = SSL_new(m_ctx);
    SSL_set_fd(m_ssl, m_fd);
    if (SSL_accept(m_ssl) != 1) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
        return false;
    }
    return true;
}

void NetConnection::hold()
{
    char buf[4096];
    while (!m_stopping) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && ::recv(m_fd, buf, sizeof buf, 0) <= 0)
            return;
    }
}

// ---- the server

NetTestServer::NetTestServer(Session session, const QString &certFile, const QString &keyFile, bool implicitTls)
    : m_session(std::move(session)), m_implicitTls(implicitTls)
{
    // A TLS write to a client that has gone would otherwise end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    // Clients take proxies from the environment; the test's servers are never behind one.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    if (!certFile.isEmpty()) {
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(m_ctx, QFile::encodeName(certFile).constData(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(m_ctx, QFile::encodeName(keyFile).constData(), SSL_FILETYPE_PEM);
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

NetTestServer::~NetTestServer()
{
    m_stopping = true;
    m_acceptor.join();
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread &t : m_workers)
        t.join();
    for (int fd : m_fds)
        ::close(fd);
    ::close(m_listen);
    if (m_ctx)
        SSL_CTX_free(m_ctx);
}

void NetTestServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> g(m_lock);
        m_fds.push_back(fd);
        m_workers.emplace_back([this, fd] {
            NetConnection c(fd, m_ctx, m_stopping);
            if (m_implicitTls && !c.startTls())
                return;
            m_session(c);
        });
    }
}

// ---- HTTP

HttpTestServer::HttpTestServer(Handler handler, const TestPki *pki, bool wrongName)
    : m_handler(std::move(handler)), m_tls(pki != nullptr)
{
    const QString cert = pki ? (wrongName ? pki->wrongNameCertFile : pki->certFile) : QString();
    const QString key = pki ? (wrongName ? pki->wrongNameKeyFile : pki->keyFile) : QString();
    m_server = std::make_unique<NetTestServer>([this](NetConnection &c) { serve(c); }, cert, key, m_tls);
}

QString HttpTestServer::base() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(m_server->port());
}

QList<HttpTestRequest> HttpTestServer::requests() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

void HttpTestServer::serve(NetConnection &c)
{
    HttpTestRequest req;
    const QList<QByteArray> first = c.readLine().split(' ');
    if (first.size() < 2)
        return;
    req.method = first[0];
    req.target = first[1];
    for (QByteArray line = c.readLine(); !line.isEmpty(); line = c.readLine()) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype length = req.headers.value("content-length").toLongLong();
    if (length > 0)
        req.body = c.read(length);
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_requests << req;
    }
    const HttpTestReply reply = m_handler(req);
    if (reply.silent) {
        c.hold();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Test\r\n";
    bool typed = false;
    for (const QByteArray &h : reply.headers) {
        out += h + "\r\n";
        typed = typed || h.toLower().startsWith("content-type:");
    }
    if (!typed)
        out += "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body;
    c.write(out);
    c.close();
}

// ---- SMTP

SmtpTestServer::SmtpTestServer(const TestPki &pki, Options options) : m_options(std::move(options))
{
    m_server = std::make_unique<NetTestServer>([this](NetConnection &c) { serve(c); }, pki.certFile, pki.keyFile,
                                               m_options.implicitTls);
}

QList<SmtpTestServer::Mail> SmtpTestServer::mails() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_mails;
}

QList<QPair<QByteArray, bool>> SmtpTestServer::auths() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_auths;
}

bool SmtpTestServer::authenticated() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_authenticated;
}

void SmtpTestServer::serve(NetConnection &c)
{
    if (m_options.silent) {
        c.hold();
        return;
    }
    c.write("220 test.invalid ESMTP\r\n");
    Mail mail;
    auto checkLogin = [&](const QByteArray &user, const QByteArray &password) {
        const bool ok = user == m_options.user && password == m_options.password;
        std::lock_guard<std::mutex> g(m_lock);
        m_authenticated = m_authenticated || ok;
        return ok;
    };
    for (QByteArray line = c.readLine(); !line.isNull(); line = c.readLine()) {
        const QByteArray verb = line.split(' ').value(0).toUpper();
        if (verb == "EHLO") {
            QByteArray answer = "250-test.invalid\r\n";
            if (m_options.offerStartTls && !c.tls())
                answer += "250-STARTTLS\r\n";
            answer += "250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n";
            c.write(answer);
        } else if (verb == "HELO" || verb == "NOOP" || verb == "RSET") {
            c.write("250 OK\r\n");
        } else if (verb == "STARTTLS" && m_options.offerStartTls && !c.tls()) {
            c.write("220 Go ahead\r\n");
            if (!c.startTls())
                return;
        } else if (verb == "AUTH") {
            const QList<QByteArray> parts = line.split(' ');
            const QByteArray mechanism = parts.value(1).toUpper();
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_auths.append({mechanism, c.tls()});
            }
            bool ok = false;
            if (mechanism == "PLAIN") {
                QByteArray blob = parts.value(2);
                if (blob.isEmpty()) {
                    c.write("334 \r\n");
                    blob = c.readLine();
                }
                const QList<QByteArray> fields = QByteArray::fromBase64(blob).split('\0');
                ok = checkLogin(fields.value(1), fields.value(2));
            } else if (mechanism == "LOGIN") {
                QByteArray user = QByteArray::fromBase64(parts.value(2));
                if (user.isEmpty()) {
                    c.write("334 VXNlcm5hbWU6\r\n");
                    user = QByteArray::fromBase64(c.readLine());
                }
                c.write("334 UGFzc3dvcmQ6\r\n");
                ok = checkLogin(user, QByteArray::fromBase64(c.readLine()));
            }
            c.write(ok ? "235 Authenticated\r\n" : "535 Authentication failed\r\n");
        } else if (verb == "MAIL") {
            mail = Mail();
            mail.from = line.mid(line.indexOf(':') + 1).trimmed();
            c.write("250 OK\r\n");
        } else if (verb == "RCPT") {
            mail.recipients << line.mid(line.indexOf(':') + 1).trimmed();
            c.write("250 OK\r\n");
        } else if (verb == "DATA") {
            c.write("354 End data with <CR><LF>.<CR><LF>\r\n");
            for (QByteArray l = c.readLine(); !l.isNull() && l != "."; l = c.readLine())
                mail.data += (l.startsWith('.') ? l.mid(1) : l) + "\r\n";
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_mails << mail;
            }
            c.write("250 Queued\r\n");
        } else if (verb == "QUIT") {
            c.write("221 Bye\r\n");
            return;
        } else {
            c.write("502 Not implemented\r\n");
        }
    }
}

// ---- POP3

Pop3TestServer::Pop3TestServer(const TestPki &pki, QList<QByteArray> messages, Options options)
    : m_options(std::move(options))
{
    for (QByteArray m : messages) {
        m.replace("\r\n", "\n");
        m.replace("\n", "\r\n");
        if (!m.endsWith("\r\n"))
            m += "\r\n";
        m_messages << m;
    }
    const QString cert = m_options.wrongName ? pki.wrongNameCertFile : pki.certFile;
    const QString key = m_options.wrongName ? pki.wrongNameKeyFile : pki.keyFile;
    m_server =
        std::make_unique<NetTestServer>([this](NetConnection &c) { serve(c); }, cert, key, m_options.implicitTls);
}

QList<QByteArray> Pop3TestServer::messages() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_messages;
}

QList<QPair<QByteArray, bool>> Pop3TestServer::logins() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_logins;
}

QList<QByteArray> Pop3TestServer::commands() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_commands;
}

void Pop3TestServer::serve(NetConnection &c)
{
    if (m_options.silent) {
        c.hold();
        return;
    }
    c.write("+OK test POP3 ready\r\n");
    QByteArray user;
    bool loggedIn = false;
    QList<QByteArray> box; // the session's view: numbers stay fixed while it lasts
    QSet<int> marked;
    auto message = [&](const QByteArray &arg) -> int {
        bool ok = false;
        const int n = arg.toInt(&ok);
        return ok && n >= 1 && n <= box.size() && !marked.contains(n) ? n : 0;
    };
    auto multiLine = [&](const QByteArray &head, const QByteArray &text) {
        QByteArray out = head + "\r\n";
        for (const QByteArray &line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            out += (line.startsWith('.') ? "." + line : line) + "\n";
        }
        out += ".\r\n";
        c.write(out);
    };
    for (QByteArray line = c.readLine(); !line.isNull(); line = c.readLine()) {
        const QList<QByteArray> parts = line.split(' ');
        const QByteArray verb = parts.value(0).toUpper();
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (verb == "USER" || verb == "PASS")
                m_logins.append({line, c.tls()});
            if (verb != "PASS")
                m_commands << line;
        }
        if (verb == "CAPA") {
            QByteArray answer = "+OK\r\nUSER\r\nTOP\r\nUIDL\r\n";
            if (m_options.offerStls && !c.tls())
                answer += "STLS\r\n";
            c.write(answer + ".\r\n");
        } else if (verb == "STLS" && m_options.offerStls && !c.tls() && !loggedIn) {
            c.write("+OK Begin TLS\r\n");
            if (!c.startTls())
                return;
        } else if (verb == "USER" && !loggedIn) {
            user = parts.value(1);
            c.write("+OK\r\n");
        } else if (verb == "PASS" && !loggedIn) {
            if (user == m_options.user && line.mid(5) == m_options.password) {
                loggedIn = true;
                std::lock_guard<std::mutex> g(m_lock);
                box = m_messages;
                c.write("+OK logged in\r\n");
            } else {
                c.write("-ERR [AUTH] invalid user name or password\r\n");
            }
        } else if (verb == "QUIT") {
            if (loggedIn) {
                std::lock_guard<std::mutex> g(m_lock);
                for (int n : marked)
                    m_messages.removeOne(box.at(n - 1));
            }
            c.write("+OK bye\r\n");
            return;
        } else if (!loggedIn) {
            c.write("-ERR log in first\r\n");
        } else if (verb == "NOOP") {
            c.write("+OK\r\n");
        } else if (verb == "STAT") {
            int count = 0;
            qsizetype size = 0;
            for (int n = 1; n <= box.size(); ++n)
                if (!marked.contains(n)) {
                    ++count;
                    size += box.at(n - 1).size();
                }
            c.write("+OK " + QByteArray::number(count) + ' ' + QByteArray::number(size) + "\r\n");
        } else if (verb == "LIST" && parts.size() > 1) {
            const int n = message(parts.value(1));
            c.write(n ? "+OK " + QByteArray::number(n) + ' ' + QByteArray::number(box.at(n - 1).size()) + "\r\n"
                      : QByteArray("-ERR no such message\r\n"));
        } else if (verb == "LIST") {
            QByteArray list;
            for (int n = 1; n <= box.size(); ++n)
                if (!marked.contains(n))
                    list += QByteArray::number(n) + ' ' + QByteArray::number(box.at(n - 1).size()) + "\r\n";
            multiLine("+OK", list);
        } else if (verb == "RETR" || verb == "TOP") {
            const int n = message(parts.value(1));
            if (!n || (verb == "RETR" && n == m_options.refuseRetr)) {
                c.write(n ? "-ERR message is locked\r\n" : "-ERR no such message\r\n");
                continue;
            }
            QByteArray text = box.at(n - 1);
            if (verb == "TOP") {
                const qsizetype end = text.indexOf("\r\n\r\n");
                text = end < 0 ? text : text.left(end + 2);
                // TOP n 0: the header and the empty line after it.
                text += "\r\n";
            }
            // Empty lines count: multiLine skips only the split's trailing piece.
            QByteArray out = "+OK\r\n";
            const QList<QByteArray> lines = text.split('\n');
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                out += (lines.at(i).startsWith('.') ? "." + lines.at(i) : lines.at(i)) + "\n";
            out += ".\r\n";
            c.write(out);
        } else if (verb == "DELE") {
            const int n = message(parts.value(1));
            if (n)
                marked.insert(n);
            c.write(n ? QByteArray("+OK marked\r\n") : QByteArray("-ERR no such message\r\n"));
        } else if (verb == "RSET") {
            marked.clear();
            c.write("+OK\r\n");
        } else {
            c.write("-ERR unknown command\r\n");
        }
    }
}
