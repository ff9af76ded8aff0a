#include "reports/word/WordDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>

namespace reports::word {

namespace {

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kWStrict = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");
const QString kMc = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
const QString kW14 = QStringLiteral("http://schemas.microsoft.com/office/word/2010/wordml");
const QString kXml = QStringLiteral("http://www.w3.org/XML/1998/namespace");
const QString kRelationships = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kDraw = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString kOdtMime = QStringLiteral("application/vnd.oasis.opendocument.text");
const QString kOttMime = QStringLiteral("application/vnd.oasis.opendocument.text-template");

const char kBlankContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";
const char kBlankRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
    R"(Target="word/document.xml"/></Relationships>)";
const char kBlankDocx[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                          R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                          R"(<w:body><w:p/></w:body></w:document>)";
const char kBlankManifest[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
    R"(<manifest:file-entry manifest:full-path="/" manifest:version="1.2" )"
    R"(manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
    R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
    R"(</manifest:manifest>)";
const char kBlankOdt[] = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                         R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                         R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">)"
                         R"(<office:body><office:text><text:p/></office:text></office:body></office:document-content>)";

bool isW(const XmlNode *n) { return n->kind == XmlNode::Element && (n->ns == kW || n->ns == kWStrict); }
bool isW(const XmlNode *n, const char *local) { return isW(n) && n->local == QLatin1String(local); }
// Run, paragraph, section and table properties: never text, always kept with their element.
bool isProperties(const XmlNode *n) { return n->kind == XmlNode::Element && n->local.endsWith(QLatin1String("Pr")); }

XmlNode *child(XmlNode *n, const QString &ns, const char *local)
{
    if (n)
        for (auto &c : n->children)
            if (c->is(ns, local))
                return c.get();
    return nullptr;
}
XmlNode *wChild(XmlNode *n, const char *local)
{
    if (n)
        for (auto &c : n->children)
            if (isW(c.get(), local))
                return c.get();
    return nullptr;
}

// What XML 1.0 cannot hold is dropped, so that no insertion makes the part unreadable.
QString xmlSafe(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += c;
            out += s[++i];
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\v' && u != '\f')
            continue;
        out += c;
    }
    return out;
}

QString suffixOf(const QString &path) { return QFileInfo(path).suffix().toLower(); }

} // namespace

struct WordDocument::Piece {
    XmlNode *node; // docx: the w:t or atom element; odt: the text node or atom element
    int start;     // in the whole text
    int length;
    bool isText;
};

struct WordDocument::Paragraph {
    XmlNode *node;
    int start;
    QString text;
    std::vector<Piece> pieces;
};

WordDocument::~WordDocument() = default;

QString WordDocument::nsText() const { return m_format == Format::Docx ? m_body->ns : kText; }

QString WordDocument::q(const char *local) const
{
    return m_prefix.isEmpty() ? QString::fromLatin1(local) : m_prefix + QLatin1Char(':') + QLatin1String(local);
}

std::unique_ptr<WordDocument> WordDocument::open(const QString &path, QString *error)
{
    const QString suffix = suffixOf(path);
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("rtf")) {
        *error = QStringLiteral("%1: only .docx and .odt documents can be opened; save it in one of these formats")
                     .arg(path);
        return nullptr;
    }
    Package package;
    if (!package.read(path, error))
        return nullptr;
    std::unique_ptr<WordDocument> d(new WordDocument);
    if (!d->load(std::move(package), error, path))
        return nullptr;
    d->m_path = QFileInfo(path).absoluteFilePath();
    return d;
}

std::unique_ptr<WordDocument> WordDocument::blank(Format format)
{
    Package p;
    if (format == Format::Docx) {
        p.set(QStringLiteral("[Content_Types].xml"), kBlankContentTypes);
        p.set(QStringLiteral("_rels/.rels"), kBlankRels);
        p.set(QStringLiteral("word/document.xml"), kBlankDocx);
    } else {
        p.set(QStringLiteral("mimetype"), kOdtMime.toUtf8());
        p.set(QStringLiteral("META-INF/manifest.xml"), kBlankManifest);
        p.set(QStringLiteral("content.xml"), kBlankOdt);
    }
    std::unique_ptr<WordDocument> d(new WordDocument);
    QString error;
    d->load(std::move(p), &error, QString());
    d->m_changed = true; // nothing on disk yet
    return d;
}

std::unique_ptr<WordDocument> WordDocument::fromTemplate(const QString &path, QString *error)
{
    Package package;
    if (!package.read(path, error))
        return nullptr;
    // The template's package type becomes a document's, in the few places that name it.
    if (const QByteArray *types = package.find(QStringLiteral("[Content_Types].xml"))) {
        QByteArray t = *types;
        t.replace("wordprocessingml.template.main+xml", "wordprocessingml.document.main+xml");
        t.replace("application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
                  "application/vnd.ms-word.document.macroEnabled.main+xml");
        if (t != *types)
            package.set(QStringLiteral("[Content_Types].xml"), t);
    }
    if (const QByteArray *mime = package.find(QStringLiteral("mimetype")); mime && *mime == kOttMime.toUtf8()) {
        package.set(QStringLiteral("mimetype"), kOdtMime.toUtf8());
        if (const QByteArray *manifest = package.find(QStringLiteral("META-INF/manifest.xml"))) {
            QByteArray m = *manifest;
            m.replace(kOttMime.toUtf8(), kOdtMime.toUtf8());
            package.set(QStringLiteral("META-INF/manifest.xml"), m);
        }
    }
    std::unique_ptr<WordDocument> d(new WordDocument);
    if (!d->load(std::move(package), error, path))
        return nullptr;
    d->m_changed = true;
    return d;
}

bool WordDocument::load(Package package, QString *error, const QString &path)
{
    m_package = std::move(package);
    const QString name = path.isEmpty() ? QStringLiteral("the document") : path;
    auto fail = [&](const QString &why) {
        *error = name + QStringLiteral(": ") + why;
        return false;
    };
    if (const QByteArray *mime = m_package.find(QStringLiteral("mimetype"));
        mime || m_package.contains(QStringLiteral("content.xml"))) {
        if (mime && *mime != kOdtMime.toUtf8() && *mime != kOttMime.toUtf8())
            return fail(QStringLiteral("an OpenDocument file of another kind (%1), not a text document")
                            .arg(QString::fromUtf8(mime->left(100))));
        m_format = Format::Odt;
        m_mainPart = QStringLiteral("content.xml");
    } else if (m_package.contains(QStringLiteral("[Content_Types].xml"))) {
        m_format = Format::Docx;
        m_mainPart = QStringLiteral("word/document.xml");
        // The package's relationships name the main part; most packages use the usual name.
        if (const QByteArray *rels = m_package.find(QStringLiteral("_rels/.rels"))) {
            XmlTree r;
            QString ignored;
            if (r.parse(*rels, &ignored))
                for (const auto &c : r.root->children)
                    if (c->is(kRelationships, "Relationship")) {
                        const XmlAttribute *type = c->attribute(QString(), "Type");
                        const XmlAttribute *target = c->attribute(QString(), "Target");
                        if (type && target && type->value.endsWith(QLatin1String("/officeDocument"))) {
                            QString t = target->value;
                            while (t.startsWith(QLatin1Char('/')))
                                t.remove(0, 1);
                            m_mainPart = t;
                            break;
                        }
                    }
        }
    } else {
        return fail(QStringLiteral("not a .docx or .odt document"));
    }
    const QByteArray *main = m_package.find(m_mainPart);
    if (!main)
        return fail(QStringLiteral("the document has no %1 part").arg(m_mainPart));
    QString xmlError;
    if (!m_tree.parse(*main, &xmlError))
        return fail(QStringLiteral("%1 is not well-formed XML (%2)").arg(m_mainPart, xmlError));
    if (m_format == Format::Docx) {
        if (!isW(m_tree.root.get(), "document"))
            return fail(QStringLiteral("%1 is not a word-processing document").arg(m_mainPart));
        m_body = wChild(m_tree.root.get(), "body");
        if (!m_body) {
            auto body = XmlNode::element(QString(), m_tree.root->ns, QStringLiteral("body"));
            m_body = m_tree.root->insertChild(int(m_tree.root->children.size()), std::move(body));
        }
    } else {
        if (!m_tree.root->is(kOffice, "document-content"))
            return fail(QStringLiteral("content.xml is not the content of an OpenDocument file"));
        XmlNode *body = child(m_tree.root.get(), kOffice, "body");
        m_body = child(body, kOffice, "text");
        if (!m_body)
            return fail(QStringLiteral("content.xml holds no text body"));
    }
    const QString textNs = m_format == Format::Docx ? m_body->ns : kText;
    if (std::optional<QString> prefix = m_tree.prefixOf(textNs)) {
        m_prefix = *prefix;
    } else {
        // Not declared on the root: declare it there under a prefix of our own.
        m_prefix = m_format == Format::Docx ? QStringLiteral("w") : QStringLiteral("text");
        m_tree.root->namespaces.emplace_back(m_prefix, textNs);
    }
    if (m_format == Format::Docx && m_body->qualifiedName.isEmpty())
        m_body->qualifiedName = q("body");
    invalidate();
    return true;
}

// ---- the text and its pieces

void WordDocument::index() const
{
    if (m_indexed)
        return;
    m_paragraphs.clear();
    int pos = 0;
    const bool docx = m_format == Format::Docx;

    std::function<void(XmlNode *, Paragraph &)> inlines = [&](XmlNode *n, Paragraph &p) {
        for (auto &up : n->children) {
            XmlNode *c = up.get();
            auto atom = [&](const QString &text) {
                p.pieces.push_back({c, pos, int(text.size()), false});
                p.text += text;
                pos += int(text.size());
            };
            if (docx) {
                if (c->kind != XmlNode::Element || isProperties(c)
                    || (c->ns == kMc && c->local == QLatin1String("Fallback")))
                    continue;
                if (!isW(c)) {
                    if (c->ns == kMc) // AlternateContent, Choice: look inside
                        inlines(c, p);
                    continue;
                }
                if (c->local == QLatin1String("t")) {
                    // One text node per w:t, so that a piece has one place to edit.
                    QString t;
                    for (auto &tc : c->children)
                        if (tc->kind == XmlNode::Text)
                            t += tc->text;
                    if (c->children.size() != 1 || c->children[0]->kind != XmlNode::Text) {
                        c->children.clear();
                        c->insertChild(0, XmlNode::textNode(t));
                    }
                    p.pieces.push_back({c, pos, int(t.size()), true});
                    p.text += t;
                    pos += int(t.size());
                } else if (c->local == QLatin1String("tab")) {
                    atom(QStringLiteral("\t"));
                } else if (c->local == QLatin1String("br")) {
                    const XmlAttribute *type = c->attribute(c->ns, "type");
                    atom(type && type->value == QLatin1String("page") ? QStringLiteral("\f") : QStringLiteral("\v"));
                } else if (c->local == QLatin1String("cr")) {
                    atom(QStringLiteral("\v"));
                } else if (c->local == QLatin1String("noBreakHyphen")) {
                    atom(QString(QChar(0x1E)));
                } else if (c->local == QLatin1String("softHyphen")) {
                    atom(QString(QChar(0x1F)));
                } else if (c->local == QLatin1String("r") || c->local == QLatin1String("hyperlink")
                           || c->local == QLatin1String("ins") || c->local == QLatin1String("smartTag")
                           || c->local == QLatin1String("sdt") || c->local == QLatin1String("sdtContent")
                           || c->local == QLatin1String("fldSimple") || c->local == QLatin1String("customXml")
                           || c->local == QLatin1String("dir") || c->local == QLatin1String("bdo")) {
                    inlines(c, p);
                }
                // Everything else (deleted or moved-away text, pictures and the text boxes
                // in them, field codes, notes) is not part of the text.
                continue;
            }
            if (c->kind == XmlNode::Text) {
                if (c->text.isEmpty())
                    continue;
                QString t = c->text;
                // White space inside the XML shows as a space; the count stays the same.
                for (QChar &ch : t)
                    if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QLatin1Char('\t'))
                        ch = QLatin1Char(' ');
                p.pieces.push_back({c, pos, int(t.size()), true});
                p.text += t;
                pos += int(t.size());
                continue;
            }
            if (c->kind != XmlNode::Element)
                continue;
            if (c->is(kText, "s")) {
                const XmlAttribute *count = c->attribute(kText, "c");
                const int n = count ? std::clamp(count->value.toInt(), 1, 10000) : 1;
                atom(QString(n, QLatin1Char(' ')));
            } else if (c->is(kText, "tab")) {
                atom(QStringLiteral("\t"));
            } else if (c->is(kText, "line-break")) {
                atom(QStringLiteral("\v"));
            } else if (c->ns == kText
                       && (c->local == QLatin1String("note") || c->local == QLatin1String("p")
                           || c->local == QLatin1String("h") || c->local == QLatin1String("ruby-text"))) {
                continue;
            } else if (c->ns == kDraw || c->ns == kOffice) {
                continue; // frames, shapes, annotations
            } else {
                inlines(c, p); // spans, links, fields
            }
        }
    };

    std::function<void(XmlNode *)> blocks = [&](XmlNode *n) {
        for (auto &up : n->children) {
            XmlNode *c = up.get();
            if (c->kind != XmlNode::Element)
                continue;
            const bool paragraph = docx ? isW(c, "p") : (c->is(kText, "p") || c->is(kText, "h"));
            if (paragraph) {
                Paragraph p{c, pos, QString(), {}};
                inlines(c, p);
                m_paragraphs.push_back(std::move(p));
                ++pos; // the paragraph mark
                continue;
            }
            if (docx) {
                if (isProperties(c) || isW(c, "txbxContent") || isW(c, "drawing") || isW(c, "pict") || isW(c, "object")
                    || (c->ns == kMc && c->local == QLatin1String("Fallback")))
                    continue;
            } else if (c->ns == kDraw || c->ns == kOffice || c->is(kText, "tracked-changes") || c->is(kText, "note")) {
                continue;
            }
            blocks(c);
        }
    };
    blocks(m_body);
    m_indexed = true;
}

QString WordDocument::text() const
{
    index();
    QString out;
    for (const Paragraph &p : m_paragraphs)
        out += p.text + QLatin1Char('\r');
    return out;
}

QStringList WordDocument::paragraphs() const
{
    index();
    QStringList out;
    for (const Paragraph &p : m_paragraphs)
        out << p.text;
    return out;
}

QStringList WordDocument::layoutNotKept() const
{
    bool tables = false, pictures = false;
    std::function<void(const XmlNode *)> walk = [&](const XmlNode *n) {
        for (const auto &c : n->children) {
            if (c->kind != XmlNode::Element)
                continue;
            if (m_format == Format::Docx) {
                tables = tables || isW(c.get(), "tbl");
                pictures = pictures || isW(c.get(), "drawing") || isW(c.get(), "pict") || isW(c.get(), "object");
            } else {
                tables = tables || c->is(kTable, "table");
                pictures = pictures || c->is(kDraw, "frame") || c->is(kDraw, "image");
            }
            walk(c.get());
        }
    };
    walk(m_body);
    QStringList out;
    if (tables)
        out << QStringLiteral("tables");
    if (pictures)
        out << QStringLiteral("pictures");
    return out;
}

// ---- editing

bool WordDocument::isTextHolder(const XmlNode *n) const
{
    return m_format == Format::Docx ? isW(n, "t") : n->kind == XmlNode::Text;
}

XmlNode *WordDocument::holderText(XmlNode *n) const
{
    if (m_format == Format::Odt)
        return n;
    if (n->children.empty())
        n->insertChild(0, XmlNode::textNode(QString()));
    return n->children[0].get();
}

void WordDocument::setPreserve(XmlNode *t) const
{
    if (m_format == Format::Docx)
        t->setAttribute(kXml, "space", QStringLiteral("xml:space"), QStringLiteral("preserve"));
}

std::unique_ptr<XmlNode> WordDocument::newHolder(const QString &text) const
{
    if (m_format == Format::Odt)
        return XmlNode::textNode(text);
    auto t = XmlNode::element(q("t"), nsText(), QStringLiteral("t"));
    setPreserve(t.get());
    t->insertChild(0, XmlNode::textNode(text));
    return t;
}

std::unique_ptr<XmlNode> WordDocument::newAtom(Atom atom) const
{
    if (m_format == Format::Docx) {
        if (atom == Atom::Tab)
            return XmlNode::element(q("tab"), nsText(), QStringLiteral("tab"));
        auto br = XmlNode::element(q("br"), nsText(), QStringLiteral("br"));
        if (atom == Atom::PageBreak)
            br->setAttribute(nsText(), "type", q("type"), QStringLiteral("page"));
        return br;
    }
    switch (atom) {
    case Atom::Tab: return XmlNode::element(q("tab"), kText, QStringLiteral("tab"));
    case Atom::Space: return XmlNode::element(q("s"), kText, QStringLiteral("s"));
    default: return XmlNode::element(q("line-break"), kText, QStringLiteral("line-break"));
    }
}

XmlNode *WordDocument::ensureParagraph()
{
    index();
    if (!m_paragraphs.empty())
        return m_paragraphs.back().node;
    auto p = XmlNode::element(q("p"), nsText(), QStringLiteral("p"));
    int at = int(m_body->children.size());
    // A .docx body ends with its section properties.
    if (m_format == Format::Docx && at > 0 && isW(m_body->children.back().get(), "sectPr"))
        --at;
    XmlNode *raw = m_body->insertChild(at, std::move(p));
    invalidate();
    return raw;
}

const WordDocument::Paragraph &WordDocument::paragraphAt(int pos, int *offset) const
{
    index();
    for (const Paragraph &p : m_paragraphs)
        if (pos <= p.start + p.text.size()) {
            *offset = std::max(0, pos - p.start);
            return p;
        }
    const Paragraph &last = m_paragraphs.back();
    *offset = int(last.text.size());
    return last;
}

WordDocument::Point WordDocument::pointAt(int pos, bool forSplit)
{
    int offset = 0;
    const Paragraph &p = paragraphAt(pos, &offset);
    const int at = p.start + offset;
    for (const Piece &piece : p.pieces) {
        if (at < piece.start || at >= piece.start + piece.length)
            continue;
        XmlNode *node = piece.node;
        XmlNode *parent = node->parent;
        const int k = at - piece.start;
        if (k == 0)
            return {parent, node->indexInParent()};
        invalidate();
        if (piece.isText) {
            XmlNode *t = holderText(node);
            auto right = node->cloneShallow();
            if (m_format == Format::Docx) {
                right->insertChild(0, XmlNode::textNode(t->text.mid(k)));
                setPreserve(node);
                setPreserve(right.get());
            } else {
                right->text = t->text.mid(k);
            }
            t->text.truncate(k);
            const int index = node->indexInParent() + 1;
            parent->insertChild(index, std::move(right));
            return {parent, index};
        }
        // Inside a run of spaces written as one element.
        auto right = node->cloneShallow();
        right->setAttribute(kText, "c", q("c"), QString::number(piece.length - k));
        node->setAttribute(kText, "c", q("c"), QString::number(k));
        const int index = node->indexInParent() + 1;
        parent->insertChild(index, std::move(right));
        return {parent, index};
    }
    // The end of the paragraph: after its last piece.
    if (!p.pieces.empty()) {
        XmlNode *last = p.pieces.back().node;
        return {last->parent, last->indexInParent() + 1};
    }
    if (forSplit || m_format == Format::Odt)
        return {p.node, int(p.node->children.size())};
    // An empty paragraph gets a run, formatted as its paragraph mark.
    auto run = XmlNode::element(q("r"), nsText(), QStringLiteral("r"));
    if (XmlNode *markProps = wChild(wChild(p.node, "pPr"), "rPr")) {
        auto props = markProps->clone();
        run->insertChild(0, std::move(props));
    }
    XmlNode *raw = p.node->insertChild(int(p.node->children.size()), std::move(run));
    invalidate();
    return {raw, int(raw->children.size())};
}

void WordDocument::insertPlain(int pos, const QString &text)
{
    if (text.isEmpty())
        return;
    int offset = 0;
    const Paragraph &p = paragraphAt(pos, &offset);
    const int at = p.start + offset;
    m_changed = true;
    for (const Piece &piece : p.pieces)
        if (piece.isText && at >= piece.start && at < piece.start + piece.length) {
            holderText(piece.node)->text.insert(at - piece.start, text);
            setPreserve(piece.node);
            invalidate();
            return;
        }
    const Point pt = pointAt(pos, false);
    invalidate();
    if (pt.index > 0) {
        XmlNode *before = pt.parent->children[size_t(pt.index - 1)].get();
        if (isTextHolder(before)) {
            holderText(before)->text += text;
            setPreserve(before);
            return;
        }
    }
    pt.parent->insertChild(pt.index, newHolder(text));
}

void WordDocument::insertAtom(int pos, Atom atom)
{
    const Point pt = pointAt(pos, false);
    pt.parent->insertChild(pt.index, newAtom(atom));
    m_changed = true;
    invalidate();
}

void WordDocument::splitParagraph(int pos)
{
    int offset = 0;
    XmlNode *paragraph = paragraphAt(pos, &offset).node;
    Point pt = pointAt(pos, true);
    const bool docx = m_format == Format::Docx;
    auto moveTail = [&](XmlNode *from, int index, XmlNode *to) {
        while (int(from->children.size()) > index) {
            if (docx && isProperties(from->children[size_t(index)].get())) {
                ++index;
                continue;
            }
            to->insertChild(int(to->children.size()), from->takeChild(index));
        }
    };
    auto shallowWithProperties = [&](XmlNode *n) {
        auto copy = n->cloneShallow();
        // Identifiers must stay unique; the copy goes without them.
        copy->removeAttribute(kW14, "paraId");
        copy->removeAttribute(kW14, "textId");
        copy->removeAttribute(kXml, "id");
        copy->removeAttribute(kText, "id");
        if (docx)
            for (auto &c : n->children)
                if (isProperties(c.get()))
                    copy->insertChild(int(copy->children.size()), c->clone());
        return copy;
    };
    // Split every element between the point and the paragraph (run, link, ...) in two.
    while (pt.parent != paragraph) {
        XmlNode *left = pt.parent;
        auto right = shallowWithProperties(left);
        moveTail(left, pt.index, right.get());
        XmlNode *up = left->parent;
        const int index = left->indexInParent() + 1;
        up->insertChild(index, std::move(right));
        pt = {up, index};
    }
    auto next = shallowWithProperties(paragraph);
    moveTail(paragraph, pt.index, next.get());
    // A section ends at its last paragraph: the mark that carries it is the second one.
    if (docx)
        if (XmlNode *props = wChild(paragraph, "pPr"))
            std::erase_if(props->children, [](const auto &c) { return isW(c.get(), "sectPr"); });
    paragraph->parent->insertChild(paragraph->indexInParent() + 1, std::move(next));
    m_changed = true;
    invalidate();
}

void WordDocument::removeRange(int from, int to)
{
    int offset = 0;
    const Paragraph &p = paragraphAt(from, &offset);
    std::vector<Piece> pieces = p.pieces;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        const int a = std::max(from, it->start), b = std::min(to, it->start + it->length);
        if (a >= b)
            continue;
        XmlNode *node = it->node;
        XmlNode *parent = node->parent;
        bool remove = false;
        if (it->isText) {
            XmlNode *t = holderText(node);
            t->text.remove(a - it->start, b - a);
            remove = t->text.isEmpty();
        } else if (it->length > b - a) {
            node->setAttribute(kText, "c", q("c"), QString::number(it->length - (b - a)));
        } else {
            remove = true;
        }
        if (remove) {
            parent->takeChild(node->indexInParent());
            // A run left with nothing but its properties goes too.
            if (m_format == Format::Docx && isW(parent, "r")
                && std::all_of(parent->children.begin(), parent->children.end(),
                               [](const auto &c) { return isProperties(c.get()); }))
                parent->parent->takeChild(parent->indexInParent());
        }
    }
    m_changed = true;
    invalidate();
}

void WordDocument::insertText(int pos, const QString &raw)
{
    QString text = xmlSafe(raw);
    text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (text.isEmpty())
        return;
    ensureParagraph();
    QString plain;
    auto flush = [&] {
        insertPlain(pos, plain);
        pos += int(plain.size());
        plain.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        std::optional<Atom> atom;
        if (c == QLatin1Char('\t'))
            atom = Atom::Tab;
        else if (c == QLatin1Char('\v'))
            atom = Atom::Break;
        else if (c == QLatin1Char('\f'))
            atom = Atom::PageBreak;
        // OpenDocument collapses a space after a space unless it is written as an element.
        else if (m_format == Format::Odt && c == QLatin1Char(' ') && i > 0 && text[i - 1] == QLatin1Char(' '))
            atom = Atom::Space;
        if (c == QLatin1Char('\r')) {
            flush();
            splitParagraph(pos);
            ++pos;
        } else if (atom) {
            flush();
            insertAtom(pos, *atom);
            ++pos;
        } else {
            plain += c;
        }
    }
    flush();
}

bool WordDocument::insert(int pos, const QString &text, QString *error)
{
    if (pos < 0) {
        *error = QStringLiteral("The position %1 is outside the document").arg(pos);
        return false;
    }
    insertText(pos, text);
    return true;
}

void WordDocument::append(const QString &text)
{
    ensureParagraph();
    index();
    const Paragraph &last = m_paragraphs.back();
    insertText(last.start + int(last.text.size()), text);
}

void WordDocument::appendParagraphs(const QStringList &paragraphs)
{
    if (paragraphs.isEmpty())
        return;
    ensureParagraph();
    index();
    const bool lastEmpty = m_paragraphs.back().text.isEmpty();
    const QString joined = paragraphs.join(QLatin1Char('\r'));
    append(lastEmpty ? joined : QStringLiteral("\r") + joined);
}

bool WordDocument::findAndReplace(const QString &findText, const QString &replacement, bool all)
{
    auto expand = [](const QString &s) {
        QString out;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] == QLatin1Char('^') && i + 1 < s.size()) {
                const QChar n = s[i + 1];
                const QChar code = n == QLatin1Char('p') ? QChar(u'\r')
                    : n == QLatin1Char('t')              ? QChar(u'\t')
                    : n == QLatin1Char('l')              ? QChar(u'\v')
                    : n == QLatin1Char('^')              ? QChar(u'^')
                                                         : QChar();
                if (!code.isNull()) {
                    out += code;
                    ++i;
                    continue;
                }
            }
            out += s[i];
        }
        out.replace(QLatin1String("\r\n"), QLatin1String("\r"));
        out.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        return out;
    };
    const QString what = expand(findText);
    // Matches stay within a paragraph: a paragraph mark in the search finds nothing.
    if (what.isEmpty() || what.contains(QLatin1Char('\r')))
        return false;
    const QString with = xmlSafe(expand(replacement));
    bool found = false;
    int from = 0;
    for (;;) {
        const int at = int(text().indexOf(what, from, Qt::CaseInsensitive));
        if (at < 0)
            break;
        found = true;
        // The replacement goes in front of the match's first character, in its run; then
        // the match, now behind it, goes.
        insertText(at, with);
        removeRange(at + int(with.size()), at + int(with.size() + what.size()));
        from = at + int(with.size());
        if (!all)
            break;
    }
    return found;
}

// ---- saving

bool WordDocument::saveSame(const QString &path, QString *error)
{
    Package out = m_package;
    if (m_changed)
        out.set(m_mainPart, m_tree.serialize());
    if (!out.write(path, error))
        return false;
    m_package = std::move(out);
    m_changed = false;
    m_path = QFileInfo(path).absoluteFilePath();
    return true;
}

bool WordDocument::savePdf(const QString &path, QString *error) const
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    const QStringList paras = paragraphs();
    for (qsizetype i = 0; i < paras.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        QString t = paras[i];
        t.replace(QLatin1Char('\v'), QChar::LineSeparator);
        t.replace(QLatin1Char('\f'), QChar::LineSeparator);
        cursor.insertText(t);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        writer.setTitle(QFileInfo(m_path.isEmpty() ? path : m_path).completeBaseName());
        writer.setCreator(QStringLiteral("Orvanta Player"));
        doc.print(&writer);
    }
    if (!file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool WordDocument::saveAs(const QString &path, QString *error, QString *warning)
{
    warning->clear();
    const QString suffix = suffixOf(path);
    std::optional<Format> target;
    if (suffix == QLatin1String("docx"))
        target = Format::Docx;
    else if (suffix == QLatin1String("odt"))
        target = Format::Odt;
    else if (suffix != QLatin1String("pdf")) {
        *error = QStringLiteral("%1: a document can be saved as .docx, .odt or .pdf").arg(path);
        return false;
    }
    const QStringList lost = layoutNotKept();
    if (!target) {
        if (!savePdf(path, error))
            return false;
        if (!lost.isEmpty())
            *warning = QStringLiteral("%1 shows the document's text only: its %2 could not be kept.")
                           .arg(QFileInfo(path).fileName(), lost.join(QLatin1String(" and ")));
        return true;
    }
    if (*target == m_format)
        return saveSame(path, error);
    // Into the other format: the text, paragraph by paragraph, in a new package.
    std::unique_ptr<WordDocument> other = blank(*target);
    other->index();
    other->insertText(0, paragraphs().join(QLatin1Char('\r')));
    if (!other->saveSame(path, error))
        return false;
    QStringList kept = QStringList{QStringLiteral("styles and formatting")} + lost;
    *warning = QStringLiteral("%1 holds the document's text and paragraphs only: its %2 could not be carried over.")
                   .arg(QFileInfo(path).fileName(), kept.join(QLatin1String(", ")));
    return true;
}

std::optional<QStringList> ReadParagraphs(const QString &path, QString *error)
{
    const QString suffix = suffixOf(path);
    if (suffix == QLatin1String("txt")) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
            return std::nullopt;
        }
        const QByteArray data = f.readAll();
        QStringDecoder decoder(QStringConverter::encodingForData(data).value_or(QStringConverter::Utf8));
        QString text = decoder.decode(data);
        if (decoder.hasError())
            text = QString::fromLocal8Bit(data);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text.split(QLatin1Char('\n'));
    }
    std::unique_ptr<WordDocument> d = WordDocument::open(path, error);
    if (!d)
        return std::nullopt;
    return d->paragraphs();
}

} // namespace reports::word
