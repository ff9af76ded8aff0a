#pragma once
// The report actions: a report of the form's search (adbReportNoSQL) or of the button's own
// SQL (adbReport). Each saves the record of a record form first, runs its query into the
// report dataset and hands the report its output. False ends the click early (the
// after-click call is then skipped).
class TdbButton;

bool ReportNoSQLAction(TdbButton *button);
bool ReportAction(TdbButton *button);
