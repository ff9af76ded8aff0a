#pragma once
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;
namespace orvanta::script {
class Engine;
}

// Makes the player's own functions known to report templates (start-up): ToWords,
// ToWordsRu, ExtractFileDir, SQLExecute and ReplaceStr reach every report's expressions
// and scripts.
void RegisterReportFunctions();
// The same registrations on one engine (what RegisterReportFunctions installs as a hook).
void AddReportFunctions(orvanta::script::Engine &engine);
// SQLExecute runs on the application's open connection, which layers above this one own;
// they install the runner. Without one, SQLExecute gives an empty result.
using ReportSqlExecutor = std::function<QVariant(const QString &sql)>;
void SetReportSqlExecutor(ReportSqlExecutor executor);
