#pragma once
// The smaller button actions: delete the selected record, run the button's SQL with values
// from the form, show another form, close the button's form. False ends the click early.
#include <QString>

class TAForm;
class TdbButton;

bool DeleteAction(TdbButton *button);
bool SQLAction(TdbButton *button);
bool ShowFormAction(TdbButton *button);
bool CloseFormAction(TdbButton *button);

// The button's SQL with "{Name}" of each of the form's components replaced by its value,
// escaped for a string literal (the SQL text supplies the quotes), and "$id" by the record id
// when there is one.
QString FillSqlPlaceholders(TAForm *form, QString sql, qint64 generalTableId);
