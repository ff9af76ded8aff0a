#pragma once
// The record grid's writes: a record from the input row, one edited cell, the selected
// record's delete. Each checks what the user left out, runs its statement with bound values
// and refreshes what lists the table. The grid calls them through its queries.
#include <QString>

class TdbStringGridEx;

bool GridInsertInputRow(TdbStringGridEx &grid);
bool GridUpdateCell(TdbStringGridEx &grid, int column, int row, const QString &value);
void GridDeleteRecord(TdbStringGridEx &grid);
