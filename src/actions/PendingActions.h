#pragma once
// The report actions. Each returns false when it ended the
// click early (the after-click call is then skipped).
class TdbButton;

bool ReportNoSQLAction(TdbButton *button);
bool ReportAction(TdbButton *button);
