/*
 * Runs a report job from its template to its output: the designer, a preview, a printer, a PDF, or
 * an exported file opened with the desktop. RunReportJob loads the template into a ReportEngine
 * and applies the job's data and search values. It then prepares the pages with PrepareReportPages
 * or PrepareAndPreviewReport, and showOrPrint turns the prepared pages into output by the openIn
 * code. In batch mode no parameter forms or progress dialogs are shown, and output that needs a
 * person goes to a PDF. The printer and copy count from a successful print are kept process-wide
 * in CurrentReportPrintOptions.
 */
#include "reports/preview/ReportOutput.h"

#include "core/Dialogs.h"
#include "core/RunMode.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFunctions.h"
#include "reports/designer/ReportDesigner.h"
#include "reports/export/ReportExport.h"
#include "reports/preview/DialogPages.h"
#include "reports/preview/ReportPreview.h"
#include "reports/preview/ReportPrint.h"
#include "settings/Lang.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryFile>

namespace {

// Reserves a uniquely named file in the temp folder and leaves it on disk, because auto-removal is
// off; Qt replaces the Xs. Returns an empty string when the file cannot be created.
QString tempFileName(const QString &extension)
{
    QTemporaryFile f(QDir::tempPath() + QStringLiteral("/tmpXXXXXX.") + extension);
    f.setAutoRemove(false);
    if (!f.open())
        return QString();
    return f.fileName();
}

void tell(QWidget *owner, const QString &text, const QString &caption)
{
    Dialogs::instance().messageBox(owner, text, caption, Dialogs::Information, Dialogs::Ok);
}

} // namespace

bool PrepareReportPages(reports::ReportEngine &engine, QWidget *owner)
{
    // Created only once preparing has taken a second, so a short report never flashes a dialog.
    std::unique_ptr<QProgressDialog> progress;
    QElapsedTimer clock;
    clock.start();
    const bool batch = RunMode::current().batch;
    // A person fills in the template's parameter forms; a job runs with their design values.
    engine.setDialogPageHook(batch ? nullptr : &reports::ShowDialogPage);
    QString error;
    bool cancelled = false;
    const bool ok = engine.prepare(
        [&](const reports::PrepareProgress &p) {
            // Returning true lets preparing go on; returning false stops it as a cancel.
            if (batch || clock.elapsed() < 1000)
                return true;
            if (!progress) {
                progress = std::make_unique<QProgressDialog>(QString(), QObject::tr("Cancel"), 0, 0, owner);
                progress->setWindowTitle(QObject::tr("Preparing the report"));
                progress->setMinimumDuration(0);
                // Window-modal, so it blocks only the owner window, unlike the application-modal
                // dialog on the preview path.
                progress->setWindowModality(Qt::WindowModal);
            }
            progress->setLabelText(QObject::tr("Pages prepared: %1").arg(p.pagesDone));
            // Events are processed so that the dialog is painted and its Cancel click is seen
            // during preparing.
            QApplication::processEvents();
            cancelled = progress->wasCanceled();
            return !cancelled;
        },
        &error);
    if (!ok && !error.isEmpty() && !cancelled) // the user who cancelled knows
        tell(owner, error, Lang().Error);
    return ok;
}

bool PrepareAndPreviewReport(reports::ReportEngine &engine, QWidget *owner, int showAfterMs)
{
    // Batch mode has no preview: after preparing, showOrPrint writes a PDF, because its batch
    // check comes before the preview case.
    if (RunMode::current().batch)
        return PrepareReportPages(engine, owner) && ShowOrPrintReport(engine, rpoPreview, owner);
    engine.setDialogPageHook(&reports::ShowDialogPage);
    reports::ReportPreview preview(engine, owner);
    preview.setWindowModality(Qt::ApplicationModal);
    std::unique_ptr<QProgressDialog> progress; // for a first pass, whose pages are thrown away
    QElapsedTimer clock, sinceRefresh;
    clock.start();
    QString error;
    bool cancelled = false;
    const bool ok = engine.prepare(
        [&](const reports::PrepareProgress &p) {
            // Nothing is shown until showAfterMs has passed, so a report that finishes sooner goes
            // straight to the preview with all its pages.
            if (!preview.isVisible() && clock.elapsed() < showAfterMs)
                return true;
            // Passes before the final one get only the progress dialog, after one second; the
            // preview appears only once the final pass starts.
            if (!p.finalPass) {
                if (clock.elapsed() < 1000)
                    return true;
                if (!progress) {
                    progress = std::make_unique<QProgressDialog>(QString(), QObject::tr("Cancel"), 0, 0, owner);
                    progress->setWindowTitle(QObject::tr("Preparing the report"));
                    progress->setMinimumDuration(0);
                    progress->setWindowModality(Qt::ApplicationModal);
                }
                progress->setLabelText(QObject::tr("Pages prepared: %1").arg(p.pagesDone));
                QApplication::processEvents();
                cancelled = progress->wasCanceled();
                return !cancelled;
            }
            // The first progress call of the final pass closes any progress dialog left from an
            // earlier pass.
            progress.reset();
            if (!preview.isVisible()) {
                preview.setPreparing(true);
                preview.show();
                sinceRefresh.start();
            } else if (sinceRefresh.elapsed() >= 200) {
                preview.refresh();
                sinceRefresh.restart();
            }
            QApplication::processEvents();
            // From here on, Cancel comes from the preview window.
            cancelled = preview.cancelled();
            return !cancelled;
        },
        &error);
    // On failure or cancel the half-filled preview is hidden, and an error message is shown only
    // if the user did not cancel.
    if (!ok) {
        preview.hide();
        if (!error.isEmpty() && !cancelled)
            tell(owner, error, Lang().Error);
        return false;
    }
    // Preparing is marked as done before the preview runs its own modal loop.
    preview.setPreparing(false);
    preview.exec();
    return true;
}

namespace {

// A file the report was written to, opened as the user expects (batch mode names it).
bool writeFile(reports::ReportEngine &engine, const QString &extension, QWidget *owner)
{
    // The extension only names the file; exportPdf always writes its content as PDF.
    const QString path = tempFileName(extension);
    QString error;
    if (path.isEmpty() || !engine.exportPdf(path, &error)) {
        // An empty path leaves no engine error, so the temporary-file message is shown instead.
        tell(owner, error.isEmpty() ? QObject::tr("Cannot create a temporary file for the report.") : error,
             Lang().Error);
        return false;
    }
    Dialogs::instance().openWithDesktop(path);
    return true;
}

} // namespace

bool ExportFormatOfOpenIn(int openIn, reports::ExportFormat *format)
{
    // Only export formats map; PDF, preview, printing and the designer return false and leave
    // *format unset.
    switch (openIn) {
    case rpoExcel: *format = reports::ExportFormat::Xlsx; return true;
    case rpoWord: *format = reports::ExportFormat::Rtf; return true;
    case rpoHTML: *format = reports::ExportFormat::Html; return true;
    case rpoODT: *format = reports::ExportFormat::Odt; return true;
    case rpoODS: *format = reports::ExportFormat::Ods; return true;
    case rpoJPEG: *format = reports::ExportFormat::Jpeg; return true;
    case rpoTIFF: *format = reports::ExportFormat::Tiff; return true;
    default: return false;
    }
}

bool ExportReportPages(const reports::ReportEngine &engine, reports::ExportFormat format, QWidget *owner,
                       const QString &givenPath, bool openAfterwards)
{
    const QString extension = reports::ExportExtension(format);
    QString path = givenPath;
    const bool images = format == reports::ExportFormat::Jpeg || format == reports::ExportFormat::Tiff;
    // Only an interactive image export without a given path asks for a file; every other case
    // without a path gets a temporary file.
    if (path.isEmpty() && images && !RunMode::current().batch) {
        // Page images get their own file dialog: the user decides where they go.
        const QString filter = format == reports::ExportFormat::Jpeg ? QObject::tr("JPEG images (*.jpg *.jpeg)")
                                                                     : QObject::tr("TIFF images (*.tif *.tiff)");
        path = Dialogs::instance().saveFileName(owner, QObject::tr("Save the report as"), QString(), filter);
        if (path.isEmpty())
            return false;
        // A name typed without an extension gets the format's extension appended.
        if (QFileInfo(path).suffix().isEmpty())
            path += QLatin1Char('.') + extension;
    }
    if (path.isEmpty())
        path = tempFileName(extension);
    QString error;
    QStringList written;
    if (path.isEmpty() || !reports::ExportReport(engine.prepared(), format, path, &error, {}, &written)) {
        tell(owner, error.isEmpty() ? QObject::tr("Cannot create a temporary file for the report.") : error,
             Lang().Error);
        return false;
    }
    // Interactively only the first written file is opened.
    if (openAfterwards && !written.isEmpty()) {
        if (RunMode::current().batch)
            for (const QString &file : written) // every page image is named
                Dialogs::instance().openWithDesktop(file);
        else
            Dialogs::instance().openWithDesktop(written.first());
    }
    return true;
}

bool PrintReportPages(const reports::ReportEngine &engine, QWidget *owner, bool withDialog,
                      const ReportPrintOptions &options)
{
    QPrinter printer(QPrinter::HighResolution);
    // An empty name or the word Default leaves the system's default printer.
    if (!options.printer.isEmpty() && options.printer != QLatin1String("Default"))
        printer.setPrinterName(options.printer);
    // Without a dialog the remembered copy count applies, at least 1; with a dialog, the user's
    // choices in it are used.
    if (!withDialog)
        printer.setCopyCount(std::max(1, options.copies));
    else {
        QPrintDialog dialog(&printer, owner);
        // The page range is bounded by the prepared pages, and stays at least 1 even for an empty
        // report.
        dialog.setMinMax(1, std::max(1, engine.pageCount()));
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    QString error;
    if (!reports::PrintReport(engine.prepared(), printer, &error)) {
        tell(owner, error, Lang().Error);
        return false;
    }
    // Only a successful print updates the remembered printer and copies, which the next quick
    // print uses.
    CurrentReportPrintOptions() = {printer.printerName(), printer.copyCount()};
    return true;
}

namespace {

bool showOrPrint(reports::ReportEngine &engine, int openIn, QWidget *owner, const ReportPrintOptions &remembered)
{
    reports::ExportFormat format;
    // The order matters: export formats first, then batch mode or PDF, then preview, and printing
    // last, so a batch job never reaches a printer or a window.
    if (ExportFormatOfOpenIn(openIn, &format))
        return ExportReportPages(engine, format, owner);
    // Without a person to look or to choose a printer, the pages go to a PDF instead.
    if (RunMode::current().batch || openIn == rpoPDF)
        return writeFile(engine, QStringLiteral("pdf"), owner);
    if (openIn == rpoPreview) {
        reports::ReportPreview preview(engine, owner);
        preview.exec();
        return true;
    }
    // rpoPrint opens the print dialog; any other remaining code prints straight away with the
    // remembered options.
    return PrintReportPages(engine, owner, openIn == rpoPrint, remembered);
}

} // namespace

ReportPrintOptions &CurrentReportPrintOptions()
{
    // One shared instance, created on first use, that lives for the whole process.
    static ReportPrintOptions options;
    return options;
}

bool RunReportJob(const ReportJob &job)
{
    // The printer and copies held before the template is loaded serve quick print.
    const ReportPrintOptions remembered = CurrentReportPrintOptions();

    // The relative name may use backslashes and is resolved under the project's Report folder, so
    // projectFolder must end with a separator.
    QString file = job.reportFile;
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = job.projectFolder + QStringLiteral("Report/") + file;
    // Only a named template is checked; an empty name means a new report in the designer.
    if (!job.reportFile.isEmpty() && !QFileInfo(path).isFile()) {
        tell(job.owner, Lang().Report_file_not_found + QStringLiteral(":\r") + path, Lang().Error);
        return false;
    }
    if (job.reportFile.isEmpty() || job.openIn == rpoDesigner) {
        reports::designer::DesignerSetup setup;
        setup.folder = job.projectFolder + QStringLiteral("Report/");
        if (!job.reportFile.isEmpty())
            setup.file = path;
        if (job.data)
            setup.data = reports::BufferResultSet(*job.data);
        setup.withComponents = job.withComponents;
        // e.g. the value O'Brien becomes 'O'Brien' for a new report but 'O''Brien' for a template.
        if (job.withComponents)
            for (const auto &[name, value] : job.components) {
                // A new report takes the value as it is; a template's variables have their
                // quotes doubled, as when the report runs.
                const QString text =
                    job.reportFile.isEmpty() ? value : QString(value).replace(QLatin1Char('\''), QStringLiteral("''"));
                setup.components.append({name, QLatin1Char('\'') + text + QLatin1Char('\'')});
            }
        // Returns true once RunReportDesigner returns, whatever was done in the designer.
        reports::designer::RunReportDesigner(setup, job.owner);
        return true;
    }
    reports::ReportEngine engine;
    QString error;
    if (!engine.loadFromFile(path, &error)) {
        tell(job.owner, error, Lang().Error);
        return false;
    }
    if (job.data)
        engine.setReportData(*job.data);
    if (job.withComponents) {
        // The template's own variables give way to the search values, each a text expression.
        engine.clearVariables();
        for (const auto &[name, value] : job.components)
            engine.setVariable(name,
                               QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QStringLiteral("''"))
                                   + QLatin1Char('\''));
    }

    // A preview prepares and shows in one step, so it can appear while pages are still being made.
    if (job.openIn == rpoPreview)
        return PrepareAndPreviewReport(engine, job.owner);
    if (!PrepareReportPages(engine, job.owner))
        return false;
    // The options remembered before the template was loaded are passed, not the current ones.
    return showOrPrint(engine, job.openIn, job.owner, remembered);
}

bool ShowOrPrintReport(reports::ReportEngine &engine, int openIn, QWidget *owner)
{
    // Uses the current remembered options, which an earlier print in this process may have
    // changed.
    return showOrPrint(engine, openIn, owner, CurrentReportPrintOptions());
}
