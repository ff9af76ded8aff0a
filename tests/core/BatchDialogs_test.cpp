// What a message box becomes on stderr in batch mode: a cron mail must show the box's lines
// as lines, whichever line breaks the text uses.
#include "core/Dialogs.h"

#include <gtest/gtest.h>

TEST(BatchDialogs, MessageLinesAreIndentedUnderTheCaption)
{
    struct Case {
        const char *text, *expected;
    } cases[] = {
        {"Saved -> OK", "[info] Done: Saved -> OK\n"},
        {"", "[info] Done: \n"},
        // CR alone (as the SQL error box builds it), LF, and CR LF; blank lines stay blank,
        // with no trailing spaces.
        {"Error message: \rdatabase or disk is full\r\rScript: SQLExecute\r\rDisplay the SQL query? -> No",
         "[info] Done:\n    Error message: \n    database or disk is full\n\n    Script: SQLExecute\n\n"
         "    Display the SQL query? -> No\n"},
        {"one\ntwo", "[info] Done:\n    one\n    two\n"},
        {"one\r\ntwo\r\n", "[info] Done:\n    one\n    two\n\n"},
        {"Zoë\rΩ", "[info] Done:\n    Zoë\n    Ω\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            BatchDialogs::formatBatchMessage(QStringLiteral("info"), QStringLiteral("Done"), QString::fromUtf8(c.text))
                .toStdString(),
            c.expected)
            << c.text;
}
