#pragma once
// One interface over the two database dialects. Implementations throw SqlError on
// failure; the shared operations in SqlExec catch it and report it to the user.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

class SqlError : public std::runtime_error {
public:
    explicit SqlError(const QString &message, int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
    { }
    const QString &message() const { return m_message; }
    // The database's own error number where there is one (MySQL client and server codes).
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};

// Named parameters written ":name" in the SQL text. A QByteArray value is bound as a blob,
// a null QVariant as NULL.
struct SqlParam {
    QString name; // without the colon
    QVariant value;
};
using SqlParams = QList<SqlParam>;

// Forward-only result, positioned on its first row after the query ran.
class ResultSet {
public:
    virtual ~ResultSet() = default;
    virtual bool eof() const = 0;
    virtual void next() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    // Typed values: qlonglong, double, QString, QByteArray (blobs), QDate/QTime/QDateTime
    // (MySQL temporal columns), or a null QVariant.
    virtual QVariant value(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    // Fast text of a cell (no QVariant round trip); empty for NULL.
    virtual QString text(int column) const { return value(column).toString(); }
    // The cell's bytes as UTF-8 without a copy, valid until next(); false when the result
    // cannot give them (the caller then uses text()).
    virtual bool utf8(int column, const char **data, qsizetype *size) const { return false; }
    // Numbers without a QVariant (0 for NULL or text that is not a number).
    virtual double number(int column) const { return value(column).toDouble(); }
    virtual qint64 integer(int column) const { return value(column).toLongLong(); }
    // What kind of value a column holds, from the declared type where there is one, else from
    // the current row (SQLite expressions have no declared type).
    enum class ColumnClass { Other, Integer64, Float, Blob };
    virtual ColumnClass columnClass(int column) const { return ColumnClass::Other; }
    int columnIndex(const QString &name) const;
    QVariant value(const QString &name) const;
};

class QIODevice;
class SqlDialect;

class Connection {
public:
    virtual ~Connection() = default;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual bool isMySQL() const = 0;
    // What the statements of this connection are written in.
    virtual const SqlDialect &dialect() const = 0;
    // Runs a statement that returns no rows.
    virtual void exec(const QString &sql, const SqlParams &params = {}) = 0;
    // Runs a query and returns its rows.
    virtual std::unique_ptr<ResultSet> query(const QString &sql, const SqlParams &params = {}) = 0;
    // Rows changed by the last statement.
    virtual qint64 changes() = 0;
    // The largest value in bytes one statement can carry to the database; -1 when the
    // connection cannot tell. Callers check big files against it before sending them, so that
    // the user hears why instead of a broken connection.
    virtual qint64 largestValueBytes() { return -1; }
    // What sets that limit, for the message that names it ("the server's max_allowed_packet").
    virtual QString largestValueSetting() const { return QString(); }
    // Writes the stored value of `column` in the row of `table` whose id is `id` to `out`, in
    // pieces, telling CurrentValueProgress() how far it is; a big file never has to fit in
    // memory twice. False when there is no such row or the value is NULL.
    virtual bool copyValueTo(const QString &table, const QString &column, qint64 id, QIODevice &out);
};

// Told how much of a big bound value has gone to the database, for a progress window; the
// connections call it between the pieces they send. Null (the default) reports nothing.
using ValueProgress = std::function<void(qint64 sent, qint64 total)>;
void SetValueProgress(ValueProgress progress);
const ValueProgress &CurrentValueProgress();

// The shared connections of the process, one per dialect, owned for the whole run.
class SqliteConnection;
class MysqlConnection;
SqliteConnection &SQLConnection();
MysqlConnection &MySQLConnection();
