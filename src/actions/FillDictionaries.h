#pragma once
#include <QString>
// Reloads every lookup list (combo boxes, grid list columns, tree views) that lists `table`;
// an empty name reloads every list that does not hang on a parent combo box.
void FillDictionaries(const QString &table);
