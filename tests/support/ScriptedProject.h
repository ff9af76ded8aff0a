#pragma once
// A script test's own project, opened as the player opens one on an in-memory SQLite database,
// and the routines of its script run from the test.
#include "db/sqlite/SqliteConnection.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedForms.h"
#include "support/TestProject.h"

#include <memory>
#include <vector>

// Runs a routine of the script; its error, if any, is in script.engine().lastError().
inline orvanta::script::Value RunRoutine(TScript &script, const char *routine,
                                         std::vector<orvanta::script::Value> args = {})
{
    script.engine().clearError();
    return script.engine().call(routine, std::move(args));
}

// A routine's result as text; a run-time error fails the test with its message.
inline QString CallRoutine(TScript &script, const char *routine, std::vector<orvanta::script::Value> args = {})
{
    const orvanta::script::Value v = RunRoutine(script, routine, std::move(args));
    const auto &err = script.engine().lastError();
    EXPECT_TRUE(err.ok) << routine << ": " << err.message;
    return QString::fromStdU16String(v.toStr());
}

class ScriptedProjectTest : public ::testing::Test {
protected:
    // Writes `forms` (no forms file when empty) and `source` as Script/script.pas, loads the
    // forms with the project folder as settings folder and an in-memory SQLite database, and
    // runs the script. Other files of the project (settings.ini) are written before. Failures
    // are test failures.
    void openProject(const QByteArray &forms, const QByteArray &source)
    {
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        if (!forms.isEmpty())
            project.write(QStringLiteral("forms.xml"), forms);
        project.write(QStringLiteral("Script/script.pas"), source);
        SQLConnection().open(QStringLiteral(":memory:"), true);
        OpenScriptedForms(project.path(), main, script);
        if (HasFatalFailure())
            return;
        main->context()->ProjectFolder = project.path();
        main->context()->SettingsFolder = project.path();
        main->context()->connection = &SQLConnection();
        ASSERT_TRUE(script->RunScript()) << dialogs->texts().join(QLatin1Char('\n')).toStdString();
    }
    void TearDown() override
    {
        main.reset();
        ResetPlayerState();
    }
    orvanta::script::Value run(const char *routine, std::vector<orvanta::script::Value> args = {})
    {
        return RunRoutine(*script, routine, std::move(args));
    }
    QString call(const char *routine, std::vector<orvanta::script::Value> args = {})
    {
        return CallRoutine(*script, routine, std::move(args));
    }

    TestProject project;
    ScriptedDialogs *dialogs = nullptr;
    std::unique_ptr<TfrmMainVorn> main;
    TScript *script = nullptr;
};
