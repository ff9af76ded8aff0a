// A search result of 100,000 rows x 5 columns, one of them a lookup column, filled into the
// grid's column store, against stepping the same SELECT through sqlite3 and reading every
// value into Qt strings and numbers, in the same run. Also the store's memory for 1,000,000
// rows of 5 short text columns against the raw text size.
#include "controls/GridModel.h"
#include "db/SqliteConnection.h"

#include <QCoreApplication>
#include <QHash>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

long rssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

const char *Select = "SELECT c.name, c.phone, c.score, t.title, c.id, c.id_towns FROM customers c "
                     "LEFT OUTER JOIN towns t ON c.id_towns = t.id";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SqliteConnection db;
    db.open(QStringLiteral(":memory:"), true);
    db.exec(QStringLiteral("CREATE TABLE towns (id INTEGER PRIMARY KEY, title TEXT);"
                           "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, phone TEXT, score REAL, id_towns INTEGER);"));
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= 500; ++i)
        db.exec(QStringLiteral("INSERT INTO towns VALUES (:i, :t)"), {{QStringLiteral("i"), i}, {QStringLiteral("t"), QStringLiteral("Town %1").arg(i)}});
    for (int i = 1; i <= 100000; ++i)
        db.exec(QStringLiteral("INSERT INTO customers VALUES (:i, :n, :p, :s, :t)"),
                {{QStringLiteral("i"), i}, {QStringLiteral("n"), QStringLiteral("Customer %1").arg(i)},
                 {QStringLiteral("p"), QStringLiteral("+380 44 %1").arg(i)}, {QStringLiteral("s"), i * 0.25},
                 {QStringLiteral("t"), i % 500 + 1}});
    db.exec(QStringLiteral("COMMIT"));

    std::vector<double> ours, direct;
    for (int round = 0; round < 5; ++round) {
        {
            // Baseline: step and read every value.
            const auto t0 = std::chrono::steady_clock::now();
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db.handle(), Select, -1, &st, nullptr);
            qint64 sink = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c : {0, 1, 3})
                    sink += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                              sqlite3_column_bytes(st, c)).size();
                sink += qint64(sqlite3_column_double(st, 2)) + sqlite3_column_int64(st, 4) + sqlite3_column_int64(st, 5);
            }
            sqlite3_finalize(st);
            direct.push_back(msSince(t0));
            if (sink == 42)
                std::printf(" ");
        }
        {
            GridModel m;
            const auto t0 = std::chrono::steady_clock::now();
            GridModel::Column name, phone, score, town, key;
            score.kind = GridModel::Kind::Number;
            score.formatMask = QStringLiteral("0.00");
            town.kind = GridModel::Kind::List;
            town.items << QString();
            town.itemIds << -1;
            key.visible = false;
            // The lookup list, as the grid fills it from the dictionary table.
            QHash<qint64, int> itemOf;
            for (auto rs = db.query(QStringLiteral("SELECT id, title FROM towns ORDER BY title")); !rs->eof(); rs->next()) {
                itemOf.insert(rs->value(0).toLongLong(), int(town.items.size()));
                town.items << rs->text(1);
                town.itemIds << rs->value(0).toLongLong();
            }
            for (const auto &c : {name, phone, score, town, key})
                m.addColumn(c);
            m.beginFill(100000);
            for (auto rs = db.query(QString::fromLatin1(Select)); !rs->eof(); rs->next()) {
                const int r = m.appendRow();
                for (int c : {0, 1, 4}) {
                    const char *p = nullptr;
                    qsizetype n = 0;
                    if (rs->utf8(c, &p, &n))
                        m.setTextUtf8(r, c == 4 ? 4 : c, p, n);
                    else
                        m.setText(r, c == 4 ? 4 : c, rs->text(c));
                }
                if (rs->isNull(2))
                    m.setEmpty(r, 2);
                else
                    m.setNumber(r, 2, rs->number(2));
                m.setIndex(r, 3, itemOf.value(rs->integer(5), -1));
            }
            m.endFill();
            ours.push_back(msSince(t0));
        }
    }
    std::sort(ours.begin(), ours.end());
    std::sort(direct.begin(), direct.end());
    std::printf("Search fill: 100,000 rows x 5 columns, one a lookup (median of 5)\n");
    std::printf("%-44s %8.1f ms\n", "column store fill", ours[2]);
    std::printf("%-44s %8.1f ms\n", "sqlite3 step, every value read", direct[2]);
    std::printf("%-44s %8.2fx\n", "ratio", ours[2] / direct[2]);

    // Memory: 1,000,000 rows of 5 short text columns.
    const long before = rssKb();
    qint64 raw = 0;
    {
        GridModel m;
        for (int c = 0; c < 5; ++c)
            m.addColumn(GridModel::Column{});
        m.beginFill(1000000);
        for (int r = 0; r < 1000000; ++r) {
            m.appendRow();
            for (int c = 0; c < 5; ++c) {
                const QString t = QStringLiteral("v%1-%2").arg(r).arg(c);
                raw += t.toUtf8().size();
                m.setText(r, c, t);
            }
        }
        m.endFill();
        const long after = rssKb();
        std::printf("\nMemory: 1,000,000 rows x 5 short text columns\n");
        std::printf("%-44s %8.1f MB\n", "raw text (UTF-8)", raw / 1048576.0);
        std::printf("%-44s %8.1f MB\n", "column store (resident growth)", (after - before) / 1024.0);
        std::printf("%-44s %8.2fx\n", "ratio", (after - before) * 1024.0 / double(raw));
    }
    return 0;
}
