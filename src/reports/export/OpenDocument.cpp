#include "reports/export/OpenDocument.h"

namespace reports::exporting::odf {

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

QString Inches(double px) { return QString::number(px / 96.0, 'f', 4) + QStringLiteral("in"); }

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

} // namespace reports::exporting::odf
