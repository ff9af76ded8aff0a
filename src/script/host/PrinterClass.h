#pragma once
// TPrinter for scripts, and the global Printer. A script draws each page on Canvas (an
// image of the page at 300 dots per inch, so PageWidth and PageHeight are in those dots);
// NewPage and EndDoc hand the pages to the printer.
//
// Printers lists the desktop's printers and then "PDF", which prints into the PDF file
// that FileName names (a temporary file when empty), opened afterwards as a report's PDF
// is. Batch runs always print into such a file. With no printer installed and "PDF" not
// chosen, BeginDoc fails with a message that says so.
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

void RegisterPrinterClass(orvanta::script::Engine &e, HostObjects &objects);
