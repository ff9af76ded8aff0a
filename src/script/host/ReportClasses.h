#pragma once
// Reports for project scripts: the report object (TfrxReport) with its datasets, the script's
// data handed to a report (TfrxDBDataset), the designer and the export filters; and the
// project script's say before a report prints an object (frxReportBeforePrint). See
// ReportClasses.cpp.
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

void RegisterReportClasses(orvanta::script::Engine &e, HostObjects &objects);

// Makes every report call the project script's frxReportBeforePrint (when it has one) for
// each object it is about to print. Start-up; calling it again changes nothing.
void InstallReportBeforePrintHook();
