#pragma once
// VCL edit masks ("!99/99/0000;1;_") as Qt input masks.
//
// A VCL mask has up to three fields separated by ";": the mask, whether the literals are
// part of the text ("0" no, anything else yes; default yes), and the character shown for an
// empty position (default "_").
//
// Translated mask characters:
//   L letter required -> A        l letter optional -> a
//   A letter/digit required -> N  a letter/digit optional -> n
//   C any character required -> X c any character optional -> x
//   0 digit required -> 9         9 digit optional -> 0
//   # digit or sign optional -> # > upper case, < lower case, <> case off -> !
//   \x the literal x              : time separator, / date separator (the locale's)
//   _ a literal blank             any other character: itself as a literal
// Not supported:
//   ! (drop leading rather than trailing blanks): ignored, positions fill from the left.
//   C requires a non-blank character in Qt, where the VCL also accepts a space.
//   Qt's input masks cannot hold an optional character that is left blank in the middle of
//   the text; what the user leaves blank is kept as a blank position either way.
#include <QChar>
#include <QList>
#include <QString>

struct QtEditMask {
    QString inputMask; // for QLineEdit::setInputMask; empty for no mask
    bool saveLiterals = true;
    QChar blank = QLatin1Char('_');
    QList<bool> editable; // per shown position: true where the user types
};

QtEditMask TranslateEditMask(const QString &vclMask, QChar dateSeparator, QChar timeSeparator);
QtEditMask TranslateEditMask(const QString &vclMask); // the user's locale separators
// The VCL mask's fields split at ";" (an escaped "\;" belongs to the mask).
QStringList EditMaskFields(const QString &vclMask);
