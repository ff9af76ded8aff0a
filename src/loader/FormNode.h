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
