#pragma once
// Templates name Windows fonts. Text measurement decides every stretch and page break, so
// each name maps onto an installed font with the same metrics (Liberation for Arial, Times
// New Roman and Courier New), else onto DejaVu, and every family falls back to fonts that
// cover Cyrillic, Arabic and Chinese so no text vanishes.
#include <QFont>
#include <QString>

namespace reports {

// The installed family that stands for a template's font name.
QString MappedFontFamily(const QString &windowsName);
// A font for drawing and measuring: pixel size at 96 dpi, style bits 1 bold, 2 italic,
// 4 underline, 8 strike-out.
QFont ReportFont(const QString &family, double pixels, int styleBits);
// Registers the substitutions with Qt once (called by the above).
void InstallFontSubstitutions();

} // namespace reports
