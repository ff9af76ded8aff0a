#pragma once
// The text of a record grid's search query, built from plain inputs apart from the widgets:
// the select list, the joins by the "id_" naming rule, the conditions the search controls
// produced, the parent clause, the grid's own filter, the order and the limit.
#include <QDateTime>
#include <QString>
#include <QStringList>

class Schema;
class SqlDialect;

struct GridSearchInput {
    QString generalTable;       // dbGeneralTable
    QString listFields;         // dbListFields
    QStringList controlEntries; // "table.field" of every active search control, in order
    QStringList conditions;     // the condition text of every active search control, in order
    QString parentTable;        // dbParentTable
    int parentTableId = -1;     // dbParentTableId
    QString filter;             // dbFilter
    QString customOrderBy;      // dbCustomOrderBy
    QString sortField;          // dbSortField
    bool sortAsc = true;        // dbSortAsc
    int limit = 0;              // dbLimit
};

struct GridSearchSql {
    QString sql;
    QString table;            // the grid table derived from dbGeneralTable
    QStringList fieldTypes;   // schema type of each dbListFields entry ("" for "#" and unknown)
    QStringList joinedTables; // one per join, in order
};

// "orders.id_clients2" lists clients: the part after the point without "id_" and without up to
// two trailing digits 1 to 9; a name without a point is the table itself.
QString GridTableOf(const QString &generalTable);

// The LEFT OUTER JOINs that bring the tables of the search controls' "table.field" entries
// and of the listed fields into a query on `table`, each through the first table already in
// the statement that it links to by the "id_" rule; and the link columns that came with them
// ("n"."id_m" as "n.id_m", comma-separated, with a final comma).
struct SearchJoins {
    QString joins;
    QString linkColumns;
    QStringList tables; // one per join, in order
};
SearchJoins JoinSearchTables(const QString &table, const QStringList &controlEntries, const QString &listFields,
                             const SqlDialect &dialect, const Schema &schema);

// The select list of dbListFields ("#" as the row-number column, calculated fields expanded)
// and the schema type of every entry.
QString GridSelectList(const QString &listFields, const SqlDialect &dialect, const Schema &schema,
                       QStringList *fieldTypes);

// The statement in the dialect given, with the schema's fields, types and calculated fields.
GridSearchSql BuildGridSearchSql(const GridSearchInput &in, const SqlDialect &dialect, const Schema &schema);

// A tree view's statement: the record id and the parent id, then the grid's select list and
// joins on the tree's table ("SELECT DISTINCT T.id,T.parent,list[,links] FROM T joins"),
// the tree's own filter, its custom order (no other) and its limit.
struct TreeViewSqlInput {
    QString table;       // dbGetTableName
    QString parentField; // dbFieldParentID
    QString listFields, filter, customOrderBy;
    int limit = 0;
};
GridSearchSql BuildTreeViewSql(const TreeViewSqlInput &in, const SqlDialect &dialect, const Schema &schema);

// ---- Conditions of the search controls

// A TdbEdit: col is the quoted column, or the calculated field's expression in parentheses.
struct EditSearch {
    QString column;
    QString text;      // the edit's text, trimmed when it has an input mask
    QString filter;    // dbFilter
    QString fieldType; // the schema type of the field
    bool calculated = false;
    bool numberMode = false; // NumbersOnly or dbCurrency
    double value = 0;        // the edit's Value
};
// The condition; empty with *notANumber set when a comparison gets a value that is not a
// number (the caller tells the user and empties the edit).
QString EditSearchCondition(const EditSearch &in, const SqlDialect &dialect, bool *notANumber);
// The filters that compare text ("=", "<>", "%s%", "s%"), and the condition one of them makes
// of `value` on column `col`: "=" and "<>" compare a number as it is when `numeric`, the others
// match a LIKE pattern.
bool IsTextFilter(const QString &filter);
QString TextFilterCondition(const QString &col, const QString &filter, const QString &value, bool numeric,
                            const SqlDialect &dialect);

// A checked TdbDateTimePicker.
struct PickerSearch {
    QString column;
    QString fieldType;
    bool calculated = false;
    bool timeKind = false;  // dtkTime; otherwise a date picker
    bool monthYear = false; // dbKind "dtkMonthYear"
    QString filter;
    QDateTime value;
    bool hasCalendar = false; // dbCalendarControl names a picker or a calendar
    QDate calendarDate;
    bool strictDay = false; // a report's "=" on a date-time field: strictly inside the day
};
struct PickerConditions {
    QStringList conditions;
    QDateTime shownValue; // what the picker shows afterwards (cut to midnight, the time of day...)
};
PickerConditions PickerSearchConditions(const PickerSearch &in, const SqlDialect &dialect);

// A TdbMonthCalendar: only DATE and calculated fields give a condition.
QString CalendarSearchCondition(const QString &column, const QString &fieldType, bool calculated, const QString &filter,
                                const QDate &date);

// Lookup controls: the combo box and the tree view compare their link field with the chosen
// record ids (one id: a plain term; several: terms joined by OR in parentheses; none: nothing).
// `foreignKey` is dbForeignKey; without a point it names a table and ".id" follows.
QString LookupSearchCondition(const QString &foreignKey, const QList<qint64> &ids, const SqlDialect &dialect);
// Another record grid G with its selected record ids, searched from grid table T.
QString GridSelectionCondition(const QString &gridTable, const QString &otherGeneralTable, const QList<qint64> &ids,
                               const SqlDialect &dialect);
// The simple controls.
QString MemoSearchCondition(const QString &column, const QString &text, const SqlDialect &dialect);
QString CounterSearchCondition(const QString &table, const QString &text, const SqlDialect &dialect);
QString CheckBoxSearchCondition(const QString &column, bool checked);
