#pragma once
#include "db/Connection.h"
#include "db/SqlDialect.h"

#include <QHash>
#include <QStringList>
#include <list>

struct sqlite3;
struct sqlite3_stmt;

class SqliteConnection : public Connection {
public:
    SqliteConnection() = default;
    ~SqliteConnection() override;

    // Opens (and with createIfMissing, creates) the database file; throws SqlError.
    void open(const QString &path, bool createIfMissing);
    bool isOpen() const override { return m_db != nullptr; }
    void close() override;
    bool isMySQL() const override { return false; }
    const SqlDialect &dialect() const override { return SqliteDialect(); }
    QString fileName() const { return m_path; }

    void exec(const QString &sql, const SqlParams &params = {}) override;
    std::unique_ptr<ResultSet> query(const QString &sql, const SqlParams &params = {}) override;
    qint64 changes() override;
    qint64 largestValueBytes() override;
    QString largestValueSetting() const override { return QStringLiteral("SQLite's length limit"); }
    bool copyValueTo(const QString &table, const QString &column, qint64 id, QIODevice &out) override;
    qint64 lastInsertRowId() const;
    sqlite3 *handle() const { return m_db; }

    // A prepared statement from the cache, reset and with bindings cleared. The cache keeps
    // the most recent statements so that a statement run again is not parsed again.
    sqlite3_stmt *prepare(const QString &sql, const char **tail = nullptr);
    void release(sqlite3_stmt *stmt);

    // The error of the connection's last call, with what the user can do about it.
    static SqlError explained(sqlite3 *db, const QString &message);

private:
    void bind(sqlite3_stmt *stmt, const SqlParams &params);
    [[noreturn]] void fail(const char *what = nullptr) const;
    void execOnce(const QString &sql, const SqlParams &params);
    bool reopenIfCauseGone(const SqlError &e);
    QStringList m_sessionPragmas;

    sqlite3 *m_db = nullptr;
    QString m_path;
    struct Cached {
        QString sql;
        sqlite3_stmt *stmt;
        bool busy;
        bool byReference;
    };
    std::list<Cached> m_cache; // most recent first
    QList<sqlite3_stmt *> m_detached;
    bool m_rebinding = false;
    static constexpr size_t CacheSize = 32;
};
