#pragma once
// Memo text broken into lines the way the engine measures it and the renderer draws it:
// one function for both, so that what was measured is what is printed.
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <QStringList>

namespace reports {

// Lines of `text` within `width` pixels. CR LF, CR and LF break lines; with wordWrap long
// lines break at spaces, and a word wider than the width is broken between characters.
QStringList WrapText(const QString &text, const QFont &font, double width, bool wordWrap);
// The same with metrics the caller keeps; `widths`, when given, receives each line's advance.
QStringList WrapText(const QString &text, const QFontMetricsF &fm, double width, bool wordWrap,
                     QList<double> *widths = nullptr);
// Height of a line including the memo's extra line spacing.
double LineHeight(const QFont &font, double lineSpacing);
// The natural width of the widest line (for AutoWidth).
double TextWidth(const QString &text, const QFont &font);
// Text with the simple tags (b, i, u, s, sub, sup, font color) removed, for measuring.
QString StripHtmlTags(const QString &text);

} // namespace reports
