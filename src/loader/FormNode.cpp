/*
 * Turns the bytes of a forms file into a FormNode tree holding each element's tag and attributes
 * in order. ParseFormsXml first tries a hand-written scanner over the raw bytes for the plain
 * subset of XML. When the scanner refuses, the root is reset and the data is parsed again with
 * QXmlStreamReader, which builds the tree or reports an error with line and column. Both paths
 * check character data and comments but drop them, and both stop at MaxFormNesting levels.
 */
#include "loader/FormNode.h"

#include <QHash>
#include <QXmlStreamReader>

namespace {

// The plain forms files that builders write (UTF-8, elements, attributes, comments, the
// five predefined entities and character references) are read by this scanner straight from
// the bytes. Anything else it does not take on — another encoding, a document type, CDATA,
// namespaces, processing instructions past the declaration, and every error — goes to the
// stream reader, which then gives the tree or the message. The scanner only ever answers
// "the same tree the stream reader would build" or "not mine".
class FormsScanner {
public:
    // Holds pointers into data, so the array must outlive the scanner.
    explicit FormsScanner(const QByteArray &data) : m_p(data.constData()), m_end(data.constData() + data.size()) { }

    bool scan(FormNode &root)
    {
        // A UTF-8 byte order mark is skipped.
        if (m_end - m_p >= 3 && uchar(m_p[0]) == 0xEF && uchar(m_p[1]) == 0xBB && uchar(m_p[2]) == 0xBF)
            m_p += 3;
        // UTF-8 validity is checked once for the whole document, so the later fromUtf8 conversions
        // only ever see valid bytes.
        const QByteArrayView bytes(m_p, m_end - m_p);
        // The two non-characters U+FFFE and U+FFFF are valid UTF-8 but no XML characters.
        if (!bytes.isValidUtf8() || bytes.contains("\xEF\xBF\xBE") || bytes.contains("\xEF\xBF\xBF"))
            return false;
        // The declaration is accepted only directly at the start. Leading white space before
        // "<?xml" makes miscellany stop at "<?", which the check below refuses.
        if (startsWith("<?xml") && !declaration())
            return false;
        if (!miscellany())
            return false;
        if (m_p == m_end || *m_p != '<')
            return false;
        std::vector<FormNode *> stack;
        // The element whose start tag is being read; the document element comes first.
        FormNode *node = &root;
        for (;;) {
            // At '<' of a start tag.
            ++m_p;
            if (!name(&node->tag))
                return false;
            bool empty = false;
            if (!attributes(node, &empty))
                return false;
            // Self-closing elements are never pushed, so the content loop continues with their
            // parent.
            if (!empty)
                stack.push_back(node);
            // Content up to the next start tag, or the end of the document element.
            for (;;) {
                // An empty stack means the document element has closed; only white space and
                // comments may follow it.
                if (stack.empty())
                    return miscellany() && m_p == m_end;
                if (!text())
                    return false;
                if (startsWith("<!--")) {
                    if (!comment())
                        return false;
                    continue;
                }
                if (startsWith("</")) {
                    m_p += 2;
                    QString closing;
                    // The end tag must match the innermost open element, e.g. "<a><b></a>" is
                    // refused.
                    if (!name(&closing) || closing != stack.back()->tag)
                        return false;
                    skipSpace();
                    if (m_p == m_end || *m_p != '>')
                        return false;
                    ++m_p;
                    stack.pop_back();
                    continue;
                }
                if (m_p + 1 < m_end && isNameStart(m_p[1])) {
                    // This refuses one level before the stream reader's own limit, leaving the
                    // deepest accepted level and the error message to the stream reader.
                    if (int(stack.size()) >= MaxFormNesting - 1)
                        return false; // the stream reader says where
                    // Only the innermost open node's children grow, and its earlier siblings are
                    // already closed, so the node pointers on the stack stay valid.
                    stack.back()->children.emplace_back();
                    node = &stack.back()->children.back();
                    break;
                }
                return false; // "<!DOCTYPE", "<![CDATA[", "<?pi", a stray '<'
            }
        }
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // ASCII only; any other name start is refused, and the input goes to the stream reader.
    static bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    bool startsWith(const char *s) const
    {
        const size_t n = strlen(s);
        return size_t(m_end - m_p) >= n && memcmp(m_p, s, n) == 0;
    }
    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }

    // <?xml version="1.0" [encoding="UTF-8"] [standalone="yes|no"]?>, exactly: only UTF-8
    // (or no encoding) is ours.
    bool declaration()
    {
        // Starts past "<?xml"; each pseudo-attribute must be preceded by white space.
        m_p += 5;
        auto pseudoAttribute = [this](const char *key, QByteArray *value) {
            const char *before = m_p;
            skipSpace();
            if (m_p == before || !startsWith(key))
                return false;
            m_p += strlen(key);
            skipSpace();
            if (m_p == m_end || *m_p != '=')
                return false;
            ++m_p;
            skipSpace();
            if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
                return false;
            const char quote = *m_p++;
            const char *close = static_cast<const char *>(memchr(m_p, quote, size_t(m_end - m_p)));
            if (!close)
                return false;
            *value = QByteArray(m_p, close - m_p);
            m_p = close + 1;
            return true;
        };
        QByteArray value;
        if (!pseudoAttribute("version", &value) || value != "1.0")
            return false;
        // mark restores the position when an optional pseudo-attribute is absent, so the next one
        // is tried from the same place. The encoding comparison ignores case: "UTF-8" and "utf-8"
        // both pass.
        const char *mark = m_p;
        if (pseudoAttribute("encoding", &value)) {
            if (value.toLower() != "utf-8")
                return false;
            mark = m_p;
        } else {
            m_p = mark;
        }
        if (pseudoAttribute("standalone", &value)) {
            if (value != "yes" && value != "no")
                return false;
        } else {
            m_p = mark;
        }
        skipSpace();
        if (!startsWith("?>"))
            return false;
        m_p += 2;
        return true;
    }

    // White space and comments between the declaration, the document element and the end.
    bool miscellany()
    {
        for (;;) {
            skipSpace();
            if (!startsWith("<!--"))
                return true;
            if (!comment())
                return false;
        }
    }

    bool comment()
    {
        m_p += 4;
        // The first "--" must be the end of the comment, e.g. "<!-- a -- b -->" is refused.
        const char *close = static_cast<const char *>(memmem(m_p, size_t(m_end - m_p), "--", 2));
        if (!close || close + 2 >= m_end || close[2] != '>')
            return false; // unterminated, or "--" inside the comment
        // Control characters other than tab, LF and CR are refused.
        for (const char *c = m_p; c < close; ++c)
            if (uchar(*c) < 0x20 && !isSpace(*c))
                return false;
        m_p = close + 3;
        return true;
    }

    // Names are interned: a forms file repeats a few dozen of them thousands of times.
    bool name(QString *out)
    {
        // m_names is keyed by views into the input buffer, which stay valid while the scanner
        // lives.
        const char *start = m_p;
        if (m_p == m_end || !isNameStart(*m_p))
            return false;
        while (m_p < m_end && isNameChar(*m_p))
            ++m_p;
        // A name that stops at ':' or at a byte at or above 0x80 is refused rather than split
        // there.
        if (m_p < m_end && (*m_p == ':' || uchar(*m_p) >= 0x80))
            return false; // namespaces and non-ASCII names go to the stream reader
        const QByteArrayView key(start, m_p - start);
        auto it = m_names.constFind(key);
        if (it == m_names.constEnd())
            it = m_names.insert(key, QString::fromLatin1(start, m_p - start));
        *out = *it;
        return true;
    }

    bool attributes(FormNode *node, bool *empty)
    {
        for (;;) {
            // before lets the check below require white space between attributes.
            const char *before = m_p;
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == '>') {
                ++m_p;
                return true;
            }
            if (*m_p == '/') {
                if (m_p + 1 >= m_end || m_p[1] != '>')
                    return false;
                m_p += 2;
                *empty = true;
                return true;
            }
            if (m_p == before)
                return false; // attributes must be separated by white space
            QString key;
            // "xmlns" is refused here, and "xmlns:x" by the ':' check in name, so namespace
            // declarations always go to the stream reader.
            if (!name(&key) || key == QLatin1String("xmlns"))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != '=')
                return false;
            ++m_p;
            skipSpace();
            QString value;
            if (!attributeValue(&value))
                return false;
            // The duplicate check runs after the value has been read, with a linear scan of the
            // element's attributes.
            for (const auto &a : node->attrs)
                if (a.first == key)
                    return false; // a repeated attribute is an error
            node->attrs.append({std::move(key), std::move(value)});
        }
    }

    bool attributeValue(QString *out)
    {
        if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
            return false;
        const char quote = *m_p++;
        const char *start = m_p;
        // Values without '&', tab, CR or LF are converted directly; '<' and other control
        // characters are refused.
        bool plain = true;
        while (m_p < m_end && *m_p != quote) {
            const char c = *m_p;
            if (c == '<')
                return false;
            if (c == '&' || (isSpace(c) && c != ' '))
                plain = false;
            else if (uchar(c) < 0x20)
                return false;
            ++m_p;
        }
        if (m_p == m_end)
            return false;
        const char *stop = m_p++;
        if (plain) {
            *out = QString::fromUtf8(start, stop - start);
            return true;
        }
        // White space characters become spaces (a CR LF pair one space); references are
        // replaced after that, so "&#10;" stays a line break.
        QByteArray bytes;
        // Example: "a\r\nb" becomes "a b", while "a&#10;b" keeps its line break.
        bytes.reserve(stop - start);
        for (const char *c = start; c < stop; ++c) {
            if (*c == '\r') {
                if (c + 1 < stop && c[1] == '\n')
                    ++c;
                bytes += ' ';
            } else if (*c == '\n' || *c == '\t') {
                bytes += ' ';
            } else if (*c == '&') {
                // A reference ends at the next ';' within the value; "&amp" with no ';' is
                // refused.
                const char *semi = static_cast<const char *>(memchr(c, ';', size_t(stop - c)));
                if (!semi || !reference(QByteArrayView(c + 1, semi - c - 1), &bytes))
                    return false;
                c = semi;
            } else {
                bytes += *c;
            }
        }
        *out = QString::fromUtf8(bytes);
        return true;
    }

    // Appends the UTF-8 bytes of a reference, whether one of the five named entities, "#" with
    // decimal digits or "#x" with hex digits. "&#X41;" is refused, since the 'X' is not taken as a
    // hex marker.
    static bool reference(QByteArrayView ref, QByteArray *out)
    {
        if (ref == "lt")
            *out += '<';
        else if (ref == "gt")
            *out += '>';
        else if (ref == "amp")
            *out += '&';
        else if (ref == "quot")
            *out += '"';
        else if (ref == "apos")
            *out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
            // At most eight digits keep the value within a uint, e.g. "#x41" gives 0x41.
            if (digits.isEmpty() || digits.size() > 8)
                return false;
            // Digits only: no signs, spaces or "0x" that a number parser would let through.
            uint code = 0;
            for (const char d : digits) {
                int value;
                if (d >= '0' && d <= '9')
                    value = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    value = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    value = d - 'A' + 10;
                else
                    return false;
                code = code * (hex ? 16 : 10) + uint(value);
            }
            // Only characters XML allows.
            if (!(code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
                  || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF)))
                return false;
            const char32_t c32 = char32_t(code);
            *out += QString::fromUcs4(&c32, 1).toUtf8();
        } else {
            return false; // an entity of a document type
        }
        return true;
    }

    // Character data between tags: ignored, but it must be well-formed.
    bool text()
    {
        // References are checked into a discarded buffer; "]]>" and control characters other than
        // white space are refused.
        while (m_p < m_end && *m_p != '<') {
            const char c = *m_p;
            if (c == '&') {
                const char *semi = static_cast<const char *>(memchr(m_p, ';', size_t(m_end - m_p)));
                QByteArray ignored;
                if (!semi || !reference(QByteArrayView(m_p + 1, semi - m_p - 1), &ignored))
                    return false;
                m_p = semi + 1;
                continue;
            }
            if (c == ']' && startsWith("]]>"))
                return false;
            if (uchar(c) < 0x20 && !isSpace(c))
                return false;
            ++m_p;
        }
        // Reaching the end of the data while inside an element is a refusal.
        return m_p < m_end;
    }

    const char *m_p;
    const char *m_end;
    // Name bytes mapped to shared QString copies.
    QHash<QByteArrayView, QString> m_names;
};

} // namespace

bool ParseFormsXmlStream(const QByteArray &data, FormNode &root, QString *error)
{
    QXmlStreamReader xml(data);
    std::vector<FormNode *> stack;
    bool haveRoot = false;
    // Adds the reader's current line and column to the message.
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
                // Counts open elements before adding this one, the same depth the scanner
                // measures.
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
    // Errors are checked after the loop, because readNext stops at an error and atEnd then turns
    // true.
    if (xml.hasError())
        return fail(xml.errorString());
    if (!haveRoot)
        return fail(QStringLiteral("no document element"));
    return true;
}

bool ScanFormsXml(const QByteArray &data, FormNode &root)
{
    // Clears any earlier contents of root, because the scanner only ever adds to it.
    root = FormNode();
    return FormsScanner(data).scan(root);
}

bool ParseFormsXml(const QByteArray &data, FormNode &root, QString *error)
{
    if (ScanFormsXml(data, root))
        return true;
    // A refused scan may have filled part of the tree, so it is cleared before the stream reader
    // starts.
    root = FormNode();
    return ParseFormsXmlStream(data, root, error);
}
