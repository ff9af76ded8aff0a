#include "app/StartupArgs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(StartupArgs, DebugSwitchBatchAndProjectFolder)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    struct Case {
        QStringList args;
        bool debug;
        bool batch;
        QString project;
        QString script;
        bool error;
    } cases[] = {
        {{}, false, false, {}, {}, false},
        {{"/debug"}, true, false, {}, {}, false},
        {{"/DEBUG"}, false, false, {}, {}, true}, // not a folder, and not the switch either
        {{"/debug", d}, true, false, d, {}, false},
        {{d, "/debug"}, false, false, {}, {}, false}, // only the first argument counts as the switch
        {{"--batch", d}, false, true, d, {}, false},
        {{"--batch", "--script", "job.pas", d}, false, true, d, "job.pas", false},
        {{"--batch", "--script", "job.pas"}, false, true, {}, "job.pas", false},
        {{"--script", "job.pas", d}, false, true, d, "job.pas", false}, // a script job is a batch job
        {{"--script"}, false, false, {}, {}, true},
        {{"/no/such/folder"}, false, false, {}, {}, true},
    };
    for (const Case &c : cases) {
        const StartupArgs a = StartupArgs::parse(c.args);
        const std::string label = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(a.debug, c.debug) << label;
        EXPECT_EQ(a.batch, c.batch) << label;
        EXPECT_EQ(a.project, c.project) << label;
        EXPECT_EQ(a.scriptFile, c.script) << label;
        EXPECT_EQ(!a.error.isEmpty(), c.error) << label;
    }
    EXPECT_EQ(StartupArgs::parse(QStringList{}).projectFolder(QStringLiteral("/opt/app")), QStringLiteral("/opt/app/"));
}
