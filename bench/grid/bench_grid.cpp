// A search of 100,000 rows x 5 columns, one of them a lookup column, run by the record grid
// (statement, query, fill, footers, view), against stepping the same SELECT through sqlite3
// and reading every value into Qt strings and numbers, in the same run. Then the time to
// paint the grid at 200 places while scrolling through it. Also the store's memory for 1,000,000
// rows of 5 short text columns against the raw text size.
#include "actions/GridSearch.h"
#include "actions/LookupFill.h"
#include "controls/GridModel.h"
#include "controls/TAForm.h"
#include "controls/TdbStringGridEx.h"
#include "db/Schema.h"
#include "db/sqlite/SqliteConnection.h"
#include "settings/AppContext.h"

#include "util/MemoryPolicy.h"

#include "../BenchTools.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace { } // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    KeepFreedMemoryForReuse(); // as the player does: both sides below run under its allocator policy
    QApplication app(argc, argv);
    InstallGridSearch();
    InstallLookupFill();
    QTemporaryDir dir;
    {
        QFile ini(dir.filePath(QStringLiteral("tables.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[towns]\nisdictionary=1\n-title=TEXT\n"
                  "[customers]\n-name=TEXT\n_phone=TEXT\n_score=REAL\n>id_towns=towns\n_visits=INTEGER\n");
    }
    AppContext project;
    project.ProjectFolder = dir.path() + QLatin1Char('/');
    project.schema = Schema::Load(dir.filePath(QStringLiteral("tables.ini")));
    SqliteConnection &db = SQLConnection();
    project.connection = &db;
    db.open(QStringLiteral(":memory:"), true);
    db.exec(QStringLiteral("CREATE TABLE towns (id INTEGER PRIMARY KEY, title TEXT);"
                           "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, phone TEXT, score REAL, "
                           "id_towns INTEGER, visits INTEGER);"));
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= 500; ++i)
        db.exec(QStringLiteral("INSERT INTO towns VALUES (:i, :t)"),
                {{QStringLiteral("i"), i}, {QStringLiteral("t"), QStringLiteral("Town %1").arg(i)}});
    for (int i = 1; i <= 100000; ++i)
        db.exec(QStringLiteral("INSERT INTO customers VALUES (:i, :n, :p, :s, :t, :v)"),
                {{QStringLiteral("i"), i},
                 {QStringLiteral("n"), QStringLiteral("Customer %1").arg(i)},
                 {QStringLiteral("p"), QStringLiteral("+380 44 %1").arg(i)},
                 {QStringLiteral("s"), i * 0.25},
                 {QStringLiteral("t"), i % 500 + 1},
                 {QStringLiteral("v"), i % 17}});
    db.exec(QStringLiteral("COMMIT"));

    // The grid a Search button fills: five columns, the town through its lookup list.
    TAForm form;
    form.setContext(&project);
    form.resize(800, 600);
    TdbStringGridEx grid(&form);
    grid.resize(800, 600);
    form.show();
    grid.dbGeneralTable = QStringLiteral("customers");
    grid.dbListFields = QStringLiteral("customers.name,customers.phone,customers.score,towns.title,customers.visits");
    grid.dbListFooters = QStringLiteral("Count:^,None:^,Sum:^");
    grid.dbExecute(); // the first fill also fits the columns; later ones keep the widths
    const QByteArray select = grid.dbGetSqlStatement.toUtf8();

    std::vector<double> ours, direct;
    for (int round = 0; round < 5; ++round) {
        {
            // Baseline: step the same SELECT and read every value.
            const auto t0 = std::chrono::steady_clock::now();
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db.handle(), select.constData(), -1, &st, nullptr);
            qint64 sink = 0;
            const int n = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < n; ++c) {
                    if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                        sink += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                  sqlite3_column_bytes(st, c))
                                    .size();
                    else
                        sink += qint64(sqlite3_column_double(st, c));
                }
            }
            sqlite3_finalize(st);
            direct.push_back(msSince(t0));
            if (sink == 42)
                std::printf(" ");
        }
        {
            const auto t0 = std::chrono::steady_clock::now();
            grid.dbExecute();
            ours.push_back(msSince(t0));
            if (grid.rowCount() != 100000)
                std::printf("wrong row count %d\n", grid.rowCount());
        }
    }
    std::sort(ours.begin(), ours.end());
    std::sort(direct.begin(), direct.end());
    std::printf("Search fill: 100,000 rows x 5 columns, one a lookup (median of 5)\n");
    std::printf("%-44s %8.1f ms\n", "grid dbExecute (query, fill, footers, view)", ours[2]);
    std::printf("%-44s %8.1f ms\n", "sqlite3 step, every value read", direct[2]);
    std::printf("%-44s %8.2fx\n", "ratio", ours[2] / direct[2]);

    // Scrolling: a page down at a time through the filled grid, each step painted.
    {
        QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> frames;
        QScrollBar *bar = grid.verticalScrollBar();
        const int steps = 200;
        for (int i = 0; i < steps; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            bar->setValue(int(qint64(bar->maximum()) * i / steps));
            grid.viewport()->render(&frame);
            frames.push_back(msSince(t0));
        }
        std::sort(frames.begin(), frames.end());
        std::printf("\nScrolling 100,000 rows: %d jumps, each painted\n", steps);
        std::printf("%-44s %8.2f ms\n", "median frame", frames[frames.size() / 2]);
        std::printf("%-44s %8.2f ms\n", "slowest frame", frames.back());
    }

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
