// Two players saving into the same SQLite file at the same time: each waits for the other's
// lock within the busy time-out, every save succeeds, and no row or update is lost. The two
// players are this test program started twice more, each running the worker below.
#include "actions/OnButtonClick.h"
#include "app/TfrmMainVorn.h"
#include "controls/TdbButton.h"
#include "controls/TdbEdit.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/sqlite/SqliteConnection.h"
#include "loader/FormsLoader.h"
#include "settings/AppContext.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProject.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Each player makes this many inserts and then this many updates of its first note, so every
// author should end with exactly 60 rows, and that first note's body should be "edit 59".
const int Saves = 60;

const QByteArray Tables = "[notes]\n-author=TEXT\n-body=TEXT\n";
// The save button writes both edits into notes and leaves the form open, so one form can be
// clicked again and again without being loaded anew.
const QByteArray Forms =
    "<main><frmMain Width='300' Height='200'>"
    "<TdbEdit Name='edAuthor' Left='0' Top='0' Width='100' Height='22' dbTable='notes' dbField='author'/>"
    "<TdbEdit Name='edBody' Left='0' Top='30' Width='100' Height='22' dbTable='notes' dbField='body'/>"
    "<TdbButton Name='btnSave' Left='0' Top='60' Width='80' Height='25' dbActionType='adbSaveRecord'"
    " dbGeneralTable='notes' dbListControls='edAuthor,edBody' dbCloseFormAfterSave='False'/>"
    "</frmMain></main>";

// One player: inserts its notes, then keeps updating its own first note, through the same
// dispatcher a click reaches. Any message box (a "database is locked" error) fails it.
TEST(ConcurrentSaves, Worker)
{
    // The parent passes the project folder and the author through the environment; without them
    // the test skips, so an ordinary run of the suite never acts as a player.
    const QByteArray project = qgetenv("ORVANTA_SAVE_WORKER_PROJECT");
    const QString author = QString::fromUtf8(qgetenv("ORVANTA_SAVE_WORKER_AUTHOR"));
    if (project.isEmpty())
        GTEST_SKIP() << "started by TwoPlayersOneFile only";
    ResetPlayerState();
    ScriptedDialogs *dialogs = ScriptedDialogs::install();
    TfrmMainVorn main;
    AppContext &app = *main.context();
    app.ProjectFolder = QString::fromUtf8(project);
    // Opens the file the parent already created and filled with tables; the parent opens with true
    // when it creates, and this call passes false.
    SQLConnection().open(app.ProjectFolder + QStringLiteral("sqlite.db"), false);
    app.connection = &SQLConnection();
    app.schema = Schema::Load(app.ProjectFolder + QStringLiteral("tables.ini"));
    QString error;
    ASSERT_TRUE(LoadForms(&main, app.ProjectFolder + QStringLiteral("forms.xml"), &error));
    auto *save = main.findChild<TdbButton *>(QStringLiteral("btnSave"));
    auto *body = main.findChild<TdbEdit *>(QStringLiteral("edBody"));
    main.findChild<TdbEdit *>(QStringLiteral("edAuthor"))->setText(author);
    qint64 first = -1;
    for (int i = 0; i < Saves; ++i) {
        body->setText(QStringLiteral("note %1").arg(i));
        // Clearing the id before each click makes every click in this loop add a new note rather
        // than overwrite the previous one.
        save->dbDontResetID = false;
        save->dbGeneralTableId = -1;
        OnButtonClick(save);
        // Only the id of the first insert is kept; the later inserts only add to the row count.
        if (first == -1)
            first = main.InsertedId;
    }
    for (int i = 0; i < Saves; ++i) {
        body->setText(QStringLiteral("edit %1").arg(i));
        // Pointing the button at the first note makes each click an update of that row, so the
        // updates add no rows.
        save->dbGeneralTableId = int(first);
        OnButtonClick(save);
    }
    // The scripted dialogs record every box instead of showing it, so any entry means a save
    // reported an error; their texts become the failure message.
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    ResetPlayerState();
}

TEST(ConcurrentSaves, TwoPlayersOneFile)
{
    // Inside a worker this test must not run, or each player would start two more players.
    if (!qgetenv("ORVANTA_SAVE_WORKER_PROJECT").isEmpty())
        GTEST_SKIP();
    ResetPlayerState();
    TestProject project;
    project.write(QStringLiteral("tables.ini"), Tables);
    project.write(QStringLiteral("forms.xml"), Forms);
    {
        // The block closes the creating connection before the players start, so only the two
        // players use the file.
        SqliteConnection db;
        db.open(project.path() + QStringLiteral("sqlite.db"), true);
        for (const QString &sql : SqliteDialect().createTables(project.path() + QStringLiteral("tables.ini")))
            db.exec(sql);
    }
    QList<QProcess *> players;
    for (const char *author : {"left", "right"}) {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANTA_SAVE_WORKER_PROJECT"), project.path());
        env.insert(QStringLiteral("ORVANTA_SAVE_WORKER_AUTHOR"), QString::fromLatin1(author));
        p->setProcessEnvironment(env);
        // Merging stdout and stderr lets the readAll below put all of a failed player's gtest
        // output into the failure message.
        p->setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same test binary again, filtered so that it runs only the worker test.
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ConcurrentSaves.Worker")});
        players << p;
    }
    for (QProcess *p : players) {
        // Each player gets 120 s; a player still waiting on the other's lock past that ends the
        // test.
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
        delete p;
    }
    SqliteConnection db;
    db.open(project.path() + QStringLiteral("sqlite.db"), false);
    for (const char *author : {"left", "right"}) {
        auto rs = db.query(QStringLiteral("SELECT count(*) FROM notes WHERE author = :a"),
                           {{QStringLiteral("a"), QString::fromLatin1(author)}});
        // 60 rows per author: the updates add none, and a lost insert would show as a lower count.
        EXPECT_EQ(rs->value(0).toInt(), Saves) << author;
        // ORDER BY id LIMIT 1 picks the author's lowest id, the first note, which every update
        // targeted, so its body must be the last edit, "edit 59".
        auto last = db.query(QStringLiteral("SELECT body FROM notes WHERE author = :a ORDER BY id LIMIT 1"),
                             {{QStringLiteral("a"), QString::fromLatin1(author)}});
        EXPECT_EQ(last->value(0).toString(), QStringLiteral("edit %1").arg(Saves - 1)) << author;
    }
    ResetPlayerState();
}

} // namespace
