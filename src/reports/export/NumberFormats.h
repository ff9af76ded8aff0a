#pragma once
// A memo's display format as a spreadsheet number format (the codes spreadsheet programs
// share: "#,##0.00", "dd.mm.yyyy hh:mm").
#include "reports/DisplayFormat.h"

#include <QLocale>
#include <QString>

namespace reports::exporting {

// The code for a number or date shown under `format`; "General" or the locale's short date
// when the format gives none.
QString SpreadsheetFormat(const DisplayFormat &format, bool date, const QLocale &locale);

} // namespace reports::exporting
