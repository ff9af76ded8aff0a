// A word-processor document: each page a section of positioned frames (each text a framed
// paragraph at its place, with its font, frame and fill), pictures, codes and shapes as
// PNG pictures in frames, a page break between pages. Word processors lay it out as the
// preview does; the text stays editable.
#include "reports/export/ExportCommon.h"
#include "reports/export/Writers.h"

#include <QSaveFile>

namespace reports::exporting {

namespace {

// 1440 twips per inch divided by 96 report pixels per inch gives 15.
constexpr double kTwipsPerPx = 15.0;

// Rounds to the nearest twip: 10.5 px gives 157.5, rounded to 158.
int twips(double px) { return int(std::lround(px * kTwipsPerPx)); }

// RTF text: control characters escaped, everything beyond ASCII as \uN with a '?' fallback.
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const ushort u = ch.unicode();
        // \r is dropped, \n becomes \line, a tab becomes \tab, and the RTF specials \, { and } are
        // escaped. Any other character below 0x20 is dropped.
        if (u == '\r')
            continue;
        if (u == '\n')
            out += "\\line ";
        else if (u == '\\' || u == '{' || u == '}')
            out += '\\', out += char(u);
        else if (u == '\t')
            out += "\\tab ";
        else if (u >= 0x20 && u < 0x80)
            out += char(u);
        else if (u >= 0x20)
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
    }
    return out;
}

// Collects the font and colour tables while the body is built. Indexes are handed out in first-use
// order, and repeated names or colours reuse their index. header() must therefore be called after
// the whole body is written.
class Tables {
public:
    int font(const QString &name)
    {
        const qsizetype i = m_fonts.indexOf(name);
        if (i >= 0)
            return int(i);
        m_fonts << name;
        return int(m_fonts.size() - 1);
    }
    // Colours are compared by RGB only, with alpha masked off. Indexes start at 1 because entry 0
    // of the colour table is the empty "auto" entry.
    int color(const QColor &c)
    {
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        const qsizetype i = m_colors.indexOf(rgb);
        if (i >= 0)
            return int(i) + 1; // 0 is "auto"
        m_colors << rgb;
        return int(m_colors.size());
    }
    QByteArray header() const
    {
        QByteArray h = "{\\fonttbl";
        for (qsizetype i = 0; i < m_fonts.size(); ++i)
            h += "{\\f" + QByteArray::number(i) + "\\fnil " + rtfText(m_fonts[i]) + ";}";
        // The leading ';' is that empty auto entry at index 0.
        h += "}\n{\\colortbl;";
        for (QRgb c : m_colors)
            h += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue"
                + QByteArray::number(qBlue(c)) + ';';
        h += "}\n";
        return h;
    }

private:
    QStringList m_fonts;
    QList<QRgb> m_colors;
};

// Returns nothing when no edge is set. Otherwise each edge set in typ gets the same line
// description, in the order top, left, bottom, right.
QByteArray borders(const FrameStyle &f, Tables &t)
{
    if (!f.typ)
        return {};
    // Style 1 is dashed, 2 dotted, 5 double, and anything else single. The width in twips is
    // clamped to 1..75, so a 10 px width (150 twips) becomes 75.
    const QByteArray line = (f.style == 1       ? "\\brdrdash"
                                 : f.style == 2 ? "\\brdrdot"
                                 : f.style == 5 ? "\\brdrdb"
                                                : "\\brdrs")
        + QByteArray("\\brdrw") + QByteArray::number(std::clamp(twips(f.width), 1, 75)) + "\\brdrcf"
        + QByteArray::number(t.color(f.color));
    QByteArray out;
    if (f.typ & 4)
        out += "\\brdrt" + line;
    if (f.typ & 1)
        out += "\\brdrl" + line;
    if (f.typ & 8)
        out += "\\brdrb" + line;
    if (f.typ & 2)
        out += "\\brdrr" + line;
    return out;
}

// A frame at page coordinates: absolute position, exact size, no text flowing around it.
QByteArray frame(double x, double y, double w, double h)
{
    // \pvpg and \phpg measure the position from the page. The negative \absh makes the height
    // exact rather than a minimum, and both sizes are kept at least one twip.
    return "\\pvpg\\phpg\\posx" + QByteArray::number(twips(x)) + "\\posy" + QByteArray::number(twips(y)) + "\\absw"
        + QByteArray::number(std::max(1, twips(w))) + "\\absh-" + QByteArray::number(std::max(1, twips(h)))
        + "\\nowrap";
}

} // namespace

// Builds the body first, since writing it fills the font and colour tables, then puts the header
// in front. The file is written through QSaveFile, so the target is replaced only when commit
// succeeds.
bool WriteRtf(const PreparedReport &report, const QString &path, QString *error)
{
    Tables tables;
    QByteArray body;
    for (int n = 0; n < report.pageCount(); ++n) {
        const PreparedPage &pg = report.pages[size_t(n)];
        const double ox = pg.leftMm * kPxPerMm, oy = pg.topMm * kPxPerMm;
        const int pw = twips(pg.paperWidthMm * kPxPerMm), ph = twips(pg.paperHeightMm * kPxPerMm);
        // The first page opens the first section. Each later page starts a new section on a new
        // page, with its own paper size, zero margins and landscape flag.
        body += n ? "\\sect\\sectd\\sbkpage" : "\\sectd";
        body += "\\pgwsxn" + QByteArray::number(pw) + "\\pghsxn" + QByteArray::number(ph)
            + "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0" + (pg.paperWidthMm > pg.paperHeightMm ? "\\lndscpsxn" : "")
            + "\n";
        for (const PreparedItem &it : pg.items) {
            const ItemStyle &s = StyleOf(report, it);
            if (it.kind == PreparedItem::Text || it.kind == PreparedItem::Box) {
                // Boxes with no fill and no edges are skipped; a drawn box becomes an empty framed
                // paragraph.
                if (it.kind == PreparedItem::Box && !s.fill.isValid() && !s.frame.typ)
                    continue;
                QByteArray par = "{\\pard\\plain" + frame(ox + it.x, oy + it.y, it.w, it.h);
                par += s.hAlign == HAlign::Right ? "\\qr"
                    : s.hAlign == HAlign::Center ? "\\qc"
                    : s.hAlign == HAlign::Block  ? "\\qj"
                                                 : "\\ql";
                par += borders(s.frame, tables);
                if (s.fill.isValid())
                    par += "\\cbpat" + QByteArray::number(tables.color(s.fill));
                // A negative \sl with \slmult0 gives an exact line spacing. For example, a 16 px
                // font with 2 px spacing gives 20.4 px, which is 306 twips.
                par += "\\sl-" + QByteArray::number(twips(s.fontPixels * 1.15 + s.lineSpacing)) + "\\slmult0";
                // \fs is in half-points and is kept at least 2.
                par += "\\f" + QByteArray::number(tables.font(DocumentFontName(s.fontFamily))) + "\\fs"
                    + QByteArray::number(std::max(2, int(std::lround(s.fontPixels * kPtPerPx * 2))));
                par += "\\cf" + QByteArray::number(tables.color(s.textColor));
                if (s.fontStyle & 1)
                    par += "\\b";
                if (s.fontStyle & 2)
                    par += "\\i";
                if (s.fontStyle & 4)
                    par += "\\ul";
                if (s.fontStyle & 8)
                    par += "\\strike";
                par += ' ';
                if (it.kind == PreparedItem::Text)
                    par += rtfText(ShownText(it));
                par += "\\par}\n";
                body += par;
            } else if (DrawnAsPicture(it)) {
                const QImage image = ItemImage(report, it, 2.0);
                const double w = image.width() / 2.0, h = image.height() / 2.0;
                const QPointF at = ItemImageOrigin(it);
                // The PNG is embedded as hex. \picw and \pich give its pixel size, while the goal
                // sizes give the frame size in twips, taken from the halved image size.
                body += "{\\pard\\plain" + frame(ox + at.x(), oy + at.y(), w, h) + "{\\pict\\pngblip\\picw"
                    + QByteArray::number(image.width()) + "\\pich" + QByteArray::number(image.height()) + "\\picwgoal"
                    + QByteArray::number(twips(w)) + "\\pichgoal" + QByteArray::number(twips(h)) + '\n'
                    + PngBytes(image).toHex() + "}\\par}\n";
            }
        }
    }
    // \deff0 makes font 0, the first font the body used, the default.
    QByteArray doc = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n" + tables.header();
    if (!report.title.isEmpty())
        doc += "{\\info{\\title " + rtfText(report.title) + "}}\n";
    doc += body + "}\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(doc) != doc.size() || !file.commit()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

} // namespace reports::exporting
