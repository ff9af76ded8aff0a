#pragma once
// The record, form and report actions. Each returns false when it ended the
// click early (the after-click call is then skipped).
class TdbButton;

bool ShowFormAction(TdbButton *button);
bool CloseFormAction(TdbButton *button);
bool NewRecordAction(TdbButton *button);
bool SaveRecordAction(TdbButton *button);
bool ShowRecordAction(TdbButton *button);
bool ReportNoSQLAction(TdbButton *button);
bool SQLAction(TdbButton *button);
bool ReportAction(TdbButton *button);
bool DeleteAction(TdbButton *button);
