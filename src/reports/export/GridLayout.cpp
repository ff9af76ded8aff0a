/*
 * Lays every prepared page on one grid for the spreadsheet writers. Column edges are gathered
 * across all pages and row edges page by page, and both are snapped so that near edges merge.
 * Pages are stacked by offsetting each page's rows by the rows of the pages above. Each text, and
 * each box with a fill or frame, then claims a block of free cells, texts first and otherwise
 * first come first served. Pictures, codes and shapes are only anchored to the cell under their
 * top-left corner.
 */
#include "reports/export/GridLayout.h"

#include "reports/export/ExportCommon.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace reports::exporting {

namespace {

// Edges closer than this are one edge: designers place objects by hand, a pixel apart.
constexpr double kSnap = 2.0;

// Keeps an edge only when it lies more than kSnap past the last kept one, so a chain of close
// edges folds onto its first: {0, 1.5, 3, 10} gives {0, 3, 10}, since 1.5 is within 2 of 0 but 3
// is not.
std::vector<double> snapped(std::vector<double> edges)
{
    std::sort(edges.begin(), edges.end());
    std::vector<double> out;
    for (double e : edges)
        if (out.empty() || e - out.back() > kSnap)
            out.push_back(e);
    return out;
}

// Needs a non-empty list. It finds the first edge at or above v − kSnap, then takes its right
// neighbour when that is closer; running past the end gives the last edge. With {0, 3, 10}, v = 4
// gives index 1 and v = 12 gives 2.
int edgeIndex(const std::vector<double> &edges, double v)
{
    // The snapped edge nearest to v.
    auto it = std::lower_bound(edges.begin(), edges.end(), v - kSnap);
    if (it == edges.end())
        return int(edges.size()) - 1;
    int i = int(it - edges.begin());
    if (i + 1 < int(edges.size()) && std::fabs(edges[size_t(i) + 1] - v) < std::fabs(edges[size_t(i)] - v))
        ++i;
    return i;
}

// Items under half a pixel wide or high never take cells, and neither do kinds other than texts
// and framed or filled boxes.
bool inCells(const PreparedReport &report, const PreparedItem &it)
{
    if (it.w <= 0.5 || it.h <= 0.5)
        return false;
    if (it.kind == PreparedItem::Text)
        return true;
    if (it.kind == PreparedItem::Box) {
        const ItemStyle &s = StyleOf(report, it);
        return s.fill.isValid() || s.frame.typ;
    }
    return false;
}

} // namespace

GridLayout BuildGrid(const PreparedReport &report)
{
    GridLayout g;
    std::vector<double> xs;
    for (const PreparedPage &page : report.pages)
        for (const PreparedItem &it : page.items)
            if (inCells(report, it) || DrawnAsPicture(it)) {
                // Pictures add only their left edge, so they do not split columns where they end.
                xs.push_back(it.x);
                if (inCells(report, it))
                    xs.push_back(it.x + it.w);
            }
    // Edge 0 keeps the list non-empty, so edgeIndex always has an edge to return.
    xs.push_back(0);
    const std::vector<double> cols = snapped(xs);
    for (size_t i = 0; i + 1 < cols.size(); ++i)
        g.columnWidths.push_back(cols[i + 1] - cols[i]);
    // With no item edges there is one 64-pixel column, so columnWidths.size() - 1 is a valid index
    // below.
    if (g.columnWidths.empty())
        g.columnWidths.push_back(64);

    int rowBase = 0;
    for (const PreparedPage &page : report.pages) {
        std::vector<double> ys{0};
        for (const PreparedItem &it : page.items)
            if (inCells(report, it)) {
                ys.push_back(it.y);
                ys.push_back(it.y + it.h);
            } else if (DrawnAsPicture(it)) {
                ys.push_back(it.y);
            }
        const std::vector<double> rows = snapped(ys);
        g.pageFirstRow.push_back(rowBase);
        for (size_t i = 0; i + 1 < rows.size(); ++i)
            g.rowHeights.push_back(rows[i + 1] - rows[i]);
        // Each page has at least one row; with a single edge, an 18-pixel row is added so that
        // rowHeights keeps pageRows entries for the page.
        const int pageRows = std::max(1, int(rows.size()) - 1);
        if (rows.size() < 2)
            g.rowHeights.push_back(18);

        // Cells: the first object to claim a cell keeps it; a later object over the same
        // cells (a fill under a text, overlapping memos) keeps only what is still free.
        std::unordered_set<long long> taken;
        // The row goes in the high bits and the column in the low 20, which stays unique while
        // columns are below 2^20.
        const auto key = [](int r, int c) { return (long long)r << 20 | c; };
        std::vector<GridCell> pageCells;
        // Texts before boxes: a band's fill must not take the cells of the texts on it.
        std::vector<const PreparedItem *> order;
        for (const PreparedItem &it : page.items)
            if (inCells(report, it) && it.kind == PreparedItem::Text)
                order.push_back(&it);
        for (const PreparedItem &it : page.items)
            if (inCells(report, it) && it.kind != PreparedItem::Text)
                order.push_back(&it);
        for (const PreparedItem *it : order) {
            // Clamping keeps the start inside the grid, and the ends at least one past it, so
            // every item spans one cell or more.
            const int r0 = std::min(edgeIndex(rows, it->y), pageRows - 1);
            const int r1 = std::max(r0 + 1, edgeIndex(rows, it->y + it->h));
            int c0 = std::min(edgeIndex(cols, it->x), int(g.columnWidths.size()) - 1);
            const int c1 = std::max(c0 + 1, edgeIndex(cols, it->x + it->w));
            // Overlapping objects (a title running under a date beside it): the later one
            // starts in its first free column.
            while (c0 < c1 - 1 && taken.count(key(r0, c0)))
                ++c0;
            // Even its last column is taken in the first row, so the item gets no cell.
            if (taken.count(key(r0, c0)))
                continue;
            int rowEnd = r0 + 1, colEnd = c0 + 1;
            while (colEnd < c1 && !taken.count(key(r0, colEnd)))
                ++colEnd;
            // Grows downward a whole row at a time and stops at the first row where any of its
            // columns is taken.
            while (rowEnd < r1) {
                bool free = true;
                for (int c = c0; c < colEnd && free; ++c)
                    free = !taken.count(key(rowEnd, c));
                if (!free)
                    break;
                ++rowEnd;
            }
            for (int r = r0; r < rowEnd; ++r)
                for (int c = c0; c < colEnd; ++c)
                    taken.insert(key(r, c));
            pageCells.push_back({rowBase + r0, c0, rowEnd - r0, colEnd - c0, it});
        }
        // rowBase grows page by page, so sorting each page and appending keeps the whole list in
        // row, column order.
        std::sort(pageCells.begin(), pageCells.end(),
                  [](const GridCell &a, const GridCell &b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
        g.cells.insert(g.cells.end(), pageCells.begin(), pageCells.end());
        // Lines get no anchor.
        for (const PreparedItem &it : page.items)
            if (DrawnAsPicture(it) && it.kind != PreparedItem::Line) {
                const int r = std::min(edgeIndex(rows, it.y), pageRows - 1);
                const int c = std::min(edgeIndex(cols, it.x), int(g.columnWidths.size()) - 1);
                // Offsets from the anchor cell's corner are at least 0, since the nearest edge may
                // lie just right of or below the item.
                g.pictures.push_back({rowBase + r, c, std::max(0.0, it.x - cols[size_t(c)]),
                                      std::max(0.0, it.y - rows[size_t(std::min(r, int(rows.size()) - 1))]), &it});
            }
        rowBase += pageRows;
    }
    return g;
}

} // namespace reports::exporting
