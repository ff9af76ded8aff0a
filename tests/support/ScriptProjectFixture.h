#pragma once
// A project with a script on both dialects: the tables with their first rows, the forms, and
// the project's script run by the player's script host.
#include "actions/OnButtonClick.h"
#include "controls/TdbButton.h"
#include "controls/TdbStringGridEx.h"
#include "support/DialectFixture.h"
#include "support/ScriptedForms.h"
#include "support/ScriptedProject.h"

#include <memory>

class ScriptProjectFixture : public DialectFixture {
protected:
    // Creates `tables` (a tables.ini text), inserts `rows` ("INSERT INTO %1 ..." with %1 the
    // quoted table `table`), loads `forms` (none when empty: a bare main form named frmMain)
    // and runs `source` as Script/script.pas. Failures are test failures.
    void openProject(const QByteArray &tables, const QString &table, const QString &rows, const QByteArray &forms,
                     const char *source)
    {
        createTables(tables);
        db().exec(rows.arg(q(table)));
        project.write(QStringLiteral("Script/script.pas"), source);
        if (!forms.isEmpty())
            project.write(QStringLiteral("forms.xml"), forms);
        OpenScriptedForms(project.path(), main, script, &app);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(script->RunScript()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    }
    // Clicks the Search button `button` and hands back the grid `name` it fills; a dialog on
    // the way fails the test.
    void search(const char *button, const char *name, TdbStringGridEx *&grid)
    {
        grid = main->findChild<TdbStringGridEx *>(QString::fromLatin1(name));
        ASSERT_TRUE(grid);
        OnButtonClick(main->findChild<TdbButton *>(QString::fromLatin1(button)));
        ASSERT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QStringLiteral("\n")).toStdString();
    }
    void TearDown() override
    {
        main.reset();
        DialectFixture::TearDown();
    }
    orvanta::script::Value run(const char *routine, std::vector<orvanta::script::Value> args = {})
    {
        return RunRoutine(*script, routine, std::move(args));
    }
    QString call(const char *routine, std::vector<orvanta::script::Value> args = {})
    {
        return CallRoutine(*script, routine, std::move(args));
    }

    std::unique_ptr<TfrmMainVorn> main;
    TScript *script = nullptr;
};
