/*
 * Tests two things built from tables.ini: the CREATE TABLE text for SQLite and MySQL, and the
 * Schema queries over the same file. Each section is a table, and a key's leading marker decides
 * what it becomes. "_" is a plain field and "-" a required one. ">", "+", "^" and "~" are links,
 * where "+" and "~" are NOT NULL and "^" and "~" cascade on delete. "*" is the counter, "@" holds
 * a default or, followed by a digit, a display setting, and "%" is calculated. The CREATE cases
 * compare whole statements, so any change in spacing, order or quoting shows up here.
 * SchemaQueries writes kSchema to a temporary file and loads it, and some queries read that file
 * again on each call.
 */
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "util/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Loads the ini text from memory, so cases need no files on disk.
IniFile iniOf(const char *text)
{
    IniFile ini;
    ini.loadFromData(QByteArray(text));
    return ini;
}

// ---------------------------------------------------------------------------------------
// CREATE TABLE text, both dialects side by side.

struct CreateCase {
    // Shown by SCOPED_TRACE, so a failing expectation names its case.
    const char *name;
    const char *ini;
    const char *sqlite;
    const char *mysql;
};

// These expected texts fix the mappings. CURRENCY becomes REAL and BOOLEAN becomes INTEGER. DATE,
// TIME and DATETIME are TEXT in SQLite but keep their names in MySQL. FILE and IMAGE add a
// "_filename" TEXT column, an empty type becomes INTEGER, and an unknown type passes through. The
// counter column never gets NULL, NOT NULL or a default, and a link with no target table refers to
// "ERROR". Only MySQL writes NULL on every other optional column and names each foreign key
// table_field.
const CreateCase kCreateCases[] = {
    {"worked example", "[orders]\n-number=TEXT\n_photo=IMAGE\n~id_customers=customers\n*record_count=1\n@number=none\n",
     R"(CREATE TABLE IF NOT EXISTS "orders" (id INTEGER PRIMARY KEY ASC AUTOINCREMENT, "number" TEXT NOT NULL DEFAULT 'none', "photo" BLOB, "photo_filename" TEXT, "id_customers" INTEGER NOT NULL, "record_count" INTEGER, FOREIGN KEY(id_customers) REFERENCES "customers"(id) ON DELETE CASCADE);)",
     "CREATE TABLE IF NOT EXISTS `orders` (id INTEGER NOT NULL PRIMARY KEY AUTO_INCREMENT, `number` TEXT NOT NULL, "
     "`photo` LONGBLOB NULL, `photo_filename` TEXT NULL, `id_customers` INTEGER NOT NULL, `record_count` INTEGER, "
     "CONSTRAINT `orders_id_customers` FOREIGN KEY(id_customers) REFERENCES `customers`(id) ON DELETE CASCADE) "
     "ENGINE=INNODB DEFAULT CHARACTER SET=utf8mb4;"},

    {"every type name, an empty type, an unknown one and other letter case",
     "[t]\n_a=TEXT\n_b=INTEGER\n_c=REAL\n_d=CURRENCY\n_e=BOOLEAN\n_f=DATE\n_g=TIME\n_h=DATETIME\n"
     "_i=FILE\n_j=\n_k=VARCHAR(20)\n_l=text\n",
     R"(CREATE TABLE IF NOT EXISTS "t" (id INTEGER PRIMARY KEY ASC AUTOINCREMENT, "a" TEXT, "b" INTEGER, "c" REAL, "d" REAL, "e" INTEGER, "f" TEXT, "g" TEXT, "h" TEXT, "i" BLOB, "i_filename" TEXT, "j" INTEGER, "k" VARCHAR(20), "l" TEXT);)",
     "CREATE TABLE IF NOT EXISTS `t` (id INTEGER NOT NULL PRIMARY KEY AUTO_INCREMENT, `a` TEXT NULL, `b` INTEGER NULL, "
     "`c` REAL NULL, `d` REAL NULL, `e` INTEGER NULL, `f` DATE NULL, `g` TIME NULL, `h` DATETIME NULL, `i` LONGBLOB "
     "NULL, `i_filename` TEXT NULL, `j` INTEGER NULL, `k` VARCHAR(20) NULL, `l` TEXT NULL) ENGINE=INNODB DEFAULT "
     "CHARACTER SET=utf8mb4;"},

    // MySQL drops TEXT and BLOB defaults; numbers stay unquoted, links are quoted, a DATE
    // default is unquoted in SQLite (its declared type is not TEXT); a quote in a default is
    // escaped so that the table can still be created.
    {"default values",
     "[d]\n_name=TEXT\n@name=it's\n-qty=INTEGER\n@qty=5\n_day=DATE\n@day=CURRENT_DATE\n_pic=IMAGE\n@pic=none\n"
     ">id_c=c\n@id_c=5\n*record_count=10\n@record_count=7\n_path=TEXT\n@path=C:\\x\n",
     R"(CREATE TABLE IF NOT EXISTS "d" (id INTEGER PRIMARY KEY ASC AUTOINCREMENT, "name" TEXT DEFAULT 'it''s', "qty" INTEGER NOT NULL DEFAULT 5, "day" TEXT DEFAULT CURRENT_DATE, "pic" BLOB DEFAULT 'none', "pic_filename" TEXT DEFAULT 'none', "id_c" INTEGER DEFAULT '5', "record_count" INTEGER, "path" TEXT DEFAULT 'C:\x', FOREIGN KEY(id_c) REFERENCES "c"(id));)",
     "CREATE TABLE IF NOT EXISTS `d` (id INTEGER NOT NULL PRIMARY KEY AUTO_INCREMENT, `name` TEXT NULL, `qty` INTEGER "
     "NOT NULL DEFAULT 5, `day` DATE NULL DEFAULT CURRENT_DATE, `pic` LONGBLOB NULL, `pic_filename` TEXT NULL, "
     "`id_c` INTEGER NULL DEFAULT '5', `record_count` INTEGER, `path` TEXT NULL, CONSTRAINT `d_id_c` FOREIGN "
     "KEY(`id_c`) REFERENCES `c`(id)) ENGINE=INNODB DEFAULT CHARACTER SET=utf8mb4;"},

    {"link kinds; foreign keys after all columns in key order; a link without table",
     "[l]\n>a=ta\n+b=tb\n^c=tc\n~d=td\n>e=\n_z=TEXT\n",
     R"(CREATE TABLE IF NOT EXISTS "l" (id INTEGER PRIMARY KEY ASC AUTOINCREMENT, "a" INTEGER, "b" INTEGER NOT NULL, "c" INTEGER, "d" INTEGER NOT NULL, "e" INTEGER, "z" TEXT, FOREIGN KEY(a) REFERENCES "ta"(id), FOREIGN KEY(b) REFERENCES "tb"(id), FOREIGN KEY(c) REFERENCES "tc"(id) ON DELETE CASCADE, FOREIGN KEY(d) REFERENCES "td"(id) ON DELETE CASCADE, FOREIGN KEY(e) REFERENCES "ERROR"(id));)",
     "CREATE TABLE IF NOT EXISTS `l` (id INTEGER NOT NULL PRIMARY KEY AUTO_INCREMENT, `a` INTEGER NULL, `b` INTEGER "
     "NOT NULL, `c` INTEGER NULL, `d` INTEGER NOT NULL, `e` INTEGER NULL, `z` TEXT NULL, CONSTRAINT `l_a` FOREIGN "
     "KEY(`a`) REFERENCES `ta`(id), CONSTRAINT `l_b` FOREIGN KEY(`b`) REFERENCES `tb`(id), CONSTRAINT `l_c` FOREIGN "
     "KEY(c) REFERENCES `tc`(id) ON DELETE CASCADE, CONSTRAINT `l_d` FOREIGN KEY(d) REFERENCES `td`(id) ON DELETE "
     "CASCADE, CONSTRAINT `l_e` FOREIGN KEY(`e`) REFERENCES `ERROR`(id)) ENGINE=INNODB DEFAULT CHARACTER SET=utf8mb4;"},

    {"keys that make no column",
     "[n]\nisdictionary=1\nname=TEXT\n%total=a+b\n@1price=\"(x)\"\n@3price=0\n_price=CURRENCY\n",
     R"(CREATE TABLE IF NOT EXISTS "n" (id INTEGER PRIMARY KEY ASC AUTOINCREMENT, "price" REAL);)",
     "CREATE TABLE IF NOT EXISTS `n` (id INTEGER NOT NULL PRIMARY KEY AUTO_INCREMENT, `price` REAL NULL) ENGINE=INNODB "
     "DEFAULT CHARACTER SET=utf8mb4;"},

    {"section without keys", "[empty]\n",
     R"(CREATE TABLE IF NOT EXISTS "empty" (id INTEGER PRIMARY KEY ASC AUTOINCREMENT);)",
     "CREATE TABLE IF NOT EXISTS `empty` (id INTEGER NOT NULL PRIMARY KEY AUTO_INCREMENT) ENGINE=INNODB DEFAULT "
     "CHARACTER SET=utf8mb4;"},
};

// createTables gives one statement per section; each case here has exactly one section.
TEST(CreateTables, ExactTextPerDialect)
{
    for (const CreateCase &c : kCreateCases) {
        SCOPED_TRACE(c.name);
        const IniFile ini = iniOf(c.ini);
        EXPECT_EQ(SqliteDialect().createTables(ini), QStringList{QString::fromUtf8(c.sqlite)});
        EXPECT_EQ(MysqlDialect().createTables(ini), QStringList{QString::fromUtf8(c.mysql)});
    }
}

// Sections come out in file order. The name argument matches the section case-insensitively
// ("ORDERS" finds [Orders]), but the statement keeps the file's spelling. An unknown name gives an
// empty list.
TEST(CreateTables, OneStatementPerSectionInFileOrderOrTheNamedOne)
{
    const IniFile ini = iniOf("[b]\n_x=TEXT\n[Orders]\n_y=TEXT\n[a]\n");
    const QStringList all = SqliteDialect().createTables(ini);
    ASSERT_EQ(all.size(), 3);
    EXPECT_TRUE(all[0].startsWith(R"(CREATE TABLE IF NOT EXISTS "b" )"));
    EXPECT_TRUE(all[1].startsWith(R"(CREATE TABLE IF NOT EXISTS "Orders" )"));
    EXPECT_TRUE(all[2].startsWith(R"(CREATE TABLE IF NOT EXISTS "a" )"));

    EXPECT_EQ(MysqlDialect().createTables(ini, "ORDERS"),
              QStringList{"CREATE TABLE IF NOT EXISTS `Orders` (id INTEGER NOT NULL PRIMARY KEY AUTO_INCREMENT, `y` "
                          "TEXT NULL) ENGINE=INNODB DEFAULT CHARACTER SET=utf8mb4;"});
    EXPECT_TRUE(SqliteDialect().createTables(ini, "missing").isEmpty());
}

// A missing file and an empty file both give no statements rather than an error.
TEST(CreateTables, MissingEmptyAndGarbageFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(SqliteDialect().createTables(dir.filePath("tables.ini")).isEmpty());

    QFile empty(dir.filePath("empty.ini"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_TRUE(MysqlDialect().createTables(dir.filePath("empty.ini")).isEmpty());

    // Keys reduced to a bare marker still give text; the database judges it.
    const IniFile garbage = iniOf("\x01\n[]\n_=\n>=\n%=\n@=\n=\n\x80\x81=\xc3\n");
    // The damaged text does not throw here; it yields one statement with empty identifiers, and
    // the database rejects it only when it runs.
    EXPECT_EQ(
        SqliteDialect().createTables(garbage),
        QStringList{
            R"(CREATE TABLE IF NOT EXISTS "" (id INTEGER PRIMARY KEY ASC AUTOINCREMENT, "" INTEGER, "" INTEGER, FOREIGN KEY() REFERENCES "ERROR"(id));)"});
}

// ---------------------------------------------------------------------------------------
// Schema lists and their queries.

const char kSchema[] = "[orders]\n"
                       "-number=TEXT\n"
                       "_photo=IMAGE\n"
                       "~id_customers=customers\n"
                       "*record_count=100\n"
                       "@number=none\n"
                       "%total=price * qty\\r\\n + 1 ^equally^ 2\n"
                       "_price=CURRENCY\n"
                       "@3price=0\n"
                       "@4price=1\n"
                       "@1price=\"( EUR )\"\n"
                       "@2price=\"(руб.)\"\n"
                       "isdictionary=0\n"
                       "name=TEXT\n"
                       "_empty=\n"
                       "[Customers]\n"
                       "_name=TEXT\n"
                       "_doc=FILE\n"
                       "%label=\n"
                       "IsDictionary=1\n"
                       "+id_cities=cities\n"
                       "[cities]\n"
                       "isdictionary=1\n"
                       "_name=TEXT\n"
                       "*Record_Count=abc\n"
                       "[fmt]\n"
                       "@3three=3\n"
                       "@3neg=-1\n"
                       "@3huge=$7FFFFFFF\n"
                       "@4word=yes\n"
                       "@1short=\"()\"\n"
                       "@1lead=\"(abc\n"
                       "@1trail=abc)\"\n"
                       "@2inner=\"(a)\"b\n"
                       "@2twice=\"(a)\" x)\"\n";

// The QTemporaryDir is a member so that the file outlives SetUp, which lets tests rewrite it and
// lets queries that reread the file find it.
class SchemaQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile f(dir.filePath("tables.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kSchema);
        f.close();
        schema = Schema::Load(dir.filePath("tables.ini"));
    }

    QTemporaryDir dir;
    Schema schema;
};

// Each entry is "table=field=type", in file order, with @ keys left out. Links show INTEGER, the
// counter shows its start value even when that is not a number, calculated fields show CALC, and
// an empty type shows ERROR. Calculated entries keep the raw expression, and an empty one reads
// ERROR.
TEST_F(SchemaQueries, FieldAndCalculatedEntries)
{
    EXPECT_EQ(schema.fieldEntries(),
              QStringList({
                  "orders=number=TEXT",
                  "orders=photo=IMAGE",
                  "orders=id_customers=INTEGER",
                  "orders=record_count=100",
                  "orders=total=CALC",
                  "orders=price=CURRENCY",
                  "orders=name=TEXT",
                  "orders=empty=ERROR",
                  "Customers=name=TEXT",
                  "Customers=doc=FILE",
                  "Customers=label=CALC",
                  "Customers=IsDictionary=1",
                  "Customers=id_cities=INTEGER",
                  "cities=name=TEXT",
                  "cities=Record_Count=abc",
              }));
    EXPECT_EQ(schema.calculatedEntries(),
              QStringList({
                  "orders.total=price * qty\\r\\n + 1 ^equally^ 2",
                  "Customers.label=ERROR",
              }));
}

// A missing file gives empty lists. A file with a NUL byte and broken section headers still loads;
// keys with empty names come through with empty table or field parts.
TEST_F(SchemaQueries, MissingAndDamagedFiles)
{
    schema = Schema::Load(dir.filePath("missing.ini"));
    EXPECT_TRUE(schema.fieldEntries().isEmpty());
    EXPECT_TRUE(schema.calculatedEntries().isEmpty());

    QFile f(dir.filePath("bad.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x00\xff\n[\n%=\n=\n@=v\n[x\n*=\n", 20));
    f.close();
    schema = Schema::Load(dir.filePath("bad.ini"));
    EXPECT_EQ(schema.fieldEntries(), QStringList({"==CALC", "==ERROR", "x==ERROR"}));
    EXPECT_EQ(schema.calculatedEntries(), QStringList({".=ERROR"}));
}

// Table and field names match without regard to case. A table name that is only a prefix ("order")
// does not match, and neither does an empty field name.
TEST_F(SchemaQueries, FieldExistsAndType)
{
    EXPECT_TRUE(schema.FieldExists("ORDERS", "Number"));
    EXPECT_TRUE(schema.FieldExists("customers", "id_cities"));
    EXPECT_FALSE(schema.FieldExists("orders", "num"));
    EXPECT_FALSE(schema.FieldExists("orders", ""));
    EXPECT_FALSE(schema.FieldExists("order", "number"));

    // Gives the declared type, CALC for a calculated field, INTEGER for any link and an empty
    // string for an unknown field.
    EXPECT_EQ(schema.SchemaFieldType("orders", "NUMBER"), "TEXT");
    EXPECT_EQ(schema.SchemaFieldType("orders", "total"), "CALC");
    EXPECT_EQ(schema.SchemaFieldType("customers", "id_cities"), "INTEGER");
    // COUNTER only when the entry is spelled record_count; the argument's case does not matter.
    EXPECT_EQ(schema.SchemaFieldType("Orders", "RECORD_COUNT"), "COUNTER");
    EXPECT_EQ(schema.SchemaFieldType("cities", "record_count"), "abc");
    EXPECT_EQ(schema.SchemaFieldType("orders", "nope"), "");
}

// Fields appear in file order as quoted table.field, using the table name as the caller spells it
// (customers, not Customers). FILE and IMAGE fields are followed by their _filename column. @ keys
// are left out, while keys without a marker are kept.
TEST_F(SchemaQueries, QualifiedFieldList)
{
    EXPECT_EQ(
        schema.QualifiedFieldList("customers", SqliteDialect()),
        R"("customers"."name","customers"."doc","customers"."doc_filename","customers"."label","customers"."IsDictionary","customers"."id_cities")");
    EXPECT_EQ(
        schema.QualifiedFieldList("orders", MysqlDialect()),
        "`orders`.`number`,`orders`.`photo`,`orders`.`photo_filename`,`orders`.`id_customers`,`orders`.`record_count`,"
        "`orders`.`total`,`orders`.`price`,`orders`.`name`,`orders`.`empty`");
    // A record form leaves the bytes of files in the database; pictures it shows.
    EXPECT_EQ(
        schema.QualifiedFieldList("customers", SqliteDialect(), false),
        R"("customers"."name","customers"."doc_filename","customers"."label","customers"."IsDictionary","customers"."id_cities")");
    // The false flag drops only the bytes of FILE fields, so orders, which has no FILE field,
    // gives the same list either way.
    EXPECT_EQ(schema.QualifiedFieldList("orders", MysqlDialect(), false),
              schema.QualifiedFieldList("orders", MysqlDialect()));
    EXPECT_EQ(schema.QualifiedFieldList("cities", MysqlDialect()), "`cities`.`name`,`cities`.`Record_Count`");
    EXPECT_EQ(schema.QualifiedFieldList("nothing", MysqlDialect()), "");
}

// Reads the record_count value as an integer. The table lookup ignores case, and text that is not
// a number gives 0, as does a table without a counter.
TEST_F(SchemaQueries, CounterStart)
{
    EXPECT_EQ(schema.CounterStart("ORDERS"), 100);
    EXPECT_EQ(schema.CounterStart("cities"), 0);    // not a number
    EXPECT_EQ(schema.CounterStart("customers"), 0); // no counter
}

// IsCalculatedField takes "table.field" and is case-sensitive, so "Orders.total" and a bare table
// name both fail.
TEST_F(SchemaQueries, CalculatedFields)
{
    EXPECT_TRUE(schema.IsCalculatedField("orders.total"));
    EXPECT_FALSE(schema.IsCalculatedField("Orders.total"));
    EXPECT_FALSE(schema.IsCalculatedField("orders.price"));
    EXPECT_FALSE(schema.IsCalculatedField("orders"));

    // The stored text "price * qty\r\n + 1 ^equally^ 2" turns each literal \r\n into a space and
    // ^equally^ into "=", then adds parentheses, giving "(price * qty  + 1 = 2)" with two spaces.
    // The field lookup is case-sensitive here.
    EXPECT_EQ(schema.CalculatedFieldExpr("orders", "total"), "(price * qty  + 1 = 2)");
    EXPECT_EQ(schema.CalculatedFieldExpr("orders", "TOTAL"), "");
    EXPECT_EQ(schema.CalculatedFieldExpr("orders", "price"), "");
}

// Each list item naming a calculated field is replaced by its expression without parentheses, plus
// AS 'table.field' (the file's spelling of the table) or, with false, AS 'field'. Matching here
// ignores case, an existing alias is replaced, and the trailing comma is dropped.
TEST_F(SchemaQueries, ExpandCalculatedFields)
{
    const QString list =
        R"("orders"."number","orders"."total","ORDERS"."TOTAL" AS "orders.total","customers"."label",)";
    EXPECT_EQ(
        schema.ExpandCalculatedFields(list, true, SqliteDialect()),
        R"("orders"."number",price * qty  + 1 = 2 AS 'orders.total',price * qty  + 1 = 2 AS 'orders.total',ERROR AS 'Customers.label')");
    EXPECT_EQ(schema.ExpandCalculatedFields(list, false, SqliteDialect()),
              R"("orders"."number",price * qty  + 1 = 2 AS 'total',price * qty  + 1 = 2 AS 'total',ERROR AS 'label')");
    // Another quote does not match items quoted with this one.
    EXPECT_EQ(schema.ExpandCalculatedFields(R"("orders"."total")", true, MysqlDialect()), R"("orders"."total")");

    // Builds a schema from an IniFile directly. Its "^equally^" becomes "=" with no parentheses,
    // and a non-calculated item stays as given.
    const Schema t = Schema::FromIni(iniOf("[t]\n%eq=a^equally^b\n_other=TEXT\n"));
    EXPECT_EQ(t.ExpandCalculatedFields("`t`.`eq`,`t`.`other`", false, MysqlDialect()), "a=b AS 'eq',`t`.`other`");
    EXPECT_EQ(t.ExpandCalculatedFields("", false, MysqlDialect()), "");
}

// Trace of the first call: with orders removed and the rest sorted, the list is alpha, cities,
// customers, zeta. cities is a dictionary, so it swaps with the last item, giving alpha, zeta,
// customers, cities. customers at index 2 then swaps with the last item, giving the expected
// alpha, zeta, cities, customers.
TEST_F(SchemaQueries, TablesOfFieldList)
{
    // Sorted and without repeats (any case), the main table left out, then each dictionary
    // table met from the front is exchanged with the last one.
    EXPECT_EQ(schema.TablesOfFieldList(
                  "orders", "orders.number,cities.name,customers.name,Customers.doc,zeta.x,alpha.y,ORDERS.price"),
              QStringList({"alpha", "zeta", "cities", "customers"}));
    EXPECT_EQ(schema.TablesOfFieldList("orders", "orders.number"), QStringList());
    EXPECT_EQ(schema.TablesOfFieldList("orders", ""), QStringList());
    // An item without a dot counts as a table name.
    EXPECT_EQ(schema.TablesOfFieldList("orders", "plain"), QStringList({"plain"}));
}

TEST_F(SchemaQueries, RequiredAndDictionaryReadTheFile)
{
    EXPECT_TRUE(schema.IsRequiredField("orders", "number"));       // -
    EXPECT_TRUE(schema.IsRequiredField("ORDERS", "ID_CUSTOMERS")); // ~
    EXPECT_TRUE(schema.IsRequiredField("customers", "id_cities")); // +
    EXPECT_FALSE(schema.IsRequiredField("orders", "photo"));
    EXPECT_FALSE(schema.IsRequiredField("orders", "missing"));

    EXPECT_TRUE(schema.IsDictionaryTable("cities"));
    EXPECT_TRUE(schema.IsDictionaryTable("CUSTOMERS"));
    EXPECT_FALSE(schema.IsDictionaryTable("orders"));
    EXPECT_FALSE(schema.IsDictionaryTable("missing"));

    // Read each time: a changed file is seen without reloading the lists.
    QFile f(dir.filePath("tables.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[orders]\nisdictionary=1\n");
    f.close();
    EXPECT_TRUE(schema.IsDictionaryTable("orders"));
    EXPECT_FALSE(schema.IsRequiredField("orders", "number"));
}

// @3 gives the number of decimals and @4=1 adds grouping, so price (0 decimals, grouped) gives
// "#,##0". Without settings the mask is two decimals, a negative count gives none, and "yes" for
// @4 does not turn on grouping.
TEST_F(SchemaQueries, NumberFormatOf)
{
    EXPECT_EQ(schema.NumberFormatOf("orders", "price"), "#,##0");
    EXPECT_EQ(schema.NumberFormatOf("orders", "number"), "0.00");
    EXPECT_EQ(schema.NumberFormatOf("fmt", "three"), "0.000");
    EXPECT_EQ(schema.NumberFormatOf("fmt", "neg"), "0");
    EXPECT_EQ(schema.NumberFormatOf("fmt", "word"), "0.00");
    EXPECT_EQ(schema.NumberFormatOf("missing", "x"), "0.00");
    // A damaged file cannot make the mask grow without bound.
    EXPECT_EQ(schema.NumberFormatOf("fmt", "huge"), "0." + QString(64, '0'));
}

// The digit picks the setting (@1 or @2). A leading "( and a trailing )" are removed each on its
// own. Text of four characters or fewer stays as it is, and only the first )" counts, and only
// when it ends the text.
TEST_F(SchemaQueries, FieldAffix)
{
    EXPECT_EQ(schema.FieldAffix("orders", "price", 1), " EUR ");
    EXPECT_EQ(schema.FieldAffix("ORDERS", "PRICE", 2), "руб.");
    EXPECT_EQ(schema.FieldAffix("orders", "number", 1), "");
    EXPECT_EQ(schema.FieldAffix("fmt", "short", 1), "\"()\""); // 4 characters stay as they are
    EXPECT_EQ(schema.FieldAffix("fmt", "lead", 1), "abc");
    EXPECT_EQ(schema.FieldAffix("fmt", "trail", 1), "abc");
    EXPECT_EQ(schema.FieldAffix("fmt", "inner", 2), "a)\"b");     // the closing pair is not at the end
    EXPECT_EQ(schema.FieldAffix("fmt", "twice", 2), "a)\" x)\""); // only the first closing pair counts
}

// Without a file, the file-reading queries fall back to their defaults. TablesOfFieldList still
// collects and sorts table names, because it has no dictionary tables to move.
TEST_F(SchemaQueries, MissingFileGivesDefaults)
{
    schema = Schema::Load(dir.filePath("nowhere/tables.ini"));
    EXPECT_FALSE(schema.IsRequiredField("orders", "number"));
    EXPECT_FALSE(schema.IsDictionaryTable("cities"));
    EXPECT_EQ(schema.NumberFormatOf("orders", "price"), "0.00");
    EXPECT_EQ(schema.FieldAffix("orders", "price", 1), "");
    EXPECT_EQ(schema.TablesOfFieldList("a", "b.x,c.y"), QStringList({"b", "c"}));
}

} // namespace
