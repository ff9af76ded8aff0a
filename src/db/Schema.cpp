/*
 * Reads the builder's ini file, in which each section is a table and the first character of each
 * key marks the kind of field. From it, produces CREATE TABLE statements for SQLite or MySQL and
 * an in-memory Schema of fields and calculated expressions. Schema::FromIni scans the file once
 * and indexes the fields by case-folded table and field. Lookups of required fields, dictionary
 * tables, number masks, affixes and currency formats instead build an IniFile from the stored path
 * on every call. The free functions take an IniFile, and the Schema methods of the same names wrap
 * them.
 */
#include "db/Schema.h"

#include "db/SqlDialect.h"
#include "db/SqlLiterals.h"
#include "util/IniFile.h"

#include <algorithm>

namespace {

const QLatin1String kIsDictionary("isdictionary");
const QLatin1String kRecordCount("record_count");
// Used as the type or link target of a key whose value is empty.
const QLatin1String kError("ERROR");

bool sameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString valueOr(const QString &value, const QString &whenEmpty) { return value.isEmpty() ? whenEmpty : value; }

// Column type of a "_" or "-" field. The builder writes the known names in capitals; other
// spellings of them are taken as the same type, any other text goes to the database as is.
} // namespace

QString SchemaColumnType(const QString &declared, bool isMySQL)
{
    // Matching ignores case, but TEXT, INTEGER and REAL come back upper-cased, while an unknown
    // type returns as declared, e.g. varchar(20) stays as written.
    const QString t = declared.toUpper();
    if (t == QLatin1String("TEXT") || t == QLatin1String("INTEGER") || t == QLatin1String("REAL"))
        return t;
    if (t == QLatin1String("CURRENCY"))
        return QStringLiteral("REAL");
    if (t == QLatin1String("BOOLEAN"))
        return QStringLiteral("INTEGER");
    // SQLite stores dates and times as TEXT; MySQL gets its own temporal types.
    if (t == QLatin1String("DATE") || t == QLatin1String("TIME") || t == QLatin1String("DATETIME"))
        return isMySQL ? t : QStringLiteral("TEXT");
    if (t == QLatin1String("IMAGE") || t == QLatin1String("FILE"))
        // LONGBLOB: a MEDIUMBLOB stops at 16 MB, and files of a record are often bigger.
        return isMySQL ? QStringLiteral("LONGBLOB") : QStringLiteral("BLOB");
    return declared;
}

namespace {

bool isLinkMarker(QChar c)
{
    // '+' and '~' make the link column NOT NULL, '^' and '~' add ON DELETE CASCADE, and '>' adds
    // neither.
    return c == QLatin1Char('>') || c == QLatin1Char('+') || c == QLatin1Char('^') || c == QLatin1Char('~');
}

QString createTableSQL(const IniFile &ini, const QString &table, bool isMySQL)
{
    // q quotes names in the dialect's quote character; b is always the backtick, used for MySQL
    // constraint names.
    const QString q = SqlQuoteChar(isMySQL);
    const QString b = QStringLiteral("`");
    // Optional columns say NULL explicitly only in MySQL; SQLite leaves them bare.
    const QString nullable = isMySQL ? QStringLiteral(" NULL") : QString();
    const QString notNull = QStringLiteral(" NOT NULL");
    const auto entries = ini.entries(table);

    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + q + table + q;
    // Every table gets an auto-increment integer id as primary key, ahead of the ini's fields.
    sql += isMySQL ? QStringLiteral(" (id INTEGER NOT NULL PRIMARY KEY AUTO_INCREMENT")
                   : QStringLiteral(" (id INTEGER PRIMARY KEY ASC AUTOINCREMENT");

    // Keys are handled in ini order; the first character chooses the kind of column and the rest
    // is its name. Keys with other first characters, such as '%' or '@', add no column.
    for (const auto &[key, value] : entries) {
        if (key.isEmpty())
            continue;
        const QChar marker = key[0];
        const QString field = key.mid(1);
        // '_' is an optional and '-' a required data column, and an empty type means INTEGER.
        // Example: -price=CURRENCY gives a REAL NOT NULL column named price.
        if (marker == QLatin1Char('_') || marker == QLatin1Char('-')) {
            const QString declared = valueOr(value, QStringLiteral("INTEGER"));
            const QString column = SchemaColumnType(declared, isMySQL);
            const QString nullClause = marker == QLatin1Char('-') ? notNull : nullable;
            // Defaults are written into the text; quotes in them are escaped so that the
            // table is still created.
            const QString def = ini.readString(table, QLatin1Char('@') + field);
            QString defaultClause;
            if (!def.isEmpty()) {
                // Only TEXT as declared, and BLOB, which occurs only in SQLite, get a quoted
                // default; other defaults go in bare, e.g. @qty=5 gives DEFAULT 5.
                if (sameText(declared, QStringLiteral("TEXT")) || column == QLatin1String("BLOB"))
                    defaultClause = QStringLiteral(" DEFAULT '") + SqlEscape(def, isMySQL) + QLatin1Char('\'');
                else
                    defaultClause = QStringLiteral(" DEFAULT ") + def;
                // MySQL does not accept a literal default on TEXT or BLOB columns, so there the
                // clause is dropped.
                if (isMySQL && (column == QLatin1String("TEXT") || column == QLatin1String("LONGBLOB")))
                    defaultClause.clear();
            }
            sql += QStringLiteral(", ") + q + field + q + QLatin1Char(' ') + column + nullClause + defaultClause;
            // File and image columns get a companion name_filename TEXT column with the same
            // nullability; only in SQLite does it take the same default.
            if (column == QLatin1String("BLOB"))
                sql += QStringLiteral(", ") + q + field + QStringLiteral("_filename") + q + QStringLiteral(" TEXT")
                    + nullClause + defaultClause;
            else if (column == QLatin1String("LONGBLOB"))
                sql += QStringLiteral(", ") + q + field + QStringLiteral("_filename") + q + QStringLiteral(" TEXT")
                    + nullClause;
        } else if (isLinkMarker(marker)) {
            const bool required = marker == QLatin1Char('+') || marker == QLatin1Char('~');
            // A link default is always quoted as text.
            const QString def = ini.readString(table, QLatin1Char('@') + field);
            const QString defaultClause =
                def.isEmpty() ? QString() : QStringLiteral(" DEFAULT '") + SqlEscape(def, isMySQL) + QLatin1Char('\'');
            sql += QStringLiteral(", ") + q + field + q + QStringLiteral(" INTEGER") + (required ? notNull : nullable)
                + defaultClause;
        } else if (marker == QLatin1Char('*')) {
            // '*' adds a plain INTEGER column with no null clause and no default.
            sql += QStringLiteral(", ") + q + field + q + QStringLiteral(" INTEGER");
        }
    }

    // Foreign keys after all columns, in key order.
    for (const auto &[key, value] : entries) {
        // A second pass over only the link keys, so every constraint follows all column
        // definitions.
        if (key.isEmpty() || !isLinkMarker(key[0]))
            continue;
        const QChar marker = key[0];
        const QString field = key.mid(1);
        // A link with no target references a table named ERROR.
        const QString target = valueOr(value, kError);
        const bool cascade = marker == QLatin1Char('^') || marker == QLatin1Char('~');
        // SQLite constraints are unnamed. MySQL ones are named table_field in backticks; '^' and
        // '~' add ON DELETE CASCADE in both dialects.
        if (!isMySQL) {
            sql += QStringLiteral(", FOREIGN KEY(") + field + QStringLiteral(") REFERENCES ") + q + target + q
                + QStringLiteral("(id)");
            if (cascade)
                sql += QStringLiteral(" ON DELETE CASCADE");
        } else if (!cascade) {
            sql += QStringLiteral(", CONSTRAINT ") + b + table + QLatin1Char('_') + field + b
                + QStringLiteral(" FOREIGN KEY(") + b + field + b + QStringLiteral(") REFERENCES ") + b + target + b
                + QStringLiteral("(id)");
        } else {
            sql += QStringLiteral(", CONSTRAINT ") + b + table + QLatin1Char('_') + field + b
                + QStringLiteral(" FOREIGN KEY(") + field + QStringLiteral(") REFERENCES ") + b + target + b
                + QStringLiteral("(id) ON DELETE CASCADE");
        }
    }

    // utf8mb4, not the three-byte utf8: the latter refuses any character beyond the BMP
    // (emoji, rarer scripts), so such text could never be stored.
    sql += isMySQL ? QStringLiteral(") ENGINE=INNODB DEFAULT CHARACTER SET=utf8mb4;") : QStringLiteral(");");
    return sql;
}

// The stored expression with its line-break and equals-sign stand-ins replaced.
QString plainExpression(QString expr)
{
    // The literal four characters backslash, r, backslash, n become one space, and ^equally^
    // becomes '='.
    expr.replace(QLatin1String("\\r\\n"), QLatin1String(" "));
    expr.replace(QLatin1String("^equally^"), QLatin1String("="));
    return expr;
}

// The masks only make sense up to a few dozen decimals; a larger "@3" in a damaged file
// must not build a mask of billions of zeros.
constexpr int kMaxDecimals = 64;

} // namespace

QStringList CreateTablesSQL(const IniFile &ini, bool isMySQL, const QString &table)
{
    // One statement per section, in section order. A non-empty table keeps only the section that
    // matches it ignoring case; an unknown name gives an empty list.
    QStringList r;
    for (const QString &section : ini.sections()) {
        if (!table.isEmpty() && !sameText(section, table))
            continue;
        r.append(createTableSQL(ini, section, isMySQL));
    }
    return r;
}

QStringList CreateTablesSQL(const QString &iniPath, bool isMySQL, const QString &table)
{
    return CreateTablesSQL(IniFile(iniPath), isMySQL, table);
}

Schema Schema::FromIni(const IniFile &ini, const QString &iniPath)
{
    Schema s;
    s.m_iniPath = iniPath;
    for (const QString &table : ini.sections()) {
        for (const auto &[key, rawValue] : ini.entries(table)) {
            // Exactly this spelling: other spellings are ordinary keys without a marker.
            if (key == kIsDictionary || key.startsWith(QLatin1Char('@')))
                continue;
            // Empty values read as ERROR, as for link targets.
            const QString value = valueOr(rawValue, kError);
            // An empty key has no marker and is stored as a field with an empty name.
            const QChar marker = key.isEmpty() ? QChar() : key[0];
            QString field = key;
            QString type = value;
            // The marker is stripped only for these eight characters; other keys keep their first
            // character as part of the field name.
            if (QStringView(u"_->^~+*%").contains(marker) && !key.isEmpty())
                field = key.mid(1);
            // A '%' field is calculated: its value is the expression, and its type reads CALC.
            // Link fields read INTEGER, and all other fields keep the value as their type.
            if (marker == QLatin1Char('%')) {
                s.m_calculated.push_back({table + QLatin1Char('.') + field, table, field, value});
                type = QStringLiteral("CALC");
            } else if (isLinkMarker(marker)) {
                type = QStringLiteral("INTEGER");
            }
            // m_fields keeps ini order, repeats included. m_firstOf maps each case-folded key to
            // the first index, and m_ofTable lists each table's indexes in order.
            const qsizetype index = qsizetype(s.m_fields.size());
            s.m_fields.push_back({table, field, type});
            const QString k = Schema::key(table, field);
            if (!s.m_firstOf.contains(k)) // a repeated field answers with its first entry
                s.m_firstOf.insert(k, index);
            s.m_ofTable[table.toCaseFolded()].append(index);
        }
    }
    return s;
}

Schema Schema::Load(const QString &iniPath) { return FromIni(IniFile(iniPath), iniPath); }

QString Schema::key(const QString &table, const QString &field)
{
    // Case-folded with '=' between, so key("Orders","Total") equals key("ORDERS","total").
    return table.toCaseFolded() + QLatin1Char('=') + field.toCaseFolded();
}

const Schema::Field *Schema::find(const QString &table, const QString &field) const
{
    const auto it = m_firstOf.constFind(key(table, field));
    // Null when no entry matches; otherwise the first entry for that table and field.
    return it == m_firstOf.cend() ? nullptr : &m_fields[size_t(*it)];
}

QStringList Schema::fieldEntries() const
{
    QStringList r;
    // Entries read table=field=type, in ini order, repeats included.
    for (const Field &f : m_fields)
        r << f.table + QLatin1Char('=') + f.field + QLatin1Char('=') + f.type;
    return r;
}

QStringList Schema::calculatedEntries() const
{
    QStringList r;
    for (const Calculated &c : m_calculated)
        r << c.name + QLatin1Char('=') + c.expression;
    return r;
}

bool Schema::FieldExists(const QString &table, const QString &field) const { return find(table, field) != nullptr; }

QString Schema::SchemaFieldType(const QString &table, const QString &field) const
{
    const Field *f = find(table, field);
    if (!f)
        return QString();
    // Only the exact lower-case spelling record_count reports COUNTER; its stored value is the
    // counter start that CounterStart reads.
    if (f->field == kRecordCount)
        return QStringLiteral("COUNTER");
    return f->type;
}

QString Schema::QualifiedFieldList(const QString &table, const SqlDialect &dialect, bool fileBytes) const
{
    const QString q = dialect.quoteChar();
    const QString prefix = q + table + q + QLatin1Char('.') + q;
    QString r;
    // The caller's table name is case-folded to find the fields, but written as given into each
    // quoted table.column, in ini order, comma-separated.
    for (qsizetype i : m_ofTable.value(table.toCaseFolded())) {
        const Field &e = m_fields[size_t(i)];
        // FILE bytes are listed only when fileBytes is set, but FILE and IMAGE fields always add
        // their _filename column. Example: a FILE field doc without fileBytes gives only the
        // doc_filename column.
        if (fileBytes || !sameText(e.type, QStringLiteral("FILE")))
            r += prefix + e.field + q + QLatin1Char(',');
        if (sameText(e.type, QStringLiteral("FILE")) || sameText(e.type, QStringLiteral("IMAGE")))
            r += prefix + e.field + QStringLiteral("_filename") + q + QLatin1Char(',');
    }
    // The trailing comma is removed; a table with no fields gives an empty string.
    if (r.endsWith(QLatin1Char(',')))
        r.chop(1);
    return r;
}

int Schema::CounterStart(const QString &table) const
{
    const Field *f = find(table, kRecordCount);
    // A missing record_count entry gives 0.
    return f ? StrToIntDef(f->type, 0) : 0;
}

bool Schema::IsCalculatedField(const QString &tableDotField) const
{
    // An exact, case-sensitive comparison with table.field as spelled in the ini.
    return std::any_of(m_calculated.cbegin(), m_calculated.cend(),
                       [&](const Calculated &c) { return c.name == tableDotField; });
}

QString Schema::CalculatedFieldExpr(const QString &table, const QString &field) const
{
    // Also case-sensitive. The expression comes back in parentheses so it can be embedded in a
    // larger SQL expression, e.g. a*b gives (a*b); an unknown field gives an empty string.
    const QString name = table + QLatin1Char('.') + field;
    for (const Calculated &c : m_calculated)
        if (c.name == name)
            return QLatin1Char('(') + plainExpression(c.expression) + QLatin1Char(')');
    return QString();
}

QString Schema::ExpandCalculatedFields(const QString &list, bool withTable, const SqlDialect &dialect) const
{
    const QString q = dialect.quoteChar();
    // An item is replaced when it equals, ignoring case, the quoted table.field of a calculated
    // field, either alone or with the alias AS followed by the quoted table.field.
    QStringList items = list.split(QLatin1Char(','));
    for (QString &item : items) {
        for (const Calculated &c : m_calculated) {
            const QString plain = q + c.table + q + QLatin1Char('.') + q + c.field + q;
            const QString aliased = plain + QStringLiteral(" AS ") + q + c.table + QLatin1Char('.') + c.field + q;
            if (!sameText(item, plain) && !sameText(item, aliased))
                continue;
            QString expr = plainExpression(c.expression);
            // An empty expression, or one that was only a line break, becomes a quoted space so
            // the select still yields a column.
            if (expr.isEmpty() || expr == QLatin1String(" "))
                expr = QStringLiteral("' '");
            // Example: for Orders.total with withTable, the item becomes the expression followed
            // by AS 'Orders.total'; without withTable, AS 'total'. The first matching calculated
            // field wins.
            item = expr + QStringLiteral(" AS '") + (withTable ? c.table + QLatin1Char('.') + c.field : c.field)
                + QLatin1Char('\'');
            break;
        }
    }
    // Items that match nothing stay as they were. A trailing comma, left by an empty last item, is
    // removed.
    QString r = items.join(QLatin1Char(','));
    if (r.endsWith(QLatin1Char(',')))
        r.chop(1);
    return r;
}

QStringList Schema::TablesOfFieldList(const QString &mainTable, const QString &list) const
{
    QStringList tables;
    for (const QString &item : list.split(QLatin1Char(','))) {
        if (item.isEmpty())
            continue;
        // An item's table is the text before its first dot; an item without a dot counts whole as
        // a table name.
        const QString table = item.left(item.indexOf(QLatin1Char('.')));
        if (sameText(table, mainTable))
            continue;
        // Repeats are dropped ignoring case, keeping the first spelling seen.
        const bool known =
            std::any_of(tables.cbegin(), tables.cend(), [&](const QString &t) { return sameText(t, table); });
        if (!known)
            tables.append(table);
    }
    // Sorted alphabetically ignoring case before the dictionary tables are moved towards the end.
    std::sort(tables.begin(), tables.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Dictionary (lookup) tables are joined after the others.
    const IniFile ini(m_iniPath);
    for (qsizetype i = 0; i < tables.size(); ++i)
        if (::IsDictionaryTable(ini, tables[i]))
            tables.swapItemsAt(i, tables.size() - 1);
    return tables;
}

bool Schema::IsRequiredField(const QString &table, const QString &field) const
{
    // These wrappers build a new IniFile from the path given at load on every call, instead of
    // reading from the indexed fields.
    return ::IsRequiredField(IniFile(m_iniPath), table, field);
}

bool Schema::IsDictionaryTable(const QString &table) const { return ::IsDictionaryTable(IniFile(m_iniPath), table); }

QString Schema::NumberFormatOf(const QString &table, const QString &field) const
{
    return ::NumberFormatOf(IniFile(m_iniPath), table, field);
}

QString Schema::FieldAffix(const QString &table, const QString &field, int n) const
{
    return ::FieldAffix(IniFile(m_iniPath), table, field, n);
}

CurrencyFormat Schema::CurrencyFormatOf(const QString &table, const QString &field) const
{
    return ::CurrencyFormatOf(IniFile(m_iniPath), table, field);
}

QString Schema::CurrencyDisplayText(double value, const QString &table, const QString &field) const
{
    return ::CurrencyDisplayText(value, CurrencyFormatOf(table, field));
}

bool IsRequiredField(const IniFile &ini, const QString &table, const QString &field)
{
    // Required means a '-', '~' or '+' key exists for the field; '_', '>' and '^' fields are
    // optional.
    return ini.hasKey(table, QLatin1Char('-') + field) || ini.hasKey(table, QLatin1Char('~') + field)
        || ini.hasKey(table, QLatin1Char('+') + field);
}

// The isdictionary key read as a boolean; false when it is missing.
bool IsDictionaryTable(const IniFile &ini, const QString &table) { return ini.readBool(table, kIsDictionary, false); }

QString NumberFormatOf(const IniFile &ini, const QString &table, const QString &field)
{
    // Decimals come from @3 plus the field name, 2 when missing, capped at 64; grouping comes from
    // @4. Example: 3 decimals with grouping give #,##0.000, and 0 decimals without grouping give
    // 0.
    const int decimals = std::min(ini.readInteger(table, QStringLiteral("@3") + field, 2), kMaxDecimals);
    const bool thousands = ini.readBool(table, QStringLiteral("@4") + field, false);
    QString mask = QStringLiteral("0");
    if (decimals > 0)
        mask += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    if (thousands)
        mask.prepend(QStringLiteral("#,##"));
    return mask;
}

QString FieldAffix(const IniFile &ini, const QString &table, const QString &field, int n)
{
    // Read from '@', then n, then the field name, e.g. n 1 and field price read the key @1price.
    QString text = ini.readString(table, QLatin1Char('@') + QString::number(n) + field);
    // The builder wraps the text as "( ... )" so that its surrounding spaces survive the ini
    // file, which trims values.
    if (text.size() > 4) {
        if (text.startsWith(QLatin1String("\"(")))
            text.remove(0, 2);
        const qsizetype close = text.indexOf(QLatin1String(")\""));
        if (close >= 0 && close + 2 == text.size())
            text.chop(2);
    }
    return text;
}
