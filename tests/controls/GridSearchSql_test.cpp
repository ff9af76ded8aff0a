// The record grid's search statement, exact text in both dialects.
#include "controls/GridSearchSql.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "support/TestProject.h"

#include <gtest/gtest.h>

namespace {

// Every statement case runs in both dialects: true picks MySQL, false SQLite.
const SqlDialect &dialectOf(bool mysql) { return mysql ? MysqlDialect() : SqliteDialect(); }

class GridSearchSqlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Player state is reset here and again in TearDown, so nothing one test sets can reach the
        // next.
        ResetPlayerState();
        // The expected statements show how these entries are used. The employees link is joined
        // from its own column, and the projects link is joined from the employees side. The
        // categories link points at its own table, display is written as its expression, and
        // salary sorts as currency.
        project.write(QStringLiteral("tables.ini"),
                      "[employees]\n-name=TEXT\n>id_departments=departments\n_salary=CURRENCY\n%display=name || '!'\n"
                      "[regions]\nisdictionary=1\n-name=TEXT\n"
                      "[departments]\nisdictionary=1\n-title=TEXT\n>id_regions=regions\n"
                      "[projects]\n~id_employees=employees\n-code=TEXT\n"
                      "[categories]\n^id_categories=categories\n-name=TEXT\n");
        schema = Schema::Load(project.path() + QStringLiteral("tables.ini"));
    }
    void TearDown() override { ResetPlayerState(); }
    // Writes the SQLite text with the MySQL quote where `mysql` asks for it.
    static QString dialect(QString sqliteText, bool mysql)
    {
        // Only whole quoted names are swapped, so "employees"."name" becomes `employees`.`name`.
        // An alias such as "employees.id_departments" matches no pattern because a dot sits inside
        // its quotes, and the bare id stays unquoted.
        if (mysql) {
            // Identifier quotes change; the double-quoted aliases stay as they are.
            sqliteText.replace(QStringLiteral("\"employees\""), QStringLiteral("`employees`"));
            for (const char *n : {"name", "title", "departments", "id_departments", "projects", "id_employees", "code",
                                  "salary", "categories", "regions", "id_regions"})
                sqliteText.replace(QStringLiteral("\"%1\"").arg(QLatin1String(n)),
                                   QStringLiteral("`%1`").arg(QLatin1String(n)));
        }
        return sqliteText;
    }
    TestProject project;
    Schema schema;
};

TEST_F(GridSearchSqlTest, StatementsInBothDialects)
{
    struct Case {
        const char *name;
        GridSearchInput in;
        const char *sqlite;
    };
    // Listing departments.title forces a join through employees.id_departments. The expected
    // SELECT adds the row id and that link column under an alias, and it sorts ascending because
    // sortAsc is left as it is.
    GridSearchInput worked;
    worked.generalTable = QStringLiteral("employees");
    worked.listFields = QStringLiteral("employees.name,departments.title");
    worked.controlEntries = {QStringLiteral("employees.name")};
    // The %1 placeholders are filled with the dialect's quote character in the loop below.
    worked.conditions = {QStringLiteral("%1employees%1.%1name%1 LIKE '%Smith%'")};
    worked.sortField = QStringLiteral("employees.name");

    GridSearchInput throughControl;
    throughControl.generalTable = QStringLiteral("employees");
    throughControl.listFields = QStringLiteral("employees.name");
    // projects.code is listed twice, yet the expected statement joins projects once, from
    // employees.id to projects.id_employees.
    throughControl.controlEntries = {QStringLiteral("projects.code"), QStringLiteral("projects.code")};
    // Empty conditions leave no trace: only c1 and c2 appear, joined by AND.
    throughControl.conditions = {QString(), QStringLiteral("c1"), QString(), QStringLiteral("c2")};

    GridSearchInput parent;
    parent.generalTable = QStringLiteral("projects");
    parent.listFields = QStringLiteral("projects.code");
    // With employees as parent and id 5, projects are limited through their own link column as
    // ("projects"."id_employees"=5). This is ANDed with the filter, which sits in its own
    // parentheses.
    parent.parentTable = QStringLiteral("employees");
    parent.parentTableId = 5;
    // There are no control entries, and this condition does not appear in the expected statement.
    parent.conditions = {QStringLiteral("ignored")};
    parent.filter = QStringLiteral("code<>''");
    // The custom order is written as given and takes the place of the ORDER BY that sortField
    // would give.
    parent.customOrderBy = QStringLiteral("code DESC");
    parent.sortField = QStringLiteral("projects.code");

    GridSearchInput noLink = parent;
    // projects has no link to a table named "nothing", so no parent clause is written and the
    // filter comes first after WHERE. sortAsc false gives DESC, and limit 50 ends the statement
    // with LIMIT 50.
    noLink.parentTable = QStringLiteral("nothing");
    noLink.customOrderBy.clear();
    noLink.sortAsc = false;
    noLink.limit = 50;

    GridSearchInput belowMinusOne = parent;
    // With an id of -2 the expected statement has no WHERE at all, not even the filter copied from
    // parent. With sortField cleared it has no ORDER BY either.
    belowMinusOne.parentTableId = -2;
    belowMinusOne.customOrderBy.clear();
    belowMinusOne.sortField.clear();

    GridSearchInput numbered;
    numbered.generalTable = QStringLiteral("employees");
    // "#" selects "$autoinc", and the calculated display is written as its expression under the
    // single-quoted alias 'employees.display'. In SQLite the currency salary sorts through CAST as
    // REAL.
    numbered.listFields = QStringLiteral("#,employees.display,employees.salary");
    numbered.sortField = QStringLiteral("employees.salary");
    numbered.filter = QStringLiteral("salary > 0");

    GridSearchInput selfLinked;
    // categories links to itself, and the expected statement selects from it with no join.
    selfLinked.generalTable = QStringLiteral("categories");
    selfLinked.listFields = QStringLiteral("categories.name");

    // A dictionary linked only through another dictionary that sorts after it.
    GridSearchInput chained;
    chained.generalTable = QStringLiteral("employees");
    chained.listFields = QStringLiteral("employees.name");
    // regions is reachable only through departments.id_regions. So departments is joined first,
    // then regions on "departments"."id_regions"="regions".id, and both link columns are selected
    // under aliases.
    chained.controlEntries = {QStringLiteral("regions.name"), QStringLiteral("departments.id_regions")};
    chained.conditions = {QStringLiteral("c")};

    const Case cases[] = {
        {"worked example", worked,
         "SELECT DISTINCT "
         "\"employees\".\"name\",\"departments\".\"title\",\"employees\".id,\"employees\".\"id_departments\" "
         "as \"employees.id_departments\" FROM \"employees\" LEFT OUTER JOIN \"departments\" ON "
         "\"employees\".\"id_departments\"=\"departments\".id WHERE \"employees\".\"name\" LIKE '%Smith%' ORDER BY "
         "\"employees\".\"name\" ASC"},
        {"joined only through a search control, once", throughControl,
         "SELECT DISTINCT \"employees\".\"name\",\"employees\".id,\"projects\".\"id_employees\" as "
         "\"projects.id_employees\" "
         "FROM \"employees\" LEFT OUTER JOIN \"projects\" ON \"employees\".id=\"projects\".\"id_employees\" WHERE c1 "
         "AND c2"},
        {"parent clause, filter, custom order", parent,
         "SELECT DISTINCT \"projects\".\"code\",\"projects\".id FROM \"projects\" WHERE "
         "(\"projects\".\"id_employees\"=5) "
         "AND (code<>'') ORDER BY code DESC"},
        {"no parent link: the filter opens the clause", noLink,
         "SELECT DISTINCT \"projects\".\"code\",\"projects\".id FROM \"projects\" WHERE (code<>'') ORDER BY "
         "\"projects\".\"code\" DESC LIMIT 50"},
        {"parent id below -1 adds nothing", belowMinusOne,
         "SELECT DISTINCT \"projects\".\"code\",\"projects\".id FROM \"projects\""},
        {"row numbers, calculated column, currency sort", numbered,
         "SELECT DISTINCT \"$autoinc\",name || '!' AS 'employees.display',\"employees\".\"salary\",\"employees\".id "
         "FROM "
         "\"employees\" WHERE (salary > 0) ORDER BY CAST(\"employees\".\"salary\" as REAL) ASC"},
        {"a table joins after the table it links through", chained,
         "SELECT DISTINCT \"employees\".\"name\",\"employees\".id,\"employees\".\"id_departments\" as "
         "\"employees.id_departments\",\"departments\".\"id_regions\" as \"departments.id_regions\" FROM \"employees\" "
         "LEFT OUTER JOIN \"departments\" ON \"employees\".\"id_departments\"=\"departments\".id LEFT OUTER JOIN "
         "\"regions\" ON \"departments\".\"id_regions\"=\"regions\".id WHERE c"},
        {"a self-linked table is not joined to itself", selfLinked,
         "SELECT DISTINCT \"categories\".\"name\",\"categories\".id FROM \"categories\""},
    };
    for (const Case &c : cases) {
        for (bool mysql : {false, true}) {
            // A copy is edited, so filling placeholders for one dialect leaves the case intact for
            // the other.
            GridSearchInput in = c.in;
            for (QString &cond : in.conditions)
                cond = cond.arg(mysql ? QStringLiteral("`") : QStringLiteral("\""));
            QString expected = dialect(QString::fromUtf8(c.sqlite), mysql);
            if (mysql) // MySQL sorts currency columns as they are
                expected.replace(QStringLiteral("CAST(`employees`.`salary` as REAL)"),
                                 QStringLiteral("`employees`.`salary`"));
            EXPECT_EQ(BuildGridSearchSql(in, dialectOf(mysql), schema).sql, expected)
                << c.name << (mysql ? " (MySQL)" : " (SQLite)");
        }
    }
    const GridSearchSql w = BuildGridSearchSql(worked, SqliteDialect(), schema);
    // There is one field type per listed field, in list order: TEXT for employees.name and TEXT
    // for departments.title.
    EXPECT_EQ(w.fieldTypes, (QStringList{QStringLiteral("TEXT"), QStringLiteral("TEXT")}));
    // Only departments is reported as joined; employees, the table queried, is not in the list.
    EXPECT_EQ(w.joinedTables, QStringList{QStringLiteral("departments")});
}

// Without a dot the name is the table itself. After a dot the link field loses its id_ prefix, and
// these cases fix which trailing digits go with it. A dot with nothing after it gives an empty
// name.
TEST(GridTable, DerivedFromTheGeneralTable)
{
    struct Case {
        const char *general;
        const char *table;
    } cases[] = {
        {"orders", "orders"},
        {"orders.id_clients", "clients"},
        {"orders.id_clients2", "clients"},
        {"x.id_b12", "b"},
        {"x.id_a10", "a10"},
        {"x.id_c123", "c1"},
        {"x.", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GridTableOf(QString::fromLatin1(c.general)), QString::fromLatin1(c.table)) << c.general;
}

} // namespace

namespace {

// For MySQL, the one backslash of "a\b" becomes four in a LIKE literal and two under "<>". The
// double quote gets a single backslash.
TEST(SearchConditions, EditConditionsByFilterAndFieldType)
{
    // Quotes in text are doubled, and INTEGER 42.9 is cut to 42, not rounded. "%s%" on an INTEGER
    // still uses LIKE. A text field under "<" takes "10" as the quoted '10', but "abc" gives no
    // condition and sets the flag. A calculated field is compared bare only in number mode.
    struct Case {
        const char *filter;
        const char *type;
        bool calculated;
        bool numberMode;
        const char *text;
        // This is the number the edit holds, used where the text counts as a number: "1234,5" with
        // 1234.5 is written as 1234.5.
        double value;
        bool mysql;
        const char *expected; // empty: no condition
        // Whether the call reports the text as not a number through its pointer.
        bool notANumber;
    } cases[] = {
        {"=", "TEXT", false, false, "O'Brien", 0, false, "c LIKE 'O''Brien'", false},
        // MySQL: a backslash in a LIKE pattern is doubled for the pattern, then for the literal.
        {"=", "TEXT", false, false, "a\\b\"c", 0, true, "c LIKE 'a\\\\\\\\b\\\"c'", false},
        {"<>", "TEXT", false, false, "a\\b", 0, true, "c <> 'a\\\\b'", false},
        {"=", "REAL", false, false, "1234,5", 1234.5, false, "c=1234.5", false},
        {"=", "INTEGER", false, false, "42.9", 42.9, false, "c=42", false},
        {"<>", "TEXT", false, false, "x", 0, false, "c <> 'x'", false},
        {"<>", "CURRENCY", false, false, "7", 7, false, "c<>7", false},
        {"%s%", "INTEGER", false, false, "5", 5, false, "c LIKE '%5%'", false},
        {"s%", "TEXT", false, false, "Sm", 0, false, "c LIKE 'Sm%'", false},
        {">=", "REAL", false, false, "2.5", 2.5, false, "c>=2.5", false},
        {"<", "TEXT", false, false, "abc", 0, false, "", true},       // not a number under a comparison
        {"<", "TEXT", false, false, "10", 0, false, "c<'10'", false}, // a number on a text field: compared as text
        {">", "CALC", true, true, "3", 3, false, "c>3", false},
        {"=", "CALC", true, false, "3", 3, false, "c LIKE '3'", false},
        // A number edit's text that is no number is never written bare.
        {"=", "CALC", true, true, "1 OR 1=1", 0, false, "c LIKE '1 OR 1=1'", false},
    };
    for (const Case &c : cases) {
        EditSearch in;
        in.column = QStringLiteral("c");
        in.text = QString::fromUtf8(c.text);
        in.filter = QString::fromLatin1(c.filter);
        in.fieldType = QString::fromLatin1(c.type);
        in.calculated = c.calculated;
        in.numberMode = c.numberMode;
        in.value = c.value;
        bool nan = false;
        EXPECT_EQ(EditSearchCondition(in, dialectOf(c.mysql), &nan), QString::fromUtf8(c.expected))
            << c.filter << " " << c.text;
        EXPECT_EQ(nan, c.notANumber) << c.filter << " " << c.text;
    }
}

TEST(SearchConditions, DateAndTimePickers)
{
    // Every case uses this one moment; the calendar date set in the loop is 1 March 2026.
    const QDateTime when(QDate(2026, 2, 14), QTime(15, 30, 5));
    // A DATE field compares Date() of the day at midnight. A TIME field compares Time() of the
    // picked time on 1899-12-30, double-quoted in SQLite and single-quoted in MySQL. Month mode
    // turns "=" into the first through the last millisecond of February (28 days in 2026). Month
    // mode ">" uses the month's end, "<" its start, and "<>" writes nothing.
    struct Case {
        const char *name;
        const char *type;
        bool timeKind;
        bool monthYear;
        const char *filter;
        bool calendar;
        bool mysql;
        const char *expected; // conditions joined by " | "
    } cases[] = {
        {"date field", "DATE", false, false, ">=", false, false, "Date(c) >= Date('2026-02-14 00:00:00.000')"},
        {"time field", "TIME", true, false, "<", false, false, "Time(c) < Time(\"1899-12-30 15:30:05.000\")"},
        {"time field, MySQL", "TIME", true, false, "=", false, true, "Time(c) = Time('1899-12-30 15:30:05.000')"},
        {"month = ", "DATE", false, true, "=", false, false,
         "(c >= \"2026-02-01 00:00:00.000\") AND (c <= \"2026-02-28 23:59:59.999\")"},
        {"month >", "DATE", false, true, ">", false, false, "c > \"2026-02-28 23:59:59.999\""},
        {"month <", "DATE", false, true, "<", false, false, "c < \"2026-02-01 00:00:00.000\""},
        {"month, no operator", "DATE", false, true, "<>", false, false, ""},
        {"datetime =", "DATETIME", false, false, "=", false, false,
         "(c >= '2026-02-14 00:00:00.000' AND c <= '2026-02-14 23:59:59.999')"},
        {"datetime <=", "DATETIME", false, false, "<=", false, false, "c <= '2026-02-14 23:59:59.999'"},
        {"datetime >=", "DATETIME", false, false, ">=", false, false, "c >= '2026-02-14 00:00:00.000'"},
        {"time with calendar, SQLite", "DATETIME", true, false, ">", true, false,
         "datetime(c) > datetime(\"2026-03-01 15:30:05.000\")"},
        {"time with calendar, MySQL", "DATETIME", true, false, ">", true, true, " c > '2026-03-01 15:30:05.000'"},
        {"time on a date field", "DATE", true, false, "=", false, false, ""},
    };
    for (const Case &c : cases) {
        PickerSearch in;
        in.column = QStringLiteral("c");
        in.fieldType = QString::fromLatin1(c.type);
        in.timeKind = c.timeKind;
        in.monthYear = c.monthYear;
        in.filter = QString::fromLatin1(c.filter);
        in.value = when;
        // DATETIME "=" spans the whole picked day, "<=" ends at its last millisecond and ">="
        // starts at its first. A time picker with a calendar puts the calendar's date with the
        // picked time; MySQL compares the column directly, with a leading space. A time picker on
        // a DATE field gives no condition.
        in.hasCalendar = c.calendar;
        in.calendarDate = QDate(2026, 3, 1);
        const PickerConditions out = PickerSearchConditions(in, dialectOf(c.mysql));
        EXPECT_EQ(out.conditions.join(QStringLiteral(" | ")), QString::fromUtf8(c.expected)) << c.name;
    }
    PickerSearch date;
    date.column = QStringLiteral("c");
    date.fieldType = QStringLiteral("DATE");
    date.filter = QStringLiteral("=");
    date.value = when;
    // For a DATE field the shown value keeps the day and moves the time to midnight.
    EXPECT_EQ(PickerSearchConditions(date, SqliteDialect()).shownValue, QDateTime(QDate(2026, 2, 14), QTime(0, 0)));

    // The calendar alone builds the same Date() comparison as a DATE picker; a TEXT field gives an
    // empty result.
    EXPECT_EQ(CalendarSearchCondition(QStringLiteral("c"), QStringLiteral("DATE"), false, QStringLiteral("<="),
                                      QDate(2026, 1, 2)),
              QStringLiteral("Date(c) <= Date('2026-01-02 00:00:00.000')"));
    EXPECT_TRUE(CalendarSearchCondition(QStringLiteral("c"), QStringLiteral("TEXT"), false, QStringLiteral("="),
                                        QDate(2026, 1, 2))
                    .isEmpty());
}

} // namespace

#include "support/DialectFixture.h"

namespace {

// The statements run on both databases and find the rows they should.
using GridSearchOnDatabase = DialectFixture;

TEST_P(GridSearchOnDatabase, StatementsRunAndFindTheRows)
{
    app.ProjectFolder = project.path();
    // With the true parameter the test runs on MySQL, and foreign key checks are switched off for
    // the inserts below.
    if (GetParam())
        db().exec(QStringLiteral("SET foreign_key_checks = 0;"));
    createTables("[departments]\nisdictionary=1\n-title=TEXT\n"
                 "[employees]\n-name=TEXT\n>id_departments=departments\n_salary=CURRENCY\n_hired=DATE\n_seen=DATETIME\n"
                 "%display=name || '!'\n"
                 "[projects]\n~id_employees=employees\n-code=TEXT\n");
    // The quote character fills %1 in the inserts and builds the column names used by the
    // searches.
    const QString q = dialect().quoteChar();
    for (const QString &sql : {
             // The ids used below rely on rows numbered from 1 in insert order: Smith 1, Smithers
             // 2, Jones 3, Sales 1, R&D 2. P1 and P2 belong to employee 1 and P3 to employee 2.
             QStringLiteral("INSERT INTO %1departments%1 (title) VALUES ('Sales'), ('R&D')"),
             QStringLiteral("INSERT INTO %1employees%1 (name, id_departments, salary, hired, seen) VALUES "
                            "('Smith', 1, 900.5, '2026-02-14', '2026-02-14 09:30:00'), "
                            "('Smithers', 2, 1200, '2025-07-01', '2025-07-01 18:00:00'), "
                            "('Jones', 1, 80, '2026-02-20', '2026-02-20 12:00:00')"),
             QStringLiteral("INSERT INTO %1projects%1 (id_employees, code) VALUES (1, 'P1'), (1, 'P2'), (2, 'P3')"),
         })
        db().exec(sql.arg(q));

    auto names = [&](const GridSearchInput &in) {
        QStringList out;
        // The first column of each row is collected, so the list keeps the order the statement
        // returns.
        for (auto rs = db().query(BuildGridSearchSql(in, dialect(), app.schema).sql); !rs->eof(); rs->next())
            out << rs->value(0).toString();
        return out;
    };
    const QString nameCol = q + QStringLiteral("employees") + q + QLatin1Char('.') + q + QStringLiteral("name") + q;

    GridSearchInput in;
    in.generalTable = QStringLiteral("employees");
    in.listFields = QStringLiteral("employees.name,departments.title");
    in.sortField = QStringLiteral("employees.salary");
    in.sortAsc = false;
    // Salary descending: 1200, 900.5, 80.
    EXPECT_EQ(names(in), (QStringList{QStringLiteral("Smithers"), QStringLiteral("Smith"), QStringLiteral("Jones")}));

    // An edit on the name with "%s%", a picker on the hire date in February 2026.
    EditSearch edit;
    edit.column = nameCol;
    edit.text = QStringLiteral("Smith");
    edit.filter = QStringLiteral("%s%");
    edit.fieldType = QStringLiteral("TEXT");
    PickerSearch month;
    month.column = q + QStringLiteral("employees") + q + QLatin1Char('.') + q + QStringLiteral("hired") + q;
    month.fieldType = QStringLiteral("DATE");
    month.monthYear = true;
    month.filter = QStringLiteral("=");
    month.value = QDateTime(QDate(2026, 2, 10), QTime(0, 0));
    in.controlEntries = {QStringLiteral("employees.name"), QStringLiteral("employees.hired")};
    // There is one condition per control entry, in the same order; the month picker gives a single
    // condition here.
    in.conditions = {EditSearchCondition(edit, dialect(), nullptr)};
    in.conditions += PickerSearchConditions(month, dialect()).conditions;
    // "%s%" matches Smith and Smithers, and February 2026 matches Smith (the 14th) and Jones (the
    // 20th). Only Smith passes both.
    EXPECT_EQ(names(in), QStringList{QStringLiteral("Smith")});

    // A DATETIME field searched by day, and a calculated column.
    PickerSearch day;
    day.column = q + QStringLiteral("employees") + q + QLatin1Char('.') + q + QStringLiteral("seen") + q;
    day.fieldType = QStringLiteral("DATETIME");
    day.filter = QStringLiteral("=");
    day.value = QDateTime(QDate(2025, 7, 1), QTime(3, 0));
    // These replace the earlier conditions. The 03:00 time is ignored and the whole of 1 July 2025
    // matches, which finds Smithers at 18:00.
    in.conditions = PickerSearchConditions(day, dialect()).conditions;
    in.listFields = QStringLiteral("employees.name,employees.display");
    EXPECT_EQ(names(in), QStringList{QStringLiteral("Smithers")});

    // Children of a parent record, joined back to their employee.
    GridSearchInput children;
    children.generalTable = QStringLiteral("projects");
    children.listFields = QStringLiteral("projects.code,employees.name");
    children.parentTable = QStringLiteral("employees");
    children.parentTableId = 1;
    children.sortField = QStringLiteral("projects.code");
    // Employee 1 owns P1 and P2, and P3 of employee 2 must be left out.
    EXPECT_EQ(names(children), (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
}

// Runs the suite once with false and once with true, named by DialectName.
INSTANTIATE_TEST_SUITE_P(BothDialects, GridSearchOnDatabase, ::testing::Values(false, true), DialectName);

} // namespace

namespace {

TEST(SearchConditions, LookupGridAndSimpleControls)
{
    using L = QList<qint64>;
    // A plain table name matches its id column; a "table.field" name matches that field, quoted
    // for the dialect.
    EXPECT_EQ(LookupSearchCondition(QStringLiteral("cities"), L{7}, SqliteDialect()),
              QStringLiteral("\"cities\".id=7"));
    EXPECT_EQ(LookupSearchCondition(QStringLiteral("customers.id_cities"), L{7}, MysqlDialect()),
              QStringLiteral("`customers`.`id_cities`=7"));
    // Several ids become an OR list in parentheses.
    EXPECT_EQ(LookupSearchCondition(QStringLiteral("cities"), L({1, 2, 3}), SqliteDialect()),
              QStringLiteral("(\"cities\".id=1 OR \"cities\".id=2 OR \"cities\".id=3)"));
    EXPECT_EQ(LookupSearchCondition(QStringLiteral("cities"), L({-1}), SqliteDialect()),
              QString()); // only the empty entry
    EXPECT_EQ(LookupSearchCondition(QStringLiteral("cities"), L{}, SqliteDialect()), QString());

    // A dotted field is used as it stands. A plain name such as "Customers" becomes the id_ link
    // field of the grid's table. A name equal to that table in any letter case matches its id.
    EXPECT_EQ(
        GridSelectionCondition(QStringLiteral("orders"), QStringLiteral("items.id_orders"), L{4}, SqliteDialect()),
        QStringLiteral("\"items\".\"id_orders\"=4"));
    EXPECT_EQ(GridSelectionCondition(QStringLiteral("orders"), QStringLiteral("Customers"), L({4, 5}), MysqlDialect()),
              QStringLiteral("(`orders`.`id_Customers`=4 OR `orders`.`id_Customers`=5)"));
    EXPECT_EQ(GridSelectionCondition(QStringLiteral("orders"), QStringLiteral("ORDERS"), L{9}, SqliteDialect()),
              QStringLiteral("\"orders\".id=9"));

    // MySQL doubles the quote once and each backslash twice, so one backslash becomes four.
    EXPECT_EQ(MemoSearchCondition(QStringLiteral("c"), QStringLiteral("it's \\"), MysqlDialect()),
              QStringLiteral("c LIKE 'it''s \\\\\\\\'"));
    // The counter compares the table's record_count column with the whole number.
    EXPECT_EQ(CounterSearchCondition(QStringLiteral("orders"), QStringLiteral("1042"), SqliteDialect()),
              QStringLiteral("\"orders\".record_count = 1042"));
    // Only a whole number reaches the statement (a script may put any text in the edit).
    EXPECT_EQ(CounterSearchCondition(QStringLiteral("orders"), QStringLiteral("1 OR 1=1"), SqliteDialect()), QString());
    EXPECT_EQ(CheckBoxSearchCondition(QStringLiteral("c"), true), QStringLiteral("c=1"));
    EXPECT_EQ(CheckBoxSearchCondition(QStringLiteral("c"), false), QStringLiteral("c=0"));
}

} // namespace
