// The tree view's load of 100,000 records, once as a chain (each the child of the one before)
// and once as a random forest, against the grid fill of the same rows and columns in the same
// run: the tree is that fill plus arranging the rows, so the ratio shows what the arranging
// costs. Also expanding all of the chain's nodes after collapsing them.
#include "actions/GridSearch.h"
#include "actions/LookupFill.h"
#include "controls/TAForm.h"
#include "controls/TdbStringGridEx.h"
#include "controls/TdbTreeView.h"
#include "db/Schema.h"
#include "db/sqlite/SqliteConnection.h"
#include "settings/AppContext.h"

#include "../BenchTools.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 100000;

// Fills the table: parent of record i is chosen by `parentOf`.
template<class F> void fillTable(SqliteConnection &db, F parentOf)
{
    db.exec(QStringLiteral("DELETE FROM categories"));
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= kRows; ++i) {
        const int p = parentOf(i);
        db.exec(QStringLiteral("INSERT INTO categories VALUES (:i, :n, :p, :note)"),
                {{QStringLiteral("i"), i},
                 {QStringLiteral("n"), QStringLiteral("Category %1").arg(i)},
                 {QStringLiteral("p"), p > 0 ? QVariant(p) : QVariant()},
                 {QStringLiteral("note"), QStringLiteral("note %1").arg(i % 97)}});
    }
    db.exec(QStringLiteral("COMMIT"));
}

// Median of 5 rounds of the tree's load against the grid's fill, alternating.
void compare(const char *title, TdbTreeView &tree, TdbStringGridEx &grid)
{
    std::vector<double> ours, base;
    for (int round = 0; round < 5; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        grid.dbExecute();
        base.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        tree.dbExecute();
        ours.push_back(msSince(t0));
        if (tree.rowCount() != kRows || grid.rowCount() != kRows)
            std::printf("wrong row count: tree %d, grid %d\n", tree.rowCount(), grid.rowCount());
    }
    std::sort(ours.begin(), ours.end());
    std::sort(base.begin(), base.end());
    std::printf("\n%s: 100,000 records x 2 columns (median of 5)\n", title);
    std::printf("%-44s %8.1f ms\n", "tree view dbExecute (fill, arrange, view)", ours[2]);
    std::printf("%-44s %8.1f ms\n", "grid dbExecute of the same rows", base[2]);
    std::printf("%-44s %8.2fx\n", "ratio", ours[2] / base[2]);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    InstallGridSearch();
    InstallLookupFill();
    QTemporaryDir dir;
    {
        QFile ini(dir.filePath(QStringLiteral("tables.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[categories]\n-name=TEXT\n_parent=INTEGER\n_note=TEXT\n");
    }
    AppContext project;
    project.ProjectFolder = dir.path() + QLatin1Char('/');
    project.schema = Schema::Load(dir.filePath(QStringLiteral("tables.ini")));
    SqliteConnection &db = SQLConnection();
    project.connection = &db;
    db.open(QStringLiteral(":memory:"), true);
    db.exec(QStringLiteral("CREATE TABLE categories (id INTEGER PRIMARY KEY, name TEXT, parent INTEGER, note TEXT)"));

    TAForm form;
    form.setContext(&project);
    form.resize(1000, 600);
    TdbTreeView tree(&form);
    tree.resize(500, 600);
    tree.dbForeignKey = QStringLiteral("categories");
    tree.dbFieldParentID = QStringLiteral("parent");
    tree.dbListFields = QStringLiteral("categories.name,categories.note");
    tree.dbCustomOrderBy = QStringLiteral("categories.id");
    TdbStringGridEx grid(&form);
    grid.setGeometry(500, 0, 500, 600);
    grid.dbGeneralTable = QStringLiteral("categories");
    grid.dbListFields = tree.dbListFields;
    grid.dbCustomOrderBy = tree.dbCustomOrderBy;
    form.show();

    fillTable(db, [](int i) { return i - 1; });
    compare("Chain (each record the child of the one before)", tree, grid);
    {
        std::vector<double> times;
        for (int round = 0; round < 5; ++round) {
            tree.CollapseAll();
            const auto t0 = std::chrono::steady_clock::now();
            tree.ExpandAll();
            times.push_back(msSince(t0));
        }
        std::sort(times.begin(), times.end());
        std::printf("%-44s %8.1f ms\n", "ExpandAll of the collapsed chain", times[2]);
    }

    // A random forest: each record's parent is an earlier record, or none for about 1 in 50.
    std::mt19937 random(14);
    fillTable(db, [&](int i) {
        if (i == 1 || random() % 50 == 0)
            return 0;
        return int(random() % unsigned(i - 1)) + 1;
    });
    compare("Random forest", tree, grid);
    return 0;
}
