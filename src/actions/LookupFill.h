#pragma once
// The lookup combo's fills: the list of the combo's table (dbUpdate) and the list of a free
// statement (dbSQLExecute), run on the project's connection. The combo calls them, and the
// chain of child combos (ComboChain), through the hooks InstallLookupFill sets.
#include <QString>

class TdbComboBox;

void FillLookupCombo(TdbComboBox &combo);
void FillComboFromSql(TdbComboBox &combo, const QString &sql);

// Makes these (and the chain of child combos) the combos' queries (done once at start-up).
void InstallLookupFill();
