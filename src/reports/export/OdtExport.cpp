// An OpenDocument text: every page of the report a page of the document, every object a
// frame anchored to its page at its place (texts as paragraphs with their font, frame and
// fill; pictures, codes and shapes as PNG images), so the page structure stays as printed.
#include "reports/export/ExportCommon.h"
#include "reports/export/OpenDocument.h"
#include "reports/export/Writers.h"
#include "reports/export/ZipWriter.h"

#include <QXmlStreamWriter>

namespace reports::exporting {

namespace {

using namespace odf;

// Writes graphic style "fr<index>" for a frame placed from the page's top-left corner, with
// content running over it instead of wrapping. With text false (pictures, and the index -1
// default) padding is zero and no border, alignment or fill is written. With text true the padding
// comes from gapX and gapY, the frame's borders and vertical alignment are added, and a valid fill
// colour is written both as fo:background-color and draw:fill-color.
void frameStyle(QXmlStreamWriter &x, const ItemStyle &s, int index, bool text)
{
    x.writeStartElement(kStyle, QStringLiteral("style"));
    x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("fr%1").arg(index));
    x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("graphic"));
    x.writeEmptyElement(kStyle, QStringLiteral("graphic-properties"));
    x.writeAttribute(kStyle, QStringLiteral("vertical-pos"), QStringLiteral("from-top"));
    x.writeAttribute(kStyle, QStringLiteral("vertical-rel"), QStringLiteral("page"));
    x.writeAttribute(kStyle, QStringLiteral("horizontal-pos"), QStringLiteral("from-left"));
    x.writeAttribute(kStyle, QStringLiteral("horizontal-rel"), QStringLiteral("page"));
    x.writeAttribute(kStyle, QStringLiteral("wrap"), QStringLiteral("run-through"));
    x.writeAttribute(kStyle, QStringLiteral("run-through"), QStringLiteral("foreground"));
    x.writeAttribute(kFo, QStringLiteral("padding-left"), odf::Inches(text ? s.gapX : 0));
    x.writeAttribute(kFo, QStringLiteral("padding-right"), odf::Inches(text ? s.gapX : 0));
    x.writeAttribute(kFo, QStringLiteral("padding-top"), odf::Inches(text ? s.gapY : 0));
    // The bottom padding is zero whatever the style says.
    x.writeAttribute(kFo, QStringLiteral("padding-bottom"), odf::Inches(0));
    x.writeAttribute(kFo, QStringLiteral("border"), QStringLiteral("none"));
    if (text) {
        WriteBorders(x, s.frame);
        // Bottom maps to "bottom", Center to "middle", and every other value to "top".
        x.writeAttribute(kDraw, QStringLiteral("textarea-vertical-align"),
                         s.vAlign == VAlign::Bottom       ? QStringLiteral("bottom")
                             : s.vAlign == VAlign::Center ? QStringLiteral("middle")
                                                          : QStringLiteral("top"));
    }
    if (text && s.fill.isValid()) {
        x.writeAttribute(kFo, QStringLiteral("background-color"), s.fill.name());
        x.writeAttribute(kDraw, QStringLiteral("fill"), QStringLiteral("solid"));
        x.writeAttribute(kDraw, QStringLiteral("fill-color"), s.fill.name());
    } else {
        x.writeAttribute(kFo, QStringLiteral("background-color"), QStringLiteral("transparent"));
        x.writeAttribute(kDraw, QStringLiteral("fill"), QStringLiteral("none"));
    }
    x.writeAttribute(kDraw, QStringLiteral("stroke"), QStringLiteral("none"));
    x.writeEndElement();
}

// Writes paragraph style "P<index>", paired with "fr<index>" by the same index. Its vertical
// margins are zero, so the text starts right at the frame's padding.
void paragraphStyle(QXmlStreamWriter &x, const ItemStyle &s, int index)
{
    x.writeStartElement(kStyle, QStringLiteral("style"));
    x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("P%1").arg(index));
    x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("paragraph"));
    x.writeEmptyElement(kStyle, QStringLiteral("paragraph-properties"));
    x.writeAttribute(kFo, QStringLiteral("text-align"), TextAlign(s.hAlign));
    x.writeAttribute(kFo, QStringLiteral("margin-top"), QStringLiteral("0in"));
    x.writeAttribute(kFo, QStringLiteral("margin-bottom"), QStringLiteral("0in"));
    // Fixed line height in report pixels. For example, a 16 px font with 2 px line spacing gives
    // 16 × 1.15 + 2 = 20.4 px, written as "0.2125in".
    x.writeAttribute(kFo, QStringLiteral("line-height"), odf::Inches(s.fontPixels * 1.15 + s.lineSpacing));
    x.writeEmptyElement(kStyle, QStringLiteral("text-properties"));
    WriteTextProperties(x, s);
    x.writeEndElement();
}

// Writes the paragraph's content. Carriage returns are dropped, each newline becomes
// text:line-break, and each tab becomes text:tab. Each run of two or more spaces becomes text:s
// with its count, since OpenDocument collapses plain runs of spaces. So "a", three spaces and "b"
// become "a", text:s c="3", "b".
void paragraphText(QXmlStreamWriter &x, const QString &text)
{
    // Lines become line breaks; runs of spaces keep their width.
    const QStringList lines = QString(text).remove(u'\r').split(u'\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        if (l)
            x.writeEmptyElement(kText, QStringLiteral("line-break"));
        const QString &line = lines[l];
        qsizetype i = 0;
        while (i < line.size()) {
            qsizetype j = i;
            // Scans to the next tab or to the first of two adjacent spaces. A lone space, even at
            // the end of the line, stays in the written characters.
            while (j < line.size() && !(line[j] == u' ' && j + 1 < line.size() && line[j + 1] == u' ')
                   && line[j] != u'\t')
                ++j;
            x.writeCharacters(line.mid(i, j - i));
            if (j >= line.size())
                break;
            if (line[j] == u'\t') {
                x.writeEmptyElement(kText, QStringLiteral("tab"));
                i = j + 1;
                continue;
            }
            // k - j counts the whole run of spaces, which is at least 2 here.
            qsizetype k = j;
            while (k < line.size() && line[k] == u' ')
                ++k;
            x.writeEmptyElement(kText, QStringLiteral("s"));
            x.writeAttribute(kText, QStringLiteral("c"), QString::number(k - j));
            i = k;
        }
    }
}

// Builds styles.xml. It has one page layout "pm1", sized by the first page's paper (a
// default-constructed page when the report has none), and a master page "Standard" that uses it.
// The margins are zero, so page-anchored frame positions are measured from the paper edge. Every
// document page takes this size, so later pages of another size keep the first page's paper.
QByteArray stylesXml(const PreparedReport &report)
{
    const PreparedPage first = report.pages.empty() ? PreparedPage() : report.pages.front();
    QByteArray out;
    QXmlStreamWriter x(&out);
    odf::StartDocument(x, QStringLiteral("document-styles"));
    x.writeStartElement(kOffice, QStringLiteral("automatic-styles"));
    x.writeStartElement(kStyle, QStringLiteral("page-layout"));
    x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("pm1"));
    x.writeEmptyElement(kStyle, QStringLiteral("page-layout-properties"));
    x.writeAttribute(kFo, QStringLiteral("page-width"), odf::Inches(first.paperWidthMm * kPxPerMm));
    x.writeAttribute(kFo, QStringLiteral("page-height"), odf::Inches(first.paperHeightMm * kPxPerMm));
    // Landscape only when the paper is wider than tall; a square page is portrait.
    x.writeAttribute(kStyle, QStringLiteral("print-orientation"),
                     first.paperWidthMm > first.paperHeightMm ? QStringLiteral("landscape")
                                                              : QStringLiteral("portrait"));
    for (const char *side : {"margin-left", "margin-right", "margin-top", "margin-bottom"})
        x.writeAttribute(kFo, QString::fromLatin1(side), QStringLiteral("0in"));
    x.writeEndElement(); // page-layout
    x.writeEndElement(); // automatic-styles
    x.writeStartElement(kOffice, QStringLiteral("master-styles"));
    x.writeEmptyElement(kStyle, QStringLiteral("master-page"));
    x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("Standard"));
    x.writeAttribute(kStyle, QStringLiteral("page-layout-name"), QStringLiteral("pm1"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

} // namespace

// Builds content.xml in memory first, then adds the package entries. This order is needed because
// the picture list filled while writing frames drives both the manifest and the image entries.
// When the archive did not open, the result of zip.close(error) is returned at once.
bool WriteOdt(const PreparedReport &report, const QString &path, QString *error)
{
    ZipWriter zip(path);
    if (!zip.isOpen())
        return zip.close(error);
    QStringList pictures;
    std::vector<QByteArray> pictureData;
    QByteArray content;
    QXmlStreamWriter x(&content);
    odf::StartDocument(x, QStringLiteral("document-content"));
    x.writeStartElement(kOffice, QStringLiteral("automatic-styles"));
    // Report style i becomes fr<i> and P<i>, so the frames below find their styles by the item's
    // style index.
    for (size_t i = 0; i < report.styles.size(); ++i) {
        frameStyle(x, report.styles[i], int(i), true);
        paragraphStyle(x, report.styles[i], int(i));
    }
    // Written with text false, so unstyled texts get no padding, border or fill.
    frameStyle(x, ItemStyle(), -1, false); // pictures, and texts without a style: "fr-1"
    paragraphStyle(x, ItemStyle(), -1);
    // PageBreak starts a new page before its paragraph; only the filler paragraphs at the end use
    // it.
    x.writeStartElement(kStyle, QStringLiteral("style"));
    x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("PageBreak"));
    x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("paragraph"));
    x.writeEmptyElement(kStyle, QStringLiteral("paragraph-properties"));
    x.writeAttribute(kFo, QStringLiteral("break-before"), QStringLiteral("page"));
    x.writeEndElement();
    x.writeEndElement(); // automatic-styles
    x.writeStartElement(kOffice, QStringLiteral("body"));
    x.writeStartElement(kOffice, QStringLiteral("text"));
    // z numbers every written frame across all pages, so later items stack above earlier ones.
    int z = 0;
    for (int n = 0; n < report.pageCount(); ++n) {
        const PreparedPage &pg = report.pages[size_t(n)];
        // The page's left and top offsets move every item from the page's own coordinates onto the
        // paper.
        const double ox = pg.leftMm * kPxPerMm, oy = pg.topMm * kPxPerMm;
        for (const PreparedItem &it : pg.items) {
            const ItemStyle &s = StyleOf(report, it);
            const bool text = it.kind == PreparedItem::Text || it.kind == PreparedItem::Box;
            // A box with neither a valid fill nor any frame edge would draw nothing, so it gets no
            // frame. Items other than texts and boxes are written only when DrawnAsPicture holds.
            if (it.kind == PreparedItem::Box && !s.fill.isValid() && !s.frame.typ)
                continue;
            if (!text && !DrawnAsPicture(it))
                continue;
            QImage image;
            double x0 = ox + it.x, y0 = oy + it.y, w = it.w, h = it.h;
            if (!text) {
                // Pictures are rendered at scale 2.0 and placed at ItemImageOrigin, not at the
                // item's box. Halving the image's pixel size gives the frame size, so a 300 × 100
                // image makes a 150 × 50 px frame.
                image = ItemImage(report, it, 2.0);
                const QPointF at = ItemImageOrigin(it);
                x0 = ox + at.x();
                y0 = oy + at.y();
                w = image.width() / 2.0;
                h = image.height() / 2.0;
            }
            x.writeStartElement(kDraw, QStringLiteral("frame"));
            x.writeAttribute(kDraw, QStringLiteral("style-name"),
                             QStringLiteral("fr%1").arg(text && it.style < report.styles.size() ? int(it.style) : -1));
            x.writeAttribute(kDraw, QStringLiteral("z-index"), QString::number(z++));
            x.writeAttribute(kText, QStringLiteral("anchor-type"), QStringLiteral("page"));
            // Anchor page numbers are one-based, while n counts from zero.
            x.writeAttribute(kText, QStringLiteral("anchor-page-number"), QString::number(n + 1));
            x.writeAttribute(kSvg, QStringLiteral("x"), odf::Inches(x0));
            x.writeAttribute(kSvg, QStringLiteral("y"), odf::Inches(y0));
            // Sizes are kept at least 1 px, so no frame gets a zero width or height.
            x.writeAttribute(kSvg, QStringLiteral("width"), odf::Inches(std::max(1.0, w)));
            x.writeAttribute(kSvg, QStringLiteral("height"), odf::Inches(std::max(1.0, h)));
            if (text) {
                x.writeStartElement(kDraw, QStringLiteral("text-box"));
                x.writeStartElement(kText, QStringLiteral("p"));
                x.writeAttribute(kText, QStringLiteral("style-name"),
                                 QStringLiteral("P%1").arg(it.style < report.styles.size() ? int(it.style) : -1));
                // A box gets an empty paragraph, so only its border and fill show.
                if (it.kind == PreparedItem::Text)
                    paragraphText(x, ShownText(it));
                x.writeEndElement();
                x.writeEndElement();
            } else {
                // Picture names run p1.png, p2.png and so on, in writing order. pictures and
                // pictureData stay parallel, index for index.
                const QString name = QStringLiteral("Pictures/p%1.png").arg(pictures.size() + 1);
                pictures << name;
                pictureData.push_back(PngBytes(image));
                x.writeEmptyElement(kDraw, QStringLiteral("image"));
                x.writeAttribute(kXlink, QStringLiteral("href"), name);
                x.writeAttribute(kXlink, QStringLiteral("type"), QStringLiteral("simple"));
                x.writeAttribute(kXlink, QStringLiteral("show"), QStringLiteral("embed"));
                x.writeAttribute(kXlink, QStringLiteral("actuate"), QStringLiteral("onLoad"));
            }
            x.writeEndElement(); // frame
        }
    }
    // The document's own pages: one paragraph per report page, each after the first on a
    // new page, so that every frame's page exists.
    for (int n = 0; n < std::max(1, report.pageCount()); ++n) {
        // The loop runs at least once, so an empty report still yields one empty page.
        x.writeEmptyElement(kText, QStringLiteral("p"));
        if (n)
            x.writeAttribute(kText, QStringLiteral("style-name"), QStringLiteral("PageBreak"));
    }
    x.writeEndElement(); // text
    x.writeEndElement(); // body
    x.writeEndElement(); // document-content
    x.writeEndDocument();

    // The mimetype entry goes first, as OpenDocument packages expect. It carries the same media
    // type as the manifest's root entry.
    zip.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text", false);
    zip.add(QStringLiteral("content.xml"), content);
    zip.add(QStringLiteral("styles.xml"), stylesXml(report));
    zip.add(QStringLiteral("meta.xml"), MetaXml(report.title));
    zip.add(QStringLiteral("META-INF/manifest.xml"),
            odf::Manifest(QStringLiteral("application/vnd.oasis.opendocument.text"), pictures));
    // The PNG entries use exactly the names listed in the manifest.
    for (qsizetype i = 0; i < pictures.size(); ++i)
        zip.add(pictures[i], pictureData[size_t(i)], false);
    return zip.close(error);
}

} // namespace reports::exporting
