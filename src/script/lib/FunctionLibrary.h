#pragma once
// The player's global script functions: database access on the application's connection,
// files and folders, dates, windows, text and encodings. Registered by the script host after
// the classes and before the forms.
namespace orvanta::script {
class Engine;
}

void RegisterFunctionLibrary(orvanta::script::Engine &engine);

// Makes SQLExecute in report expressions and scripts run on the application's connection
// (start-up, once the connection is chosen).
void InstallReportSqlExecutor();
