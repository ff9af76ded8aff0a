#pragma once
// The project's schema file tables.ini: CREATE TABLE statements for both dialects, and the
// in-memory lists (G().SchemaFields "table=field=type", G().CalculatedFields
// "table.field=expression") that actions, grids and controls query.
//
// Each section is a table; each key is a kind marker plus the field name:
//   "_" field, "-" required field (value: type name), ">" / "+" link (value: linked table),
//   "^" / "~" link with cascade delete ("+", "~" required), "*" counter record_count
//   (value: start value), "%" calculated field (value: SQL expression), "@" default value,
//   "@1" / "@2" text before / after a CURRENCY value, "@3" its decimals, "@4" its thousands
//   separators, and the key "isdictionary".
// A key with an empty value counts as missing: a field type becomes INTEGER, a linked table
// and a schema-list value "ERROR".
#include <QString>
#include <QStringList>

class IniFile;

// ProjectFolder + "tables.ini": the file the queries that read the file each time use.
QString SchemaIniPath();

// Statements for every section in file order, or only for `table` (any letter case).
// The path form reads the file; a missing file gives no statements.
QStringList CreateTablesSQL(const IniFile &ini, bool isMySQL, const QString &table = QString());
QStringList CreateTablesSQL(const QString &iniPath, bool isMySQL, const QString &table = QString());

// The two lists LoadSchema fills, built from an ini.
struct SchemaLists {
    QStringList SchemaFields;
    QStringList CalculatedFields;
};
SchemaLists BuildSchemaLists(const IniFile &ini);
// Replaces G().SchemaFields and G().CalculatedFields with the lists of the file at `iniPath`.
void LoadSchema(const QString &iniPath);

// Queries of the loaded lists. Table and field names compare without regard to case unless
// the comment says otherwise.
bool FieldExists(const QString &table, const QString &field);
// The type text of the first matching entry; "COUNTER" when that entry's field is spelled
// exactly record_count; empty when there is none.
QString SchemaFieldType(const QString &table, const QString &field);
// q"table".q"field" for every field of the table (plus "_filename" columns of FILE and IMAGE
// fields), comma-separated. An empty quote means G().QuoteChar.
QString QualifiedFieldList(const QString &table, const QString &quote = QString());
// The start value of the table's record_count counter; 0 when none or not a number.
int CounterStart(const QString &table);
// `tableDotField` is "table.field", compared exactly (case counts).
bool IsCalculatedField(const QString &tableDotField);
// "(" + expression + ")" of the calculated field table.field (exact case), or empty.
QString CalculatedFieldExpr(const QString &table, const QString &field);
// Replaces the items q"T".q"F" (or with " AS " q"T.F"q) of a comma list of select items that
// name calculated fields by "expression AS 'T.F'" (withTable) or "expression AS 'F'".
// An empty quote means G().QuoteChar.
QString ExpandCalculatedFields(const QString &list, bool withTable, const QString &quote = QString());
// The tables other than `mainTable` named in a comma list of "table.field" items, sorted,
// without repeats, dictionary tables moved towards the end (reads tables.ini).
QStringList TablesOfFieldList(const QString &mainTable, const QString &list);

// Queries that read tables.ini (SchemaIniPath()) each time they are called.
bool IsRequiredField(const QString &table, const QString &field);
bool IsDictionaryTable(const QString &table);
// "0", "0.00", "#,##0.00", ...: the FormatFloat mask of a CURRENCY field.
QString NumberFormatOf(const QString &table, const QString &field);
// Text shown before (n = 1) or after (n = 2) a CURRENCY value, without its "( ... )" wrapping.
QString FieldAffix(const QString &table, const QString &field, int n);

// The same from an ini already read, for callers that format many values of one field.
bool IsRequiredField(const IniFile &ini, const QString &table, const QString &field);
bool IsDictionaryTable(const IniFile &ini, const QString &table);
QString NumberFormatOf(const IniFile &ini, const QString &table, const QString &field);
QString FieldAffix(const IniFile &ini, const QString &table, const QString &field, int n);
