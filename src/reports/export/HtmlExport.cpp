// One HTML file: the pages one under the other at their paper size, every text a positioned
// element with its font, frame and fill (so it can be selected and searched), pictures,
// codes, shapes and lines as embedded PNG images. At 100 % a page looks like the preview.
#include "reports/export/ExportCommon.h"
#include "reports/export/Writers.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

namespace reports::exporting {

namespace {

// Two decimals and a px unit, e.g. 12.5 → 12.50px.
QString px(double v) { return QString::number(v, 'f', 2) + QStringLiteral("px"); }

// Opaque colours come out as #rrggbb, others as rgba with alpha from 0 to 1, e.g. alpha 128 →
// 0.502.
QString cssColor(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name();
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// No frame lines means no border at all. Style 1 is dashed, 2 to 4 dotted, 5 double and anything
// else solid; the width is at least 0.5 px. Bits of typ pick the sides (1 left, 2 right, 4 top, 8
// bottom), so typ 5 draws left and top.
QString borderCss(const FrameStyle &f)
{
    if (!f.typ)
        return {};
    const char *line = f.style == 1                    ? "dashed"
        : f.style == 2 || f.style == 3 || f.style == 4 ? "dotted"
        : f.style == 5                                 ? "double"
                                                       : "solid";
    const QString spec =
        px(std::max(0.5f, f.width)) + QLatin1Char(' ') + QLatin1String(line) + QLatin1Char(' ') + cssColor(f.color);
    QString css;
    if (f.typ & 1)
        css += QStringLiteral("border-left:") + spec + u';';
    if (f.typ & 2)
        css += QStringLiteral("border-right:") + spec + u';';
    if (f.typ & 4)
        css += QStringLiteral("border-top:") + spec + u';';
    if (f.typ & 8)
        css += QStringLiteral("border-bottom:") + spec + u';';
    return css;
}

// One CSS class per style, so that a long report does not repeat its fonts on every text.
QString styleCss(const ItemStyle &s, int index)
{
    // The class is .s followed by the style index, the same name each text element carries in
    // WriteHtml.
    QString css = QStringLiteral(".s%1{").arg(index);
    css += QStringLiteral("font-family:'%1','%2',sans-serif;").arg(DocumentFontName(s.fontFamily), s.fontFamily);
    css += QStringLiteral("font-size:") + px(s.fontPixels) + u';';
    // 16 px with a spacing of 2 gives 20.40px.
    css += QStringLiteral("line-height:") + px(s.fontPixels * 1.15 + s.lineSpacing) + u';';
    if (s.fontStyle & 1)
        css += QStringLiteral("font-weight:bold;");
    if (s.fontStyle & 2)
        css += QStringLiteral("font-style:italic;");
    // Bits 4 and 8 share one text-decoration; with both set it reads underline line-through.
    if (s.fontStyle & 12)
        css += QStringLiteral("text-decoration:%1%2;")
                   .arg(s.fontStyle & 4 ? QStringLiteral("underline ") : QString(),
                        s.fontStyle & 8 ? QStringLiteral("line-through") : QString());
    css += QStringLiteral("color:") + cssColor(s.textColor) + u';';
    if (s.fill.isValid())
        css += QStringLiteral("background:") + cssColor(s.fill) + u';';
    css += borderCss(s.frame);
    css += QStringLiteral("padding:%1 %2;").arg(px(s.gapY), px(s.gapX));
    css += QStringLiteral("text-align:%1;")
               .arg(s.hAlign == HAlign::Right        ? QStringLiteral("right")
                        : s.hAlign == HAlign::Center ? QStringLiteral("center")
                        : s.hAlign == HAlign::Block  ? QStringLiteral("justify")
                                                     : QStringLiteral("left"));
    // Top alignment needs nothing; middle and bottom use a flex column.
    if (s.vAlign != VAlign::Top)
        css += QStringLiteral("display:flex;flex-direction:column;justify-content:%1;")
                   .arg(s.vAlign == VAlign::Bottom ? QStringLiteral("flex-end") : QStringLiteral("center"));
    // pre and pre-wrap both keep the text's spaces and line breaks; only pre-wrap wraps lines.
    css += s.wordWrap ? QStringLiteral("white-space:pre-wrap;") : QStringLiteral("white-space:pre;");
    if (s.rtl)
        css += QStringLiteral("direction:rtl;");
    css += u'}';
    return css;
}

// A memo with the simple tags keeps b, i, u, s, sub, sup, br and font colours; everything
// else in its text (which may come from the database) is shown as text, never as markup.
QString simpleTags(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("&lt;(/?)(b|i|u|s|sub|sup|br)\\s*/?&gt;"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression font(
        QStringLiteral("&lt;font\\s+color\\s*=\\s*(?:&quot;|')?(#?[0-9A-Za-z]{1,20})(?:&quot;|')?\\s*&gt;"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fontEnd(QStringLiteral("&lt;/font\\s*&gt;"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Escaping everything first and restoring only the matched forms leaves any other tag as
    // escaped text. The colour may only be '#' and up to 20 letters or digits, so nothing else
    // reaches the attribute.
    QString s = text.toHtmlEscaped();
    // The first group keeps a closing slash and the second the tag name, so a self-closing br
    // becomes a plain br tag.
    s.replace(plain, QStringLiteral("<\\1\\2>"));
    s.replace(font, QStringLiteral("<font color=\"\\1\">"));
    s.replace(fontEnd, QStringLiteral("</font>"));
    return s;
}

} // namespace

// Builds the whole document in memory and writes it through QSaveFile, so the file at path is
// replaced only when commit succeeds. error must not be null when a step fails.
bool WriteHtml(const PreparedReport &report, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QString out;
    QTextStream html(&out);
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>"
         << (report.title.isEmpty() ? QStringLiteral("Report") : report.title.toHtmlEscaped()) << "</title>\n<style>\n"
         << "body{background:#808080;margin:0;padding:12px 0}\n"
         << ".page{position:relative;background:#fff;margin:0 auto 12px auto;overflow:hidden;"
            "box-shadow:2px 2px 6px rgba(0,0,0,.4)}\n"
         << ".t{position:absolute;box-sizing:border-box;overflow:hidden;margin:0}\n"
         << ".p{position:absolute}\n"
         << "@media print{body{background:none;padding:0}.page{margin:0;box-shadow:none;break-after:page}}\n";
    for (size_t i = 0; i < report.styles.size(); ++i)
        html << styleCss(report.styles[i], int(i)) << '\n';
    html << "</style></head><body>\n";
    for (int n = 0; n < report.pageCount(); ++n) {
        const PreparedPage &pg = report.pages[size_t(n)];
        // Item coordinates start at the page margins, so each item is offset by the margins
        // converted to pixels.
        const double ox = pg.leftMm * kPxPerMm, oy = pg.topMm * kPxPerMm;
        html << "<div class=\"page\" id=\"page" << n + 1 << "\" style=\"width:" << px(pg.paperWidthMm * kPxPerMm)
             << ";height:" << px(pg.paperHeightMm * kPxPerMm) << "\">\n";
        for (const PreparedItem &it : pg.items) {
            if (it.kind == PreparedItem::Text || it.kind == PreparedItem::Box) {
                const ItemStyle &s = StyleOf(report, it);
                // A box with neither fill nor frame shows nothing and is skipped.
                if (it.kind == PreparedItem::Box && !s.fill.isValid() && !s.frame.typ)
                    continue;
                // Any angle folds into 0..359 (−90 → 270). Negating it in CSS turns the element
                // counterclockwise.
                const int rot = ((s.rotation % 360) + 360) % 360;
                html << "<div class=\"t s" << std::min<size_t>(it.style, report.styles.size())
                     << "\" style=\"left:" << px(ox + it.x) << ";top:" << px(oy + it.y) << ";width:" << px(it.w)
                     << ";height:" << px(it.h);
                if (rot)
                    html << ";transform:rotate(-" << rot << "deg)";
                html << "\">";
                if (it.kind == PreparedItem::Text)
                    html << (s.html ? simpleTags(ShownText(it)) : ShownText(it).toHtmlEscaped());
                html << "</div>\n";
            } else if (DrawnAsPicture(it)) {
                // Painted at twice the item's size and shown at half the image's pixel size, so
                // the picture fills the item's own size with doubled pixel density.
                const QImage image = ItemImage(report, it, 2.0);
                // Gives where the image begins relative to the item, including a line's room for
                // its pen.
                const QPointF at = ItemImageOrigin(it);
                html << "<img class=\"p\" alt=\"" << it.name.toHtmlEscaped() << "\" style=\"left:" << px(ox + at.x())
                     << ";top:" << px(oy + at.y()) << ";width:" << px(image.width() / 2.0)
                     << ";height:" << px(image.height() / 2.0) << "\" src=\"data:image/png;base64,"
                     << QString::fromLatin1(PngBytes(image).toBase64()) << "\">\n";
            }
        }
        html << "</div>\n";
    }
    html << "</body></html>\n";
    html.flush();
    file.write(out.toUtf8());
    // Any failure to write shows up here: commit fails and the target file is left unchanged.
    if (!file.commit()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

} // namespace reports::exporting
