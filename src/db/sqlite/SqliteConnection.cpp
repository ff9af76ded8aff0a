/*
 * Runs SQL against a SQLite file for the Connection interface. open() sets up the handle;
 * prepare() hands out statements from a most-recently-used cache, bind() attaches named
 * parameters, and exec() or query() steps them. A SqliteResultSet walks the rows and gives its
 * statement back through release() when it is destroyed. Cache entries carry busy and byReference
 * flags that prepare, bind, release and close share: an entry is busy from prepare until release.
 * Errors pass through explained(), which adds hints about locks, disk space and the file's path,
 * and exec() retries once after reopening the file when a refused write's cause has gone away.
 */
#include "db/sqlite/SqliteConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <sqlite3.h>
#include <unistd.h>

namespace {

// Converts the current row's value by its storage class. Integers become qlonglong; text and blobs
// keep their exact byte length, so embedded NUL bytes survive. NULL and unknown classes become an
// invalid QVariant.
QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        auto p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        // The length is read after sqlite3_column_text, so it counts the bytes of the UTF-8 text
        // just fetched.
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
        auto p = static_cast<const char *>(sqlite3_column_blob(stmt, i));
        return QVariant(QByteArray(p, sqlite3_column_bytes(stmt, i)));
    }
    default: return QVariant();
    }
}

// Steps to the first row on construction, so eof() is meaningful before any next(). Every accessor
// returns an empty value, 0 or false once past the last row or for a column outside
// 0..columnCount()-1.
class SqliteResultSet : public ResultSet {
public:
    SqliteResultSet(SqliteConnection *conn, sqlite3_stmt *stmt, SqlParams params)
        : m_conn(conn), m_stmt(stmt), m_params(std::move(params))
    {
        m_columns = sqlite3_column_count(stmt);
        // If the first step throws, the object is never built, and query() releases the statement
        // itself.
        step();
    }
    // Hands the statement back: it is reset and returned to the cache, or finalized if it was
    // never cached.
    ~SqliteResultSet() override { m_conn->release(m_stmt); }
    bool eof() const override { return m_eof; }
    void next() override
    {
        if (!m_eof)
            step();
    }
    int columnCount() const override { return m_columns; }
    QString columnName(int c) const override
    {
        return (c >= 0 && c < m_columns) ? QString::fromUtf8(sqlite3_column_name(m_stmt, c)) : QString();
    }
    QVariant value(int c) const override
    {
        if (m_eof || c < 0 || c >= m_columns)
            return QVariant();
        return columnValue(m_stmt, c);
    }
    bool isNull(int c) const override
    {
        return m_eof || c < 0 || c >= m_columns || sqlite3_column_type(m_stmt, c) == SQLITE_NULL;
    }
    QString text(int c) const override
    {
        if (m_eof || c < 0 || c >= m_columns)
            return QString();
        // Floats are formatted by Qt with 15 significant digits; for example, 1.0/3 gives
        // 0.333333333333333.
        if (sqlite3_column_type(m_stmt, c) == SQLITE_FLOAT)
            return QString::number(sqlite3_column_double(m_stmt, c), 'g', 15);
        auto p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, c)) : QString();
    }

    double number(int c) const override
    {
        return (m_eof || c < 0 || c >= m_columns) ? 0.0 : sqlite3_column_double(m_stmt, c);
    }
    qint64 integer(int c) const override
    {
        return (m_eof || c < 0 || c >= m_columns) ? 0 : sqlite3_column_int64(m_stmt, c);
    }
    // The pointer refers to SQLite's own buffer and is good only until the next step or reset.
    // Floats are refused here, so callers fall back to text() and its formatting.
    bool utf8(int c, const char **data, qsizetype *size) const override
    {
        if (m_eof || c < 0 || c >= m_columns || sqlite3_column_type(m_stmt, c) == SQLITE_FLOAT)
            return false;
        *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
        *size = sqlite3_column_bytes(m_stmt, c);
        return true;
    }

    // A declared type takes precedence and is matched by substring on its upper-cased form. For
    // example, "double precision" contains DOUB and gives Float, while a plain INTEGER gives
    // Other, because only BIGINT maps to Integer64. Expressions have no declared type and fall
    // back to the current row's storage class.
    ColumnClass columnClass(int c) const override
    {
        if (c < 0 || c >= m_columns)
            return ColumnClass::Other;
        if (const char *decl = sqlite3_column_decltype(m_stmt, c)) {
            const QByteArray t = QByteArray(decl).toUpper();
            if (t.contains("BLOB"))
                return ColumnClass::Blob;
            if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB"))
                return ColumnClass::Float;
            if (t.contains("BIGINT"))
                return ColumnClass::Integer64;
            return ColumnClass::Other;
        }
        if (m_eof)
            return ColumnClass::Other;
        switch (sqlite3_column_type(m_stmt, c)) {
        case SQLITE_FLOAT: return ColumnClass::Float;
        case SQLITE_INTEGER: return ColumnClass::Integer64;
        case SQLITE_BLOB: return ColumnClass::Blob;
        default: return ColumnClass::Other;
        }
    }

private:
    // SQLITE_ROW keeps the cursor on a row and SQLITE_DONE ends it quietly. Any other code also
    // ends the rows, then throws with SQLite's message.
    void step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return;
        m_eof = true;
        if (rc != SQLITE_DONE)
            throw SqliteConnection::explained(sqlite3_db_handle(m_stmt),
                                              QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))));
    }
    SqliteConnection *m_conn;
    sqlite3_stmt *m_stmt;
    SqlParams m_params; // the bound values live as long as the statement reads them
    int m_columns = 0;
    bool m_eof = false;
};

bool onlySpace(const char *p)
{
    if (!p)
        return true;
    for (; *p; ++p) {
        if (*p == ';' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            continue;
        if (p[0] == '-' && p[1] == '-') { // line comment
            while (*p && *p != '\n')
                ++p;
            if (!*p)
                return true;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

SqliteConnection::~SqliteConnection() { close(); }

// Always throws. Without a handle it reports that the database is not open; otherwise SQLite's
// last message, prefixed with `what` when one is given.
void SqliteConnection::fail(const char *what) const
{
    if (!m_db)
        throw SqlError(QStringLiteral("database is not open"));
    QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    if (what)
        msg = QString::fromUtf8(what) + QStringLiteral(": ") + msg;
    throw explained(m_db, msg);
}

// SQLite's own words, and what the user can do about them where the cause lies outside the
// program: another program's lock, a full disk, a file that was removed or cannot be written.
SqlError SqliteConnection::explained(sqlite3 *db, const QString &message)
{
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    const char *file = db ? sqlite3_db_filename(db, "main") : nullptr;
    // An empty filename, as an in-memory database reports, is shown as "(in memory)".
    const QString path = file && *file ? QString::fromUtf8(file) : QStringLiteral("(in memory)");
    QString text = message;
    // Masking keeps the primary code, so every extended variant of BUSY, FULL and the rest gets
    // the same hint. The moved-file case is checked against the full extended code.
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text += QStringLiteral(" (another program is using the database: try again when it has finished)");
        break;
    case SQLITE_FULL:
        text += QStringLiteral(" (there is no room for the database to grow: free some disk space, then try again)");
        break;
    case SQLITE_READONLY:
        if (code == SQLITE_READONLY_DBMOVED)
            text = QStringLiteral("the database file was moved or deleted while the program ran; nothing was "
                                  "written. Put the file back at %1, then try again")
                       .arg(path);
        else
            text += QStringLiteral(" (the database file or its folder cannot be written: %1)").arg(path);
        break;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: text += QStringLiteral(" (%1)").arg(path); break;
    default: break;
    }
    // The extended code travels with the error so callers such as reopenIfCauseGone() can test it.
    return SqlError(text, code);
}

// Once the cause of a refused write is gone the file is opened again at its path, with the
// settings the connection had: a file put back where the database was moved away from (the
// connection still points at the old one), or a file that was read-only when it was opened
// and may be written now.
bool SqliteConnection::reopenIfCauseGone(const SqlError &e)
{
    // Only a file-backed connection outside a transaction qualifies, since reopening would drop an
    // open transaction.
    if (m_path.isEmpty() || !m_db || !sqlite3_get_autocommit(m_db))
        return false;
    const QByteArray local = QFile::encodeName(m_path);
    // "Put back" means the file was moved away and now exists again at its path. "Writable" means
    // SQLite opened it read-only, but the process can now write it.
    const bool putBack = e.code() == SQLITE_READONLY_DBMOVED && QFileInfo::exists(m_path);
    const bool writable =
        e.code() == SQLITE_READONLY && sqlite3_db_readonly(m_db, "main") == 1 && ::access(local.constData(), W_OK) == 0;
    if (!putBack && !writable)
        return false;
    const QString path = m_path;
    const QStringList pragmas = m_sessionPragmas;
    try {
        // open() closes the old handle first; false means a missing file is not created.
        open(path, false);
        for (const QString &p : pragmas)
            exec(p);
    } catch (const SqlError &) {
        // If reopening fails, the caller rethrows its original error.
        return false;
    }
    return true;
}

void SqliteConnection::open(const QString &path, bool createIfMissing)
{
    close();
    // One thread uses the connection, so SQLite need not lock it on every call.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (createIfMissing ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can return a handle even when opening fails; its message is preferred over the
        // bare code text. The handle is closed in either case.
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw SqlError(msg.isEmpty() ? QStringLiteral("unable to open database file") : msg);
    }
    m_db = db;
    // Settings recorded for another file are dropped. Reopening the same path keeps them so they
    // can be replayed.
    if (m_path != path)
        m_sessionPragmas.clear();
    m_path = path;
    // Extended codes let explained() see cases such as SQLITE_READONLY_DBMOVED.
    sqlite3_extended_result_codes(m_db, 1);
    // Another player writing the same file holds its lock for a moment; wait for it rather
    // than failing the user's save at once.
    sqlite3_busy_timeout(m_db, 5000);
}

qint64 SqliteConnection::largestValueBytes()
{
    // SQLite's own limit on a string or blob (a billion bytes unless the library was built
    // otherwise).
    return m_db ? qint64(sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, -1)) : -1;
}

// Returns false for a missing row or a NULL value, and passes other non-text, non-blob values to
// the base class. Text and blobs are streamed through incremental blob reads in pieces of at most
// 1 MiB, with progress reported after each piece. For example, a 2.5 MiB value is read as 1 MiB, 1
// MiB, then 0.5 MiB.
bool SqliteConnection::copyValueTo(const QString &table, const QString &column, qint64 id, QIODevice &out)
{
    if (!m_db)
        fail();
    // typeof() reads no more of the row than it needs: a big value is not loaded to ask.
    const QString type = [&] {
        auto rs = query(QStringLiteral("SELECT typeof(") + dialect().quote(column) + QStringLiteral(") FROM ")
                        + dialect().quote(table) + QStringLiteral(" WHERE id=") + QString::number(id));
        return rs->eof() ? QString() : rs->text(0);
    }();
    if (type.isEmpty() || type == QLatin1String("null"))
        return false;
    if (type != QLatin1String("blob") && type != QLatin1String("text"))
        return Connection::copyValueTo(table, column, id, out);
    sqlite3_blob *blob = nullptr;
    // The final 0 opens the blob for reading only.
    if (sqlite3_blob_open(m_db, "main", table.toUtf8().constData(), column.toUtf8().constData(), id, 0, &blob)
        != SQLITE_OK) {
        sqlite3_blob_close(blob);
        fail();
    }
    const int total = sqlite3_blob_bytes(blob);
    const ValueProgress &progress = CurrentValueProgress();
    // Small values get a buffer of their own size. A 0-byte value gives an empty buffer, and the
    // loop never runs.
    QByteArray piece(qMin(total, 1 << 20), Qt::Uninitialized);
    for (int at = 0; at < total;) {
        const int n = qMin(int(piece.size()), total - at);
        if (sqlite3_blob_read(blob, piece.data(), n, at) != SQLITE_OK) {
            sqlite3_blob_close(blob);
            fail();
        }
        // A short write stops the copy and reports the device's error.
        if (out.write(piece.constData(), n) != n) {
            sqlite3_blob_close(blob);
            throw SqlError(out.errorString());
        }
        at += n;
        if (progress)
            progress(at, total);
    }
    sqlite3_blob_close(blob);
    return true;
}

void SqliteConnection::close()
{
    // Statements still read by a live result are finalized when that result is freed;
    // sqlite3_close_v2 keeps the handle alive until then.
    for (auto &c : m_cache) {
        if (c.busy)
            m_detached.push_back(c.stmt);
        else
            sqlite3_finalize(c.stmt);
    }
    m_cache.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    // With the handle cleared, isOpen-style checks and fail() report that the database is not
    // open.
    m_db = nullptr;
}

// On a cache hit the entry moves to the front, is marked busy, and gets no tail, since only single
// statements are cached. On a miss the whole text is prepared, and only a single statement enters
// the cache.
sqlite3_stmt *SqliteConnection::prepare(const QString &sql, const char **tail)
{
    if (!m_db)
        fail();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        // A busy entry with the same text is skipped, so a nested use of the same SQL prepares a
        // second statement.
        if (!it->busy && it->sql == sql) {
            if (it != m_cache.begin())
                m_cache.splice(m_cache.begin(), m_cache, it);
            m_cache.front().busy = true;
            if (tail)
                *tail = nullptr;
            return m_cache.front().stmt;
        }
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *rest = nullptr;
    // The length includes the terminating NUL byte.
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()) + 1, &stmt, &rest) != SQLITE_OK)
        fail();
    // exec() treats a null statement as nothing to do; query() throws.
    if (!stmt) // only whitespace or comments
        return nullptr;
    const bool single = onlySpace(rest);
    if (tail)
        *tail = single ? nullptr : rest; // points into `utf8`: callers use the returned copy below
    if (single) {
        // A new entry starts out busy and not bound by reference.
        m_cache.push_front({sql, stmt, true, false});
        while (m_cache.size() > CacheSize) {
            auto last = std::prev(m_cache.end());
            // Eviction stops at a busy entry, so the cache can stay above CacheSize until that
            // entry is released.
            if (last->busy)
                break;
            sqlite3_finalize(last->stmt);
            m_cache.erase(last);
        }
    }
    return stmt;
}

// A cached statement is reset and marked free. A statement that was never cached, or one detached
// by close(), is finalized instead.
void SqliteConnection::release(sqlite3_stmt *stmt)
{
    if (!stmt)
        return;
    for (auto &c : m_cache) {
        if (c.stmt == stmt) {
            sqlite3_reset(stmt);
            // Text and blobs were bound without a copy; forget them before their owner goes.
            if (c.byReference)
                sqlite3_clear_bindings(stmt);
            c.busy = false;
            c.byReference = false;
            return;
        }
    }
    m_detached.removeOne(stmt);
    sqlite3_finalize(stmt);
}

// Each parameter is looked up as ":" followed by its name; names the statement does not use are
// skipped. ASCII names are built in a stack buffer: "id" becomes ":id" plus a NUL. Other names go
// through a UTF-8 copy.
void SqliteConnection::bind(sqlite3_stmt *stmt, const SqlParams &params)
{
    bool byReference = false;
    int matched = 0;
    // Values are bound without a copy: the caller's parameter list outlives the statement's
    // use of it (results keep their own reference to the list), and release() clears the
    // bindings before the list can go away.
    char name[128];
    for (const SqlParam &p : params) {
        int idx = 0;
        const qsizetype n = p.name.size();
        // The buffer needs room for the colon and the NUL, which allows ASCII names of up to 126
        // characters.
        bool ascii = n + 2 <= qsizetype(sizeof name);
        for (qsizetype i = 0; ascii && i < n; ++i) {
            const char16_t c = p.name[i].unicode();
            if (c >= 128)
                ascii = false;
            name[i + 1] = char(c);
        }
        if (ascii) {
            name[0] = ':';
            name[n + 1] = 0;
            idx = sqlite3_bind_parameter_index(stmt, name);
        } else {
            idx = sqlite3_bind_parameter_index(stmt, (':' + p.name.toUtf8()).constData());
        }
        if (idx <= 0)
            continue;
        ++matched;
        const QVariant &v = p.value;
        int rc = SQLITE_OK;
        // A null or invalid QVariant binds NULL.
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(stmt, idx);
        } else {
            switch (v.typeId()) {
            case QMetaType::QByteArray: {
                const auto *b = static_cast<const QByteArray *>(v.constData());
                rc = sqlite3_bind_blob64(stmt, idx, b->constData(), sqlite3_uint64(b->size()), SQLITE_STATIC);
                byReference = true;
                break;
            }
            case QMetaType::QString: {
                const auto *t = static_cast<const QString *>(v.constData());
                // The length is given in bytes: two per UTF-16 unit.
                rc = sqlite3_bind_text16(stmt, idx, t->utf16(), int(t->size() * 2), SQLITE_STATIC);
                byReference = true;
                break;
            }
            case QMetaType::Bool: rc = sqlite3_bind_int(stmt, idx, v.toBool() ? 1 : 0); break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong: rc = sqlite3_bind_int64(stmt, idx, v.toLongLong()); break;
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(stmt, idx, v.toDouble()); break;
            default: {
                const QByteArray t = v.toString().toUtf8();
                // Other types are converted to UTF-8 text, and SQLite copies it because `t` ends
                // with this scope.
                rc = sqlite3_bind_text64(stmt, idx, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            }
            }
        }
        if (rc != SQLITE_OK)
            fail();
    }
    // Parameters the caller did not give are NULL, not what an earlier run bound.
    if (matched < sqlite3_bind_parameter_count(stmt) && !m_rebinding) {
        sqlite3_clear_bindings(stmt);
        m_rebinding = true;
        try {
            bind(stmt, params);
        } catch (...) {
            m_rebinding = false;
            throw;
        }
        m_rebinding = false;
        return;
    }
    // prepare() put the statement first in the cache; an uncached one is finalized anyway.
    if (byReference && !m_cache.empty() && m_cache.front().stmt == stmt)
        m_cache.front().byReference = true;
}

void SqliteConnection::exec(const QString &sql, const SqlParams &params)
{
    try {
        execOnce(sql, params);
    } catch (const SqlError &e) {
        if (!reopenIfCauseGone(e))
            throw;
        execOnce(sql, params);
    }
    // Settings of the connection (foreign keys, time-outs) go with it when it is opened again.
    // Looked at without a copy: every statement passes here.
    const QStringView t = QStringView(sql).trimmed();
    if (t.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive) && t.contains(QLatin1Char('='))
        && !m_sessionPragmas.contains(t))
        m_sessionPragmas << t.toString();
}

void SqliteConnection::execOnce(const QString &sql, const SqlParams &params)
{
    const char *tail = nullptr;
    sqlite3_stmt *stmt = prepare(sql, &tail);
    if (!stmt)
        return;
    // The first statement prepared above is finalized directly, since multi-statement text is
    // never cached. The whole text is then prepared again from a copy that lives through the loop,
    // and every statement gets the same parameters.
    if (tail) {
        // Several statements in one text: run them in turn, as one script.
        sqlite3_finalize(stmt);
        const QByteArray utf8 = sql.toUtf8();
        const char *p = utf8.constData();
        while (p && !onlySpace(p)) {
            sqlite3_stmt *s = nullptr;
            const char *rest = nullptr;
            if (sqlite3_prepare_v2(m_db, p, -1, &s, &rest) != SQLITE_OK)
                fail();
            if (s) {
                bind(s, params);
                int rc;
                // Any rows a statement returns are stepped past and discarded.
                while ((rc = sqlite3_step(s)) == SQLITE_ROW) { }
                sqlite3_finalize(s);
                if (rc != SQLITE_DONE)
                    fail();
            }
            p = rest;
        }
        return;
    }
    try {
        bind(stmt, params);
    } catch (...) {
        release(stmt);
        throw;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE) {
        // The error is built before release() resets the statement.
        const SqlError error = explained(m_db, QString::fromUtf8(sqlite3_errmsg(m_db)));
        release(stmt);
        throw error;
    }
    release(stmt);
}

// Only the first statement of the text is used. A bind failure or a failed first step releases the
// statement before rethrowing.
std::unique_ptr<ResultSet> SqliteConnection::query(const QString &sql, const SqlParams &params)
{
    const char *tail = nullptr;
    sqlite3_stmt *stmt = prepare(sql, &tail);
    if (!stmt)
        throw SqlError(QStringLiteral("empty statement"));
    try {
        bind(stmt, params);
        return std::make_unique<SqliteResultSet>(this, stmt, params);
    } catch (...) {
        release(stmt);
        throw;
    }
}

// Counts rows changed by the most recent statement; 0 when closed.
qint64 SqliteConnection::changes() { return m_db ? sqlite3_changes64(m_db) : 0; }

// Returns the rowid of the most recent insert on this handle; 0 when closed.
qint64 SqliteConnection::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
