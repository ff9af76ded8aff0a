// A lookup combo of 50,000 items filled by dbUpdate (one field), against stepping the same
// SELECT through sqlite3 and reading every value into Qt strings, in the same run.
#include "actions/GridSearch.h"
#include "actions/LookupFill.h"
#include "controls/ComboSql.h"
#include "controls/TAForm.h"
#include "controls/TdbComboBox.h"
#include "db/Connection.h"
#include "db/sqlite/SqliteConnection.h"
#include "settings/AppContext.h"

#include "util/MemoryPolicy.h"

#include "../BenchTools.h"

#include <QApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int Items = 50000;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepFreedMemoryForReuse(); // as the player does: both sides below run under its allocator policy
    QApplication app(argc, argv);
    InstallGridSearch();
    InstallLookupFill();
    QTemporaryDir dir;
    AppContext project;
    project.ProjectFolder = dir.path() + QLatin1Char('/');
    SqliteConnection &db = SQLConnection();
    project.connection = &db;
    TAForm form;
    form.setContext(&project);
    db.open(dir.path() + QStringLiteral("/bench.db"), true);
    db.exec(QStringLiteral("CREATE TABLE towns (id INTEGER PRIMARY KEY, title TEXT)"));
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= Items; ++i)
        db.exec(QStringLiteral("INSERT INTO towns VALUES (:i, :t)"),
                {{QStringLiteral("i"), i}, {QStringLiteral("t"), QStringLiteral("Town number %1").arg(i)}});
    db.exec(QStringLiteral("COMMIT"));

    const QByteArray select = ComboSql::UpdateStatement(QStringLiteral("towns"), QStringLiteral("title"), QString(),
                                                        false, project.dialect(), project.schema)
                                  .toUtf8();
    TdbComboBox combo(&form);
    combo.dbForeignKey = QStringLiteral("orders.id_towns");
    combo.dbField = QStringLiteral("title");

    std::vector<double> ours, direct;
    for (int round = 0; round < 5; ++round) {
        {
            const auto t0 = std::chrono::steady_clock::now();
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db.handle(), select.constData(), -1, &st, nullptr);
            qint64 sink = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                sink += sqlite3_column_int64(st, 0);
                sink += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                                          sqlite3_column_bytes(st, 1))
                            .size();
            }
            sqlite3_finalize(st);
            direct.push_back(msSince(t0));
            if (sink == 42)
                std::printf(" ");
        }
        {
            const auto t0 = std::chrono::steady_clock::now();
            combo.dbUpdate();
            ours.push_back(msSince(t0));
            if (combo.count() != Items + 1)
                std::printf("unexpected item count %d\n", combo.count());
        }
    }
    std::sort(ours.begin(), ours.end());
    std::sort(direct.begin(), direct.end());
    std::printf("Lookup combo fill: 50,000 items, one field (median of 5)\n");
    std::printf("%-44s %8.1f ms\n", "dbUpdate", ours[2]);
    std::printf("%-44s %8.1f ms\n", "sqlite3 step, every value read", direct[2]);
    std::printf("%-44s %8.2fx\n", "ratio", ours[2] / direct[2]);
    return 0;
}
