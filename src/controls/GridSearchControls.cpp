/*
 * Turns a comma-separated list of control names into search input for a grid or a report. Each
 * name is trimmed and looked up on the form, and each control that dataFieldOf accepts adds its
 * tables and condition through addSearch, sharing one SearchScope. SearchColumnOf gives those
 * fields the column text they compare against.
 */
#include "controls/GridSearchControls.h"

#include "controls/TAForm.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"

SearchColumn SearchColumnOf(const QString &table, const QString &field, const SearchScope &scope)
{
    SearchColumn c;
    // The key is "table.field". A calculated field is compared through its expression in brackets,
    // so it can stand where a column name would; a stored field is compared through the quoted
    // table and field.
    c.calculated = scope.schema.IsCalculatedField(table + QLatin1Char('.') + field);
    c.text = c.calculated ? QLatin1Char('(') + scope.schema.CalculatedFieldExpr(table, field) + QLatin1Char(')')
                          : scope.dialect.quote(table) + QLatin1Char('.') + scope.dialect.quote(field);
    c.type = scope.schema.SchemaFieldType(table, field);
    return c;
}

SearchControls ReadSearchControls(TAForm *form, const QString &listControls, const QString &gridTable,
                                  const SqlDialect &dialect, const Schema &schema, QWidget *messageOwner)
{
    SearchControls out;
    if (!form || listControls.isEmpty())
        return out;
    const SearchScope scope{gridTable, dialect, schema, messageOwner};
    for (const QString &name : listControls.split(QLatin1Char(','))) {
        // Names that match no component, or a component that is not a data field, are skipped
        // without a message.
        if (DataField *f = dataFieldOf(form->findComponent(name.trimmed())))
            f->addSearch(out, scope);
    }
    return out;
}

ReportSearchControls ReadReportSearchControls(TAForm *form, const QString &listControls, const SqlDialect &dialect,
                                              const Schema &schema, QWidget *messageOwner)
{
    ReportSearchControls out;
    if (!form || listControls.isEmpty())
        return out;
    SearchScope scope{QString(), dialect, schema, messageOwner};
    // Set before the loop, so every field's addSearch and reportValue sees a report scope with no
    // grid table.
    scope.forReport = true;
    for (const QString &name : listControls.split(QLatin1Char(','))) {
        QWidget *control = form->findComponent(name.trimmed());
        DataField *f = dataFieldOf(control);
        if (!f)
            continue;
        f->addSearch(out.search, scope);
        // Read after the search: an edit that was not a number is empty by now.
        QString value;
        // A variable is added only when reportValue returns true.
        if (f->reportValue(&value, scope))
            out.variables.append({control->objectName(), value});
    }
    return out;
}
