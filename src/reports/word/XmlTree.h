#pragma once
// A whole XML part held as a tree, so that a document's text can be edited and the part
// written back with everything else in it as it was: the prefixes and namespace declarations
// as written, comments, processing instructions and white space. A part with a DTD is
// refused: office documents have none, and entity declarations are how a hostile file makes
// a parser expand text without end.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace reports::word {

struct XmlAttribute {
    QString qualifiedName; // as written: "w:val"
    QString ns, local;     // resolved, for lookups
    QString value;
};

struct XmlNode {
    enum Kind { Element, Text, Comment, Instruction };
    Kind kind = Element;
    QString qualifiedName; // an element's name as written; an instruction's target
    QString ns, local;
    std::vector<std::pair<QString, QString>> namespaces; // declarations on this element: prefix, URI
    std::vector<XmlAttribute> attributes;
    QString text; // a text node's characters, a comment's text, an instruction's data
    std::vector<std::unique_ptr<XmlNode>> children;
    XmlNode *parent = nullptr;

    bool is(const QString &nsUri, const char *localName) const
    {
        return kind == Element && local == QLatin1String(localName) && ns == nsUri;
    }
    const XmlAttribute *attribute(const QString &nsUri, const char *localName) const;
    // Sets an attribute by its resolved name, adding it as `qualified` when it is missing.
    void setAttribute(const QString &nsUri, const char *localName, const QString &qualified, const QString &value);
    void removeAttribute(const QString &nsUri, const char *localName);

    int indexInParent() const;
    XmlNode *insertChild(int index, std::unique_ptr<XmlNode> child);
    std::unique_ptr<XmlNode> takeChild(int index);
    // A copy of this node and everything below it (detached).
    std::unique_ptr<XmlNode> clone() const;
    // A copy of the element with its attributes and namespace declarations but no children.
    std::unique_ptr<XmlNode> cloneShallow() const;

    static std::unique_ptr<XmlNode> element(const QString &qualified, const QString &nsUri, const QString &localName);
    static std::unique_ptr<XmlNode> textNode(const QString &text);
};

struct XmlTree {
    std::unique_ptr<XmlNode> root;
    bool standalone = false;
    // The part's prolog as it was: the comments and instructions before the root.
    std::vector<std::unique_ptr<XmlNode>> prolog;

    // False with the reason (line and column) in *error.
    bool parse(const QByteArray &data, QString *error);
    QByteArray serialize() const;
    // The prefix the root binds to a namespace, "" for the default namespace; nothing when
    // the root does not declare it.
    std::optional<QString> prefixOf(const QString &nsUri) const;
};

} // namespace reports::word
