#pragma once
// A POP3 mail box over libcurl. One session keeps one connection from connect() to quit(), so
// the messages keep their numbers and deletions (DELE) take effect when the session ends with
// QUIT, as the protocol has it. Implicit TLS on port 995 by custom (pop3s), otherwise STARTTLS
// whenever the server offers it; a password is never sent over a connection without TLS
// unless the configuration allows it. TLS 1.2 or later, the server's certificate verified as
// the configuration says. Blocking: a call returns when the server has answered.
#include "util/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct Pop3Config {
    QString host;
    int port = 110;
    bool implicitTls = false; // TLS from the first byte instead of STARTTLS
    QString username;
    QString password;
    TlsConfig tls;
    bool allowPlainPassword = false;
    QString plainPasswordHint; // appended to the refusal: where to allow it
    int connectTimeoutMs = 5000;
    int readTimeoutMs = 10000;
};

// Port 995 is the implicit-TLS port.
inline bool Pop3ImplicitTlsPort(int port) { return port == 995; }

struct Pop3Result {
    bool ok = false;
    NetErrorKind error = NetErrorKind::None;
    QString message;          // the error, as the user reads it
    QByteArray reply;         // the server's "+OK ..." line of a one-line answer
    QByteArray data;          // the lines of a multi-line answer (message text), dots unstuffed
    bool refused = false;     // the server answered the command with -ERR; the session stands
    bool loginDenied = false; // the server refused the user name or password
    // The connection ended with messages marked for deletion, so the server deleted them and
    // numbers the rest anew: the session is over and must be opened again.
    bool sessionEnded = false;
};

class Pop3Session {
public:
    explicit Pop3Session(Pop3Config config);
    ~Pop3Session(); // ends the session as quit() does
    Pop3Session(const Pop3Session &) = delete;
    Pop3Session &operator=(const Pop3Session &) = delete;

    // Opens the connection, logs in and lists the messages; numbers outside that list, and
    // those marked for deletion, are refused here without asking the server (curl ends the
    // connection, and with QUIT, whenever the server refuses a command).
    Pop3Result connect();
    // STAT: the number of messages and their total size.
    Pop3Result stat(int &count, qint64 &size);
    // LIST n: the size of message n.
    Pop3Result size(int number, qint64 &bytes);
    // RETR n: the whole message.
    Pop3Result retrieve(int number);
    // TOP n lines: the header and the first lines of the body.
    Pop3Result top(int number, int lines);
    // DELE n: marks message n; it goes when the session ends with QUIT.
    Pop3Result remove(int number);
    // QUIT and close; marked messages are deleted by the server then.
    void quit();

private:
    Pop3Result command(const QByteArray &verb, const QByteArray &argument, bool multiLine);
    bool known(int number, Pop3Result &refusal) const;
    struct Impl;
    std::unique_ptr<Impl> d;
};
