#pragma once
// Small .docx and .odt packages made in code, as a word processor writes them: text split
// into runs of different formatting, a table, a picture with a text box, section properties,
// and parts (styles, a picture, relationships) that editing must leave as they were.
#include "support/ZipFixture.h"

#include <QString>

namespace wordfixtures {

// "Hello [NAME]" with "lo" bold; "Dear [NAME],<tab>x" with "ME]," italic; a table cell
// "cell"; a paragraph holding only a picture whose text box says "boxed".
// Text: "Hello [NAME]\rDear [NAME],\tx\rcell\r\r"
QByteArray DocxBody();
ZipEntries Docx(const QByteArray &documentXml = DocxBody());
// The same text as an OpenDocument: spans, a table, a frame with a text box, a note.
QByteArray OdtContent();
ZipEntries Odt(const QByteArray &contentXml = OdtContent());
// Bytes with every value in them, as a picture has.
QByteArray PictureBytes();

} // namespace wordfixtures
