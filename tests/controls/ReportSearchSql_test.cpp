// The query of a report without SQL of its own, exact text in both dialects, and the edit's
// report rules that differ from the grid's.
#include "controls/ReportSearchSql.h"
#include "controls/GridSearchSql.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "support/TestProject.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Picks the dialect by a flag, so each case runs through the builder once per dialect.
const SqlDialect &dialectOf(bool mysql) { return mysql ? MysqlDialect() : SqliteDialect(); }

// Each test gets a fresh project whose tables.ini describes orders and clients, and a schema
// loaded from it.
class ReportSearchSqlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called in both SetUp and TearDown, so every test starts and ends from the same reset
        // state.
        ResetPlayerState();
        QLocale::setDefault(QLocale::c()); // the separators of the date formats: '/' and ':'
        // The field types drive the display forms in the first case: dates and times are
        // formatted, BOOLEAN becomes a CASE, and the total's expression is copied verbatim. The
        // id_clients line is what the searched case joins through, on clients.id.
        project.write(QStringLiteral("tables.ini"),
                      "[orders]\n-number=TEXT\n_shipped=DATE\n_at=TIME\n_stamp=DATETIME\n_paid=BOOLEAN\n"
                      "_price=REAL\n>id_clients=clients\n%total=orders.price * 2\n"
                      "[clients]\nisdictionary=1\n-name=TEXT\n");
        // Follows the write: the schema is read from that file.
        schema = Schema::Load(project.path() + QStringLiteral("tables.ini"));
    }
    void TearDown() override
    {
        // Undoes the C locale so it does not reach other tests.
        QLocale::setDefault(QLocale::system());
        ResetPlayerState();
    }
    // The formats use the application's letters: hh:nn:ss becomes %H:%M:%S for SQLite and %H:%i:%s
    // for MySQL, so nn is minutes.
    static ReportSearchInput base()
    {
        ReportSearchInput in;
        in.generalTable = QStringLiteral("orders");
        in.shortDateFormat = QStringLiteral("dd/mm/yyyy");
        in.longTimeFormat = QStringLiteral("hh:nn:ss");
        in.yes = QStringLiteral("Yes");
        // The apostrophe checks quoting: the CASE must write it doubled, as 'N''o'.
        in.no = QStringLiteral("N'o");
        return in;
    }
    TestProject project;
    Schema schema;
};

TEST_F(ReportSearchSqlTest, StatementsInBothDialects)
{
    struct Case {
        const char *name;
        ReportSearchInput in;
        const char *sqlite;
        const char *mysql;
    };
    ReportSearchInput display = base();
    // Each listed field comes back under an alias equal to its table.field text, quoted the
    // dialect's way.
    display.listFields = QStringLiteral("orders.number,orders.shipped,orders.at,orders.stamp,orders.paid,orders.total");

    // The search controls' tables are joined; their conditions, the current record of the
    // record form and the button's filter follow; a sort field is never cast.
    ReportSearchInput searched = base();
    searched.listFields = QStringLiteral("orders.number,orders.price");
    searched.controlEntries = {QStringLiteral("clients.name")};
    // The empty first entry adds nothing: the WHERE begins with c1.
    searched.conditions = {QString(), QStringLiteral("c1"), QStringLiteral("c2")};
    // The parent table equals the general table, so the record id 12 becomes the condition
    // orders.id = 12 after the controls' conditions.
    searched.parentTable = QStringLiteral("orders");
    searched.generalTableId = 12;
    // Written as given, inside parentheses, as the last condition.
    searched.filter = QStringLiteral("number<>''");
    searched.sortField = QStringLiteral("orders.price");
    searched.sortAsc = false;

    // Another table's record gives no current-record condition; the filter opens the WHERE.
    ReportSearchInput otherRecord = searched;
    otherRecord.controlEntries.clear();
    otherRecord.conditions.clear();
    otherRecord.parentTable = QStringLiteral("clients");
    // Takes precedence over the copied sort field: the statement ends ORDER BY number, with no
    // direction and no quoting.
    otherRecord.customOrderBy = QStringLiteral("number");

    // A calculated sort field is the whole name quoted.
    ReportSearchInput calcSort = base();
    calcSort.listFields = QStringLiteral("orders.total");
    // No direction is set and the sort comes out ASC; the select list's alias keeps single quotes
    // in both dialects, while ORDER BY quotes it as an identifier.
    calcSort.sortField = QStringLiteral("orders.total");

    // Exact strings: any change of spacing, quoting or order fails.
    const Case cases[] = {
        {"display texts", display,
         "SELECT DISTINCT \"orders\".\"number\" AS \"orders.number\","
         "strftime('%d/%m/%Y',\"orders\".\"shipped\") AS \"orders.shipped\","
         "strftime('%H:%M:%S',\"orders\".\"at\") AS \"orders.at\","
         "strftime('%d/%m/%Y %H:%M:%S',\"orders\".\"stamp\") AS \"orders.stamp\","
         "(CASE WHEN \"orders\".\"paid\" = 1 THEN 'Yes' WHEN \"orders\".\"paid\" = 0 THEN 'N''o' END) AS "
         "\"orders.paid\",orders.price * 2 AS 'orders.total' FROM \"orders\"",
         "SELECT DISTINCT `orders`.`number` AS `orders.number`,"
         "DATE_FORMAT(`orders`.`shipped`,'%d/%m/%Y') AS `orders.shipped`,"
         "DATE_FORMAT(`orders`.`at`,'%H:%i:%s') AS `orders.at`,"
         "DATE_FORMAT(`orders`.`stamp`,'%d/%m/%Y %H:%i:%s') AS `orders.stamp`,"
         "(CASE WHEN `orders`.`paid` = 1 THEN 'Yes' WHEN `orders`.`paid` = 0 THEN 'N''o' END) AS `orders.paid`,"
         "orders.price * 2 AS 'orders.total' FROM `orders`"},
        {"searched", searched,
         "SELECT DISTINCT \"orders\".\"number\" AS \"orders.number\",\"orders\".\"price\" AS \"orders.price\" FROM "
         "\"orders\" LEFT OUTER JOIN \"clients\" ON \"orders\".\"id_clients\"=\"clients\".id WHERE c1 AND c2 AND "
         "\"orders\".id = 12 AND (number<>'') ORDER BY \"orders\".\"price\" DESC",
         "SELECT DISTINCT `orders`.`number` AS `orders.number`,`orders`.`price` AS `orders.price` FROM `orders` "
         "LEFT OUTER JOIN `clients` ON `orders`.`id_clients`=`clients`.id WHERE c1 AND c2 AND `orders`.id = 12 AND "
         "(number<>'') ORDER BY `orders`.`price` DESC"},
        {"other record", otherRecord,
         "SELECT DISTINCT \"orders\".\"number\" AS \"orders.number\",\"orders\".\"price\" AS \"orders.price\" FROM "
         "\"orders\" WHERE (number<>'') ORDER BY number",
         "SELECT DISTINCT `orders`.`number` AS `orders.number`,`orders`.`price` AS `orders.price` FROM `orders` "
         "WHERE (number<>'') ORDER BY number"},
        {"calculated sort", calcSort,
         "SELECT DISTINCT orders.price * 2 AS 'orders.total' FROM \"orders\" ORDER BY \"orders.total\" ASC",
         "SELECT DISTINCT orders.price * 2 AS 'orders.total' FROM `orders` ORDER BY `orders.total` ASC"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BuildReportSearchSql(c.in, dialectOf(false), schema).toStdString(), c.sqlite) << c.name;
        EXPECT_EQ(BuildReportSearchSql(c.in, dialectOf(true), schema).toStdString(), c.mysql) << c.name;
    }
}

// The edit compares its text as typed; a comparison needs a whole number, which the grid's
// search would have taken as a decimal.
TEST(ReportSearchConditions, EditRules)
{
    // In these cases = and the % patterns give a quoted LIKE, <> a quoted comparison with spaces,
    // and > a bare whole number; a bare = or <> needs both calculated and numberMode.
    struct Case {
        const char *filter;
        bool calculated;
        bool numberMode;
        const char *text;
        const char *expected; // empty: no condition
        bool notANumber;
    } cases[] = {
        {"=", false, false, "O'Brien", "c LIKE 'O''Brien'", false},
        {"=", false, false, "42", "c LIKE '42'", false}, // no conversion by the field's type
        {"<>", false, false, "x", "c <> 'x'", false},
        {"%s%", false, false, "5", "c LIKE '%5%'", false},
        {"s%", false, false, "Sm", "c LIKE 'Sm%'", false},
        {">", false, false, "2.5", "", true}, // the grid takes 2.5; the report wants a whole number
        {">", false, false, "abc", "", true},
        {">", false, false, "7", "c>7", false},
        {"=", true, true, "3", "c=3", false},
        {"<>", true, true, "3", "c<>3", false},
        {"=", true, false, "3", "c LIKE '3'", false},
        {"=", true, true, "1 OR 1=1", "c LIKE '1 OR 1=1'", false}, // never written bare
    };
    for (const Case &c : cases) {
        EditSearch in;
        in.column = QStringLiteral("c");
        in.text = QString::fromUtf8(c.text);
        in.filter = QString::fromLatin1(c.filter);
        in.calculated = c.calculated;
        in.numberMode = c.numberMode;
        // Reset per case; in these cases the flag is set just for the two > texts that are not
        // whole numbers, and the last case falls back to LIKE with it false.
        bool nan = false;
        EXPECT_EQ(ReportEditSearchCondition(in, SqliteDialect(), &nan), QString::fromUtf8(c.expected))
            << c.filter << " " << c.text;
        EXPECT_EQ(nan, c.notANumber) << c.filter << " " << c.text;
    }
}

// A date picker's "=" on a date-time field: the grid takes the whole day, the report strictly
// inside it.
TEST(ReportSearchConditions, DayRangeOfADateTimeField)
{
    // The time of day plays no part: the bounds are midnight and 23:59:59.999 of the value's day.
    PickerSearch s;
    s.column = QStringLiteral("c");
    s.fieldType = QStringLiteral("DATETIME");
    s.filter = QStringLiteral("=");
    s.value = QDateTime(QDate(2026, 2, 14), QTime(15, 30));
    EXPECT_EQ(PickerSearchConditions(s, SqliteDialect()).conditions,
              QStringList{QStringLiteral("(c >= '2026-02-14 00:00:00.000' AND c <= '2026-02-14 23:59:59.999')")});
    // Only the operators change; the literals look the same under MySQL as under SQLite.
    s.strictDay = true;
    EXPECT_EQ(PickerSearchConditions(s, MysqlDialect()).conditions,
              QStringList{QStringLiteral("(c > '2026-02-14 00:00:00.000' AND c < '2026-02-14 23:59:59.999')")});
}

} // namespace
