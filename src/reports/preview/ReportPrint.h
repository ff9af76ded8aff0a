#pragma once
// Prepared pages on a printer, each with its paper size and orientation.
#include "reports/PreparedReport.h"

#include <QString>

class QPrinter;

namespace reports {

// Prints the pages in the printer's range (all when it has none).
bool PrintReport(const PreparedReport &report, QPrinter &printer, QString *error);

} // namespace reports
