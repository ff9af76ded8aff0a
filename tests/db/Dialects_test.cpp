// The same statements on SQLite and on the private MariaDB server.
#include "db/Schema.h"
#include "db/SqlExec.h"
#include "db/mysql/MysqlConnection.h"
#include "db/sqlite/SqliteConnection.h"
#include "support/DialectFixture.h"
#include "support/MariaDb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using DialectTest = DialectFixture;

// Creates every table of the example project, inserts linked rows, reads them back through a join,
// then checks that the cascade delete works and that a required link refuses NULL.
TEST_P(DialectTest, ExampleSchemaIsCreatedAndAcceptsRows)
{
    project.copyFrom(QStringLiteral("examples/shop"));
    // With the true parameter, foreign key checks are off while tables are created in file order,
    // so a key may name a table created later. They are back on before the inserts.
    if (GetParam())
        db().exec(QStringLiteral("SET foreign_key_checks = 0;"));
    for (const QString &sql : dialect().createTables(project.path() + QStringLiteral("tables.ini")))
        ASSERT_NO_THROW(db().exec(sql)) << sql.toStdString();
    if (GetParam())
        db().exec(QStringLiteral("SET foreign_key_checks = 1;"));
    // Every identifier is wrapped in this dialect's quote character, the same one createTables
    // uses.
    const QString q = dialect().quoteChar();
    // Each row links to id 1, the id the first insert gets in its table.
    db().exec(QStringLiteral("INSERT INTO %1cities%1 (name) VALUES ('Kyiv')").arg(q));
    db().exec(QStringLiteral("INSERT INTO %1customers%1 (name, id_cities) VALUES ('Ann', 1)").arg(q));
    db().exec(
        QStringLiteral("INSERT INTO %1orders%1 (id_customers, order_date, record_count) VALUES (1, '2026-01-02', 1000)")
            .arg(q));
    auto rs = db().query(
        QStringLiteral("SELECT c.name, o.record_count FROM %1orders%1 o JOIN %1customers%1 c ON c.id = o.id_customers")
            .arg(q));
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(rs->value(1).toLongLong(), 1000);
    // Cascade delete through ~id_customers.
    db().exec(QStringLiteral("DELETE FROM %1customers%1").arg(q));
    // count(*) always returns one row, so value(0) can be read without checking eof.
    auto left = db().query(QStringLiteral("SELECT count(*) FROM %1orders%1").arg(q));
    EXPECT_EQ(left->value(0).toLongLong(), 0);
    // A required link refuses NULL.
    EXPECT_THROW(db().exec(QStringLiteral("INSERT INTO %1products%1 (name, price) VALUES ('x', 1)").arg(q)), SqlError);
}

// The blob holds all 256 byte values, and the text mixes both quote kinds, a backslash and
// non-ASCII characters. Both must read back byte for byte, which shows the values are bound, not
// spliced into the SQL.
TEST_P(DialectTest, NamedParametersBindTextNumbersNullAndBlobs)
{
    createTables("[files]\n_name=TEXT\n_size=INTEGER\n_ratio=REAL\n_data=IMAGE\n");
    const QString q = dialect().quoteChar();
    QByteArray blob;
    for (int i = 0; i < 256; ++i)
        blob.append(char(i));
    const QString text = QStringLiteral("O'Brien \"quoted\" \\ — ✓ Київ 😀");
    // data_filename exists because an IMAGE field also gets a _filename column. Binding a null
    // QVariant stores SQL NULL.
    db().exec(QStringLiteral("INSERT INTO %1files%1 (name, size, ratio, data, data_filename) "
                             "VALUES (:name, :size, :ratio, :data, :fname)")
                  .arg(q),
              {{QStringLiteral("name"), text},
               {QStringLiteral("size"), 42},
               {QStringLiteral("ratio"), 2.5},
               {QStringLiteral("data"), blob},
               {QStringLiteral("fname"), QVariant()}});
    auto rs = db().query(
        QStringLiteral("SELECT name, size, ratio, data, data_filename FROM %1files%1 WHERE size = :s").arg(q),
        {{QStringLiteral("s"), 42}});
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), text);
    EXPECT_EQ(rs->value(1).toLongLong(), 42);
    EXPECT_DOUBLE_EQ(rs->value(2).toDouble(), 2.5);
    EXPECT_EQ(rs->value(3).toByteArray(), blob);
    EXPECT_TRUE(rs->isNull(4));
    rs->next();
    EXPECT_TRUE(rs->eof());
}

// The result is the larger of the start and max(record_count)+1. On an empty table with start 100
// that is 100, and with start 1 the null max counts as 0, giving 1. After 41 is stored, start 1
// gives 42 and start 50 gives 50.
TEST_P(DialectTest, NextCounterValue)
{
    createTables("[orders]\n*record_count=1\n_note=TEXT\n");
    const QString q = dialect().quoteChar();
    EXPECT_EQ(NextCounterValue(db(), QStringLiteral("orders"), 100), 100); // empty table, start 100
    EXPECT_EQ(NextCounterValue(db(), QStringLiteral("orders"), 1), 1);     // empty table: max is null, read as 0
    db().exec(QStringLiteral("INSERT INTO %1orders%1 (record_count) VALUES (41)").arg(q));
    EXPECT_EQ(NextCounterValue(db(), QStringLiteral("orders"), 1), 42);
    EXPECT_EQ(NextCounterValue(db(), QStringLiteral("orders"), 50), 50);
    // A missing table is the caller's error.
    EXPECT_THROW(NextCounterValue(db(), QStringLiteral("nope"), 1), SqlError);
}

// The name field is required ("-"), so inserting NULL throws, and the last id stays at 2 from the
// second insert.
TEST_P(DialectTest, LastInsertIdFollowsTheLastSuccessfulInsert)
{
    createTables("[t]\n-name=TEXT\n");
    const QString q = dialect().quoteChar();
    EXPECT_EQ(LastInsertId(db()), 0); // nothing inserted on this connection yet
    db().exec(QStringLiteral("INSERT INTO %1t%1 (name) VALUES ('a')").arg(q));
    db().exec(QStringLiteral("INSERT INTO %1t%1 (name) VALUES ('b')").arg(q));
    EXPECT_EQ(LastInsertId(db()), 2);
    EXPECT_THROW(db().exec(QStringLiteral("INSERT INTO %1t%1 (name) VALUES (NULL)").arg(q)), SqlError);
    EXPECT_EQ(LastInsertId(db()), 2);
}

// Each parameterised test runs twice, with false and with true, and DialectName names the two
// instances.
INSTANTIATE_TEST_SUITE_P(BothDialects, DialectTest, ::testing::Values(false, true), DialectName);

TEST(MysqlPlaceholders, NamedParametersBecomePositional)
{
    struct Case {
        const char *in;
        const char *out;
        const char *names;
    } cases[] = {
        {"INSERT INTO t (a, b) VALUES (:a, :b)", "INSERT INTO t (a, b) VALUES (?, ?)", "a,b"},
        {"SELECT ':no' , \":no\", `:no` FROM t WHERE x = :x", "SELECT ':no' , \":no\", `:no` FROM t WHERE x = ?", "x"},
        {"SELECT 'it''s :no', 'a\\':no' FROM t WHERE y=:y_1", "SELECT 'it''s :no', 'a\\':no' FROM t WHERE y=?", "y_1"},
        {"SELECT 1 -- :no\n, :z /* :no */", "SELECT 1 -- :no\n, ? /* :no */", "z"},
        {"SELECT '12:30', a::int FROM t", "SELECT '12:30', a::int FROM t", ""},
        {"SELECT 'unterminated :x", "SELECT 'unterminated :x", ""},
    };
    for (const Case &c : cases) {
        QStringList names;
        EXPECT_EQ(MysqlConnection::positionalSql(QString::fromUtf8(c.in), &names), QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(names.join(QLatin1Char(',')), QString::fromUtf8(c.names)) << c.in;
    }
}

// A file of 4096 'x' bytes opens without error, but the first query on it throws. Opening in a
// missing folder throws and leaves the connection closed, and exec on a closed connection throws
// too.
TEST(SqliteConnection, NotADatabaseAndMissingFolderFailCleanly)
{
    QTemporaryDir dir;
    const QString junk = dir.path() + QStringLiteral("/junk.db");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    SqliteConnection c;
    ASSERT_NO_THROW(c.open(junk, true)); // SQLite reads the header lazily
    EXPECT_THROW(c.query(QStringLiteral("SELECT name FROM sqlite_master")), SqlError);
    EXPECT_THROW(c.open(dir.path() + QStringLiteral("/no/such/folder/x.db"), true), SqlError);
    EXPECT_FALSE(c.isOpen());
    EXPECT_THROW(c.exec(QStringLiteral("SELECT 1")), SqlError);
}

// Reusing the same SQL must drop earlier bindings. The second insert binds only b, so a is NULL,
// and the third binds nothing, so both are NULL. The first row still reads "first" after its
// QString is destroyed.
TEST(SqliteConnection, ReusedStatementsForgetEarlierParameters)
{
    SqliteConnection c;
    c.open(QStringLiteral(":memory:"), true);
    c.exec(QStringLiteral("CREATE TABLE t (a TEXT, b INTEGER)"));
    const QString sql = QStringLiteral("INSERT INTO t (a, b) VALUES (:a, :b)");
    {
        QString text = QStringLiteral("first");
        c.exec(sql, {{QStringLiteral("a"), text}, {QStringLiteral("b"), 7}});
    } // the bound text is gone now
    c.exec(sql, {{QStringLiteral("b"), 8}});
    c.exec(sql, {});
    auto rs = c.query(QStringLiteral("SELECT a, b FROM t ORDER BY rowid"));
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("first"));
    rs->next();
    EXPECT_TRUE(rs->isNull(0));
    EXPECT_EQ(rs->value(1).toInt(), 8);
    rs->next();
    EXPECT_TRUE(rs->isNull(0));
    EXPECT_TRUE(rs->isNull(1));
}

// Two open queries with the same text each keep their own position, so moving inner to row 2
// leaves outer on row 1. The results must stay usable after close and are released only after it.
TEST(SqliteConnection, StatementCacheSurvivesNestedQueriesAndClose)
{
    SqliteConnection c;
    c.open(QStringLiteral(":memory:"), true);
    c.exec(QStringLiteral("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);"));
    const QString sql = QStringLiteral("SELECT a FROM t ORDER BY a");
    auto outer = c.query(sql);
    auto inner = c.query(sql); // same text while the first is still being read
    EXPECT_EQ(outer->value(0).toInt(), 1);
    inner->next();
    EXPECT_EQ(inner->value(0).toInt(), 2);
    EXPECT_EQ(outer->value(0).toInt(), 1);
    c.close(); // results still alive
    outer.reset();
    inner.reset();
    EXPECT_FALSE(c.isOpen());
}

} // namespace
