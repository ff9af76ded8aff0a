#pragma once
// The band engine: runs a template over its datasets and produces prepared pages. Used
// through ReportEngine; kept apart so that the run's state lives only while it runs.
#include "reports/PreparedReport.h"
#include "reports/ReportData.h"
#include "reports/ReportEngine.h"
#include "reports/ReportModel.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

namespace reports {

struct DetailLink {
    QString detail, detailField, master, masterField;
};

struct RunInput {
    const ReportTemplate *report = nullptr;
    QHash<QString, std::shared_ptr<ReportDataSet>> dataSets; // keys in lower case
    QList<DetailLink> links;
    QList<QPair<QString, QString>> variables; // host values, override the template's
    QLocale locale;
    QDateTime startTime;
    ProgressCallback progress;
    std::vector<ReportEngineSetup> setups;
    BeforePrintHook beforePrint;
};

bool RunReport(const RunInput &input, PreparedReport *out, QStringList *warnings, QString *error);

} // namespace reports
