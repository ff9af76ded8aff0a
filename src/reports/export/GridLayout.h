#pragma once
// The prepared pages laid on one grid of rows and columns for the spreadsheet writers: the
// columns come from where objects start and end across the whole report, the rows from where
// they start and end on each page, pages one under the other. An object covers the cells
// between its edges (merged when more than one).
#include "reports/PreparedReport.h"

#include <vector>

namespace reports::exporting {

struct GridCell {
    int row = 0, col = 0, rowSpan = 1, colSpan = 1;
    const PreparedItem *item = nullptr;
};

// A picture, a code or a shape placed over the cells, with its offset in the top-left cell.
struct GridPicture {
    int row = 0, col = 0;
    double dx = 0, dy = 0; // pixels from the cell's corner
    const PreparedItem *item = nullptr;
};

struct GridLayout {
    std::vector<double> columnWidths; // pixels
    std::vector<double> rowHeights;   // pixels
    std::vector<int> pageFirstRow;    // for page breaks
    std::vector<GridCell> cells;      // in page, row, column order
    std::vector<GridPicture> pictures;
};

GridLayout BuildGrid(const PreparedReport &report);

} // namespace reports::exporting
