#pragma once
// The report engine as the rest of the player uses it: load a template, hand it the
// datasets and variables, prepare the pages, then paint them (preview, printing) or write
// a PDF. No widgets here; the preview window and the report actions sit above.
//
//   reports::ReportEngine engine;
//   if (!engine.loadFromFile(projectDir + "/Report/sales.fr3", &error)) …
//   engine.setReportData(*resultSet);            // the dataset "Report"
//   engine.setVariable("UserName", "'Nancy'");   // values are expressions
//   if (!engine.prepare({}, &error)) …
//   engine.exportPdf("/tmp/sales.pdf", &error);
#include "reports/ObjectKinds.h"
#include "reports/PreparedReport.h"
#include "reports/ReportData.h"
#include "reports/ReportModel.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class ResultSet;

namespace orvanta::script {
class Engine;
}

namespace reports {

// Functions that live above this layer (the script library) reach report expressions and
// scripts through set-up hooks registered at start-up; each runs on every report's engine
// before its script compiles.
using ReportEngineSetup = void (*)(orvanta::script::Engine &);
void AddReportEngineSetup(ReportEngineSetup setup);

// An object the engine is about to print, as a hook outside the template's own script sees
// it: a copy whose changes the engine takes over before it prints. They last as long as the
// template's own script's would: a view's until it has printed, a band's for the run.
// Bands have no text.
struct PrintingObject {
    QString name, className;
    bool isBand = false;
    QString text; // a memo's text, expressions not yet filled in
    bool visible = true;
    double left = 0, top = 0, width = 0, height = 0; // report pixels, in the parent
};
// Called for every band and view after the template's own OnBeforePrint; false stops the
// report with *error as the reason. One hook for every report, set at start-up by the layer
// that owns the project's script.
using BeforePrintHook = std::function<bool(PrintingObject &object, QString *error)>;
void SetBeforePrintHook(BeforePrintHook hook);

struct PrepareProgress {
    int pagesDone = 0; // sheets finished so far
    bool firstPageReady = false;
    bool finalPass = true;
};
// Return false to cancel.
using ProgressCallback = std::function<bool(const PrepareProgress &)>;

class ReportEngine {
public:
    ReportEngine();
    ~ReportEngine();
    ReportEngine(const ReportEngine &) = delete;
    ReportEngine &operator=(const ReportEngine &) = delete;

    bool loadFromFile(const QString &path, QString *error);
    bool loadFromData(const QByteArray &data, const QString &fileName, QString *error);
    const ReportTemplate *reportTemplate() const { return m_template.get(); }
    // Writes the template back (unknown properties kept).
    bool saveToFile(const QString &path, QString *error) const;

    // Datasets by the name the template uses. "Report" is the query result of the report
    // actions; a template may call its main dataset otherwise, so the name of a template
    // dataset that has no data of its own also reads "Report" when that is the only one.
    void setDataSet(const QString &name, std::shared_ptr<ReportDataSet> data);
    void setReportData(ResultSet &result);
    // The host's link between a master and a detail dataset: detail rows whose detailField
    // equals the master's current masterField.
    void setDetailLink(const QString &detail, const QString &detailField, const QString &master,
                       const QString &masterField);
    // A report variable; the value is an expression in text form ('text' for a string).
    void setVariable(const QString &name, const QString &valueExpression);
    QString variable(const QString &name) const;
    void clearVariables();

    // Separators and names for formatting; the player's locale by default.
    void setLocale(const QLocale &locale) { m_locale = locale; }
    // The date and time the report shows as Date and Time (now by default).
    void setStartTime(const QDateTime &when) { m_startTime = when; }

    // Shows a dialog page (a parameter form of the template) and writes what the user chose
    // into its controls' properties; false when the user cancelled, which stops the report.
    // Without one, dialog pages keep their design values and never wait (batch mode, tests).
    using DialogPageHook = bool (*)(Node &dialogPage);
    void setDialogPageHook(DialogPageHook hook) { m_dialogHook = hook; }

    // False with an empty error when the user cancelled.
    bool prepare(const ProgressCallback &progress, QString *error);
    const PreparedReport &prepared() const { return m_prepared; }
    int pageCount() const { return m_prepared.pageCount(); }
    // Paints page `page` (0-based) with one unit per report pixel from the printable origin.
    void renderPage(int page, QPainter &painter) const;
    bool exportPdf(const QString &path, QString *error) const;

    // What the last prepare noted without failing: unknown names, missing datasets,
    // object classes drawn as nothing.
    const QStringList &warnings() const { return m_warnings; }

private:
    std::unique_ptr<ReportTemplate> m_template;
    struct Data;
    std::unique_ptr<Data> m_data;
    PreparedReport m_prepared;
    QStringList m_warnings;
    QLocale m_locale;
    QDateTime m_startTime;
    DialogPageHook m_dialogHook = nullptr;
};

} // namespace reports
