#pragma once
// The twelve pictures of button icons, drawn in code so that they scale with no files to
// ship. Their order is fixed: "New", "Edit", "Delete", "OK", "Cancel", "Search", "Printer",
// "Report", "Save", "Exit", "Excel", "Database".
#include <QIcon>
#include <QString>

constexpr int ButtonIconCount = 12;
// The index of an icon name: -1 for "none", 0..11 for the names above (exact case),
// -2 for any other name.
int ButtonIconIndex(const QString &name);
// The picture at an index (16 x 16 and 32 x 32 sizes); a null icon outside 0..11.
QIcon ButtonIcon(int index);
