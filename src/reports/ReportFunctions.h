#pragma once
class QWidget;
// Makes the player's own functions known to report templates (start-up).
void RegisterReportFunctions();
// The "Report designer" menu entry.
void OpenReportDesigner(QWidget *owner);
