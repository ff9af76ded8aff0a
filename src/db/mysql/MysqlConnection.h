#pragma once
#include "db/Connection.h"
#include "db/SqlDialect.h"

#include <QStringList>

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

private:
    [[noreturn]] void fail() const;
    std::unique_ptr<ResultSet> runPrepared(const QString &sql, const SqlParams &params, bool wantRows);

    st_mysql *m_db = nullptr;
    MysqlLogin m_login;
    qint64 m_changes = 0;
};
