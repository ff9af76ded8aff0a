/*
 * Holds a template, the host's datasets, detail links and variables, and the last prepared report,
 * and drives one run. `prepare` copies all of them, together with the process-wide setup functions
 * and before-print hook, into a RunInput for RunReport. `renderPage` and `exportPdf` then read
 * `m_prepared`. The setups and hook are shared by all engines behind g_setupMutex and are copied
 * under the lock at each prepare, so a later registration affects only later runs. Loading a
 * template discards the previously prepared pages.
 */
#include "reports/ReportEngine.h"

#include "reports/BandEngine.h"
#include "reports/ReportRenderer.h"
#include "reports/TemplateReader.h"

#include <QFile>
#include <QMutex>
#include <QSaveFile>

namespace reports {

namespace {
// Guards both setups() and beforePrintHook().
QMutex g_setupMutex;
std::vector<ReportEngineSetup> &setups()
{
    static std::vector<ReportEngineSetup> s;
    return s;
}
BeforePrintHook &beforePrintHook()
{
    static BeforePrintHook hook;
    return hook;
}
} // namespace

void SetBeforePrintHook(BeforePrintHook hook)
{
    QMutexLocker lock(&g_setupMutex);
    beforePrintHook() = std::move(hook);
}

void AddReportEngineSetup(ReportEngineSetup setup)
{
    QMutexLocker lock(&g_setupMutex);
    auto &s = setups();
    // Null and already registered functions are ignored, so each setup runs once per engine.
    if (setup && std::find(s.begin(), s.end(), setup) == s.end())
        s.push_back(setup);
}

struct ReportEngine::Data {
    QHash<QString, std::shared_ptr<ReportDataSet>> dataSets;
    QList<DetailLink> links;
    QList<QPair<QString, QString>> variables;
};

ReportEngine::ReportEngine() : m_data(std::make_unique<Data>()) { }
ReportEngine::~ReportEngine() = default;

bool ReportEngine::loadFromFile(const QString &path, QString *error)
{
    auto t = ReadTemplateFile(path, error);
    if (!t)
        return false;
    // The template is replaced only when reading succeeded; a failed load keeps the old template
    // and pages.
    m_template = std::move(t);
    m_prepared = PreparedReport();
    return true;
}

bool ReportEngine::loadFromData(const QByteArray &data, const QString &fileName, QString *error)
{
    auto t = ReadTemplate(data, fileName, error);
    if (!t)
        return false;
    m_template = std::move(t);
    m_prepared = PreparedReport();
    return true;
}

bool ReportEngine::saveToFile(const QString &path, QString *error) const
{
    if (!m_template) {
        if (error)
            *error = path + QStringLiteral(": no template loaded");
        return false;
    }
    QSaveFile f(path);
    // QSaveFile replaces `path` only on commit, so a failed write leaves any existing file as it
    // was.
    if (!f.open(QIODevice::WriteOnly) || f.write(WriteTemplate(*m_template)) < 0 || !f.commit()) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

void ReportEngine::setDataSet(const QString &name, std::shared_ptr<ReportDataSet> data)
{
    // Keys are lowercased, so dataset names match regardless of case; a null pointer removes the
    // entry.
    if (data)
        m_data->dataSets.insert(name.toLower(), std::move(data));
    else
        m_data->dataSets.remove(name.toLower());
}

void ReportEngine::setReportData(ResultSet &result) { setDataSet(QStringLiteral("Report"), BufferResultSet(result)); }

void ReportEngine::setDetailLink(const QString &detail, const QString &detailField, const QString &master,
                                 const QString &masterField)
{
    // Appended in call order without checking for duplicates.
    m_data->links.append({detail, detailField, master, masterField});
}

void ReportEngine::setVariable(const QString &name, const QString &valueExpression)
{
    // A name that matches regardless of case overwrites the value, keeping the first spelling and
    // position.
    for (auto &v : m_data->variables)
        if (v.first.compare(name, Qt::CaseInsensitive) == 0) {
            v.second = valueExpression;
            return;
        }
    m_data->variables.append({name, valueExpression});
}

QString ReportEngine::variable(const QString &name) const
{
    for (const auto &v : m_data->variables)
        if (v.first.compare(name, Qt::CaseInsensitive) == 0)
            return v.second;
    // Host variables take precedence over the template's; an empty string when neither has the
    // name.
    if (m_template)
        for (const auto &v : m_template->variables)
            if (v.name.compare(name, Qt::CaseInsensitive) == 0)
                return v.value;
    return {};
}

void ReportEngine::clearVariables() { m_data->variables.clear(); }

bool ReportEngine::prepare(const ProgressCallback &progress, QString *error)
{
    m_warnings.clear();
    if (!m_template) {
        if (error)
            *error = QStringLiteral("no template loaded");
        return false;
    }
    // Each visible dialog page goes through the hook, in template order, before any data is read;
    // a cancel returns false with a cleared error.
    if (m_dialogHook && m_template->root)
        for (const auto &page : m_template->root->children)
            if (page->className == u"TfrxDialogPage" && page->boolean(u"Visible", true) && !m_dialogHook(*page)) {
                if (error)
                    error->clear();
                return false;
            }
    RunInput in;
    in.report = m_template.get();
    in.dataSets = m_data->dataSets;
    in.links = m_data->links;
    in.variables = m_data->variables;
    in.locale = m_locale;
    // The run's Date and Time are fixed once here when no start time was set.
    in.startTime = m_startTime.isValid() ? m_startTime : QDateTime::currentDateTime();
    in.progress = progress;
    {
        QMutexLocker lock(&g_setupMutex);
        in.setups = setups();
        in.beforePrint = beforePrintHook();
    }
    QString why;
    bool ok = RunReport(in, &m_prepared, &m_warnings, &why);
    // The template's load warnings come first, followed by those of the run.
    m_warnings = m_template->warnings + m_warnings;
    if (!ok && error)
        *error = m_template->fileName + QStringLiteral(": ") + why;
    return ok;
}

void ReportEngine::renderPage(int page, QPainter &painter) const { RenderPage(m_prepared, page, painter); }

bool ReportEngine::exportPdf(const QString &path, QString *error) const { return ExportPdf(m_prepared, path, error); }

} // namespace reports
