#include "controls/ReportSearchSql.h"

#include "controls/GridSearchSql.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"

QString BuildReportSearchSql(const ReportSearchInput &in, const SqlDialect &dialect, const Schema &schema)
{
    const QString dateFormat = dialect.displayFormat(in.shortDateFormat, QStringLiteral("DATE"));
    const QString timeFormat = dialect.displayFormat(in.longTimeFormat, QStringLiteral("TIME"));

    // Each listed field under the alias "table.field", as text the report prints as it is.
    QString select;
    for (const QString &entry : in.listFields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype dot = entry.indexOf(QLatin1Char('.'));
        const QString t = dot < 0 ? entry : entry.left(dot);
        const QString f = dot < 0 ? QString() : entry.mid(dot + 1);
        const QString col = dialect.quote(t) + QLatin1Char('.') + dialect.quote(f);
        const QString alias = dialect.quote(t + QLatin1Char('.') + f);
        const QString type = schema.SchemaFieldType(t, f);
        QString item;
        if (type == QLatin1String("DATE"))
            item = dialect.formattedDate(col, dateFormat);
        else if (type == QLatin1String("TIME"))
            item = dialect.formattedDate(col, timeFormat);
        else if (type == QLatin1String("DATETIME"))
            item = dialect.formattedDate(col, dateFormat + QLatin1Char(' ') + timeFormat);
        else if (type == QLatin1String("BOOLEAN"))
            item = QStringLiteral("(CASE WHEN ") + col + QStringLiteral(" = 1 THEN ") + dialect.textLiteral(in.yes)
                + QStringLiteral(" WHEN ") + col + QStringLiteral(" = 0 THEN ") + dialect.textLiteral(in.no)
                + QStringLiteral(" END)");
        else
            item = col;
        select += item + QStringLiteral(" AS ") + alias + QLatin1Char(',');
    }
    if (select.endsWith(QLatin1Char(',')))
        select.chop(1);
    select = schema.ExpandCalculatedFields(select, true, dialect);

    const QString &table = in.generalTable;
    QString sql = QStringLiteral("SELECT DISTINCT ") + select + QStringLiteral(" FROM ") + dialect.quote(table)
        + JoinSearchTables(table, in.controlEntries, in.listFields, dialect, schema).joins;

    bool hasWhere = false;
    auto addCondition = [&](const QString &c) {
        sql += (hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + c;
        hasWhere = true;
    };
    for (const QString &c : in.conditions)
        if (!c.isEmpty()) // a control that produced no condition adds no keyword either
            addCondition(c);
    // The record a record form shows, when the report lists that record's table.
    if (in.generalTableId != -1 && in.generalTable == in.parentTable)
        addCondition(dialect.quote(in.parentTable) + QStringLiteral(".id = ") + QString::number(in.generalTableId));
    if (!in.filter.isEmpty())
        sql += (hasWhere ? QStringLiteral(" AND (") : QStringLiteral(" WHERE (")) + in.filter + QLatin1Char(')');

    if (!in.customOrderBy.isEmpty()) {
        sql += QStringLiteral(" ORDER BY ") + in.customOrderBy;
    } else if (!in.sortField.isEmpty()) {
        const QString expr =
            schema.IsCalculatedField(in.sortField) ? dialect.quote(in.sortField) : dialect.qualified(in.sortField);
        sql += QStringLiteral(" ORDER BY ") + expr + (in.sortAsc ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    return sql;
}

QString ReportEditSearchCondition(const EditSearch &in, const SqlDialect &dialect, bool *notANumber)
{
    if (notANumber)
        *notANumber = false;
    const QString &v = in.text;
    if (!IsTextFilter(in.filter)) {
        // A comparison needs a whole number, which is then compared as it is, on any field.
        bool whole = false;
        const qint64 n = v.trimmed().toLongLong(&whole);
        if (!whole) {
            if (notANumber)
                *notANumber = true;
            return QString();
        }
        return in.column + in.filter + QString::number(n);
    }
    // A number edit's text is only written bare when it really is a number: pasted or scripted
    // text must never reach the statement unquoted.
    bool isNumber = false;
    v.toDouble(&isNumber);
    return TextFilterCondition(in.column, in.filter, v, in.calculated && in.numberMode && isNumber, dialect);
}
