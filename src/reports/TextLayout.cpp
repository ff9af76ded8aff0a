/*
 * Breaks memo text into lines and measures them with QFontMetricsF. WrapText turns the text into
 * paragraphs at line breaks, then, when word wrap is on and the width is positive, hands each
 * paragraph to wrapParagraph. wrapParagraph finds the longest prefix that fits by binary search,
 * then backs off to the last space. The optional widths list grows in step with the returned
 * lines, one advance per line. LineHeight, TextWidth and StripHtmlTags are standalone measuring
 * helpers.
 */
#include "reports/TextLayout.h"

#include <QFontMetricsF>
#include <QRegularExpression>

namespace reports {

namespace {

void wrapParagraph(const QString &para, const QFontMetricsF &fm, double width, QStringList &out, QList<double> *widths)
{
    // An empty paragraph measures 0 and still yields one empty line, so blank lines in the memo
    // keep their height.
    const double whole = para.isEmpty() ? 0 : fm.horizontalAdvance(para);
    if (whole <= width) {
        out << para;
        if (widths)
            widths->append(whole);
        return;
    }
    qsizetype start = 0;
    const qsizetype n = para.size();
    while (start < n) {
        // Longest prefix that fits, by binary search over break points.
        qsizetype lo = start + 1, hi = n, fit = start;
        while (lo <= hi) {
            qsizetype mid = (lo + hi) / 2;
            if (fm.horizontalAdvance(QStringView(para).mid(start, mid - start).toString()) <= width)
                fit = mid, lo = mid + 1;
            else
                hi = mid - 1;
        }
        if (fit >= n) {
            out << para.mid(start);
            if (widths)
                widths->append(fm.horizontalAdvance(out.back()));
            break;
        }
        qsizetype brk = fit;
        // Prefer the last space inside the fitting part.
        qsizetype space = -1;
        // The scan begins at fit itself, the first character that did not fit. If that character
        // is a space, the break falls there and the line is the whole fitting prefix; for example,
        // when "abc de" fits and the next character is ' ', the line is "abc de".
        for (qsizetype k = fit; k > start; --k)
            if (para[k].isSpace()) {
                space = k;
                break;
            }
        if (space > start)
            brk = space;
        else if (fit == start)
            brk = start + 1; // not even one character fits: take one
        out << para.mid(start, brk - start);
        if (widths)
            widths->append(fm.horizontalAdvance(out.back()));
        start = brk;
        // Only U+0020 is skipped, so the next line never starts with the spaces that ended this
        // one. Tabs are kept.
        while (start < n && para[start] == u' ')
            ++start;
    }
}

} // namespace

QStringList WrapText(const QString &text, const QFontMetricsF &fm, double width, bool wordWrap, QList<double> *widths)
{
    QStringList out;
    // Most memos are one line: no copy, no split.
    const bool oneLine = !text.contains(u'\n') && !text.contains(u'\r');
    QStringList paras;
    if (oneLine) {
        paras << text;
    } else {
        QString t = text;
        // CR LF is replaced first so it counts as one break, not two.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        paras = t.split(u'\n');
    }
    // Without wrapping, or with no usable width, the paragraphs come back unbroken. The widths
    // list still gets one entry per paragraph.
    if (!wordWrap || width <= 0) {
        if (widths)
            for (const QString &p : paras)
                widths->append(p.isEmpty() ? 0 : fm.horizontalAdvance(p));
        return paras;
    }
    for (const QString &p : paras)
        wrapParagraph(p, fm, width, out, widths);
    return out;
}

QStringList WrapText(const QString &text, const QFont &font, double width, bool wordWrap)
{
    // New metrics are built on every call; callers that wrap often can pass their own through the
    // other overload.
    return WrapText(text, QFontMetricsF(font), width, wordWrap);
}

double LineHeight(const QFont &font, double lineSpacing)
{
    QFontMetricsF fm(font);
    // The extra spacing is added once per line, on top of the font's own height.
    return fm.height() + lineSpacing;
}

double TextWidth(const QString &text, const QFont &font)
{
    QFontMetricsF fm(font);
    double w = 0;
    QString t = text;
    // Uses the same line-ending rules as WrapText. Empty text yields one empty line, so the result
    // is 0.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString &line : t.split(u'\n'))
        w = qMax(w, fm.horizontalAdvance(line));
    return w;
}

QString StripHtmlTags(const QString &text)
{
    // Only the listed tags are removed, case-insensitively, with or without attributes. Entities
    // and any other tags stay in the text. The pattern is compiled once.
    static const QRegularExpression tags(QStringLiteral("</?(b|i|u|s|sub|sup|font)(\\s[^>]*)?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString s = text;
    s.remove(tags);
    return s;
}

} // namespace reports
