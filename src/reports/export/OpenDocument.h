#pragma once
// What the OpenDocument writers share: the namespaces, the manifest, lengths in inches.
#include "reports/PreparedReport.h"

#include <QString>
#include <QStringList>
#include <QXmlStreamWriter>

namespace reports::exporting::odf {

inline const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
inline const QString kStyle = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
inline const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
inline const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
inline const QString kDraw = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
inline const QString kFo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
inline const QString kSvg = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");
inline const QString kXlink = QStringLiteral("http://www.w3.org/1999/xlink");
inline const QString kNumber = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");

void WriteNamespaces(QXmlStreamWriter &x);
// The XML declaration, the namespaces and the root element `office:<root>` of version 1.2,
// left open.
void StartDocument(QXmlStreamWriter &x, const QString &root);
// "1.2500in" for a length in report pixels.
QString Inches(double px);
QByteArray Manifest(const QString &mediaType, const QStringList &pictures);
// meta.xml: the generator and the report's title.
QByteArray MetaXml(const QString &title);
// The frame's edges as fo:border-* attributes of the element being written.
void WriteBorders(QXmlStreamWriter &x, const FrameStyle &frame);
// fo:text-align for a memo's alignment.
QString TextAlign(HAlign align);
// The font, colour and style bits as the attributes of a text-properties element.
void WriteTextProperties(QXmlStreamWriter &x, const ItemStyle &style);

} // namespace reports::exporting::odf
