#pragma once
// Turning a query result into the record grid's columns and rows, apart from the widget:
// the column kind of every field, the cell rules of every field type, the lookup columns
// and the hidden key column.
#include <QString>
#include <QStringList>
#include <limits>
#include <vector>

class Connection;
class GridModel;
class ResultSet;
class Schema;
class SqlDialect;

struct SearchFillInput {
    QString table;           // the grid table T
    QStringList entries;     // dbListFields split at commas
    QStringList fieldTypes;  // schema type of each entry, as the statement was built
    QString listFieldsNames; // dbListFieldsNames
    bool allowEdit = false;
    bool rightToLeft = false;
    // A tree view's load: the result starts with the record id and the parent id, then the
    // listed columns; each row's parent id is kept here (kNoParent for NULL).
    std::vector<qint64> *parentIds = nullptr;
};
constexpr qint64 kNoParent = std::numeric_limits<qint64>::min();

// The columns of a search result (one per entry, then the hidden key column) and its rows.
// A value that does not convert leaves its cell empty; filling never stops for it. Lookup
// columns read their items from the dictionary tables on `db`, whose errors pass to the caller.
void FillSearchResult(GridModel &model, ResultSet &rs, const SearchFillInput &in, Connection &db, const Schema &schema);

// The columns of a free SQL result: one per field (row numbers, numbers, pictures, text), the
// hidden key column holding the field "id", captions without the ";comma" rule, and every
// column whose caption contains "delete_col" removed.
void FillFreeSqlResult(GridModel &model, ResultSet &rs, const QString &listFieldsNames, const SqlDialect &dialect,
                       bool rightToLeft);
