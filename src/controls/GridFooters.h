#pragma once
// Footers and captions of the record grid, apart from the widget.
#include <QList>
#include <QString>

class GridModel;

enum class FooterFormula { None, Sum, Count, Average, Maximum, Minimum, Distinct };

struct GridFooter {
    int column = -1;
    FooterFormula formula = FooterFormula::None;
    bool clearMask = false; // "None" also clears the footer's format mask
    QString textBefore;
    QString textAfter;
};

// dbListFooters: item j ("kind:before^after") belongs to column j and counts only with both
// ":" and "^"; the first item past the last column ends the list.
QList<GridFooter> ParseGridFooters(const QString &listFooters, int columnCount);
// The footer's shown text: text before, the value over the column's filled cells, text after.
// Number columns use their own mask; an empty column gives the texts alone.
QString GridFooterText(const GridModel &model, const GridFooter &footer);

// A caption of dbListFieldsNames: the four characters \r\n become a line break and, for
// searches (not free SQL), ";comma" becomes ",".
QString GridCaption(const QString &name, bool replaceComma);

// The table a free SQL text reads from (the word after " from "), for dbGeneralTable.
QString GeneralTableOfSql(const QString &sql);
