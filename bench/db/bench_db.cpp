// ExecSQL and OpenSQL against calling sqlite3 directly, in the same run: a prepared
// single-row INSERT and a point SELECT by id. Prints times per statement and the ratio.
#include "actions/SqlRun.h"
#include "core/Dialogs.h"
#include "db/SqlExec.h"
#include "db/sqlite/SqliteConnection.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double nsPerOp(const std::function<void(int)> &op, int count)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i)
        op(i);
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / count;
}

// Median of several alternating rounds, so both sides see the same machine state.
std::pair<double, double> compare(const std::function<void(int)> &ours, const std::function<void(int)> &direct,
                                  int count, int rounds = 7)
{
    std::vector<double> a, b;
    for (int r = 0; r < rounds; ++r) {
        b.push_back(nsPerOp(direct, count));
        a.push_back(nsPerOp(ours, count));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void report(const char *what, std::pair<double, double> r)
{
    std::printf("%-44s %10.0f ns %10.0f ns %8.2fx\n", what, r.first, r.second, r.first / r.second);
}

void run(const QString &path, const char *label, int count)
{
    const QString schema = QStringLiteral("CREATE TABLE IF NOT EXISTS \"t\" (id INTEGER PRIMARY KEY ASC AUTOINCREMENT, "
                                          "\"name\" TEXT, \"qty\" INTEGER)");
    // Ours: the player's shared connection, opened as start-up opens it.
    SqliteConnection &conn = SQLConnection();
    conn.open(path, true);
    conn.exec(QStringLiteral("PRAGMA foreign_keys=ON;"));
    conn.exec(QStringLiteral("PRAGMA busy_timeout=3000;"));
    conn.exec(schema);
    conn.exec(QString(schema).replace(QStringLiteral("\"t\""), QStringLiteral("\"u\"")));

    // Direct: the same handle, its own table so both sides insert into equal tables.
    sqlite3 *db = conn.handle();
    sqlite3_stmt *ins = nullptr, *sel = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO \"u\" (name, qty) VALUES (:name, :qty)", -1, &ins, nullptr), db);
    check(sqlite3_prepare_v2(db, "SELECT name, qty FROM \"u\" WHERE id = :id", -1, &sel, nullptr), db);

    const QString insertSql = QStringLiteral("INSERT INTO \"t\" (name, qty) VALUES (:name, :qty)");
    const QString selectSql = QStringLiteral("SELECT name, qty FROM \"t\" WHERE id = :id");
    const QString name = QStringLiteral("customer name");
    const QByteArray nameUtf8 = name.toUtf8();

    auto ourInsert = [&](int i) {
        ExecSQL(conn, insertSql, nullptr, nullptr, {{QStringLiteral("name"), name}, {QStringLiteral("qty"), i}});
    };
    auto directInsert = [&](int i) {
        sqlite3_bind_text(ins, 1, nameUtf8.constData(), int(nameUtf8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(ins, 2, i);
        check(sqlite3_step(ins), db);
        sqlite3_reset(ins);
    };
    const auto insert = compare(ourInsert, directInsert, count);

    qint64 sink = 0;
    auto ourSelect = [&](int i) {
        auto rs = conn.query(selectSql, {{QStringLiteral("id"), i % count + 1}});
        if (!rs->eof())
            sink += rs->value(1).toLongLong() + rs->text(0).size();
    };
    auto directSelect = [&](int i) {
        sqlite3_bind_int64(sel, 1, i % count + 1);
        if (sqlite3_step(sel) == SQLITE_ROW)
            sink += sqlite3_column_int64(sel, 1)
                + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(sel, 0)),
                                    sqlite3_column_bytes(sel, 0))
                      .size();
        sqlite3_reset(sel);
    };
    const auto select = compare(ourSelect, directSelect, count * 5);

    std::printf("\n%s (%d statements per round, median of 7 rounds)\n", label, count);
    std::printf("%-44s %13s %13s %9s\n", "", "ours", "sqlite3", "ratio");
    report("ExecSQL: prepared single-row INSERT", insert);
    report("OpenSQL: point SELECT by id", select);
    if (sink == 42)
        std::printf(" ");
    sqlite3_finalize(ins);
    sqlite3_finalize(sel);
    conn.close();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Dialogs::install(std::make_unique<BatchDialogs>());
    QTemporaryDir dir;
    // A file with the player's default journal: every INSERT is its own committed transaction.
    if (qEnvironmentVariableIsEmpty("BENCH_MEMORY_ONLY"))
        run(dir.path() + QStringLiteral("/bench.db"), "sqlite.db file, autocommit (as the player runs)", 300);
    // In memory: no disk cost, so the ratio shows the layer's own overhead.
    run(QStringLiteral(":memory:"), "in-memory database (layer overhead only)", 20000);
    return 0;
}
