/*
 * Builds the SQL that a grid or tree view runs to search. GridTableOf reduces the general table
 * name, GridSelectList makes the select list, and JoinSearchTables adds a LEFT OUTER JOIN for each
 * other table the controls and columns reach. BuildGridSearchSql or BuildTreeViewSql then
 * assembles SELECT DISTINCT with WHERE, ORDER BY and LIMIT. The remaining functions each produce
 * the one condition a kind of search control adds. An empty string from any of them means no
 * condition, and BuildGridSearchSql skips empty conditions so no AND or WHERE is left hanging.
 */
#include "controls/GridSearchSql.h"

#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/SqlLiterals.h"

namespace {

// A raw double quote for the link column aliases such as "n.id_m". The alias is one name holding a
// dot, written directly and not through dialect.quote.
const QString DQ = QStringLiteral("\"");

} // namespace

// A name without a dot is returned unchanged. Otherwise it keeps the part after the dot, drops its
// first three characters, and drops up to two trailing digits 1..9. For example, "x.abcItems2"
// becomes "abcItems2", then "Items2", then "Items".
QString GridTableOf(const QString &generalTable)
{
    const qsizetype dot = generalTable.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return generalTable;
    QString t = generalTable.mid(dot + 1).mid(3);
    // Only 1..9 are stripped: "x.abcItems10" stays "Items10", because the last character is '0' on
    // both passes.
    for (int i = 0; i < 2; ++i)
        if (!t.isEmpty() && t.back() >= QLatin1Char('1') && t.back() <= QLatin1Char('9'))
            t.chop(1);
    return t;
}

SearchJoins JoinSearchTables(const QString &table, const QStringList &controlEntries, const QString &listFields,
                             const SqlDialect &dialect, const Schema &schema)
{
    SearchJoins out;
    // Tables to join: those of the search controls, then those of the columns.
    QString entries;
    for (const QString &e : controlEntries)
        entries += e + QLatin1Char(',');
    // The control entries and the column list become one comma-separated field list, so tables
    // reached by either are joined once.
    const QStringList linkedTables = schema.TablesOfFieldList(table, entries + listFields);
    // The grid table comes first, so it is the preferred join partner whenever a table links to it
    // directly.
    const QStringList joinOrder = QStringList{table} + linkedTables;

    // Each table joins through the first table of joinOrder it links to, taking only tables already
    // in the statement (table or joined before): an ON clause naming a table joined later fails on
    // both databases. A table linked only through a later one waits for the next pass.
    QString &joins = out.joins, &extra = out.linkColumns;
    QStringList available{table};
    QStringList pending;
    for (const QString &m : linkedTables)
        if (!m.isEmpty())
            pending << m;
    // Passes repeat while the last pass joined something. A table that links to nothing already
    // available stays pending and is left out of out.tables without error. Example: grid T,
    // pending [B, A], A links to T and B only to A. Pass 1 skips B and joins A; pass 2 joins B
    // through A.
    for (bool progress = true; progress && !pending.isEmpty();) {
        progress = false;
        // i advances only when m stays pending, because removeAt shifts the next entry into
        // position i.
        for (qsizetype i = 0; i < pending.size();) {
            const QString m = pending[i];
            bool joined = false;
            // The first available partner in joinOrder wins. The first test is whether n holds
            // id_m (n points at m), and then whether m holds id_n.
            for (const QString &n : joinOrder) {
                // A table never joins itself: a self-referencing link would name the table twice.
                if (n.compare(m, Qt::CaseInsensitive) == 0 || !available.contains(n, Qt::CaseInsensitive))
                    continue;
                const QString idLinked = QStringLiteral("id_") + m;
                const QString idOther = QStringLiteral("id_") + n;
                // n points at m: join on n.id_m = m.id. The link column n.id_m is aliased "n.id_m"
                // and followed by a comma that the builders drop.
                if (schema.FieldExists(n, idLinked)) {
                    joins += QStringLiteral(" LEFT OUTER JOIN ") + dialect.quote(m) + QStringLiteral(" ON ")
                        + dialect.quote(n) + QLatin1Char('.') + dialect.quote(idLinked) + QLatin1Char('=')
                        + dialect.quote(m) + QStringLiteral(".id");
                    extra += dialect.quote(n) + QLatin1Char('.') + dialect.quote(idLinked) + QStringLiteral(" as ") + DQ
                        + n + QStringLiteral(".id_") + m + DQ + QLatin1Char(',');
                    joined = true;
                    break;
                }
                // m points at n: join on n.id = m.id_n, with m.id_n aliased "m.id_n".
                if (schema.FieldExists(m, idOther)) {
                    joins += QStringLiteral(" LEFT OUTER JOIN ") + dialect.quote(m) + QStringLiteral(" ON ")
                        + dialect.quote(n) + QStringLiteral(".id=") + dialect.quote(m) + QLatin1Char('.')
                        + dialect.quote(idOther);
                    extra += dialect.quote(m) + QLatin1Char('.') + dialect.quote(idOther) + QStringLiteral(" as ") + DQ
                        + m + QStringLiteral(".id_") + n + DQ + QLatin1Char(',');
                    joined = true;
                    break;
                }
            }
            if (joined) {
                out.tables << m;
                available << m;
                pending.removeAt(i);
                progress = true;
            } else {
                ++i;
            }
        }
    }

    return out;
}

// Returns the select list for the comma-separated "table.field" entries. *fieldTypes receives one
// type per entry in the same order, so the types line up with the first columns of the result.
QString GridSelectList(const QString &listFields, const SqlDialect &dialect, const Schema &schema,
                       QStringList *fieldTypes)
{
    QStringList types;
    QString select;
    for (const QString &entry : listFields.split(QLatin1Char(','))) {
        // "#" becomes a "$autoinc" column with an empty type.
        if (entry == QLatin1String("#")) {
            select += DQ + QStringLiteral("$autoinc") + DQ + QLatin1Char(',');
            types << QString();
            continue;
        }
        const qsizetype dot = entry.indexOf(QLatin1Char('.'));
        // An entry without a dot is taken as a table with an empty field name.
        const QString t = dot < 0 ? entry : entry.left(dot);
        const QString f = dot < 0 ? QString() : entry.mid(dot + 1);
        const QString type = schema.SchemaFieldType(t, f);
        types << type;
        // A calculated field gets the alias "t.f" as one quoted name. ExpandCalculatedFields below
        // receives the list with these aliases in place. The ORDER BY in BuildGridSearchSql quotes
        // a calculated sort field the same way.
        if (type == QLatin1String("CALC"))
            select += dialect.quote(t) + QLatin1Char('.') + dialect.quote(f) + QStringLiteral(" as ")
                + dialect.quote(t + QLatin1Char('.') + f) + QLatin1Char(',');
        else
            select += dialect.quote(t) + QLatin1Char('.') + dialect.quote(f) + QLatin1Char(',');
    }
    // Every entry left a trailing comma; the last one is dropped.
    if (select.endsWith(QLatin1Char(',')))
        select.chop(1);
    select = schema.ExpandCalculatedFields(select, true, dialect);

    if (fieldTypes)
        *fieldTypes = types;
    return select;
}

// The result columns are the select list, then the grid table's id, then the link columns from the
// joins. Code that reads rows by position depends on this order.
GridSearchSql BuildGridSearchSql(const GridSearchInput &in, const SqlDialect &dialect, const Schema &schema)
{
    GridSearchSql out;
    // Q qualifies a possibly dotted name through the dialect. It is used for the parent link table
    // and the sort field, which may carry a table part.
    auto Q = [&](const QString &name) { return dialect.qualified(name); };
    const QString table = GridTableOf(in.generalTable);
    out.table = table;

    const QString select = GridSelectList(in.listFields, dialect, schema, &out.fieldTypes);

    const SearchJoins j = JoinSearchTables(table, in.controlEntries, in.listFields, dialect, schema);
    out.joinedTables = j.tables;
    const QString &joins = j.joins;
    QString extra = j.linkColumns;

    QString sql = QStringLiteral("SELECT DISTINCT ") + select + QLatin1Char(',') + dialect.quote(table);
    if (!extra.isEmpty()) {
        // Drop the link columns' trailing comma.
        extra.chop(1);
        sql += QStringLiteral(".id,") + extra;
    } else {
        sql += QStringLiteral(".id");
    }
    sql += QStringLiteral(" FROM ") + dialect.quote(table) + joins;

    bool hasWhere = false;
    // parentTableId picks the WHERE. At -1 the control conditions apply. At 0 or more only the
    // parent link applies, and the conditions are ignored. Below -1 neither applies, and the
    // filter is dropped too.
    if (in.parentTableId == -1) {
        for (const QString &c : in.conditions) {
            if (c.isEmpty())
                continue; // a control that produced no condition adds no keyword either
            sql += (hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + c;
            hasWhere = true;
        }
    } else if (in.parentTableId >= 0) {
        // Example: parentTable "Orders" with id 5 gives WHERE (Q(generalTable)."id_Orders"=5). It
        // is added only when generalTable has that field; otherwise no WHERE is written.
        const QString link = QStringLiteral("id_") + in.parentTable;
        if (schema.FieldExists(in.generalTable, link)) {
            sql += QStringLiteral(" WHERE (") + Q(in.generalTable) + QLatin1Char('.') + dialect.quote(link)
                + QLatin1Char('=') + QString::number(in.parentTableId) + QLatin1Char(')');
            hasWhere = true;
        }
    }
    // The filter is bracketed and joined with AND, or it opens the WHERE when nothing came before.
    if (in.parentTableId >= -1 && !in.filter.isEmpty())
        sql += (hasWhere ? QStringLiteral(" AND (") : QStringLiteral(" WHERE (")) + in.filter + QLatin1Char(')');

    // A custom ORDER BY takes precedence over the sort field and sort direction.
    if (!in.customOrderBy.isEmpty()) {
        sql += QStringLiteral(" ORDER BY ") + in.customOrderBy;
    } else if (!in.sortField.isEmpty()) {
        // A calculated sort field is quoted as one name, matching its "t.f" alias in the select
        // list; a stored one is qualified.
        QString expr = schema.IsCalculatedField(in.sortField) ? dialect.quote(in.sortField) : Q(in.sortField);
        const qsizetype dot = in.sortField.indexOf(QLatin1Char('.'));
        // A sort field without a dot belongs to the grid table. That table and field give the
        // schema type the dialect uses to build the sort key.
        const QString st = dot < 0 ? table : in.sortField.left(dot);
        const QString sf = dot < 0 ? in.sortField : in.sortField.mid(dot + 1);
        expr = dialect.sortKey(expr, schema.SchemaFieldType(st, sf));
        sql += QStringLiteral(" ORDER BY ") + expr + (in.sortAsc ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    // 0 means no limit.
    if (in.limit != 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(in.limit);
    out.sql = sql;
    return out;
}

// Differs from the grid query in column order (id, then parentField, then the select list and link
// columns). It joins only the tables of the columns, with no control entries, and has no
// conditions or parent link.
GridSearchSql BuildTreeViewSql(const TreeViewSqlInput &in, const SqlDialect &dialect, const Schema &schema)
{
    GridSearchSql out;
    out.table = in.table;
    const QString select = GridSelectList(in.listFields, dialect, schema, &out.fieldTypes);
    const SearchJoins j = JoinSearchTables(in.table, {}, in.listFields, dialect, schema);
    out.joinedTables = j.tables;
    const QString t = dialect.quote(in.table);
    QString sql = QStringLiteral("SELECT DISTINCT ") + t + QStringLiteral(".id,") + t + QLatin1Char('.')
        + dialect.quote(in.parentField) + QLatin1Char(',') + select;
    if (!j.linkColumns.isEmpty())
        sql += QLatin1Char(',') + j.linkColumns.left(j.linkColumns.size() - 1);
    sql += QStringLiteral(" FROM ") + t + j.joins;
    if (!in.filter.isEmpty())
        sql += QStringLiteral(" WHERE (") + in.filter + QLatin1Char(')');
    if (!in.customOrderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + in.customOrderBy;
    if (in.limit != 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(in.limit);
    out.sql = sql;
    return out;
}

// ---- Conditions of the search controls

QString EditSearchCondition(const EditSearch &in, const SqlDialect &dialect, bool *notANumber)
{
    // Builds the condition for an edit control. For REAL and CURRENCY fields the value is written
    // from in.value through SqlReal. For INTEGER fields it is truncated to qint64. A calculated
    // field's text is written bare only in number mode and only when it parses as a double.
    // Everything else is compared as quoted text.
    if (notANumber)
        *notANumber = false;
    QString v = in.text;
    bool numeric = false;
    if (in.fieldType == QLatin1String("REAL") || in.fieldType == QLatin1String("CURRENCY")) {
        v = SqlReal(in.value);
        numeric = true;
    } else if (in.fieldType == QLatin1String("INTEGER")) {
        v = QString::number(qint64(in.value));
        numeric = true;
    } else if (in.calculated) {
        // A number edit's text is only written bare when it really is a number: pasted or
        // scripted text must never reach the statement unquoted.
        bool ok = false;
        v.toDouble(&ok);
        numeric = in.numberMode && ok;
    }
    // Any filter other than "=", "<>", "%s%" and "s%" is a comparison. It needs text that parses
    // as a number; otherwise it sets *notANumber and adds nothing.
    if (!IsTextFilter(in.filter)) {
        bool ok = false;
        v.toDouble(&ok); // a point as the decimal separator
        if (!ok) {
            if (notANumber)
                *notANumber = true;
            return QString();
        }
        // A comparison: numbers as they are; on a text field the number is compared as text.
        const QString e = dialect.escape(v);
        // Example: filter ">" and text "12". A numeric field gives column>12; a text field gives
        // column>'12', compared as text.
        return numeric ? in.column + in.filter + e : in.column + in.filter + QLatin1Char('\'') + e + QLatin1Char('\'');
    }
    // The text filters ("=", "<>", "%s%", "s%") are built by TextFilterCondition.
    return TextFilterCondition(in.column, in.filter, v, numeric, dialect);
}

bool IsTextFilter(const QString &filter)
{
    return filter == QLatin1String("=") || filter == QLatin1String("<>") || filter == QLatin1String("%s%")
        || filter == QLatin1String("s%");
}

// "=" on text is a LIKE with likeText, and on a number a plain equality. "<>" uses the escaped
// value either way, quoted for text. "%s%" (contains) and "s%" (starts with) are always LIKE, even
// when numeric is true. Any other filter gives an empty string.
QString TextFilterCondition(const QString &col, const QString &filter, const QString &value, bool numeric,
                            const SqlDialect &dialect)
{
    const QString e = dialect.escape(value);
    const QString l = dialect.likeText(value);
    if (filter == QLatin1String("="))
        return numeric ? col + QLatin1Char('=') + e : col + QStringLiteral(" LIKE '") + l + QLatin1Char('\'');
    if (filter == QLatin1String("<>"))
        return numeric ? col + QStringLiteral("<>") + e : col + QStringLiteral(" <> '") + e + QLatin1Char('\'');
    if (filter == QLatin1String("%s%"))
        return col + QStringLiteral(" LIKE '%") + l + QStringLiteral("%'");
    if (filter == QLatin1String("s%"))
        return col + QStringLiteral(" LIKE '") + l + QStringLiteral("%'");
    return QString();
}

// Each block below adds its own condition, so a calculated column can collect more than one.
// shownValue is what the last matching block set.
PickerConditions PickerSearchConditions(const PickerSearch &in, const SqlDialect &dialect)
{
    PickerConditions out;
    out.shownValue = in.value;
    const QString &col = in.column;
    const QString &op = in.filter;
    const bool isDate = in.fieldType == QLatin1String("DATE");
    // The picked date at 00:00; its time is dropped for the day-based comparisons.
    const QDateTime midnight(in.value.date(), QTime(0, 0));

    // A plain date pick: both sides are compared as dates through Date(...).
    if (!in.timeKind && !in.monthYear && (isDate || in.calculated)) {
        out.shownValue = midnight;
        out.conditions << QStringLiteral("Date(") + col + QStringLiteral(") ") + op + QStringLiteral(" Date(")
                + SqlCompareDateTimeLiteral(midnight) + QLatin1Char(')');
    }
    if (in.timeKind && (in.fieldType == QLatin1String("TIME") || in.calculated)) {
        const QTime t = in.value.time();
        // A time pick is shown on ZeroDateTime's date with the picked time.
        out.shownValue = QDateTime(ZeroDateTime().date(), t);
        out.conditions << QStringLiteral("Time(") + col + QStringLiteral(") ") + op + QStringLiteral(" Time(")
                + dialect.timeLiteral(t) + QLatin1Char(')');
    }
    if (!in.timeKind && in.monthYear && isDate) {
        out.shownValue = midnight;
        // S is the first day of the month at 00:00:00.000. E is found as the first day plus one
        // month minus one day, at 23:59:59.999, so month lengths and leap years come from QDate.
        const QDate first(in.value.date().year(), in.value.date().month(), 1);
        const QString S = first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000");
        const QString E =
            first.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59.999");
        const QString dq = QStringLiteral("\"");
        QString c;
        // "=" means anywhere in the month. ">" means after its last moment, "<" before its first,
        // ">=" from its first, and "<=" up to its last.
        if (op == QLatin1String("="))
            c = QStringLiteral("(") + col + QStringLiteral(" >= ") + dq + S + dq + QStringLiteral(") AND (") + col
                + QStringLiteral(" <= ") + dq + E + dq + QLatin1Char(')');
        else if (op == QLatin1String(">"))
            c = col + QStringLiteral(" > ") + dq + E + dq;
        else if (op == QLatin1String("<"))
            c = col + QStringLiteral(" < ") + dq + S + dq;
        else if (op == QLatin1String(">="))
            c = col + QStringLiteral(" >= ") + dq + S + dq;
        else if (op == QLatin1String("<="))
            c = col + QStringLiteral(" <= ") + dq + E + dq;
        if (!c.isEmpty()) // any other operator: no condition, and no dangling keyword
            out.conditions << c;
    }
    if (!in.timeKind && in.fieldType == QLatin1String("DATETIME")) {
        out.shownValue = midnight;
        const QString D = SqlCompareDateTimeLiteral(midnight);
        // D2 is D's first 12 characters followed by 23:59:59.999 and a closing quote. So D must
        // hold its opening quote and the whole date within those 12 characters.
        const QString D2 = D.left(12) + QStringLiteral("23:59:59.999'");
        QString c;
        // "=" spans the whole day. strictDay makes both ends exclusive, leaving out the exact
        // start and end moments.
        if (op == QLatin1String("="))
            c = QStringLiteral("(") + col + (in.strictDay ? QStringLiteral(" > ") : QStringLiteral(" >= ")) + D
                + QStringLiteral(" AND ") + col + (in.strictDay ? QStringLiteral(" < ") : QStringLiteral(" <= ")) + D2
                + QLatin1Char(')');
        else if (op == QLatin1String(">"))
            c = col + QStringLiteral(" > ") + D2;
        else if (op == QLatin1String(">="))
            c = col + QStringLiteral(" >= ") + D;
        else if (op == QLatin1String("<"))
            c = col + QStringLiteral(" < ") + D;
        else if (op == QLatin1String("<="))
            c = col + QStringLiteral(" <= ") + D2;
        if (!c.isEmpty())
            out.conditions << c;
    }
    if (in.timeKind && in.hasCalendar && in.fieldType == QLatin1String("DATETIME")) {
        // A time picker paired with a calendar: the calendar gives the date and the picker gives
        // the time.
        const QDateTime v(in.calendarDate, in.value.time());
        out.shownValue = v;
        out.conditions << dialect.dateTimeComparison(col, op, v);
    }
    return out;
}

QString CalendarSearchCondition(const QString &column, const QString &fieldType, bool calculated, const QString &filter,
                                const QDate &date)
{
    // Only DATE fields and calculated fields take a calendar condition; any other type gives an
    // empty string.
    if (fieldType != QLatin1String("DATE") && !calculated)
        return QString();
    return QStringLiteral("Date(") + column + QStringLiteral(") ") + filter + QStringLiteral(" Date(")
        + SqlCalendarDateLiteral(date) + QLatin1Char(')');
}

namespace {

// left "=" id for every real record id: one term alone, several joined by OR in parentheses,
// none gives nothing (never an empty pair of parentheses).
QString idTerms(const QString &left, const QList<qint64> &ids)
{
    // Ids of -1 are skipped. For example, ids [3, -1, 7] give "(left=3 OR left=7)", and [-1] gives
    // an empty string.
    QStringList terms;
    for (qint64 id : ids)
        if (id != -1)
            terms << left + QLatin1Char('=') + QString::number(id);
    if (terms.isEmpty())
        return QString();
    if (terms.size() == 1)
        return terms.first();
    return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

} // namespace

QString LookupSearchCondition(const QString &foreignKey, const QList<qint64> &ids, const SqlDialect &dialect)
{
    // A key without a dot is taken as a table name and compared through its id column. A dotted
    // key is used as the column itself.
    return idTerms(dialect.qualified(foreignKey)
                       + (foreignKey.contains(QLatin1Char('.')) ? QString() : QStringLiteral(".id")),
                   ids);
}

// The column that other grid's selected ids are matched against. A dotted name is used as table
// and column. Another table is reached through the grid table's id_ link. The grid's own table is
// matched through its id.
QString GridSelectionCondition(const QString &gridTable, const QString &otherGeneralTable, const QList<qint64> &ids,
                               const SqlDialect &dialect)
{
    QString left;
    const qsizetype dot = otherGeneralTable.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        left = dialect.quote(otherGeneralTable.left(dot)) + QLatin1Char('.')
            + dialect.quote(otherGeneralTable.mid(dot + 1));
    else if (gridTable.compare(otherGeneralTable, Qt::CaseInsensitive) != 0)
        left = dialect.quote(gridTable) + QLatin1Char('.') + dialect.quote(QStringLiteral("id_") + otherGeneralTable);
    else
        left = dialect.quote(gridTable) + QStringLiteral(".id");
    return idTerms(left, ids);
}

QString MemoSearchCondition(const QString &column, const QString &text, const SqlDialect &dialect)
{
    // The text goes through likeText, and no wildcards are added around it.
    return column + QStringLiteral(" LIKE '") + dialect.likeText(text) + QLatin1Char('\'');
}

QString CounterSearchCondition(const QString &table, const QString &text, const SqlDialect &dialect)
{
    // The counter edit takes digits only, but a script may put any text in it: only a whole
    // number reaches the statement, anything else adds no condition.
    bool ok = false;
    // Surrounding spaces are ignored, so " 42 " gives record_count = 42.
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return QString();
    return dialect.quote(table) + QStringLiteral(".record_count = ") + QString::number(n);
}

QString CheckBoxSearchCondition(const QString &column, bool checked)
{
    return column + (checked ? QStringLiteral("=1") : QStringLiteral("=0"));
}
