// The shared SQL error report: the script's OnSQLException first, then the error dialog.
#include "core/SqlErrorPolicy.h"
#include "actions/SqlRun.h"
#include "core/ScriptSeam.h"
#include "db/sqlite/SqliteConnection.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProject.h"

#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A script that defines OnSQLException with a fixed answer and records its arguments.
class FakeScript : public ScriptSeam {
public:
    // The stored answer is what every CallFunction returns, whatever name or arguments it gets.
    explicit FakeScript(QVariant answer) : m_answer(std::move(answer)) { }
    // Records each called name and keeps only the latest argument list, so tests can check which
    // function ran and with what.
    QVariant CallFunction(const QString &name, const QVariantList &args) override
    {
        calls << name;
        lastArgs = args;
        return m_answer;
    }
    QStringList calls;
    QVariantList lastArgs;

private:
    QVariant m_answer;
};

// Each test starts from reset player state, scripted dialogs and an open in-memory SQLite
// connection. The form and button are named because the dialog text shows them as
// "frmOrders.btnSave".
class ReportSQLErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        SQLConnection().open(QStringLiteral(":memory:"), true);
        form.setObjectName(QStringLiteral("frmOrders"));
        button = new QPushButton(&form);
        button->setObjectName(QStringLiteral("btnSave"));
    }
    void TearDown() override { ResetPlayerState(); }

    ScriptedDialogs *dialogs = nullptr;
    QWidget form;
    QPushButton *button = nullptr;
};

const QString BadSql = QStringLiteral("INSERT INTO nowhere VALUES (1)");

TEST_F(ReportSQLErrorTest, DialogTextAndAnsweringYesShowsTheSql)
{
    // The one queued answer, Yes, goes to the error box, which then shows a second box with the
    // SQL text.
    dialogs->answers = {Dialogs::Yes};
    // ExecSQL returns false because the table does not exist. The error text comes from SQLite.
    EXPECT_FALSE(ExecSQL(SQLConnection(), BadSql, &form, button));
    ASSERT_EQ(dialogs->shown.size(), 2);
    const ShownBox &box = dialogs->shown[0];
    EXPECT_EQ(box.caption, QStringLiteral("Error"));
    EXPECT_EQ(box.icon, Dialogs::Error);
    EXPECT_EQ(box.buttons, Dialogs::Yes | Dialogs::No);
    // Lines are separated by a lone CR, one of the breaks the batch formatter splits on.
    EXPECT_EQ(box.text,
              QStringLiteral("Error message: \rno such table: nowhere\r\rComponent: \rfrmOrders.btnSave\r\r"
                             "Display the SQL query for debugging?"));
    EXPECT_EQ(dialogs->shown[1].text, BadSql);
}

TEST_F(ReportSQLErrorTest, AnsweringNoShowsNothingMore)
{
    dialogs->answers = {Dialogs::No};
    EXPECT_FALSE(ExecSQL(SQLConnection(), BadSql, &form, button));
    EXPECT_EQ(dialogs->shown.size(), 1);
}

TEST_F(ReportSQLErrorTest, ScriptAnswerDecidesWhetherTheDialogAppears)
{
    struct Case {
        QVariant answer;
        int boxes;
    } cases[] = {
        {QVariant(true), 0},  // handled by the script
        {QVariant(false), 1}, // not handled
        {QVariant(), 1},      // missing function or null result
        {QVariant(1), 0},     // any true value counts
    };
    for (const Case &c : cases) {
        // A raw pointer is kept because InstallScriptHost takes ownership of the script.
        auto script = std::make_unique<FakeScript>(c.answer);
        FakeScript *raw = script.get();
        InstallScriptHost(std::move(script));
        // Boxes from the previous case are cleared, so the count covers only this case.
        dialogs->shown.clear();
        dialogs->answers = {Dialogs::No};
        EXPECT_FALSE(ExecSQL(SQLConnection(), BadSql, &form, button));
        EXPECT_EQ(dialogs->shown.size(), c.boxes) << c.answer.toString().toStdString();
        ASSERT_EQ(raw->calls, QStringList{QStringLiteral("OnSQLException")});
        ASSERT_EQ(raw->lastArgs.size(), 3);
        // The first argument is the button that ran the SQL, passed as a QObject pointer.
        EXPECT_EQ(raw->lastArgs[0].value<QObject *>(), button);
        EXPECT_EQ(raw->lastArgs[1].toString(), QStringLiteral("no such table: nowhere"));
        EXPECT_EQ(raw->lastArgs[2].toString(), BadSql);
    }
}

// With no widget, the caller's fourth argument stands in place of the "Component" part of the
// dialog text.
TEST_F(ReportSQLErrorTest, OtherCallersPassTheirOwnLocation)
{
    dialogs->answers = {Dialogs::No};
    ReportSQLError(nullptr, QStringLiteral("boom"), QStringLiteral("SELECT"), QStringLiteral("Script: \rSQLExecute"),
                   nullptr);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].text,
              QStringLiteral("Error message: \rboom\r\rScript: \rSQLExecute\r\rDisplay the SQL query for debugging?"));
}

} // namespace
