#include "controls/GridSearchSql.h"

#include "db/Schema.h"
#include "db/SqlLiterals.h"

namespace {

const QString DQ = QStringLiteral("\"");

QString q(const QString &name, const QString &quote) { return quote + name + quote; }

} // namespace

QString GridTableOf(const QString &generalTable)
{
    const qsizetype dot = generalTable.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return generalTable;
    QString t = generalTable.mid(dot + 1).mid(3);
    for (int i = 0; i < 2; ++i)
        if (!t.isEmpty() && t.back() >= QLatin1Char('1') && t.back() <= QLatin1Char('9'))
            t.chop(1);
    return t;
}

GridSearchSql BuildGridSearchSql(const GridSearchInput &in, bool isMySQL)
{
    GridSearchSql out;
    const QString quote = SqlQuoteChar(isMySQL);
    auto Q = [&](const QString &name) { return SqlIdentifier(name, quote); };
    const QString T = GridTableOf(in.generalTable);
    out.table = T;

    // Select list.
    QString select;
    for (const QString &entry : in.listFields.split(QLatin1Char(','))) {
        if (entry == QLatin1String("#")) {
            select += DQ + QStringLiteral("$autoinc") + DQ + QLatin1Char(',');
            out.fieldTypes << QString();
            continue;
        }
        const qsizetype dot = entry.indexOf(QLatin1Char('.'));
        const QString t = dot < 0 ? entry : entry.left(dot);
        const QString f = dot < 0 ? QString() : entry.mid(dot + 1);
        const QString type = SchemaFieldType(t, f);
        out.fieldTypes << type;
        if (type == QLatin1String("CALC"))
            select += q(t, quote) + QLatin1Char('.') + q(f, quote) + QStringLiteral(" as ") + q(t + QLatin1Char('.') + f, quote)
                + QLatin1Char(',');
        else
            select += q(t, quote) + QLatin1Char('.') + q(f, quote) + QLatin1Char(',');
    }
    if (select.endsWith(QLatin1Char(',')))
        select.chop(1);
    select = ExpandCalculatedFields(select, true, quote);

    // Tables to join: those of the search controls, then those of the columns.
    QString entries;
    for (const QString &e : in.controlEntries)
        entries += e + QLatin1Char(',');
    const QStringList M = TablesOfFieldList(T, entries + in.listFields);
    const QStringList N = QStringList{T} + M;

    QString joins, extra;
    for (const QString &m : M) {
        if (m.isEmpty())
            continue;
        for (const QString &n : N) {
            // A table never joins itself: a self-referencing link would name the table twice.
            if (n.compare(m, Qt::CaseInsensitive) == 0)
                continue;
            const QString idM = QStringLiteral("id_") + m;
            const QString idN = QStringLiteral("id_") + n;
            if (FieldExists(n, idM)) {
                joins += QStringLiteral(" LEFT OUTER JOIN ") + q(m, quote) + QStringLiteral(" ON ") + q(n, quote)
                    + QLatin1Char('.') + q(idM, quote) + QLatin1Char('=') + q(m, quote) + QStringLiteral(".id");
                extra += q(n, quote) + QLatin1Char('.') + q(idM, quote) + QStringLiteral(" as ") + DQ + n
                    + QStringLiteral(".id_") + m + DQ + QLatin1Char(',');
                out.joinedTables << m;
                break;
            }
            if (FieldExists(m, idN)) {
                joins += QStringLiteral(" LEFT OUTER JOIN ") + q(m, quote) + QStringLiteral(" ON ") + q(n, quote)
                    + QStringLiteral(".id=") + q(m, quote) + QLatin1Char('.') + q(idN, quote);
                extra += q(m, quote) + QLatin1Char('.') + q(idN, quote) + QStringLiteral(" as ") + DQ + m
                    + QStringLiteral(".id_") + n + DQ + QLatin1Char(',');
                out.joinedTables << m;
                break;
            }
        }
    }

    QString sql = QStringLiteral("SELECT DISTINCT ") + select + QLatin1Char(',') + q(T, quote);
    if (!extra.isEmpty()) {
        extra.chop(1);
        sql += QStringLiteral(".id,") + extra;
    } else {
        sql += QStringLiteral(".id");
    }
    sql += QStringLiteral(" FROM ") + q(T, quote) + joins;

    bool hasWhere = false;
    if (in.parentTableId == -1) {
        for (const QString &c : in.conditions) {
            if (c.isEmpty())
                continue; // a control that produced no condition adds no keyword either
            sql += (hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + c;
            hasWhere = true;
        }
    } else if (in.parentTableId >= 0) {
        const QString link = QStringLiteral("id_") + in.parentTable;
        if (FieldExists(in.generalTable, link)) {
            sql += QStringLiteral(" WHERE (") + Q(in.generalTable) + QLatin1Char('.') + q(link, quote) + QLatin1Char('=')
                + QString::number(in.parentTableId) + QLatin1Char(')');
            hasWhere = true;
        }
    }
    if (in.parentTableId >= -1 && !in.filter.isEmpty())
        sql += (hasWhere ? QStringLiteral(" AND (") : QStringLiteral(" WHERE (")) + in.filter + QLatin1Char(')');

    if (!in.customOrderBy.isEmpty()) {
        sql += QStringLiteral(" ORDER BY ") + in.customOrderBy;
    } else if (!in.sortField.isEmpty()) {
        QString expr = IsCalculatedField(in.sortField) ? q(in.sortField, quote) : Q(in.sortField);
        if (!isMySQL) {
            const qsizetype dot = in.sortField.indexOf(QLatin1Char('.'));
            const QString st = dot < 0 ? T : in.sortField.left(dot);
            const QString sf = dot < 0 ? in.sortField : in.sortField.mid(dot + 1);
            const QString type = SchemaFieldType(st, sf);
            if (type == QLatin1String("REAL") || type == QLatin1String("CURRENCY"))
                expr = QStringLiteral("CAST(") + expr + QStringLiteral(" as REAL)");
        }
        sql += QStringLiteral(" ORDER BY ") + expr + (in.sortAsc ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    if (in.limit != 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(in.limit);
    out.sql = sql;
    return out;
}
