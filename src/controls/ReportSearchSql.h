#pragma once
// The query of a report without SQL of its own: the button's field list as display texts
// (dates in the user's formats, yes/no for booleans), the tables of the search controls, their
// conditions, the current record of a record form, the button's filter and order. Built from
// plain inputs apart from the widgets, like the grid's search query.
#include <QString>
#include <QStringList>

class Schema;
class SqlDialect;
struct EditSearch;

struct ReportSearchInput {
    QString generalTable;       // dbGeneralTable
    QString listFields;         // dbListFields
    QStringList controlEntries; // "table.field" of every search control that takes part
    QStringList conditions;     // their conditions, in order
    QString parentTable;        // dbParentTable
    qint64 generalTableId = -1; // dbGeneralTableId
    QString filter;             // dbFilter
    QString customOrderBy;      // dbCustomOrderBy
    QString sortField;          // dbSortField
    bool sortAsc = true;        // dbSortAsc
    QString shortDateFormat;    // the user's short date and long time formats, written the VCL way
    QString longTimeFormat;
    QString yes, no; // what booleans read as
};

QString BuildReportSearchSql(const ReportSearchInput &in, const SqlDialect &dialect, const Schema &schema);

// A TdbEdit's condition in a report query: its text is compared as typed (no conversion by
// the field's type); only a calculated field whose edit takes numbers compares as a number.
// A comparison other than "=", "<>", "%s%" and "s%" needs a whole number: otherwise the
// result is empty with *notANumber set.
QString ReportEditSearchCondition(const EditSearch &in, const SqlDialect &dialect, bool *notANumber);
