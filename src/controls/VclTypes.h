#pragma once
// Ordinals of the VCL enumerations the controls publish as int properties. The forms loader
// and scripts set these numbers; the names are those of the project files.
#include <QChar>
#include <Qt>

enum TAlignment : int { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TVerticalAlignment : int { taAlignTop = 0, taAlignBottom = 1, taVerticalCenter = 2 };
enum TTextLayout : int { tlTop = 0, tlCenter = 1, tlBottom = 2 };
enum TBevelCut : int { bvNone = 0, bvLowered = 1, bvRaised = 2, bvSpace = 3 };
enum TBevelKind : int { bkNone = 0, bkTile = 1, bkSoft = 2, bkFlat = 3 };
enum TBorderStyle : int { bsNone = 0, bsSingle = 1 };
enum TEditCharCase : int { ecNormal = 0, ecUpperCase = 1, ecLowerCase = 2 };
enum TScrollStyle : int { ssNone = 0, ssHorizontal = 1, ssVertical = 2, ssBoth = 3 };
enum TCheckBoxState : int { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

// Qt horizontal alignment of a VCL TAlignment ordinal (unknown ordinals give left).
Qt::Alignment HorizontalAlignment(int alignment);

// The program-wide decimal separator of number edits. It starts as the user's locale's and
// changes when a currency edit is given another separator.
QChar ProgramDecimalSeparator();
void SetProgramDecimalSeparator(QChar separator);
