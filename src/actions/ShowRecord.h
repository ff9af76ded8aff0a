#pragma once
// Show record: a record form opened on the record chosen in a grid or a combo box, filled
// from one SELECT of the record joined to the tables it links to.
#include <QString>

class TAForm;
class TdbButton;

// The click of an adbShowRecord button; false ends the click early.
bool ShowRecordAction(TdbButton *button);

// Fills the record form named by the button's dbFormName with record `id` of the button's
// dbGeneralTable, prepares its buttons and child grids, and shows it modally. `ownTable` (G)
// tells the form's own save buttons. Returns the table the form saved into while it was
// open, or empty.
QString FillForm(qint64 id, TdbButton *button, const QString &ownTable);

// Script service: shows record `id` of `table` on `form`; refreshes the lookup lists of the
// table when the form saved.
void ShowRecord(TAForm *form, const QString &table, qint64 id);

// After a save made by another action: the form's buttons work on record `id` of `table`.
void FillForm2(qint64 id, TAForm *form, const QString &table);
