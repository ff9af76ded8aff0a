#pragma once
// The main form's services for lookup combos: the change handler every combo's OnChange is
// connected to, and the linked-value setter a record form uses to show a record in a chain
// of combos.
#include <QtGlobal>

class TdbComboBox;

// Runs P's dbOnChange script procedure (with P as its argument), refills the chain of child
// combos below P (those whose dbParentCombo names P, in the form's component order, then the
// first child of each further level), and clicks P's dbIncremSearch button (a Search or SQL
// button on the same form) when P is not Searchable. A failing statement shows the SQL error
// box and ends the handling.
void OnComboChange(TdbComboBox *p);

// Shows record id `v` in child combo C and walks up its parents: each parent's id is read
// from C's record, C is refilled with the parent's records, and the parent shows that id.
void SetLinkedComboBoxValue(TdbComboBox *c, qint64 v);
