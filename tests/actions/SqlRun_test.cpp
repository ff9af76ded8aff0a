// Statements run for the user on both databases: a failure is reported once and the
// connection stays usable; report queries keep their result until the next one.
#include "actions/SqlRun.h"
#include "support/DialectFixture.h"

namespace {

using SqlRunOnDatabase = DialectFixture;

TEST_P(SqlRunOnDatabase, ExecSQLReportsFailureAndKeepsTheConnectionUsable)
{
    createTables("[t]\n-name=TEXT\n");
    const QString q = dialect().quoteChar();
    dialogs->answers = {Dialogs::No};
    EXPECT_FALSE(ExecSQL(db(), QStringLiteral("INSERT INTO %1missing%1 VALUES (1)").arg(q), nullptr, nullptr));
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("Error"));
    EXPECT_TRUE(ExecSQL(db(), QStringLiteral("INSERT INTO %1t%1 (name) VALUES ('ok')").arg(q), nullptr, nullptr));
    std::unique_ptr<ResultSet> rs;
    ASSERT_TRUE(OpenSQL(db(), QStringLiteral("SELECT name FROM %1t%1").arg(q), nullptr, nullptr, rs));
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("ok"));
    EXPECT_TRUE(OpenReportSQL(db(), QStringLiteral("SELECT count(*) FROM %1t%1").arg(q), nullptr, nullptr));
    ASSERT_TRUE(ReportDataSet());
    EXPECT_EQ(ReportDataSet()->value(0).toLongLong(), 1);
    EXPECT_FALSE(OpenReportSQL(db(), QStringLiteral("SELECT nonsense FROM"), nullptr, nullptr));
    EXPECT_FALSE(ReportDataSet());
}

INSTANTIATE_TEST_SUITE_P(BothDialects, SqlRunOnDatabase, ::testing::Values(false, true), DialectName);

} // namespace
