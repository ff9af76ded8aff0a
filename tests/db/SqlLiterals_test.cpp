#include "db/SqlLiterals.h"
#include "db/SqlDialect.h"
#include "util/IniFile.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class SqlLiterals : public ::testing::Test { };

const QDateTime kMoment(QDate(2024, 3, 5), QTime(7, 8, 9, 123));

TEST_F(SqlLiterals, IdentifiersAndFieldPart)
{
    struct Case {
        const char *name;
        const char *sqlite;
        const char *mysql;
        const char *field;
    };
    const Case cases[] = {
        {"orders", R"("orders")", "`orders`", "orders"},
        {"orders.total", R"("orders"."total")", "`orders`.`total`", "total"},
        {"a.b.c", R"("a"."b.c")", "`a`.`b.c`", "b.c"},
        {"", R"("")", "``", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SqlIdentifier(c.name, "\""), c.sqlite);
        EXPECT_EQ(SqlIdentifier(c.name, "`"), c.mysql);
        EXPECT_EQ(FieldPart(c.name), c.field);
    }
    EXPECT_EQ(MysqlDialect().qualified("t.f"), "`t`.`f`");
    EXPECT_EQ(SqliteDialect().qualified("t.f"), R"("t"."f")");
    EXPECT_EQ(SqlQuoteChar(true), "`");
    EXPECT_EQ(SqlQuoteChar(false), "\"");
}

TEST_F(SqlLiterals, Escaping)
{
    struct Case {
        const char *text;
        const char *sqlite;
        const char *mysql;
    };
    const Case cases[] = {
        {"O'Brien", "O''Brien", "O''Brien"},
        {R"(a\b"c)", R"(a\b"c)", R"(a\\b\"c)"},
        {R"('\)", R"(''\)", R"(''\\)"},
        {R"(\")", R"(\")", R"(\\\")"}, // the backslash is doubled before the quote gets one
        {"plain text", "plain text", "plain text"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SqlEscape(c.text, false), c.sqlite);
        EXPECT_EQ(SqlEscape(c.text, true), c.mysql);
        EXPECT_EQ(SqlTextLiteral(c.text, false), "'" + QString(c.sqlite) + "'");
        EXPECT_EQ(SqlTextLiteral(c.text, true), "'" + QString(c.mysql) + "'");
    }
    EXPECT_EQ(MysqlDialect().escape(R"(\)"), R"(\\)");
    EXPECT_EQ(MysqlDialect().textLiteral("it's"), "'it''s'");
}

TEST_F(SqlLiterals, NumbersAndBooleans)
{
    EXPECT_EQ(SqlNull(), "NULL");
    EXPECT_EQ(SqlInteger(-42), "-42");
    EXPECT_EQ(SqlInteger(9007199254740993LL), "9007199254740993");
    EXPECT_EQ(SqlBool(true), "1");
    EXPECT_EQ(SqlBool(false), "0");
    EXPECT_EQ(SqlReal(std::numeric_limits<double>::quiet_NaN()), "NULL");
    EXPECT_EQ(SqlReal(std::numeric_limits<double>::infinity()), "NULL");

    // A point whatever the user's locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(SqlReal(1234.5), "1234.5");
    EXPECT_EQ(SqlReal(0.1 + 0.2), "0.3");
    EXPECT_EQ(SqlReal(-0.25), "-0.25");
    EXPECT_EQ(SqlReal(3), "3");
    EXPECT_EQ(SqlReal(1e20), "1e+20");
    QLocale::setDefault(saved);
}

TEST_F(SqlLiterals, DateAndTimeForms)
{
    struct Case {
        const char *name;
        QString sqlite;
        QString mysql;
    };
    const Case cases[] = {
        {"date and time", SqlDateTimeLiteral(kMoment, false), SqlDateTimeLiteral(kMoment, true)},
        {"date in a date-time column", SqlDateAsDateTimeLiteral(kMoment.date(), false),
         SqlDateAsDateTimeLiteral(kMoment.date(), true)},
        {"picker date", SqlDateLiteral(kMoment.date(), false), SqlDateLiteral(kMoment.date(), true)},
        {"time on the zero date", SqlTimeLiteral(QTime(13, 45, 30, 999), false),
         SqlTimeLiteral(QTime(13, 45, 30, 999), true)},
        {"year before 1000", SqlDateLiteral(QDate(5, 1, 2), false), SqlDateLiteral(QDate(5, 1, 2), true)},
    };
    const char *expected[][2] = {
        {R"("2024-03-05 07:08:09.000")", "'2024-03-05 07:08:09.000'"},
        {R"("2024-03-05 00:00:00.000")", "'2024-03-05 00:00:00.000'"},
        {R"("2024-03-05")", "'2024-03-05'"},
        {R"("1899-12-30 13:45:30.000")", "'1899-12-30 13:45:30.000'"},
        {R"("0005-01-02")", "'0005-01-02'"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].sqlite, expected[i][0]);
        EXPECT_EQ(cases[i].mysql, expected[i][1]);
    }
    // Comparison values are single-quoted in both dialects.
    for (bool mysql : {false, true}) {
        const SqlDialect &dialect = mysql ? MysqlDialect() : SqliteDialect();
        EXPECT_EQ(SqlCompareDateTimeLiteral(kMoment), "'2024-03-05 07:08:09.000'");
        EXPECT_EQ(SqlCalendarDateLiteral(kMoment.date()), "'2024-03-05 00:00:00.000'");
        EXPECT_EQ(dialect.timeLiteral(QTime(1, 2, 3)),
                  mysql ? "'1899-12-30 01:02:03.000'" : R"("1899-12-30 01:02:03.000")");
    }
}

TEST_F(SqlLiterals, ReadingSQLiteDateText)
{
    const int thisYear = QDate::currentDate().year();
    struct Case {
        const char *text;
        bool ok;
        QDate date;
        QTime time;
    };
    const Case cases[] = {
        {"2024-03-05 13:45:30.000", true, QDate(2024, 3, 5), QTime(13, 45, 30)},
        {"2024-03-05 13:45:30.250", true, QDate(2024, 3, 5), QTime(13, 45, 30, 250)},
        {"2024-03-05 13:45:30.5", true, QDate(2024, 3, 5), QTime(13, 45, 30, 500)},
        {"2024-03-05", true, QDate(2024, 3, 5), QTime(0, 0)},
        {"2024-3-5 7:05", true, QDate(2024, 3, 5), QTime(7, 5)},
        {"  2024-03-05   13:45:30  ", true, QDate(2024, 3, 5), QTime(13, 45, 30)},
        {"2024-03-05 01:05:00 PM", true, QDate(2024, 3, 5), QTime(13, 5)},
        {"2024-03-05 12:00:00 am", true, QDate(2024, 3, 5), QTime(0, 0)},
        {"1899-12-30 13:45:30.000", true, QDate(1899, 12, 30), QTime(13, 45, 30)},
        {"13:45:30", true, QDate(1899, 12, 30), QTime(13, 45, 30)},
        {"24-03-05", true, QDate(2024, 3, 5), QTime(0, 0)},
        {"03-05", true, QDate(thisYear, 3, 5), QTime(0, 0)},
        {"2024-02-30", false, {}, {}},
        {"2024-03-05 24:00:00", false, {}, {}},
        {"2024-03-05 13:60", false, {}, {}},
        {"2024-03-05T13:45:30", false, {}, {}},
        {"2024-03-05 13:45:30 x", false, {}, {}},
        {"0000-01-01", false, {}, {}},
        {"13", false, {}, {}},
        {"13 PM", false, {}, {}},
        {"99999999999-01-01", false, {}, {}},
        {"garbage", false, {}, {}},
        {"", false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QDate d;
        QTime t;
        EXPECT_EQ(ReadSQLiteDateText(c.text, &d, &t), c.ok);
        const QDate wantDate = c.ok ? c.date : QDate(1899, 12, 30);
        const QTime wantTime = c.ok ? c.time : QTime(0, 0);
        EXPECT_EQ(d, wantDate);
        EXPECT_EQ(t, wantTime);
        bool ok = !c.ok;
        EXPECT_EQ(ReadSQLiteDateTime(c.text, &ok), QDateTime(wantDate, wantTime));
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(ReadSQLiteTDateTime(c.text), 0.0);
        }
    }
}

TEST_F(SqlLiterals, TDateTimeDayCount)
{
    struct Case {
        const char *text;
        double value;
    };
    const Case cases[] = {
        {"1899-12-30 00:00:00.000", 0.0}, {"1899-12-30 12:00:00.000", 0.5},  {"1900-01-01", 2.0},
        {"1899-12-29 06:00:00", -1.25},   {"2023-03-15 18:00:00", 45000.75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(ReadSQLiteTDateTime(c.text), c.value);
        EXPECT_EQ(FromTDateTime(c.value), ReadSQLiteDateTime(c.text));
        EXPECT_DOUBLE_EQ(ToTDateTime(FromTDateTime(c.value)), c.value);
    }
    EXPECT_EQ(FromTDateTime(std::nan("")), ZeroDateTime());
    EXPECT_EQ(FromTDateTime(1e300), ZeroDateTime());
    EXPECT_EQ(FromTDateTime(0.99999999999), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
}

TEST_F(SqlLiterals, DisplayFormatTranslation)
{
    struct Case {
        const char *format;
        const char *kind;
        QChar ds;
        QChar ts;
        const char *sqlite;
        const char *mysql;
    };
    const QChar dot('.'), colon(':'), slash('/');
    const Case cases[] = {
        {"dd/mm/yyyy", "DATE", dot, colon, "%d.%m.%Y", "%d.%m.%Y"},
        {"DD/MM/YYYY", "DATE", dot, colon, "%d.%m.%Y", "%d.%m.%Y"},
        {"dd/mm/yy", "DATE", dot, colon, "%d.%m.%Y", "%d.%m.%y"},
        {"d/m/yy", "DATE", dot, colon, "%d.%m.%Y", "%e.%c.%y"},
        {"d/m/yyyy", "DATE", dot, colon, "%d.%m.%Y", "%e.%c.%Y"},
        {"d/mm/yy", "DATE", dot, colon, "%d.%m.%Y", "%e.%m.%y"},
        {"dd/mmm/yy", "DATE", dot, colon, "%d.%m.%Y", "%d.%b.%y"},
        {"dd/mmm/yyyy", "DATE", dot, colon, "%d.%m.%Y", "%d.%b.%Y"},
        {"dd/mmmm/yyyy", "DATE", dot, colon, "%d.%m.%Y", "%d.%M.%Y"},
        {"yyyy/mm/dd", "DATE", slash, colon, "%Y/%m/%d", "%Y/%m/%d"},
        {"yy/mm/dd", "DATE", slash, colon, "%Y/%m/%d", "%y/%m/%d"},
        {"m/d/yyyy", "DATE", slash, colon, "%m/%d/%Y", "%c/%e/%Y"},
        {"m/d/yy", "DATE", slash, colon, "%m/%d/%Y", "%c/%e/%y"},
        {"mm/dd/yy", "DATE", slash, colon, "%m/%d/%Y", "%m/%d/%y"},
        {"mm/dd/yyyy", "DATE", slash, colon, "%m/%d/%Y", "%m/%d/%Y"},
        {"h:mm:ss", "TIME", slash, colon, "%H:%M:%S", "%k:%i:%S"},
        {"hh:mm:ss", "TIME", slash, dot, "%H.%M.%S", "%H.%i.%S"},
        {"h:mm:ss AMPM", "TIME", slash, colon, "%H:%M:%S", "%l:%i:%S %p"},
        {"hh:mm:ss ampm", "TIME", slash, colon, "%H:%M:%S", "%h:%i:%S %p"},
        // Defaults of the kinds; MySQL's time default writes seconds as %s.
        {"unknown", "DATE", dot, colon, "%m.%d.%Y", "%m.%d.%Y"},
        {"unknown", "TIME", dot, colon, "%H:%M:%S", "%H:%i:%s"},
        {"", "time", dot, colon, "%H:%M:%S", "%H:%i:%s"},
        // The lists apply whatever the kind.
        {"dd/mm/yyyy", "TIME", dot, colon, "%d.%m.%Y", "%d.%m.%Y"},
        {"unknown", "OTHER", dot, colon, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.kind);
        EXPECT_EQ(SQLiteDisplayFormat(c.format, c.kind, c.ds, c.ts), c.sqlite);
        EXPECT_EQ(MySQLDisplayFormat(c.format, c.kind, c.ds, c.ts), c.mysql);
    }
}

TEST_F(SqlLiterals, LocaleFormatsFeedTheTranslators)
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(LocaleDateSeparator(ru), QChar('.'));
    EXPECT_EQ(LocaleTimeSeparator(ru), QChar(':'));
    EXPECT_EQ(VclShortDateFormat(ru), "dd/mm/yyyy");
    EXPECT_EQ(SQLiteDisplayFormat(VclShortDateFormat(ru), "DATE", LocaleDateSeparator(ru), LocaleTimeSeparator(ru)),
              "%d.%m.%Y");
    EXPECT_EQ(MySQLDisplayFormat(VclLongTimeFormat(ru), "TIME", LocaleDateSeparator(ru), LocaleTimeSeparator(ru)),
              "%H:%i:%S");

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(LocaleDateSeparator(us), QChar('/'));
    EXPECT_EQ(VclShortDateFormat(us), "m/d/yy");
    EXPECT_EQ(VclLongTimeFormat(us), "h:mm:ss AMPM");
    EXPECT_EQ(MySQLDisplayFormat(VclShortDateFormat(us), "DATE", '/', ':'), "%c/%e/%y");
    EXPECT_EQ(MySQLDisplayFormat(VclLongTimeFormat(us), "TIME", '/', ':'), "%l:%i:%S %p");
}

TEST_F(SqlLiterals, CurrencyDisplay)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(CurrencyDisplayText(1234.5, CurrencyFormat{"", "#,##0.00", ""}, en), "1,234.50");

    IniFile schema;
    schema.loadFromData(
        "[goods]\n_price=CURRENCY\n@1price=\"( EUR )\"\n@2price=\"( net)\"\n@3price=1\n@4price=1\n_plain=CURRENCY\n");
    const CurrencyFormat price = CurrencyFormatOf(schema, "goods", "price");
    EXPECT_EQ(price.prefix, " EUR ");
    EXPECT_EQ(price.mask, "#,##0.0");
    EXPECT_EQ(price.suffix, " net");
    EXPECT_EQ(CurrencyDisplayText(-1234.56, price, en), " EUR -1,234.6 net");
    EXPECT_EQ(CurrencyDisplayText(1234.56, price, QLocale(QLocale::Russian, QLocale::Russia)),
              QString(" EUR 1\u00A0234,6 net"));
    EXPECT_EQ(CurrencyDisplayText(7, CurrencyFormatOf(schema, "goods", "plain"), en), "7.00");
}

} // namespace
