#include "support/WordFixtures.h"

namespace wordfixtures {

QByteArray PictureBytes()
{
    QByteArray b;
    for (int i = 0; i < 512; ++i)
        b.append(char(i * 7 % 256));
    return b;
}

QByteArray DocxBody()
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"><w:body>)"
           R"(<w:p w14:paraId="0A1B2C3D"><w:pPr><w:pStyle w:val="Title"/></w:pPr>)"
           R"(<w:r><w:t>Hel</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>lo</w:t></w:r><w:r><w:t xml:space="preserve"> [NAME]</w:t></w:r></w:p>)"
           R"(<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>)"
           R"(<w:r><w:t>Dear [NA</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>ME],</w:t></w:r>)"
           R"(<w:bookmarkStart w:id="0" w:name="here"/><w:r><w:tab/><w:t>x</w:t></w:r><w:bookmarkEnd w:id="0"/></w:p>)"
           R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tr><w:tc><w:tcPr/>)"
           R"(<w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
           R"(<w:p><w:r><w:drawing><wp:inline><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent>)"
           R"(</wp:inline></w:drawing></w:r><w:r><w:instrText> PAGE </w:instrText></w:r></w:p>)"
           R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>)";
}

ZipEntries Docx(const QByteArray &documentXml)
{
    return {
        {QStringLiteral("[Content_Types].xml"),
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)"
         R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
         R"(</Types>)"},
        {QStringLiteral("_rels/.rels"),
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
         R"(</Relationships>)"},
        {QStringLiteral("word/document.xml"), documentXml},
        {QStringLiteral("word/styles.xml"),
         "<?xml version=\"1.0\"?>\r\n<w:styles "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "  <w:style w:styleId=\"Title\"/>\n</w:styles>"},
        {QStringLiteral("word/_rels/document.xml.rels"),
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.png"/>)"
         R"(</Relationships>)"},
        {QStringLiteral("word/media/image1.png"), PictureBytes()},
    };
}

QByteArray OdtContent()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2">)"
           R"(<office:automatic-styles/><office:body><office:text>)"
           R"(<text:h text:style-name="Title" text:outline-level="1">Hel<text:span text:style-name="Bold">lo</text:span> [NAME]</text:h>)"
           R"(<text:p text:style-name="Body">Dear [NA<text:span text:style-name="Italic">ME],</text:span><text:tab/>x<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>noted</text:p></text:note-body></text:note></text:p>)"
           R"(<table:table table:name="T"><table:table-row><table:table-cell><text:p>cell</text:p></table:table-cell></table:table-row></table:table>)"
           R"(<text:p><draw:frame draw:name="F"><draw:text-box><text:p>boxed</text:p></draw:text-box></draw:frame>)"
           R"(<draw:frame draw:name="P"><draw:image xlink:href="Pictures/p.png"/></draw:frame></text:p>)"
           R"(</office:text></office:body></office:document-content>)";
}

ZipEntries Odt(const QByteArray &contentXml)
{
    return {
        {QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
        {QStringLiteral("META-INF/manifest.xml"),
         R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
         R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
         R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
         R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>)"
         R"(<manifest:file-entry manifest:full-path="Pictures/p.png" manifest:media-type="image/png"/>)"
         R"(</manifest:manifest>)"},
        {QStringLiteral("content.xml"), contentXml},
        {QStringLiteral("styles.xml"),
         "<?xml version=\"1.0\"?>\n<office:document-styles "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
         "\n  <!-- kept as written -->\n</office:document-styles>"},
        {QStringLiteral("Pictures/p.png"), PictureBytes()},
    };
}

} // namespace wordfixtures
