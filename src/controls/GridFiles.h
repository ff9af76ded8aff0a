#pragma once
// The record grid's rows as files: a text file of separated fields, one line per row, and an
// HTML table of what the grid shows.
//
// Text files are UTF-8, written with CRLF line ends (LF alone is read too; a BOM is skipped).
// Cells are joined by the separator. A line break inside a cell is
// written as the multi-line separator and read back as a line break (so that character, in a
// cell's own text, also comes back as a line break). A field that contains the separator or a
// double quote is written between double quotes with its quotes doubled, as in CSV, and read
// back without them; any field may be quoted.
#include <QList>
#include <QString>
#include <QStringList>

class GridModel;
class TdbStringGridEx;

QString GridTextLine(const QStringList &fields, QChar separator, QChar multiLine);
QStringList ParseGridTextLine(const QString &line, QChar separator, QChar multiLine);

// Every column's cell text (what Cells gives), hidden columns included, row by row.
bool SaveGridTextFile(const GridModel &model, const QString &path, QChar separator, QChar multiLine, QString *error);
// The fields of each line from line `startRow` on (the ones before it are skipped). A final
// line break ends the last row rather than starting an empty one. False with the system's
// message when the file cannot be read.
bool ReadGridTextFile(const QString &path, QChar separator, QChar multiLine, int startRow, QList<QStringList> &rows,
                      QString *error);

struct GridHtmlOptions {
    bool headers = true;    // a header row of the column captions
    bool allRows = false;   // hidden rows too
    bool styleSheet = true; // a small <style> block
    bool footer = false;    // a footer row with the footer texts
    bool caption = false;   // the grid's Caption as the table's caption
};
// The visible columns in their shown order, escaped, with the cells' own colours and fonts.
QString GridHtml(const TdbStringGridEx &grid, const GridHtmlOptions &options);
bool SaveGridHtml(const TdbStringGridEx &grid, const QString &path, const GridHtmlOptions &options, QString *error);
