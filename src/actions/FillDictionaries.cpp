#include "actions/FillDictionaries.h"

// The lookup controls arrive with the combo box and tree view; until then there is nothing to fill.
void FillDictionaries(const QString &) {}
