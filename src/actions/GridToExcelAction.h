#pragma once
// The "Grid to spreadsheet" action: the grid named in dbResultControl is written, as the user
// sees it, into a new .xlsx file that the desktop's default application then opens. There is
// no spreadsheet program to drive here, so the file is the hand-over.
#include <QString>

class TdbButton;
class TdbStringGridEx;

// False when the click ends here: no grid of that name, a grid without visible columns, or a
// file that could not be written.
bool GridToExcelAction(TdbButton *button);

// What writing a grid into a workbook left out, for the notice shown afterwards.
struct GridSheetCuts {
    int rowsLeftOut = 0;    // past the sheet's last row
    int columnsLeftOut = 0; // past the sheet's last column
    int cellsShortened = 0; // longer than a cell may hold
};

// Writes the visible columns of `grid` in their on-screen order into a one-sheet workbook at
// `path`: the captions on a grey first row, then the text of every row, every cell as text,
// all with thin borders and shrink-to-fit. False with `error` set when the file could not be
// written.
bool WriteGridToXlsx(const TdbStringGridEx &grid, const QString &path, QString *error, GridSheetCuts *cuts = nullptr);
