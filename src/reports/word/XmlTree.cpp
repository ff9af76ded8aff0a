#include "reports/word/XmlTree.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace reports::word {

namespace {

// Deeper than any real document nests; the tree is walked recursively.
constexpr int kMaxDepth = 400;

void write(QXmlStreamWriter &x, const XmlNode &n)
{
    switch (n.kind) {
    case XmlNode::Text: x.writeCharacters(n.text); return;
    case XmlNode::Comment: x.writeComment(n.text); return;
    case XmlNode::Instruction: x.writeProcessingInstruction(n.qualifiedName, n.text); return;
    case XmlNode::Element: break;
    }
    // Names are written as they were read, prefixes and declarations included, so the
    // writer is never asked to invent prefixes of its own.
    x.writeStartElement(n.qualifiedName);
    for (const auto &[prefix, uri] : n.namespaces)
        x.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix, uri);
    for (const XmlAttribute &a : n.attributes)
        x.writeAttribute(a.qualifiedName, a.value);
    for (const auto &c : n.children)
        write(x, *c);
    x.writeEndElement();
}

} // namespace

const XmlAttribute *XmlNode::attribute(const QString &nsUri, const char *localName) const
{
    for (const XmlAttribute &a : attributes)
        if (a.local == QLatin1String(localName) && a.ns == nsUri)
            return &a;
    return nullptr;
}

void XmlNode::setAttribute(const QString &nsUri, const char *localName, const QString &qualified, const QString &value)
{
    for (XmlAttribute &a : attributes)
        if (a.local == QLatin1String(localName) && a.ns == nsUri) {
            a.value = value;
            return;
        }
    attributes.push_back({qualified, nsUri, QString::fromLatin1(localName), value});
}

void XmlNode::removeAttribute(const QString &nsUri, const char *localName)
{
    std::erase_if(attributes,
                  [&](const XmlAttribute &a) { return a.local == QLatin1String(localName) && a.ns == nsUri; });
}

int XmlNode::indexInParent() const
{
    if (!parent)
        return -1;
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this)
            return int(i);
    return -1;
}

XmlNode *XmlNode::insertChild(int index, std::unique_ptr<XmlNode> child)
{
    child->parent = this;
    XmlNode *raw = child.get();
    children.insert(children.begin() + index, std::move(child));
    return raw;
}

std::unique_ptr<XmlNode> XmlNode::takeChild(int index)
{
    std::unique_ptr<XmlNode> out = std::move(children[size_t(index)]);
    children.erase(children.begin() + index);
    out->parent = nullptr;
    return out;
}

std::unique_ptr<XmlNode> XmlNode::cloneShallow() const
{
    auto n = std::make_unique<XmlNode>();
    n->kind = kind;
    n->qualifiedName = qualifiedName;
    n->ns = ns;
    n->local = local;
    n->namespaces = namespaces;
    n->attributes = attributes;
    n->text = text;
    return n;
}

std::unique_ptr<XmlNode> XmlNode::clone() const
{
    auto n = cloneShallow();
    for (const auto &c : children)
        n->insertChild(int(n->children.size()), c->clone());
    return n;
}

std::unique_ptr<XmlNode> XmlNode::element(const QString &qualified, const QString &nsUri, const QString &localName)
{
    auto n = std::make_unique<XmlNode>();
    n->qualifiedName = qualified;
    n->ns = nsUri;
    n->local = localName;
    return n;
}

std::unique_ptr<XmlNode> XmlNode::textNode(const QString &text)
{
    auto n = std::make_unique<XmlNode>();
    n->kind = Text;
    n->text = text;
    return n;
}

bool XmlTree::parse(const QByteArray &data, QString *error)
{
    root.reset();
    prolog.clear();
    QXmlStreamReader r(data);
    XmlNode *current = nullptr;
    int depth = 0;
    auto add = [&](std::unique_ptr<XmlNode> n) {
        if (current)
            current->insertChild(int(current->children.size()), std::move(n));
        else if (n->kind != XmlNode::Text) // white space around the root is not kept
            prolog.push_back(std::move(n));
    };
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("line %1, column %2: %3").arg(r.lineNumber()).arg(r.columnNumber()).arg(why);
        root.reset();
        return false;
    };
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartDocument: standalone = r.isStandaloneDocument(); break;
        case QXmlStreamReader::DTD: return fail(QStringLiteral("a document type declaration is not accepted"));
        case QXmlStreamReader::EntityReference: return fail(QStringLiteral("unknown entity ") + r.name().toString());
        case QXmlStreamReader::StartElement: {
            if (++depth > kMaxDepth)
                return fail(QStringLiteral("elements nest too deeply"));
            if (!current && root)
                return fail(QStringLiteral("more than one root element"));
            auto n = XmlNode::element(r.qualifiedName().toString(), r.namespaceUri().toString(), r.name().toString());
            for (const QXmlStreamNamespaceDeclaration &d : r.namespaceDeclarations())
                n->namespaces.emplace_back(d.prefix().toString(), d.namespaceUri().toString());
            for (const QXmlStreamAttribute &a : r.attributes())
                n->attributes.push_back({a.qualifiedName().toString(), a.namespaceUri().toString(), a.name().toString(),
                                         a.value().toString()});
            XmlNode *raw = n.get();
            if (current)
                current->insertChild(int(current->children.size()), std::move(n));
            else
                root = std::move(n);
            current = raw;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = current ? current->parent : nullptr;
            break;
        case QXmlStreamReader::Characters: {
            if (!current)
                break;
            // Neighbouring character events (text, then a CDATA section) make one node.
            if (!current->children.empty() && current->children.back()->kind == XmlNode::Text)
                current->children.back()->text += r.text();
            else
                add(XmlNode::textNode(r.text().toString()));
            break;
        }
        case QXmlStreamReader::Comment: {
            auto n = std::make_unique<XmlNode>();
            n->kind = XmlNode::Comment;
            n->text = r.text().toString();
            add(std::move(n));
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            auto n = std::make_unique<XmlNode>();
            n->kind = XmlNode::Instruction;
            n->qualifiedName = r.processingInstructionTarget().toString();
            n->text = r.processingInstructionData().toString();
            add(std::move(n));
            break;
        }
        default: break;
        }
    }
    if (r.hasError())
        return fail(r.errorString());
    if (!root)
        return fail(QStringLiteral("no root element"));
    return true;
}

QByteArray XmlTree::serialize() const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    if (standalone)
        x.writeStartDocument(QStringLiteral("1.0"), true);
    else
        x.writeStartDocument(QStringLiteral("1.0"));
    for (const auto &p : prolog)
        write(x, *p);
    if (root)
        write(x, *root);
    x.writeEndDocument();
    return out;
}

std::optional<QString> XmlTree::prefixOf(const QString &nsUri) const
{
    if (root)
        for (const auto &[prefix, uri] : root->namespaces)
            if (uri == nsUri)
                return prefix;
    return std::nullopt;
}

} // namespace reports::word
