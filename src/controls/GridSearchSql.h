#pragma once
// The text of a record grid's search query, built from plain inputs apart from the widgets:
// the select list, the joins by the "id_" naming rule, the conditions the search controls
// produced, the parent clause, the grid's own filter, the order and the limit.
#include <QString>
#include <QStringList>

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
    QString table;             // the grid table derived from dbGeneralTable
    QStringList fieldTypes;    // schema type of each dbListFields entry ("" for "#" and unknown)
    QStringList joinedTables;  // one per join, in order
};

// "orders.id_clients2" lists clients: the part after the point without "id_" and without up to
// two trailing digits 1 to 9; a name without a point is the table itself.
QString GridTableOf(const QString &generalTable);

// The statement in the dialect given; schema questions go to the loaded schema lists.
GridSearchSql BuildGridSearchSql(const GridSearchInput &in, bool isMySQL);
