#pragma once
// The player's global script functions: database access on the application's connection,
// files and folders, dates, windows, text and encodings. Registered by the script host after
// the classes and before the forms.
#include <functional>

class Connection;
namespace orvanta::script {
class Engine;
class Value;
} // namespace orvanta::script

void RegisterFunctionLibrary(orvanta::script::Engine &engine);

// Makes SQLExecute in report expressions and scripts run on the application's connection
// (start-up, once the connection is chosen).
void InstallReportSqlExecutor();

// How ShowRecordEx finds the connection behind a script's connection object (TMyConnection,
// bound by the script host): null when the value is no such object.
using ScriptConnectionResolver = std::function<Connection *(orvanta::script::Engine &, const orvanta::script::Value &)>;
void SetScriptConnectionResolver(ScriptConnectionResolver resolver);
