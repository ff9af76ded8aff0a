/*
 * Builds the SQL text of lookup combo boxes from a combo's settings strings. TableName,
 * ForeignKeyShort and the column helpers take a dbForeignKey apart; FieldList pulls the shown
 * fields out of a dbField; SelectList and SortList turn those fields into quoted column lists,
 * with the Schema handling calculated fields; UpdateStatement and ChildStatement assemble whole
 * statements from them. EntryText is the step back on the fetched rows, putting the fields' values
 * into the display text of the dbField template.
 */
#include "controls/ComboSql.h"

#include "db/SqlDialect.h"

#include "db/Schema.h"
#include "db/SqlLiterals.h"

namespace ComboSql {

QString TableName(const QString &foreignKey)
{
    if (foreignKey.isEmpty())
        return QString();
    const qsizetype point = foreignKey.indexOf(QLatin1Char('.'));
    if (point < 0)
        return foreignKey;
    // Tested before the suffix rule: "clients.ID" gives "clients", where the three-character cut
    // below would leave an empty name.
    if (foreignKey.endsWith(QLatin1String(".id"), Qt::CaseInsensitive))
        return foreignKey.left(foreignKey.size() - 3);
    // Drops the first three characters after the point whatever they are. E.g.
    // "orders.id_clients2" gives "clients2" and the loop chops it to "clients"; as at most two
    // digits go, "owner.id_x123" would give "x1".
    QString t = foreignKey.mid(point + 1).mid(3); // the field without its "id_"
    for (int i = 0; i < 2; ++i)
        if (!t.isEmpty() && t.back() >= QLatin1Char('0') && t.back() <= QLatin1Char('9'))
            t.chop(1);
    return t;
}

QString ForeignKeyShort(const QString &foreignKey)
{
    const qsizetype point = foreignKey.indexOf(QLatin1Char('.'));
    return point < 0 ? foreignKey : foreignKey.mid(point + 1);
}

bool IsTemplate(const QString &dbField)
{
    return dbField.contains(QLatin1Char('{')) || dbField.contains(QLatin1Char('}'));
}

QStringList FieldList(const QString &dbField)
{
    if (!IsTemplate(dbField))
        return {dbField};
    QStringList fields;
    QString work = dbField;
    for (;;) {
        const qsizetype open = work.indexOf(QLatin1Char('{'));
        const qsizetype close = work.indexOf(QLatin1Char('}'));
        // Stops at the first ill-formed pair, keeping what was found: "a}{b}" yields nothing,
        // "{a}x}{b}" yields only "a", and "{}" yields an empty field name.
        if (open < 0 || close < 0 || close < open)
            break;
        fields << work.mid(open + 1, close - open - 1);
        // Removing the whole pair moves the remaining braces forward, so each pass searches again
        // from the start and finds the next pair.
        work.remove(open, close - open + 1);
    }
    return fields;
}

QString SelectList(const QString &table, const QStringList &fields, const SqlDialect &dialect, const Schema &schema)
{
    QStringList items;
    items.reserve(fields.size());
    for (const QString &f : fields)
        items << dialect.quote(table) + QLatin1Char('.') + dialect.quote(f);
    return schema.ExpandCalculatedFields(items.join(QLatin1Char(',')), false, dialect);
}

QString SortList(const QString &table, const QStringList &fields, const SqlDialect &dialect, const Schema &schema,
                 bool withCalculated)
{
    QStringList items;
    for (const QString &f : fields) {
        // The Schema is asked with the unquoted "table.field"; when withCalculated is false a list
        // made only of calculated fields comes out empty, which ChildStatement checks.
        if (schema.IsCalculatedField(table + QLatin1Char('.') + f)) {
            if (withCalculated)
                items << dialect.quote(f);
        } else {
            items << dialect.quote(table) + QLatin1Char('.') + dialect.quote(f);
        }
    }
    return items.join(QLatin1Char(','));
}

QString UpdateStatement(const QString &table, const QString &dbField, const QString &filter, bool sort,
                        const SqlDialect &dialect, const Schema &schema)
{
    const QStringList fields = FieldList(dbField);
    // "id" comes first, so column 0 of every result row is the record's id and the shown fields
    // follow from column 1 in the order FieldList gave them.
    QString sql = QStringLiteral("SELECT id, ") + SelectList(table, fields, dialect, schema) + QStringLiteral(" FROM ")
        + dialect.quote(table);
    if (!filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + filter;
    // Sorts by calculated fields too; ChildStatement passes false instead, and so may end up with
    // no ORDER BY at all.
    if (sort)
        sql += QStringLiteral(" ORDER BY ") + SortList(table, fields, dialect, schema, true);
    return sql;
}

QString ChildKeyColumn(const QString &parentForeignKey)
{
    const QString k = ForeignKeyShort(parentForeignKey);
    // E.g. "orders.clients" gives "id_clients", "orders.id_clients" stays "id_clients", and a key
    // with no point is used whole.
    return k.startsWith(QLatin1String("id_")) ? k : QStringLiteral("id_") + k;
}

QString ChildStatement(const QString &table, const QString &dbField, const QString &filter, bool sort,
                       const QString &keyColumn, qint64 parentId, const SqlDialect &dialect, const Schema &schema)
{
    const QStringList fields = FieldList(dbField);
    // The parent condition comes first, so the author's filter is appended after it with AND; the
    // id goes in through SqlInteger.
    QString sql = QStringLiteral("SELECT id, ") + SelectList(table, fields, dialect, schema) + QStringLiteral(" FROM ")
        + dialect.quote(table) + QStringLiteral(" WHERE ") + keyColumn + QLatin1Char('=') + SqlInteger(parentId);
    if (!filter.isEmpty())
        sql += QStringLiteral(" AND ") + filter;
    if (sort) {
        const QString order = SortList(table, fields, dialect, schema, false);
        if (!order.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + order;
    }
    return sql;
}

QString LinkedParentColumn(const QString &parentForeignKey)
{
    // "orders.id_clients" names a field and gives "id_clients"; "clients" or "clients.Id" names
    // none and gives "id_" + "clients".
    const bool namesField = parentForeignKey.contains(QLatin1Char('.'))
        && !parentForeignKey.endsWith(QLatin1String(".id"), Qt::CaseInsensitive);
    if (namesField)
        return ForeignKeyShort(parentForeignKey);
    return QStringLiteral("id_") + TableName(parentForeignKey);
}

QString LinkedLookupStatement(const QString &keyColumn, const QString &table, qint64 childId, const SqlDialect &dialect)
{
    return QStringLiteral("SELECT ") + keyColumn + QStringLiteral(" FROM ") + dialect.quote(table)
        + QStringLiteral(" WHERE id=") + SqlInteger(childId);
}

// --- EntryText -----------------------------------------------------------------------------

EntryText::EntryText(const QString &dbField, const QStringList &fields) : m_template(IsTemplate(dbField))
{
    // A plain dbField keeps one piece bound to value 0, though operator() then returns the first
    // value directly without reading the pieces.
    if (!m_template) {
        m_pieces.append({QString(), 0});
        return;
    }
    // Cut the template at every placeholder, field by field, as replacing them one after the
    // other would, but only ever in the template's own text.
    m_pieces.append({dbField, -1});
    for (int f = 0; f < fields.size(); ++f) {
        const QString placeholder = QLatin1Char('{') + fields.at(f) + QLatin1Char('}');
        QList<Piece> next;
        for (const Piece &p : std::as_const(m_pieces)) {
            if (p.field >= 0) {
                next.append(p);
                continue;
            }
            qsizetype from = 0;
            for (;;) {
                // The search ignores case, so "{Name}" matches the field "name"; a field used
                // twice becomes two pieces bound to it.
                const qsizetype at = p.literal.indexOf(placeholder, from, Qt::CaseInsensitive);
                if (at < 0)
                    break;
                if (at > from)
                    next.append({p.literal.mid(from, at - from), -1});
                next.append({QString(), f});
                from = at + placeholder.size();
            }
            // The text after the last match, or the whole literal when the field does not occur in
            // it.
            if (from < p.literal.size())
                next.append({p.literal.mid(from), -1});
        }
        m_pieces = next;
    }
}

QString EntryText::operator()(const QStringList &values) const
{
    if (!m_template)
        return values.value(0);
    QString out;
    for (const Piece &p : m_pieces)
        out += p.field < 0 ? p.literal : values.value(p.field);
    return out;
}

} // namespace ComboSql
