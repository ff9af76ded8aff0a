#pragma once
// The project's schema file tables.ini: CREATE TABLE statements for both dialects, and the
// Schema that actions, grids and controls query.
//
// Each section is a table; each key is a kind marker plus the field name:
//   "_" field, "-" required field (value: type name), ">" / "+" link (value: linked table),
//   "^" / "~" link with cascade delete ("+", "~" required), "*" counter record_count
//   (value: start value), "%" calculated field (value: SQL expression), "@" default value,
//   "@1" / "@2" text before / after a CURRENCY value, "@3" its decimals, "@4" its thousands
//   separators, and the key "isdictionary".
// A key with an empty value counts as missing: a field type becomes INTEGER, a linked table
// and a schema-list value "ERROR".
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class IniFile;

// Statements for every section in file order, or only for `table` (any letter case).
// The path form reads the file; a missing file gives no statements. Callers above the
// database layer ask their dialect (SqlDialect::createTables).
QStringList CreateTablesSQL(const IniFile &ini, bool isMySQL, const QString &table = QString());
QStringList CreateTablesSQL(const QString &iniPath, bool isMySQL, const QString &table = QString());
// The column type of a "_" or "-" field's declared type.
QString SchemaColumnType(const QString &declared, bool isMySQL);

struct CurrencyFormat;
class SqlDialect;

// The project's schema, read once from tables.ini at start-up: its fields with their types
// ("CALC" for calculated fields, "INTEGER" for links) and its calculated fields' expressions.
// Field lookups are hashed. Table and field names compare without regard to case unless the
// comment says otherwise.
class Schema {
public:
    Schema() = default;
    // The schema of the file at `iniPath`; a missing file gives an empty schema.
    static Schema Load(const QString &iniPath);
    // The schema of an ini already read; `iniPath` is what the file-reading queries read.
    static Schema FromIni(const IniFile &ini, const QString &iniPath = QString());

    const QString &iniPath() const { return m_iniPath; }
    bool isEmpty() const { return m_fields.empty(); }
    // The fields as "table=field=type" and the calculated fields as "table.field=expression",
    // in file order.
    QStringList fieldEntries() const;
    QStringList calculatedEntries() const;

    bool FieldExists(const QString &table, const QString &field) const;
    // The type text of the first matching entry; "COUNTER" when that entry's field is spelled
    // exactly record_count; empty when there is none.
    QString SchemaFieldType(const QString &table, const QString &field) const;
    // Q"table".Q"field" for every field of the table (plus "_filename" columns of FILE and
    // IMAGE fields), comma-separated. Without `fileBytes` the bytes of FILE fields are left
    // out (their "_filename" stays): a record form reads a stored file only when it is opened.
    QString QualifiedFieldList(const QString &table, const SqlDialect &dialect, bool fileBytes = true) const;
    // The start value of the table's record_count counter; 0 when none or not a number.
    int CounterStart(const QString &table) const;
    // `tableDotField` is "table.field", compared exactly (case counts).
    bool IsCalculatedField(const QString &tableDotField) const;
    // "(" + expression + ")" of the calculated field table.field (exact case), or empty.
    QString CalculatedFieldExpr(const QString &table, const QString &field) const;
    // Replaces the items Q"T".Q"F" (or with " AS " Q"T.F") of a comma list of select items
    // that name calculated fields by "expression AS 'T.F'" (withTable) or "expression AS 'F'".
    QString ExpandCalculatedFields(const QString &list, bool withTable, const SqlDialect &dialect) const;
    // The tables other than `mainTable` named in a comma list of "table.field" items, sorted,
    // without repeats, dictionary tables moved towards the end (reads tables.ini).
    QStringList TablesOfFieldList(const QString &mainTable, const QString &list) const;

    // Queries that read tables.ini each time they are called, as the builder's files may
    // hold keys the lists leave out.
    bool IsRequiredField(const QString &table, const QString &field) const;
    bool IsDictionaryTable(const QString &table) const;
    // "0", "0.00", "#,##0.00", ...: the FormatFloat mask of a CURRENCY field.
    QString NumberFormatOf(const QString &table, const QString &field) const;
    // Text shown before (n = 1) or after (n = 2) a CURRENCY value, without its "( ... )" wrapping.
    QString FieldAffix(const QString &table, const QString &field, int n) const;
    CurrencyFormat CurrencyFormatOf(const QString &table, const QString &field) const;
    // prefix + value with the field's mask and the user's separators + suffix.
    QString CurrencyDisplayText(double value, const QString &table, const QString &field) const;

private:
    struct Field {
        QString table;
        QString field;
        QString type;
    };
    struct Calculated {
        QString name; // "table.field", exact case
        QString table;
        QString field;
        QString expression;
    };
    static QString key(const QString &table, const QString &field);
    const Field *find(const QString &table, const QString &field) const;

    QString m_iniPath;
    std::vector<Field> m_fields;                // file order
    QHash<QString, qsizetype> m_firstOf;        // folded "table=field" -> first entry
    QHash<QString, QList<qsizetype>> m_ofTable; // folded table -> its entries in order
    std::vector<Calculated> m_calculated;
};

// The file-reading queries on an ini already read, for callers that format many values of one field.
bool IsRequiredField(const IniFile &ini, const QString &table, const QString &field);
bool IsDictionaryTable(const IniFile &ini, const QString &table);
QString NumberFormatOf(const IniFile &ini, const QString &table, const QString &field);
QString FieldAffix(const IniFile &ini, const QString &table, const QString &field, int n);
