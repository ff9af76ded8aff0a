#pragma once
#include "db/Connection.h"
#include "db/SqlDialect.h"

#include <QElapsedTimer>
#include <QStringList>
#include <functional>

struct st_mysql;

struct MysqlLogin {
    QString host;
    int port = 3306;
    QString user;
    QString password;
    QString database; // empty: connect to the server only
    // TLS: with a CA file the server must speak TLS and show a certificate that CA signed
    // for the host name; a client certificate and key are sent when given.
    QString sslCa, sslCert, sslKey, sslCipher;
};

class MysqlConnection : public Connection {
public:
    MysqlConnection() = default;
    ~MysqlConnection() override;

    // Connects with utf8mb4; throws SqlError with the server's message.
    void connect(const MysqlLogin &login);
    bool isOpen() const override { return m_db != nullptr; }
    void close() override;
    bool isMySQL() const override { return true; }
    const SqlDialect &dialect() const override { return MysqlDialect(); }
    const MysqlLogin &login() const { return m_login; }
    // Makes `name` the current database (USE).
    void selectDatabase(const QString &name);
    // The server's user databases, without the system schemas.
    QStringList databases();

    void exec(const QString &sql, const SqlParams &params = {}) override;
    std::unique_ptr<ResultSet> query(const QString &sql, const SqlParams &params = {}) override;
    qint64 changes() override { return m_changes; }
    // The server's max_allowed_packet, which bounds every value it accepts.
    qint64 largestValueBytes() override;
    QString largestValueSetting() const override { return QStringLiteral("the server's max_allowed_packet"); }
    bool copyValueTo(const QString &table, const QString &column, qint64 id, QIODevice &out) override;

    // ":name" placeholders become "?"; names receives the parameter names in order.
    // Quoted text, quoted identifiers and comments are left alone.
    static QString positionalSql(const QString &sql, QStringList *names);

    // What a statement reports when the server went away and it could not be run again;
    // `mayHaveRun` when it was a change that reached the server and no answer came back.
    static QString lostMessage(const QString &detail, bool mayHaveRun = false);
    // True while the connection holds what a reconnect would lose (a transaction, table
    // locks, temporary tables, session variables).
    bool holdsSessionState() const;

    // How a server that can no longer be reached (a network cut, a machine switched off) is
    // noticed: nothing comes back from such a server, not even a closed connection, so the
    // connection asks for signs of life after `idleSeconds` of silence, every
    // `intervalSeconds`, and gives up after `probes` unanswered asks or when something it sent
    // stays unacknowledged for `unacknowledgedMs`. A statement the server is still working on
    // is not cut short: the server's machine answers the asks while it works.
    struct DeadPeerTimes {
        int idleSeconds = 10;
        int intervalSeconds = 5;
        int probes = 3;
        unsigned unacknowledgedMs = 20000;
    };
    // For connections made after the call.
    static void setDeadPeerTimes(const DeadPeerTimes &times);

private:
    [[noreturn]] void fail() const;
    std::unique_ptr<ResultSet> runPrepared(const QString &sql, const SqlParams &params, bool wantRows);
    void execOnce(const QString &sql, const SqlParams &params);
    std::unique_ptr<ResultSet> queryOnce(const QString &sql, const SqlParams &params);
    bool copyValueOnce(const QString &table, const QString &column, qint64 id, QIODevice &out);
    // Runs `run`, reconnecting first when the connection was lost or (after a pause) no
    // longer answers, and once more after a loss where that is safe.
    std::unique_ptr<ResultSet> guarded(const QString &sql, const std::function<std::unique_ptr<ResultSet>()> &run);
    void ensureLive();
    void reconnect();
    void dropConnection();
    void noteStatement(const QString &sql);

    // A connection unused for this long is pinged before the next statement.
    static constexpr qint64 IdleCheckMs = 1000;

    st_mysql *m_db = nullptr;
    MysqlLogin m_login;
    qint64 m_changes = 0;
    bool m_lost = false; // it was open, then the server went away
    bool m_inTransaction = false, m_locked = false, m_sessionState = false;
    QElapsedTimer m_lastUse;
};
