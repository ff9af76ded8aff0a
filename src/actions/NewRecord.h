#pragma once
// New record: a record form opened empty for a new record, after the calling form's own new
// record is saved first when the new one is to be its child.
#include <QString>

class TAForm;
class TdbButton;

bool NewRecordAction(TdbButton *button);
// Resets a form for a new record whose parent is record `parentId` of `parentTable`.
void NewRecordPrepare(TAForm *form, const QString &parentTable, int parentId);
