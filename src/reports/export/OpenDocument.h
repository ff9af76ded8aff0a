#pragma once
// What the OpenDocument writers share: the namespaces, the manifest, lengths in inches.
#include <QString>
#include <QStringList>
#include <QXmlStreamWriter>

namespace reports::exporting::odf {

void WriteNamespaces(QXmlStreamWriter &x);
// "1.2500in" for a length in report pixels.
QString Inches(double px);
QByteArray Manifest(const QString &mediaType, const QStringList &pictures);

} // namespace reports::exporting::odf
