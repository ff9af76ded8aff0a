#include "loader/FormNode.h"

#include <QXmlStreamReader>

bool ParseFormsXml(const QByteArray &data, FormNode &root, QString *error)
{
    QXmlStreamReader xml(data);
    std::vector<FormNode *> stack;
    bool haveRoot = false;
    auto fail = [&](const QString &message) {
        if (error)
            *error =
                QStringLiteral("%1 (line %2, column %3)").arg(message).arg(xml.lineNumber()).arg(xml.columnNumber());
        return false;
    };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            FormNode *node;
            if (stack.empty()) {
                if (haveRoot)
                    return fail(QStringLiteral("more than one document element"));
                haveRoot = true;
                node = &root;
            } else {
                if (int(stack.size()) >= MaxFormNesting)
                    return fail(QStringLiteral("elements nested too deeply"));
                stack.back()->children.emplace_back();
                node = &stack.back()->children.back();
            }
            node->tag = xml.name().toString();
            for (const QXmlStreamAttribute &a : xml.attributes())
                node->attrs.append({a.qualifiedName().toString(), a.value().toString()});
            stack.push_back(node);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!stack.empty())
                stack.pop_back();
            break;
        default: break;
        }
    }
    if (xml.hasError())
        return fail(xml.errorString());
    if (!haveRoot)
        return fail(QStringLiteral("no document element"));
    return true;
}
