#include "reports/TextLayout.h"

#include <QFontMetricsF>
#include <QRegularExpression>

namespace reports {

namespace {

void wrapParagraph(const QString &para, const QFontMetricsF &fm, double width, QStringList &out)
{
    if (para.isEmpty() || fm.horizontalAdvance(para) <= width) {
        out << para;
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
            break;
        }
        qsizetype brk = fit;
        // Prefer the last space inside the fitting part.
        qsizetype space = -1;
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
        start = brk;
        while (start < n && para[start] == u' ')
            ++start;
    }
}

} // namespace

QStringList WrapText(const QString &text, const QFont &font, double width, bool wordWrap)
{
    QStringList out;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList paras = t.split(u'\n');
    if (!wordWrap || width <= 0)
        return paras;
    QFontMetricsF fm(font);
    for (const QString &p : paras)
        wrapParagraph(p, fm, width, out);
    return out;
}

double LineHeight(const QFont &font, double lineSpacing)
{
    QFontMetricsF fm(font);
    return fm.height() + lineSpacing;
}

double TextWidth(const QString &text, const QFont &font)
{
    QFontMetricsF fm(font);
    double w = 0;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString &line : t.split(u'\n'))
        w = qMax(w, fm.horizontalAdvance(line));
    return w;
}

QString StripHtmlTags(const QString &text)
{
    static const QRegularExpression tags(QStringLiteral("</?(b|i|u|s|sub|sup|font)(\\s[^>]*)?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString s = text;
    s.remove(tags);
    return s;
}

} // namespace reports
