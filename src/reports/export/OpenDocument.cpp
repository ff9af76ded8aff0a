/*
 * Shared helpers for the OpenDocument writers: the XML preamble with every prefix declared, the
 * package manifest, meta.xml, and conversions of report lengths, frame edges, alignment and font
 * settings into ODF attributes. StartDocument must open each XML part before anything else is
 * written, so the prefixes from WriteNamespaces are in force. WriteBorders and WriteTextProperties
 * only add attributes, so they must be called right after their element is started.
 */
#include "reports/export/OpenDocument.h"

#include "reports/export/ExportCommon.h"

namespace reports::exporting::odf {

// Declares each prefix once on the writer, so later elements and attributes in these namespaces
// use the listed prefix. Each kNamespaces row holds prefix then URI, while writeNamespace takes
// the URI first.
void WriteNamespaces(QXmlStreamWriter &x)
{
    static const char *const kNamespaces[][2] = {
        {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
        {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
        {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
        {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
        {"draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
        {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
        {"xlink", "http://www.w3.org/1999/xlink"},
        {"number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
        {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
        {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
        {"dc", "http://purl.org/dc/elements/1.1/"},
    };
    for (const auto &ns : kNamespaces)
        x.writeNamespace(QString::fromLatin1(ns[1]), QString::fromLatin1(ns[0]));
}

// Meant for a fresh writer. The caller writes the content, closes the root element and ends the
// document.
void StartDocument(QXmlStreamWriter &x, const QString &root)
{
    x.writeStartDocument();
    WriteNamespaces(x);
    x.writeStartElement(kOffice, root);
    x.writeAttribute(kOffice, QStringLiteral("version"), QStringLiteral("1.2"));
}

// 96 report pixels make an inch, written with four decimals: 120 px gives "1.2500in".
QString Inches(double px) { return QString::number(px / 96.0, 'f', 4) + QStringLiteral("in"); }

// Lists the package root with the given media type, then content.xml, styles.xml and meta.xml,
// then each picture path as image/png. The picture paths must match the names of the entries added
// to the archive.
QByteArray Manifest(const QString &mediaType, const QStringList &pictures)
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    x.writeNamespace(QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"), QStringLiteral("manifest"));
    const QString ns = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
    x.writeStartElement(ns, QStringLiteral("manifest"));
    x.writeAttribute(ns, QStringLiteral("version"), QStringLiteral("1.2"));
    const auto entry = [&](const QString &path, const QString &type) {
        x.writeEmptyElement(ns, QStringLiteral("file-entry"));
        x.writeAttribute(ns, QStringLiteral("full-path"), path);
        x.writeAttribute(ns, QStringLiteral("media-type"), type);
        // Only the root entry "/" carries the version attribute.
        if (path == u'/')
            x.writeAttribute(ns, QStringLiteral("version"), QStringLiteral("1.2"));
    };
    entry(QStringLiteral("/"), mediaType);
    entry(QStringLiteral("content.xml"), QStringLiteral("text/xml"));
    entry(QStringLiteral("styles.xml"), QStringLiteral("text/xml"));
    entry(QStringLiteral("meta.xml"), QStringLiteral("text/xml"));
    for (const QString &p : pictures)
        entry(p, QStringLiteral("image/png"));
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

// Writes the generator and, only when the title is not empty, dc:title. The element namespaces
// match the meta and dc prefixes that StartDocument declares.
QByteArray MetaXml(const QString &title)
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    StartDocument(x, QStringLiteral("document-meta"));
    x.writeStartElement(kOffice, QStringLiteral("meta"));
    x.writeTextElement(QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0"), QStringLiteral("generator"),
                       QStringLiteral("Orvanta Player"));
    if (!title.isEmpty())
        x.writeTextElement(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("title"), title);
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

void WriteBorders(QXmlStreamWriter &x, const FrameStyle &f)
{
    // Style codes: 5 is double, 1 dashed, 2 to 4 dotted, and any other value solid.
    const char *line = f.style == 5    ? "double"
        : f.style == 1                 ? "dashed"
        : f.style >= 2 && f.style <= 4 ? "dotted"
                                       : "solid";
    // The width is raised to at least 0.5 px before conversion to points. It is then joined with
    // the line kind and colour, as in "<width>pt dotted #rrggbb".
    const QString value = QString::number(std::max(0.5f, f.width) * kPtPerPx, 'f', 2) + QStringLiteral("pt ")
        + QLatin1String(line) + QLatin1Char(' ') + f.color.name();
    // The low four bits of typ choose the edges: 1 left, 2 right, 4 top, 8 bottom. A typ of 5
    // gives left and top with the same value, and 0 writes nothing.
    if (f.typ & 1)
        x.writeAttribute(kFo, QStringLiteral("border-left"), value);
    if (f.typ & 2)
        x.writeAttribute(kFo, QStringLiteral("border-right"), value);
    if (f.typ & 4)
        x.writeAttribute(kFo, QStringLiteral("border-top"), value);
    if (f.typ & 8)
        x.writeAttribute(kFo, QStringLiteral("border-bottom"), value);
}

QString TextAlign(HAlign align)
{
    switch (align) {
    // Right maps to "end", and any unlisted alignment to "start".
    case HAlign::Right: return QStringLiteral("end");
    case HAlign::Center: return QStringLiteral("center");
    case HAlign::Block: return QStringLiteral("justify");
    default: return QStringLiteral("start");
    }
}

void WriteTextProperties(QXmlStreamWriter &x, const ItemStyle &s)
{
    // The same mapped name goes into both style:font-name and fo:font-family.
    x.writeAttribute(kStyle, QStringLiteral("font-name"), DocumentFontName(s.fontFamily));
    x.writeAttribute(kFo, QStringLiteral("font-family"), DocumentFontName(s.fontFamily));
    x.writeAttribute(kFo, QStringLiteral("font-size"),
                     QString::number(s.fontPixels * kPtPerPx, 'f', 1) + QStringLiteral("pt"));
    x.writeAttribute(kFo, QStringLiteral("color"), s.textColor.name());
    // fontStyle bits: 1 bold, 2 italic, 4 underline (solid, in the font colour), 8 strike-through.
    // The bits combine freely.
    if (s.fontStyle & 1)
        x.writeAttribute(kFo, QStringLiteral("font-weight"), QStringLiteral("bold"));
    if (s.fontStyle & 2)
        x.writeAttribute(kFo, QStringLiteral("font-style"), QStringLiteral("italic"));
    if (s.fontStyle & 4) {
        x.writeAttribute(kStyle, QStringLiteral("text-underline-style"), QStringLiteral("solid"));
        x.writeAttribute(kStyle, QStringLiteral("text-underline-width"), QStringLiteral("auto"));
        x.writeAttribute(kStyle, QStringLiteral("text-underline-color"), QStringLiteral("font-color"));
    }
    if (s.fontStyle & 8)
        x.writeAttribute(kStyle, QStringLiteral("text-line-through-style"), QStringLiteral("solid"));
}

} // namespace reports::exporting::odf
