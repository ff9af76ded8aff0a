// Text builders of the lookup combo box: the listed table, the fields of a template, the
// display text of a record, and the exact statements in both dialects.
#include "controls/ComboSql.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "util/IniFile.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace ComboSql;

TEST(ComboSql, ForeignKeyNamesTheListedTableAndTheKeyColumns)
{
    // Each row is a foreign-key text and the four names derived from it. The derived part is
    // everything after the first dot, as the short name "b.id_c" of "a.b.id_c" shows. A text
    // without a dot is taken whole, so "clients" is its own short name.
    struct Case {
        const char *foreignKey;
        const char *table, *shortName, *childKey, *linkedColumn;
    } cases[] = {
        {"orders.id_clients2", "clients", "id_clients2", "id_clients2", "id_clients2"},
        {"orders.id_clients12", "clients", "id_clients12", "id_clients12", "id_clients12"},
        {"orders.id_clients123", "clients1", "id_clients123", "id_clients123", "id_clients123"},
        {"orders.id_towns", "towns", "id_towns", "id_towns", "id_towns"},
        {"clients.id", "clients", "id", "id_id", "id_clients"},
        {"clients.ID", "clients", "ID", "id_ID", "id_clients"},
        {"clients", "clients", "clients", "id_clients", "id_clients"},
        {"a.b.id_c", "d_c", "b.id_c", "id_b.id_c", "b.id_c"},
        {"", "", "", "id_", "id_"},
    };
    for (const Case &c : cases) {
        const QString fk = QString::fromUtf8(c.foreignKey);
        // The expected table is the short name without its id_ prefix, with at most two trailing
        // digits dropped: id_clients2 and id_clients12 both list clients, while id_clients123
        // lists clients1.
        EXPECT_EQ(TableName(fk), QString::fromUtf8(c.table)) << c.foreignKey;
        EXPECT_EQ(ForeignKeyShort(fk), QString::fromUtf8(c.shortName)) << c.foreignKey;
        // A short name that already starts with id_ is its own child key, so orders.id_towns gives
        // id_towns. Any other short name gets id_ in front, keeping its case: clients.id gives
        // id_id and clients.ID gives id_ID.
        EXPECT_EQ(ChildKeyColumn(fk), QString::fromUtf8(c.childKey)) << c.foreignKey;
        // For a short name without id_, the linked column falls back to id_ plus the table, so
        // both clients.id and clients.ID give id_clients.
        EXPECT_EQ(LinkedParentColumn(fk), QString::fromUtf8(c.linkedColumn)) << c.foreignKey;
    }
}

TEST(ComboSql, TemplatesListTheirFieldsAndFillEveryPlaceholder)
{
    // fields is what FieldList must return for dbField, values are the record's columns in that
    // order, and text is what the display function built by EntryText makes of them.
    struct Case {
        const char *dbField;
        QStringList fields;
        QStringList values;
        const char *text;
    } cases[] = {
        {"name", {"name"}, {"Kyiv"}, "Kyiv"},
        {"{last} {first}", {"last", "first"}, {"Shevchenko", "Taras"}, "Shevchenko Taras"},
        {"{last}, {FIRST} ({Last})", {"last", "FIRST", "Last"}, {"Lesya", "Ukrainka", "x"}, "Lesya, Ukrainka (Lesya)"},
        {"{a}{b", {"a"}, {"1"}, "1{b"},
        {"}{a}", {}, {}, "}{a}"},
        {"{last} {first}", {"last", "first"}, {"", "Ivan"}, " Ivan"}, // a NULL field
        // A value that looks like a placeholder is shown as it is.
        {"{last} {first}", {"last", "first"}, {"{first}", "Ivan"}, "{first} Ivan"},
    };
    for (const Case &c : cases) {
        const QString dbField = QString::fromUtf8(c.dbField);
        EXPECT_EQ(FieldList(dbField), c.fields) << c.dbField;
        // EntryText returns a function, which is called here with the row's values. FieldList
        // keeps {last} and {Last} as separate entries, yet in the third row {Last} is filled with
        // the value of last. The third value, x, never appears in the text.
        EXPECT_EQ(EntryText(dbField, FieldList(dbField))(c.values), QString::fromUtf8(c.text)) << c.dbField;
    }
}

TEST(ComboSql, StatementsOfBothDialects)
{
    IniFile ini;
    // The prefixes give each column its kind in the schema; full, marked %, is an expression.
    // Below, full is selected as "expression AS 'full'" instead of as a table-qualified column.
    ini.loadFromData("[people]\n-last=TEXT\n-first=TEXT\n_age=INTEGER\n%full=last || ' ' || first\n");
    const Schema schema = Schema::FromIni(ini);
    // d turns the flag each builder receives into a dialect: false is SQLite, which quotes names
    // in double quotes, and true is MySQL, which uses backticks.
    auto d = [&](bool my) -> const SqlDialect & { return my ? MysqlDialect() : SqliteDialect(); };
    struct Case {
        const char *what;
        std::function<QString(bool)> build;
        const char *sqlite;
        const char *mysql;
    } cases[] = {
        {"plain field", [&](bool my) { return UpdateStatement("towns", "title", QString(), false, d(my), schema); },
         R"(SELECT id, "towns"."title" FROM "towns")", "SELECT id, `towns`.`title` FROM `towns`"},
        {"template, filter and sort",
         [&](bool my) { return UpdateStatement("people", "{last} {first}", "age > 18", true, d(my), schema); },
         R"(SELECT id, "people"."last","people"."first" FROM "people" WHERE age > 18 ORDER BY "people"."last","people"."first")",
         "SELECT id, `people`.`last`,`people`.`first` FROM `people` WHERE age > 18 ORDER BY "
         "`people`.`last`,`people`.`first`"},
        {"calculated field sorts by its alias",
         [&](bool my) { return UpdateStatement("people", "{full} {age}", QString(), true, d(my), schema); },
         R"(SELECT id, last || ' ' || first AS 'full',"people"."age" FROM "people" ORDER BY "full","people"."age")",
         "SELECT id, last || ' ' || first AS 'full',`people`.`age` FROM `people` ORDER BY `full`,`people`.`age`"},
        {"child of a parent's choice",
         [&](bool my) {
             // ChildKeyColumn("addr.countries") gives id_countries, because countries does not
             // begin with id_. The parent's chosen id 7 is put before the filter, joined with AND.
             return ChildStatement("cities", "name", "big=1", true, ChildKeyColumn("addr.countries"), 7, d(my), schema);
         },
         R"(SELECT id, "cities"."name" FROM "cities" WHERE id_countries=7 AND big=1 ORDER BY "cities"."name")",
         "SELECT id, `cities`.`name` FROM `cities` WHERE id_countries=7 AND big=1 ORDER BY `cities`.`name`"},
        {"child of a parent with nothing chosen, calculated fields not sorted",
         [&](bool my) { return ChildStatement("people", "full", QString(), true, "id_towns", -1, d(my), schema); },
         "SELECT id, last || ' ' || first AS 'full' FROM \"people\" WHERE id_towns=-1",
         "SELECT id, last || ' ' || first AS 'full' FROM `people` WHERE id_towns=-1"},
        {"linked-value lookup",
         [&](bool my) { return LinkedLookupStatement(LinkedParentColumn("addr.id_cities"), "streets", 42, d(my)); },
         R"(SELECT id_cities FROM "streets" WHERE id=42)", "SELECT id_cities FROM `streets` WHERE id=42"},
    };
    // Each builder runs once per dialect, and only the quoting of names differs. The alias of a
    // calculated field stays in single quotes in both. A sorted UpdateStatement orders a
    // calculated field by its alias quoted as a name, while ChildStatement leaves calculated
    // fields out of ORDER BY.
    for (const Case &c : cases) {
        EXPECT_EQ(c.build(false), QString::fromUtf8(c.sqlite)) << c.what;
        EXPECT_EQ(c.build(true), QString::fromUtf8(c.mysql)) << c.what;
    }
}

} // namespace
