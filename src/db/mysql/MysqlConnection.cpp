/*
 * Runs SQL on a MySQL server through the C client library and returns rows as ResultSet objects.
 * Statements without parameters use the text protocol: the client library keeps the stored result,
 * and each cell is converted when it is read. Statements with :name parameters are rewritten to ?
 * placeholders, prepared and bound, and their rows are copied into memory as QVariants. Every exec
 * and query passes through guarded, which checks the connection first, runs the statement and
 * records what session state it opened. After a lost connection the statement is run again only
 * when nothing held by the old session is lost and it was never sent or only reads; otherwise the
 * caller gets a message saying what is known.
 */
#include "db/mysql/MysqlConnection.h"

#include <mysql.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QStringList>
#include <QTime>
#include <vector>

namespace {

// The character set number of binary data; it decides whether a string-type column becomes bytes
// or UTF-8 text, and whether a blob counts as ColumnClass::Blob.
constexpr unsigned BinaryCharset = 63;
// Bound values of this size and more go to the server in pieces of this size.
constexpr qsizetype LongDataPiece = 1 << 20;

// Turns one cell, given as the server's text form plus its column metadata, into a QVariant; a
// null pointer is SQL NULL and gives an invalid QVariant. The prepared path fetches every column
// as text, so it comes through here too.
QVariant convert(enum_field_types type, unsigned charsetnr, unsigned flags, const char *data, unsigned long len)
{
    if (!data)
        return QVariant();
    const QByteArray bytes(data, qsizetype(len));
    switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        // An unsigned value that fits a signed 64-bit integer stays an integer. A larger one, such
        // as 18446744073709551615 from BIGINT UNSIGNED, becomes a double of about
        // 1.8446744073709552e19 and loses its last digits. Text that does not read as a number
        // stays text.
        if (flags & UNSIGNED_FLAG) {
            bool ok = false;
            const qulonglong u = bytes.toULongLong(&ok);
            if (ok && u <= qulonglong(std::numeric_limits<qlonglong>::max()))
                return QVariant(qlonglong(u));
            return ok ? QVariant(double(u)) : QVariant(QString::fromLatin1(bytes));
        }
        // Signed values go through toLongLong, which yields 0 for text it cannot read.
        return QVariant(bytes.toLongLong());
    // The bytes are read most significant first: the two bytes 0x01 0x02 give 258.
    case MYSQL_TYPE_BIT: {
        qlonglong v = 0;
        for (char c : bytes)
            v = (v << 8) | uchar(c);
        return QVariant(v);
    }
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    // DECIMAL becomes a double, so digits beyond a double's precision are rounded.
    case MYSQL_TYPE_NEWDECIMAL: return QVariant(bytes.toDouble());
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: {
        const QDate d = QDate::fromString(QString::fromLatin1(bytes), QStringLiteral("yyyy-MM-dd"));
        // A date the format refuses, such as the zero date 0000-00-00, gives a null value rather
        // than an invalid QDate.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: {
        QString t = QString::fromLatin1(bytes);
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        // The server writes a space between the date and the time. If the first reading refuses
        // that form, the text is read again with 'T' in place of the space. replace changes t
        // itself.
        if (!dt.isValid())
            dt = QDateTime::fromString(t.replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    // Values such as 838:59:59 or -01:00:00 are refused by QTime and come back as text.
    case MYSQL_TYPE_TIME: {
        const QString t = QString::fromLatin1(bytes);
        QTime tm = QTime::fromString(t, Qt::ISODateWithMs);
        return tm.isValid() ? QVariant(tm) : QVariant(t); // durations beyond a day stay text
    }
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
        // Only the binary character set gives bytes. BINARY, VARBINARY and BLOB columns report it;
        // CHAR, VARCHAR and TEXT columns with a real character set are read as UTF-8.
        if (charsetnr == BinaryCharset)
            return QVariant(bytes);
        return QVariant(QString::fromUtf8(bytes));
    default: return QVariant(QString::fromUtf8(bytes));
    }
}

// The metadata convert needs, copied out of MYSQL_FIELD so that it outlives the library's
// metadata, which runPrepared frees before the rows are used.
struct Column {
    QString name;
    enum_field_types type;
    unsigned charsetnr;
    unsigned flags;
};

// Rows held in memory: the text protocol's stored result, or rows copied from a prepared statement.
class MysqlResultSet : public ResultSet {
public:
    // Takes ownership of res, which the destructor frees, and fetches the first row at once. eof
    // is therefore already true for an empty result, and for the null res that queryOnce passes
    // when a statement has no result set.
    explicit MysqlResultSet(MYSQL_RES *res) : m_res(res)
    {
        if (res) {
            const unsigned n = mysql_num_fields(res);
            MYSQL_FIELD *f = mysql_fetch_fields(res);
            for (unsigned i = 0; i < n; ++i)
                m_cols.push_back({QString::fromUtf8(f[i].name), f[i].type, f[i].charsetnr, f[i].flags});
        }
        fetch();
    }
    // Holds rows that are already converted. m_res stays null here, which is how value, isNull and
    // next tell the two kinds apart.
    MysqlResultSet(std::vector<Column> cols, std::vector<std::vector<QVariant>> rows)
        : m_cols(std::move(cols)), m_rows(std::move(rows))
    {
        m_eof = m_rows.empty();
    }
    ~MysqlResultSet() override
    {
        if (m_res)
            mysql_free_result(m_res);
    }
    bool eof() const override { return m_eof; }
    // On a stored result each step fetches the library's next row; on copied rows it moves the
    // index, and eof turns true after the last row.
    void next() override
    {
        if (m_eof)
            return;
        if (m_res) {
            fetch();
        } else if (++m_index >= m_rows.size()) {
            m_eof = true;
        }
    }
    int columnCount() const override { return int(m_cols.size()); }
    QString columnName(int c) const override
    {
        return c >= 0 && c < columnCount() ? m_cols[size_t(c)].name : QString();
    }
    // Reads past the end and columns out of range give an invalid QVariant. On a stored result the
    // cell is converted again on every call, from the row and lengths kept by fetch.
    QVariant value(int c) const override
    {
        if (m_eof || c < 0 || c >= columnCount())
            return QVariant();
        if (m_res) {
            const Column &col = m_cols[size_t(c)];
            return convert(col.type, col.charsetnr, col.flags, m_row[c], m_lengths[c]);
        }
        return m_rows[m_index][size_t(c)];
    }
    // Past the end, and for a column out of range, a cell counts as NULL.
    bool isNull(int c) const override
    {
        if (m_eof || c < 0 || c >= columnCount())
            return true;
        return m_res ? m_row[c] == nullptr : m_rows[m_index][size_t(c)].isNull();
    }

    // Only floating and decimal types, BIGINT and blobs of the binary character set get a class of
    // their own. INT, TEXT blobs and every other type give Other.
    ColumnClass columnClass(int c) const override
    {
        if (c < 0 || c >= columnCount())
            return ColumnClass::Other;
        const Column &col = m_cols[size_t(c)];
        switch (col.type) {
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL: return ColumnClass::Float;
        case MYSQL_TYPE_LONGLONG: return ColumnClass::Integer64;
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB: return col.charsetnr == BinaryCharset ? ColumnClass::Blob : ColumnClass::Other;
        default: return ColumnClass::Other;
        }
    }

private:
    // Lengths are asked for only when there is a row; a null row means the result is exhausted.
    void fetch()
    {
        m_row = m_res ? mysql_fetch_row(m_res) : nullptr;
        m_lengths = m_row ? mysql_fetch_lengths(m_res) : nullptr;
        m_eof = m_row == nullptr;
    }
    MYSQL_RES *m_res = nullptr;
    MYSQL_ROW m_row = nullptr;
    unsigned long *m_lengths = nullptr;
    std::vector<Column> m_cols;
    std::vector<std::vector<QVariant>> m_rows;
    size_t m_index = 0;
    bool m_eof = true;
};

// Closes the statement on every way out of scope, including the throws of stmtFail. stmtFail reads
// the statement's error before the guard closes it.
struct StmtGuard {
    MYSQL_STMT *stmt;
    ~StmtGuard()
    {
        if (stmt)
            mysql_stmt_close(stmt);
    }
};

} // namespace

MysqlConnection::~MysqlConnection() { close(); }

// Always throws. With no handle the text says so; otherwise it carries the library's last error
// and its code, which guarded tests with connectionLost.
void MysqlConnection::fail() const
{
    if (!m_db)
        throw SqlError(QStringLiteral("MySQL server is not connected"));
    throw SqlError(QString::fromUtf8(mysql_error(m_db)), int(mysql_errno(m_db)));
}

// ---- a server that went away
//
// A statement that finds the connection gone (the server restarted, was killed, or dropped an
// idle connection) reconnects once and runs again, but only where running it again cannot
// do anything twice or lose anything: no transaction, table lock or other session state was
// open, and the statement either never reached the server or only reads. Otherwise the
// caller hears that the connection was lost, with everything the user typed still on the
// form, and the next statement connects afresh.

namespace {

// The statement reached the server and no answer came back: the server may have run it.
bool answerLost(int code) { return code == 2013 || code == 2055; }

// Codes that mean the session itself is gone. Any other error, such as a syntax error, reaches the
// caller untouched.
bool connectionLost(int code)
{
    switch (code) {
    case 2006: // CR_SERVER_GONE_ERROR: the statement could not be sent
    case 2013: // CR_SERVER_LOST: no answer came
    case 2055: // CR_SERVER_LOST_EXTENDED
    case 1927: // ER_CONNECTION_KILLED
    case 1053: // ER_SERVER_SHUTDOWN
    case 4031: // the server closed an idle connection
        return true;
    default: return false;
    }
}

// The statement's first words, upper-case, past blanks and comments.
QString leadingWords(const QString &sql, int words)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    for (;;) {
        while (i < n && (sql[i].isSpace() || sql[i] == QLatin1Char('(')))
            ++i;
        if (sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (sql.mid(i, 2) == QLatin1String("--") || sql.mid(i, 1) == QLatin1String("#")) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else {
            break;
        }
    }
    QStringList out;
    // A word is a run of letters, digits, '_' and '@', and any other character ends the reading.
    // For example, "set @v = 1" with three words gives "SET @V", and "select * from t" with two
    // gives "SELECT".
    while (i < n && out.size() < words) {
        qsizetype j = i;
        while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') || sql[j] == QLatin1Char('@')))
            ++j;
        if (j == i)
            break;
        out << sql.mid(i, j - i).toUpper();
        i = j;
        while (i < n && sql[i].isSpace())
            ++i;
    }
    return out.join(QLatin1Char(' '));
}

// Statements that change nothing on the server, so that running one again is harmless.
bool repeatable(const QString &sql)
{
    // A prefix must match the whole words or end at a blank, so SELECT matches "SELECT ID" but not
    // "SELECTED". A match still counts as a change when the statement contains " INTO " (SELECT
    // ... INTO a variable or a file) or FOR UPDATE, which takes row locks.
    const QString w = leadingWords(sql, 2);
    for (const char *prefix : {"SELECT", "SHOW", "DESCRIBE", "DESC", "EXPLAIN", "START TRANSACTION", "BEGIN"})
        if (w == QLatin1String(prefix) || w.startsWith(QLatin1String(prefix) + QLatin1Char(' ')))
            return !sql.contains(QLatin1String(" INTO "), Qt::CaseInsensitive)
                && !sql.contains(QLatin1String("FOR UPDATE"), Qt::CaseInsensitive);
    return false;
}

} // namespace

QString MysqlConnection::lostMessage(const QString &detail, bool mayHaveRun)
{
    // A change whose answer never came may have been made all the same (the server went on
    // working while the network was cut): saving it again blindly could store it twice.
    if (mayHaveRun)
        return QStringLiteral("the connection to the server was lost while the change was being made (%1), so the "
                              "server may or may not have made it. What was typed is kept: once the server can be "
                              "reached, look whether the change is there before saving again.")
            .arg(detail);
    return QStringLiteral("the connection to the server was lost (%1). What was typed is kept: try again once the "
                          "server can be reached.")
        .arg(detail);
}

// Runs only after a statement succeeded, so a failed BEGIN or LOCK marks nothing. COMMIT or
// ROLLBACK ends the transaction unless " TO" follows, so ROLLBACK TO SAVEPOINT s leaves the
// transaction open.
void MysqlConnection::noteStatement(const QString &sql)
{
    const QString w = leadingWords(sql, 3);
    auto is = [&](const char *p) { return w == QLatin1String(p) || w.startsWith(QLatin1String(p) + QLatin1Char(' ')); };
    if (is("START TRANSACTION") || w == QLatin1String("BEGIN") || is("BEGIN WORK"))
        m_inTransaction = true;
    else if ((is("COMMIT") || is("ROLLBACK")) && !w.contains(QLatin1String(" TO")))
        m_inTransaction = false;
    else if (is("LOCK TABLES") || is("LOCK TABLE"))
        m_locked = true;
    else if (is("UNLOCK TABLES") || is("UNLOCK TABLE"))
        m_locked = false;
    else if (is("CREATE TEMPORARY") || w.startsWith(QLatin1String("SET @")) || is("SET AUTOCOMMIT")
             || sql.contains(QLatin1String("GET_LOCK("), Qt::CaseInsensitive))
        m_sessionState = true; // lost with the connection, which no reconnect brings back
    // The time since this point tells ensureLive whether to ping first.
    m_lastUse.start();
}

// Once a user variable, temporary table or named lock is noted, this stays true until
// dropConnection, connect or close resets the flags.
bool MysqlConnection::holdsSessionState() const { return m_inTransaction || m_locked || m_sessionState; }

// Sets m_lost so that the next statement reconnects instead of reporting "not connected". It
// clears the flags because the server discarded that state along with the session.
void MysqlConnection::dropConnection()
{
    if (m_db)
        mysql_close(m_db);
    m_db = nullptr;
    m_lost = true;
    m_inTransaction = m_locked = m_sessionState = false;
}

namespace {

// Shared by every connection in the process and read only when a connection is made, so
// setDeadPeerTimes affects only connections made after it.
MysqlConnection::DeadPeerTimes deadPeer;

// Without these a statement sent just before the network went away waits for its answer for
// ever, and a ping for the quarter of an hour the kernel keeps retrying. A local socket has no
// peer to lose, and refuses the options, which is fine.
void watchForDeadPeer(int fd)
{
    if (fd < 0)
        return;
    const MysqlConnection::DeadPeerTimes &t = deadPeer;
    const int on = 1;
    // If keep-alive is refused, as on a local socket, no TCP option is tried; failures of the TCP
    // options themselves are ignored.
    if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0)
        return;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &t.idleSeconds, sizeof t.idleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &t.intervalSeconds, sizeof t.intervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &t.probes, sizeof t.probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &t.unacknowledgedMs, sizeof t.unacknowledgedMs);
}

} // namespace

void MysqlConnection::setDeadPeerTimes(const DeadPeerTimes &times) { deadPeer = times; }

// connect gets a copy, not a reference to the member it assigns. connect starts with close, which
// clears m_lost, so a failed attempt sets m_lost again and the next statement tries once more. An
// error without a code becomes 2006, so callers still treat it as a lost connection.
void MysqlConnection::reconnect()
{
    const MysqlLogin login = m_login;
    try {
        connect(login);
    } catch (const SqlError &e) {
        m_lost = true;
        throw SqlError(lostMessage(e.message()), e.code() ? e.code() : 2006);
    }
}

void MysqlConnection::ensureLive()
{
    // With no handle and no loss, the object was never connected or was closed with close, and
    // fail reports that. After a loss, the connection is made again here, before the statement
    // runs.
    if (!m_db) {
        if (!m_lost)
            fail();
        reconnect();
        return;
    }
    // Between statements the server has nothing to say: a socket with something to read was
    // closed by the server (killed, restarted, an idle time-out). A connection that waited a
    // while is asked too, since not every way of losing it leaves a mark on the socket.
    bool suspect = m_lastUse.isValid() && m_lastUse.elapsed() >= IdleCheckMs;
    // poll has a zero timeout, so it never waits. A socket that is readable, hung up or in error
    // between statements counts as closed by the server.
    if (!suspect) {
        pollfd p{mysql_get_socket(m_db), POLLIN, 0};
        suspect = p.fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
    if (!suspect)
        return;
    // A successful ping counts as use, so statements within the next IdleCheckMs skip it.
    if (mysql_ping(m_db) == 0) {
        m_lastUse.start();
        return;
    }
    // The text and code are read before dropConnection closes the handle, and held is read before
    // it clears the flags.
    const QString detail = QString::fromUtf8(mysql_error(m_db));
    const int code = int(mysql_errno(m_db));
    const bool held = holdsSessionState();
    dropConnection();
    // Reconnecting here would quietly lose the open transaction, lock or session state, so the
    // caller is told instead. m_lost is already set, so the statement after this connects afresh.
    if (held)
        throw SqlError(lostMessage(detail), code);
    reconnect();
}

// Runs run() once, and at most once more after a reconnect. An UPDATE that fails with 2006 never
// reached the server and runs again. A SELECT that fails with 2013 runs again. An UPDATE that
// fails with 2013 does not, and the message says it may have been made. An UPDATE that fails with
// 1053 does not run again either, and gets the plain message. A failure of the second run goes to
// the caller.
std::unique_ptr<ResultSet> MysqlConnection::guarded(const QString &sql,
                                                    const std::function<std::unique_ptr<ResultSet>()> &run)
{
    ensureLive();
    try {
        auto result = run();
        noteStatement(sql);
        return result;
    } catch (const SqlError &e) {
        if (!connectionLost(e.code()))
            throw;
        const bool held = holdsSessionState();
        dropConnection();
        const bool reads = repeatable(sql);
        if (held || !(e.code() == 2006 || reads))
            throw SqlError(lostMessage(e.message(), !reads && answerLost(e.code())), e.code());
        reconnect();
        auto result = run();
        noteStatement(sql);
        return result;
    }
}

// Any earlier session is closed first. m_db and m_login are set only after success, so a failed
// connect leaves the object without a handle.
void MysqlConnection::connect(const MysqlLogin &login)
{
    close();
    MYSQL *db = mysql_init(nullptr);
    if (!db)
        throw SqlError(QStringLiteral("Out of memory"));
    // utf8mb4 makes the server send and expect UTF-8, as convert and the binding code assume.
    mysql_options(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    unsigned timeout = 10;
    mysql_options(db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const QByteArray ca = login.sslCa.toLocal8Bit(), cert = login.sslCert.toLocal8Bit(),
                     key = login.sslKey.toLocal8Bit(), cipher = login.sslCipher.toUtf8();
    // TLS is set up when a CA or a client certificate is given, and empty settings are passed as
    // null. Server certificate verification and enforcement are switched on only when a CA is
    // given.
    if (!ca.isEmpty() || !cert.isEmpty()) {
        mysql_ssl_set(db, key.isEmpty() ? nullptr : key.constData(), cert.isEmpty() ? nullptr : cert.constData(),
                      ca.isEmpty() ? nullptr : ca.constData(), nullptr,
                      cipher.isEmpty() ? nullptr : cipher.constData());
        if (!ca.isEmpty()) {
            my_bool verify = 1;
            mysql_options(db, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
            mysql_options(db, MYSQL_OPT_SSL_ENFORCE, &verify);
        }
    }
    const QByteArray host = login.host.toUtf8(), user = login.user.toUtf8(), pass = login.password.toUtf8(),
                     dbname = login.database.toUtf8();
    // An empty host becomes localhost, which the client library reaches over its local socket. A
    // port of 0 or less becomes 3306, and an empty database name leaves no default database.
    if (!mysql_real_connect(db, host.isEmpty() ? "localhost" : host.constData(), user.constData(), pass.constData(),
                            dbname.isEmpty() ? nullptr : dbname.constData(),
                            unsigned(login.port > 0 ? login.port : 3306), nullptr, 0)) {
        // The message is read before mysql_close frees the handle. It carries no code, and
        // reconnect turns that into 2006.
        const QString msg = QString::fromUtf8(mysql_error(db));
        mysql_close(db);
        throw SqlError(msg);
    }
    watchForDeadPeer(mysql_get_socket(db));
    m_db = db;
    m_login = login;
    m_lost = m_inTransaction = m_locked = m_sessionState = false;
    m_lastUse.start();
}

// Unlike dropConnection, this clears m_lost, so the next statement reports "not connected" instead
// of reconnecting.
void MysqlConnection::close()
{
    if (m_db)
        mysql_close(m_db);
    m_db = nullptr;
    m_lost = m_inTransaction = m_locked = m_sessionState = false;
}

// This does not go through guarded. The name is kept in m_login so that a reconnect returns to
// this database.
void MysqlConnection::selectDatabase(const QString &name)
{
    if (!m_db)
        fail();
    if (mysql_select_db(m_db, name.toUtf8().constData()) != 0)
        fail();
    m_login.database = name;
}

// Goes through query, so a lost connection is retried, since SHOW only reads. The server's own
// schemas are skipped, matched without regard to case.
QStringList MysqlConnection::databases()
{
    QStringList list;
    auto rs = query(QStringLiteral("SHOW DATABASES"));
    for (; !rs->eof(); rs->next()) {
        const QString name = rs->value(0).toString();
        if (name.compare(QLatin1String("information_schema"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("mysql"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("performance_schema"), Qt::CaseInsensitive) == 0)
            continue;
        list << name;
    }
    return list;
}

// Rewrites :name placeholders to ? and lists the names in order, one entry for each occurrence, so
// a name used twice is bound twice. Example: "SELECT * FROM t WHERE a=:id AND b=':x' -- :y" gives
// "SELECT * FROM t WHERE a=? AND b=':x' -- :y" and the names ["id"].
QString MysqlConnection::positionalSql(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    auto isIdentStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        // Inside ' and ", a backslash escapes the next character; inside backquotes it does not.
        // An unclosed quote runs to the end of the text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // Quoted text: copy through to the matching quote, honouring doubled quotes and backslashes.
            qsizetype j = i + 1;
            while (j < n) {
                if (c != QLatin1Char('`') && sql[j] == QLatin1Char('\\') && j + 1 < n) {
                    j += 2;
                    continue;
                }
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype end = qMin(j + 1, n);
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(sql[i + 1])
                   && (i == 0 || (sql[i - 1] != QLatin1Char(':') && !isIdent(sql[i - 1])))) {
            // A colon starts a name only when a letter or '_' follows and the character before is
            // neither a colon nor part of a word, so "a::int" and "x:y" stay as written.
            qsizetype j = i + 1;
            while (j < n && isIdent(sql[j]))
                ++j;
            if (names)
                *names << sql.mid(i + 1, j - i - 1);
            out += QLatin1Char('?');
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

void MysqlConnection::exec(const QString &sql, const SqlParams &params)
{
    guarded(sql, [&]() -> std::unique_ptr<ResultSet> {
        execOnce(sql, params);
        return nullptr;
    });
}

std::unique_ptr<ResultSet> MysqlConnection::query(const QString &sql, const SqlParams &params)
{
    return guarded(sql, [&] { return queryOnce(sql, params); });
}

// With parameters the statement is prepared; otherwise it is sent as text. The changed-row count
// is saved before any stray rows are discarded.
void MysqlConnection::execOnce(const QString &sql, const SqlParams &params)
{
    if (!m_db)
        fail();
    if (!params.isEmpty()) {
        runPrepared(sql, params, false);
        return;
    }
    const QByteArray q = sql.toUtf8();
    if (mysql_real_query(m_db, q.constData(), q.size()) != 0)
        fail();
    m_changes = qint64(mysql_affected_rows(m_db));
    // A statement that returned rows anyway: drop them so the connection stays usable.
    if (MYSQL_RES *res = mysql_store_result(m_db))
        mysql_free_result(res);
}

// A null result with no fields is a statement without rows, such as an UPDATE, and gives an empty
// set. A null result with fields means storing failed. The result set takes ownership of res.
std::unique_ptr<ResultSet> MysqlConnection::queryOnce(const QString &sql, const SqlParams &params)
{
    if (!m_db)
        fail();
    if (!params.isEmpty())
        return runPrepared(sql, params, true);
    const QByteArray q = sql.toUtf8();
    if (mysql_real_query(m_db, q.constData(), q.size()) != 0)
        fail();
    MYSQL_RES *res = mysql_store_result(m_db);
    if (!res && mysql_field_count(m_db) != 0)
        fail();
    m_changes = qint64(mysql_affected_rows(m_db));
    return std::make_unique<MysqlResultSet>(res);
}

// The server's max_allowed_packet, or -1 when there is no handle or the query fails.
qint64 MysqlConnection::largestValueBytes()
{
    if (!m_db)
        return -1;
    try {
        auto rs = query(QStringLiteral("SELECT @@max_allowed_packet"));
        return rs->eof() ? -1 : rs->integer(0);
    } catch (const SqlError &) {
        return -1;
    }
}

// Not routed through guarded. On a lost connection the handle is dropped and the loss reported
// without a retry; other errors pass unchanged.
bool MysqlConnection::copyValueTo(const QString &table, const QString &column, qint64 id, QIODevice &out)
{
    // Pieces may already be written when the connection breaks, so it is never run twice.
    ensureLive();
    try {
        const bool copied = copyValueOnce(table, column, id, out);
        m_lastUse.start();
        return copied;
    } catch (const SqlError &e) {
        if (!connectionLost(e.code()))
            throw;
        dropConnection();
        throw SqlError(lostMessage(e.message()), e.code());
    }
}

// Streams one column of the row with this id into out. It returns false when there is no such row
// or the value is NULL; a zero-length value returns true with nothing written.
bool MysqlConnection::copyValueOnce(const QString &table, const QString &column, qint64 id, QIODevice &out)
{
    if (!m_db)
        fail();
    const QByteArray q = (QStringLiteral("SELECT ") + dialect().quote(column) + QStringLiteral(" FROM ")
                          + dialect().quote(table) + QStringLiteral(" WHERE id=") + QString::number(id))
                             .toUtf8();
    StmtGuard g{mysql_stmt_init(m_db)};
    if (!g.stmt)
        fail();
    auto stmtFail = [&]() {
        throw SqlError(QString::fromUtf8(mysql_stmt_error(g.stmt)), int(mysql_stmt_errno(g.stmt)));
    };
    if (mysql_stmt_prepare(g.stmt, q.constData(), q.size()) != 0 || mysql_stmt_execute(g.stmt) != 0)
        stmtFail();
    // The row is fetched with no room for the value; its pieces are then read out of the
    // fetched row one after another, so the value is held once, by the client library.
    unsigned long length = 0;
    my_bool isNull = 0;
    MYSQL_BIND bind;
    std::memset(&bind, 0, sizeof bind);
    bind.buffer_type = MYSQL_TYPE_BLOB;
    bind.length = &length;
    bind.is_null = &isNull;
    if (mysql_stmt_bind_result(g.stmt, &bind) != 0)
        stmtFail();
    // The column was bound with no buffer, so the fetch can report MYSQL_DATA_TRUNCATED, which
    // falls through here. Only 1 is an error.
    const int rc = mysql_stmt_fetch(g.stmt);
    if (rc == MYSQL_NO_DATA)
        return false;
    if (rc == 1)
        stmtFail();
    if (isNull)
        return false;
    const qint64 total = qint64(length);
    const ValueProgress &progress = CurrentValueProgress();
    // One buffer is reused for every piece. A value of 2621440 bytes is read as 1048576, 1048576
    // and 524288 bytes at offsets 0, 1048576 and 2097152. progress is told 1048576, 2097152 and
    // then 2621440 of 2621440.
    QByteArray piece(qsizetype(qMin<qint64>(total, LongDataPiece)), Qt::Uninitialized);
    for (qint64 at = 0; at < total;) {
        const qsizetype n = qsizetype(qMin<qint64>(piece.size(), total - at));
        MYSQL_BIND part;
        std::memset(&part, 0, sizeof part);
        unsigned long got = 0;
        part.buffer_type = MYSQL_TYPE_BLOB;
        part.buffer = piece.data();
        part.buffer_length = (unsigned long)n;
        part.length = &got;
        if (mysql_stmt_fetch_column(g.stmt, &part, 0, (unsigned long)at) != 0)
            stmtFail();
        // A short write stops the copy with the device's error text; pieces already written stay
        // written.
        if (out.write(piece.constData(), n) != n)
            throw SqlError(out.errorString());
        at += n;
        if (progress)
            progress(at, total);
    }
    return true;
}

// Prepares the rewritten statement, binds each placeholder, sends large byte values in pieces and
// executes. When there is a result set, every row is copied into memory; with wantRows false the
// rows are still read and then dropped.
std::unique_ptr<ResultSet> MysqlConnection::runPrepared(const QString &sql, const SqlParams &params, bool wantRows)
{
    QStringList names;
    const QByteArray q = positionalSql(sql, &names).toUtf8();
    StmtGuard g{mysql_stmt_init(m_db)};
    if (!g.stmt)
        fail();
    auto stmtFail = [&]() {
        throw SqlError(QString::fromUtf8(mysql_stmt_error(g.stmt)), int(mysql_stmt_errno(g.stmt)));
    };
    if (mysql_stmt_prepare(g.stmt, q.constData(), q.size()) != 0)
        stmtFail();

    // Parameter buffers live until execution ends.
    const int count = int(names.size());
    // All storage for the parameters is sized once and never resized, because the binds point into
    // these vectors until execute returns.
    std::vector<MYSQL_BIND> binds(static_cast<size_t>(count));
    std::vector<QByteArray> buffers(static_cast<size_t>(count));
    std::vector<long long> ints(static_cast<size_t>(count));
    std::vector<double> doubles(static_cast<size_t>(count));
    std::vector<my_bool> nulls(static_cast<size_t>(count));
    std::vector<unsigned long> lengths(static_cast<size_t>(count));
    std::vector<int> longData;
    for (int i = 0; i < count; ++i) {
        MYSQL_BIND &b = binds[size_t(i)];
        std::memset(&b, 0, sizeof b);
        QVariant v;
        // Each placeholder takes the first parameter whose name matches, ignoring case. A missing
        // name and a null QVariant are both bound as NULL.
        for (const SqlParam &p : params)
            if (p.name.compare(names[i], Qt::CaseInsensitive) == 0) {
                v = p.value;
                break;
            }
        if (!v.isValid() || v.isNull()) {
            nulls[size_t(i)] = 1;
            b.buffer_type = MYSQL_TYPE_NULL;
            b.is_null = &nulls[size_t(i)];
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QByteArray:
            buffers[size_t(i)] = v.toByteArray();
            b.buffer_type = MYSQL_TYPE_BLOB;
            // A value of 1 MiB or more keeps type BLOB but gets no buffer; its bytes are sent by
            // mysql_stmt_send_long_data.
            if (buffers[size_t(i)].size() >= LongDataPiece) {
                // Sent in pieces below, so that no packet of the whole value is built.
                longData.push_back(i);
                continue;
            }
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            // Bool, unsigned and 32-bit values all go as 64-bit integers.
            ints[size_t(i)] = v.toLongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &ints[size_t(i)];
            continue;
        case QMetaType::Double:
        case QMetaType::Float:
            doubles[size_t(i)] = v.toDouble();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &doubles[size_t(i)];
            continue;
        // Any other type is sent as the UTF-8 of its QVariant::toString() text.
        default: buffers[size_t(i)] = v.toString().toUtf8(); b.buffer_type = MYSQL_TYPE_STRING;
        }
        lengths[size_t(i)] = (unsigned long)buffers[size_t(i)].size();
        b.buffer = buffers[size_t(i)].data();
        b.buffer_length = lengths[size_t(i)];
        b.length = &lengths[size_t(i)];
    }
    if (count > 0 && mysql_stmt_bind_param(g.stmt, binds.data()) != 0)
        stmtFail();
    // Progress counts all long values together. Values of 3 MiB and 1.5 MiB give a total of
    // 4718592 bytes, reported after each of the five pieces.
    qint64 total = 0, sent = 0;
    for (int i : longData)
        total += buffers[size_t(i)].size();
    const ValueProgress &progress = CurrentValueProgress();
    for (int i : longData) {
        const QByteArray &value = buffers[size_t(i)];
        for (qsizetype at = 0; at < value.size(); at += LongDataPiece) {
            const qsizetype n = qMin<qsizetype>(LongDataPiece, value.size() - at);
            // Long data goes after binding and before execute; the parameter number is the
            // position of the placeholder.
            if (mysql_stmt_send_long_data(g.stmt, unsigned(i), value.constData() + at, (unsigned long)n) != 0)
                stmtFail();
            sent += n;
            if (progress)
                progress(sent, total);
        }
    }
    if (mysql_stmt_execute(g.stmt) != 0)
        stmtFail();
    m_changes = qint64(mysql_stmt_affected_rows(g.stmt));

    MYSQL_RES *meta = mysql_stmt_result_metadata(g.stmt);
    if (!meta)
        return wantRows ? std::make_unique<MysqlResultSet>(std::vector<Column>{}, std::vector<std::vector<QVariant>>{})
                        : nullptr;
    // Rows of a prepared statement are fetched as text into buffers sized from the stored result.
    my_bool update = 1;
    // Makes mysql_stmt_store_result record each column's longest value in max_length, which sizes
    // the buffers below.
    mysql_stmt_attr_set(g.stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update);
    if (mysql_stmt_store_result(g.stmt) != 0) {
        mysql_free_result(meta);
        stmtFail();
    }
    const unsigned ncol = mysql_num_fields(meta);
    MYSQL_FIELD *fields = mysql_fetch_fields(meta);
    std::vector<Column> cols;
    std::vector<MYSQL_BIND> out(ncol);
    std::vector<QByteArray> outBuf(ncol);
    std::vector<unsigned long> outLen(ncol);
    std::vector<my_bool> outNull(ncol);
    for (unsigned i = 0; i < ncol; ++i) {
        cols.push_back({QString::fromUtf8(fields[i].name), fields[i].type, fields[i].charsetnr, fields[i].flags});
        std::memset(&out[i], 0, sizeof(MYSQL_BIND));
        // Every column is fetched as text into a buffer the size of its longest value (at least 64
        // bytes), plus one, so convert reads it as it reads the text protocol.
        outBuf[i].resize(qsizetype(qMax<unsigned long>(fields[i].max_length, 64)) + 1);
        out[i].buffer_type = MYSQL_TYPE_STRING;
        out[i].buffer = outBuf[i].data();
        out[i].buffer_length = (unsigned long)outBuf[i].size();
        out[i].length = &outLen[i];
        out[i].is_null = &outNull[i];
    }
    // What the rows need was already copied into cols, so the metadata can be freed before
    // fetching.
    mysql_free_result(meta);
    if (ncol > 0 && mysql_stmt_bind_result(g.stmt, out.data()) != 0)
        stmtFail();
    std::vector<std::vector<QVariant>> rows;
    int rc;
    // A row reported as truncated is still kept, with its length clamped to the buffer so that
    // convert never reads past it. The loop ends on MYSQL_NO_DATA or on 1, an error.
    while ((rc = mysql_stmt_fetch(g.stmt)) == 0 || rc == MYSQL_DATA_TRUNCATED) {
        std::vector<QVariant> row(ncol);
        for (unsigned i = 0; i < ncol; ++i)
            row[i] = outNull[i] ? QVariant()
                                : convert(cols[i].type, cols[i].charsetnr, cols[i].flags, outBuf[i].constData(),
                                          qMin<unsigned long>(outLen[i], (unsigned long)outBuf[i].size()));
        rows.push_back(std::move(row));
    }
    if (rc == 1)
        stmtFail();
    if (!wantRows)
        return nullptr;
    return std::make_unique<MysqlResultSet>(std::move(cols), std::move(rows));
}
