#pragma once
// forms.xml read into a small tree of elements and their attributes: the loader only needs
// names, attribute texts and children in document order, and a stream reader builds that
// much faster than a document object model.
#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QVarLengthArray>
#include <utility>
#include <vector>

struct FormNode {
    bool operator==(const FormNode &o) const { return tag == o.tag && attrs == o.attrs && children == o.children; }
    QString tag;
    QVarLengthArray<std::pair<QString, QString>, 16> attrs;
    std::vector<FormNode> children;

    bool hasAttribute(QLatin1String name) const
    {
        for (const auto &a : attrs)
            if (a.first == name)
                return true;
        return false;
    }
    QString attribute(QLatin1String name) const
    {
        for (const auto &a : attrs)
            if (a.first == name)
                return a.second;
        return QString();
    }
};

// Deeper nesting than this is refused rather than risking the stack.
constexpr int MaxFormNesting = 200;

// Parses the document; `root` is its document element. False with "message (line L,
// column C)" when the text is not well-formed XML or nests too deeply.
bool ParseFormsXml(const QByteArray &data, FormNode &root, QString *error);

// The two readers behind it, for tests: the scanner takes the plain UTF-8 files builders
// write and answers false for anything else (it never reports errors); the stream reader
// takes every document and reports errors.
bool ScanFormsXml(const QByteArray &data, FormNode &root);
bool ParseFormsXmlStream(const QByteArray &data, FormNode &root, QString *error);
