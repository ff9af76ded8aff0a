#pragma once
// Save record: the values of a record form's controls written into the button's table, an
// INSERT for a new record (dbGeneralTableId -1) or an UPDATE of the record being edited.
#include <QString>
#include <QStringList>

class QWidget;
class TAForm;
class TdbButton;

// The click of an adbSaveRecord button; false when the save did not happen (a failed or
// refused statement, a required field left empty, nothing to add).
bool SaveRecordAction(TdbButton *button);

// True when every listed control (names in any letter case) bound to a required field has a
// value; the first that has none is pointed at with a balloon and gets the focus.
bool CheckNotNull(TAForm *form, const QStringList &names);
