#pragma once
// Date-time text as pickers and calendars are written by scripts: "yyyy-mm-dd",
// "hh:nn[:ss[.zzz]]" or both separated by blanks, with "-" and ":" as separators. One pair
// of enclosing single quotes is accepted, so that a value read from dbSQLDateTime can be
// written back. A time alone falls on 1899-12-30.
#include <QDateTime>
#include <QString>

bool ParseVclDateTime(const QString &text, QDateTime *value);
// A VCL/Windows picker format ("dd.MM.yyyy HH:mm", "tt") as a Qt display format.
QString QtDisplayFormatFromPicker(const QString &format);
