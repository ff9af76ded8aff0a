#pragma once
// Where a report action's report goes: the template of the button, its data, the search
// values as variables, and the output the button asks for (preview, print, quick print, a
// file, the designer).
#include "controls/TdbButton.h" // TReportOpenIn

#include <QList>
#include <QPair>
#include <QString>

class QWidget;
class ResultSet;
namespace reports {
class ReportEngine;
enum class ExportFormat;
} // namespace reports

using ReportVariables = QList<QPair<QString, QString>>; // name, value as shown

struct ReportJob {
    QString projectFolder;       // with a trailing '/'
    QString reportFile;          // relative to the project's Report folder; empty: a new report
    int openIn = rpoPreview;     // ReportOpenIn
    ResultSet *data = nullptr;   // the dataset "Report"; none when the action ran no query
    bool withComponents = false; // a report without SQL: the search values as variables
    ReportVariables components;  // the search controls' names and shown values
    QWidget *owner = nullptr;    // the form of the button
};

// Produces the job's output; false when it could not (the user was told why).
bool RunReportJob(const ReportJob &job);

// The steps of a job for a report loaded elsewhere (a script's report object):
// prepares the pages, showing the progress with Cancel when it takes longer than a moment;
// false when it failed (the user was told why) or was cancelled.
bool PrepareReportPages(reports::ReportEngine &engine, QWidget *owner);
// Prepares the pages and shows them in the preview, which opens as soon as the first page is
// ready when preparing takes a while; Cancel there stops it. In batch mode the pages go to a
// PDF as for ShowOrPrintReport. False when preparing failed (the user was told) or was
// cancelled.
bool PrepareAndPreviewReport(reports::ReportEngine &engine, QWidget *owner, int showAfterMs = 300);
// The export format a `dbReportOpenIn` value asks for; false for preview, print, PDF and the
// designer.
bool ExportFormatOfOpenIn(int openIn, reports::ExportFormat *format);
// Writes the prepared pages in `format` and opens the file as the user expects. Without a
// `path`, spreadsheets and documents go to a temporary file and page images to a file the
// user picks (batch mode: a temporary file too). False when nothing was written (the user
// was told why, unless they cancelled the file dialog).
bool ExportReportPages(const reports::ReportEngine &engine, reports::ExportFormat format, QWidget *owner,
                       const QString &path = QString(), bool openAfterwards = true);
// Shows or prints prepared pages as a report button would for `openIn` (preview, print with
// the dialog, quick print on the last printer, PDF). Without a person to look (batch mode)
// every output is a PDF in the temporary folder, announced through the desktop opener.
bool ShowOrPrintReport(reports::ReportEngine &engine, int openIn, QWidget *owner);

// The printer and number of copies the last print used; quick print takes them. A name that
// is empty or "Default" means the system's default printer.
struct ReportPrintOptions {
    QString printer;
    int copies = 1;
};
ReportPrintOptions &CurrentReportPrintOptions();

namespace reports {
class ReportEngine;
}
// Prints the prepared pages: through the print dialog, or straight to the printer and number
// of copies of `options` (quick print). What was used becomes the current options.
bool PrintReportPages(const reports::ReportEngine &engine, QWidget *owner, bool withDialog,
                      const ReportPrintOptions &options);
