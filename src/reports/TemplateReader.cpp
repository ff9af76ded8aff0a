/*
 * Reads report templates from bytes into Node trees and writes them back as UTF-8 XML. The input
 * is checked against a size cap, inflated if gzip (under the same cap), turned from UTF-16 into
 * UTF-8 and stripped of its BOM. A small byte scanner then keeps every attribute, resolves
 * character references, never expands entities and limits depth and element count. Attribute bytes
 * that are neither ASCII nor valid UTF-8 are decoded in a code page taken from the options or
 * guessed from the file's first known font Charset. A child template whose root is inherited is
 * applied onto its parent, which is read recursively from beside it, and the dataset and variable
 * lists are gathered from the final tree.
 */
#include "reports/TemplateReader.h"

#include "reports/PropData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <zlib.h>

namespace reports {

namespace {

// Limits on nesting depth, element count, file size (before and after inflation) and the length of
// a parent chain; reaching any of them fails the read.
constexpr int kMaxDepth = 256;
constexpr qsizetype kMaxNodes = 2'000'000;
constexpr qsizetype kMaxFileBytes = 256 * 1024 * 1024;
constexpr int kMaxInheritance = 8;

// Characters for bytes 0x80–0x9F, the only range DecodeCodePage does not map for 1252 onto the
// same code point.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// Characters for bytes 0x80–0xBF; DecodeCodePage computes those for 0xC0–0xFF.
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Font character set numbers to code pages. Unlisted numbers give 0, so guessCodePage keeps
// looking.
int codePageOfCharset(int charset)
{
    switch (charset) {
    case 204: return 1251;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 238: return 1250;
    default: return 0;
    }
}

// The code page the author's machine most likely used: the first font character set that
// names one. Attributes that are not UTF-8 decode with it.
int guessCodePage(const QByteArray &data)
{
    static const QByteArray key("Charset=\"");
    qsizetype at = 0;
    int scanned = 0;
    // The scan stops after 10000 matches. With no known charset found, 1252 is used.
    while ((at = data.indexOf(key, at)) >= 0 && scanned++ < 10000) {
        at += key.size();
        int v = 0, digits = 0;
        // Reads at most four digits, so Charset="204" gives 204 and thus 1251; an empty or
        // non-numeric value gives 0.
        while (at < data.size() && data[at] >= '0' && data[at] <= '9' && digits < 4)
            v = v * 10 + (data[at++] - '0'), ++digits;
        if (int cp = codePageOfCharset(v))
            return cp;
    }
    return 1252;
}

// Strict UTF-8: well-formed sequences only (no overlongs, surrogates or values past U+10FFFF).
bool isUtf8(const char *p, qsizetype n)
{
    const auto *s = reinterpret_cast<const uchar *>(p);
    qsizetype i = 0;
    while (i < n) {
        const uchar c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        // The lead byte sets the length and its payload bits. Continuation bytes (10xxxxxx) and
        // any other lead byte are rejected here.
        if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07;
        else
            return false;
        if (n - i < len)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        // The smallest code point each length may carry: C0 80 decodes to 0 with length 2, which
        // is below 0x80, so it is rejected as overlong.
        static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// A single forward pass over the bytes. error keeps the first failure with its line, and nodes
// counts elements against the cap. p points into data, so the array must outlive the scanner.
struct Scanner {
    const QByteArray &data;
    const char *p;
    qsizetype n;
    qsizetype pos = 0;
    int codePage;
    QString error;
    qsizetype nodes = 0;

    Scanner(const QByteArray &d, int cp) : data(d), p(d.constData()), n(d.size()), codePage(cp) { }

    // Line numbers are counted only when a message needs one.
    int lineAt(qsizetype at) const { return int(QByteArrayView(p, qMin(at, n)).count('\n')) + 1; }
    bool fail(const QString &why, qsizetype at)
    {
        // Only the first failure is kept, so the message names where parsing first went wrong.
        if (error.isEmpty())
            error = QStringLiteral("%1 (line %2)").arg(why).arg(lineAt(at));
        return false;
    }
    bool startsWith(const char *s) const
    {
        qsizetype k = qsizetype(strlen(s));
        return n - pos >= k && memcmp(p + pos, s, size_t(k)) == 0;
    }
    void skipSpace()
    {
        while (pos < n && (p[pos] == ' ' || p[pos] == '\t' || p[pos] == '\r' || p[pos] == '\n'))
            ++pos;
    }
    // Moves past `end`; false when the file ends first.
    bool skipPast(const char *end)
    {
        qsizetype at = QByteArrayView(p, n).indexOf(end, pos);
        if (at < 0)
            return false;
        pos = at + qsizetype(strlen(end));
        return true;
    }
    bool skipDoctype()
    {
        // An internal subset may declare entities; they are skipped, never expanded.
        int bracket = 0;
        // A bracket count tracks an internal subset so a '>' inside it does not end the
        // declaration, and quoted text is skipped whole.
        while (pos < n) {
            char c = p[pos++];
            if (c == '[')
                ++bracket;
            else if (c == ']')
                --bracket;
            else if (c == '>' && bracket <= 0)
                return true;
            else if (c == '"' || c == '\'') {
                while (pos < n && p[pos] != c)
                    ++pos;
                ++pos;
            }
        }
        return false;
    }
    static bool nameChar(char c)
    {
        // Any byte but whitespace, quotes, '/', '>', '=' and '<' belongs to a name, so non-ASCII
        // names are accepted and decoded like values.
        return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '/' && c != '>' && c != '=' && c != '<'
            && c != '"' && c != '\'';
    }
    QString readName()
    {
        qsizetype start = pos;
        while (pos < n && nameChar(p[pos]))
            ++pos;
        return decodeRun(p + start, pos - start);
    }

    QString decodeRun(const char *s, qsizetype len) const
    {
        // Pure ASCII takes the Latin-1 route, then strict UTF-8 is tried. Only runs that fail both
        // use the fallback code page, so one file may mix UTF-8 and legacy values.
        bool ascii = true;
        for (qsizetype k = 0; k < len && ascii; ++k)
            ascii = uchar(s[k]) < 0x80;
        if (ascii)
            return QString::fromLatin1(s, len);
        if (isUtf8(s, len))
            return QString::fromUtf8(s, len);
        return DecodeCodePage(QByteArray(s, len), codePage);
    }

    // An attribute value: character references resolved, raw runs decoded as UTF-8 or, when
    // they are not, in the fallback code page. A '&' that starts no valid reference is text.
    QString decodeValue(const char *s, qsizetype len) const
    {
        if (memchr(s, '&', size_t(len)) == nullptr)
            return decodeRun(s, len);
        QString out;
        qsizetype run = 0;
        qsizetype k = 0;
        while (k < len) {
            if (s[k] != '&') {
                ++k;
                continue;
            }
            qsizetype semi = k + 1;
            // A reference may run at most 12 bytes to its ';' and stops at another '&'. So in
            // "&&amp;" the first '&' stays text and the second resolves to '&'.
            while (semi < len && semi - k <= 12 && s[semi] != ';' && s[semi] != '&')
                ++semi;
            // U+0000 can only come from "&#0;" (what the writer makes of a NUL), so 0 serves
            // as "no reference" and NUL is marked apart.
            char32_t ch = 0;
            bool nul = false;
            if (semi < len && s[semi] == ';') {
                QByteArrayView ref(s + k + 1, semi - k - 1);
                if (ref == "amp")
                    ch = '&';
                else if (ref == "lt")
                    ch = '<';
                else if (ref == "gt")
                    ch = '>';
                else if (ref == "quot")
                    ch = '"';
                else if (ref == "apos")
                    ch = '\'';
                else if (ref.size() >= 2 && ref[0] == '#') {
                    bool ok = false;
                    const bool hex = ref[1] == 'x' || ref[1] == 'X';
                    const int skip = hex ? 2 : 1;
                    const QByteArray digits(ref.data() + skip, ref.size() - skip);
                    uint v = digits.toUInt(&ok, hex ? 16 : 10);
                    // Zero, surrogates and values past U+10FFFF give no character; "&#65;" and
                    // "&#x41;" both give 'A'.
                    if (ok && v > 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF))
                        ch = v;
                    nul = ok && v == 0;
                }
            }
            if (ch == 0 && !nul) {
                ++k; // a bare '&': literal
                continue;
            }
            // The raw run before the reference is decoded whole, so a multi-byte UTF-8 sequence is
            // never split.
            out += decodeRun(s + run, k - run);
            // Characters beyond U+FFFF become a surrogate pair, two UTF-16 units.
            if (ch > 0xFFFF) {
                out += QChar(QChar::highSurrogate(ch));
                out += QChar(QChar::lowSurrogate(ch));
            } else {
                out += QChar(char16_t(ch));
            }
            // Continues after ';' and starts the next raw run there.
            k = semi + 1;
            run = k;
        }
        out += decodeRun(s + run, len - run);
        return out;
    }

    // Loops until '>' or '/>', and selfClosing tells parse whether to keep the element open. Each
    // attribute is a name, '=' and a quoted value, with spaces allowed around '='.
    bool readAttributes(Node *node, bool *selfClosing)
    {
        for (;;) {
            skipSpace();
            if (pos >= n)
                return fail(QStringLiteral("truncated: the tag <%1> is not finished").arg(node->className), pos);
            if (p[pos] == '>') {
                ++pos;
                *selfClosing = false;
                return true;
            }
            if (p[pos] == '/') {
                if (pos + 1 < n && p[pos + 1] == '>') {
                    pos += 2;
                    *selfClosing = true;
                    return true;
                }
                return fail(QStringLiteral("malformed tag <%1>").arg(node->className), pos);
            }
            qsizetype at = pos;
            QString name = readName();
            if (name.isEmpty())
                return fail(QStringLiteral("malformed attribute in <%1>").arg(node->className), at);
            skipSpace();
            if (pos >= n || p[pos] != '=')
                return fail(QStringLiteral("attribute %1 of <%2> has no value").arg(name, node->className), at);
            ++pos;
            skipSpace();
            if (pos >= n)
                return fail(QStringLiteral("truncated: the tag <%1> is not finished").arg(node->className), pos);
            char q = p[pos];
            if (q != '"' && q != '\'')
                return fail(QStringLiteral("attribute %1 of <%2> is not quoted").arg(name, node->className), at);
            // Nothing is escaped inside a value: it ends at the first byte equal to its opening
            // quote, so the other quote may appear inside.
            const char *end = static_cast<const char *>(memchr(p + pos + 1, q, size_t(n - pos - 1)));
            if (!end)
                return fail(QStringLiteral("truncated: the value of %1 is not closed").arg(name), at);
            qsizetype vstart = pos + 1;
            pos = end - p + 1;
            // Repeated names are appended as read, so find returns the first.
            node->attrs.append({name, decodeValue(p + vstart, end - p - vstart)});
        }
    }

    std::unique_ptr<Node> parse()
    {
        // Prolog: declarations, comments, a document type (never expanded).
        for (;;) {
            skipSpace();
            if (pos >= n) {
                fail(QStringLiteral("no report element"), pos);
                return nullptr;
            }
            if (p[pos] != '<') {
                fail(QStringLiteral("not an XML report template"), pos);
                return nullptr;
            }
            if (startsWith("<?")) {
                if (!skipPast("?>"))
                    return fail(QStringLiteral("truncated declaration"), pos), nullptr;
            } else if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return fail(QStringLiteral("truncated comment"), pos), nullptr;
            } else if (startsWith("<!")) {
                if (!skipDoctype())
                    return fail(QStringLiteral("truncated document type"), pos), nullptr;
            } else {
                break;
            }
        }
        std::unique_ptr<Node> root;
        std::vector<Node *> stack;
        while (pos < n) {
            // Text between tags is skipped; only elements and attributes are kept.
            if (p[pos] != '<') {
                const char *lt = static_cast<const char *>(memchr(p + pos, '<', size_t(n - pos)));
                pos = lt ? lt - p : n;
                continue;
            }
            qsizetype at = pos;
            if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return fail(QStringLiteral("truncated comment"), at), nullptr;
                continue;
            }
            // CDATA is skipped like text.
            if (startsWith("<![CDATA[")) {
                if (!skipPast("]]>"))
                    return fail(QStringLiteral("truncated CDATA section"), at), nullptr;
                continue;
            }
            if (startsWith("<?") || startsWith("<!")) {
                if (!skipPast(">"))
                    return fail(QStringLiteral("truncated markup"), at), nullptr;
                continue;
            }
            if (startsWith("</")) {
                pos += 2;
                QString name = readName();
                skipSpace();
                if (pos >= n || p[pos] != '>')
                    return fail(QStringLiteral("truncated: </%1> is not finished").arg(name), at), nullptr;
                ++pos;
                // Tag names must match exactly, case included, unlike attribute lookups.
                if (stack.empty() || stack.back()->className != name)
                    return fail(QStringLiteral("malformed XML: </%1> closes <%2>")
                                    .arg(name, stack.empty() ? QString() : stack.back()->className),
                                at),
                           nullptr;
                stack.pop_back();
                if (stack.empty())
                    return root; // whatever follows the root is designer junk
                continue;
            }
            ++pos;
            auto node = std::make_unique<Node>();
            node->className = readName();
            if (node->className.isEmpty())
                return fail(QStringLiteral("malformed XML: '<' without a tag name"), at), nullptr;
            // Every element counts, self-closing or not.
            if (++nodes > kMaxNodes)
                return fail(QStringLiteral("too many elements"), at), nullptr;
            // A new element may have at most 255 open ancestors.
            if (int(stack.size()) >= kMaxDepth)
                return fail(QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth), at), nullptr;
            bool selfClosing = false;
            if (!readAttributes(node.get(), &selfClosing))
                return nullptr;
            Node *raw = node.get();
            if (stack.empty()) {
                if (root)
                    return root;
                root = std::move(node);
            } else {
                stack.back()->children.push_back(std::move(node));
            }
            // A self-closing element is complete and is not pushed; a self-closing root is the
            // whole document.
            if (selfClosing) {
                if (stack.empty())
                    return root;
            } else {
                stack.push_back(raw);
            }
        }
        // Reaching the end with elements still open means truncation, and the message names the
        // innermost open one.
        if (!root)
            fail(QStringLiteral("no report element"), pos);
        else
            fail(QStringLiteral("truncated: <%1> is not closed").arg(stack.back()->className), pos);
        return nullptr;
    }
};

// A fragment such as ` DataSet="x" DataSetName="y"` from an old PropData list.
QList<QPair<QString, QString>> parseFragment(const QString &fragment, int codePage)
{
    // Wraps the fragment in a dummy self-closing element so the scanner reads its attributes;
    // toLatin1 turns each character into one byte.
    QByteArray bytes = "<x " + fragment.toLatin1() + "/>";
    Scanner s(bytes, codePage);
    auto node = s.parse();
    return node ? node->attrs : QList<QPair<QString, QString>>();
}

void collectPropData(ReportTemplate &t, int codePage)
{
    // Some files keep the dataset and variable lists in a PropData attribute on the root.
    const QString *hex = t.root->find(u"PropData");
    if (!hex)
        return;
    QList<PropEntry> entries;
    QString why;
    // A damaged PropData is a warning, not a failure, and whatever entries the decoder returned
    // are still used.
    if (!DecodePropData(*hex, &entries, &why) && !why.isEmpty())
        t.warnings << QStringLiteral("the report's PropData is damaged: %1").arg(why);
    for (const PropEntry &e : entries) {
        const bool ds = e.name.compare(u"Datasets", Qt::CaseInsensitive) == 0;
        const bool vars = e.name.compare(u"Variables", Qt::CaseInsensitive) == 0;
        if ((!ds && !vars) || e.value.type != PropValue::List)
            continue;
        for (const PropValue &item : e.value.items) {
            QString fragment;
            // An item is either a list whose first element holds the fragment, or the fragment
            // string itself. Any other item gives an empty fragment, whose empty names drop it
            // below.
            if (item.type == PropValue::List && !item.items.isEmpty())
                fragment = item.items.first().str;
            else if (item.type == PropValue::String)
                fragment = item.str;
            Node tmp;
            tmp.attrs = parseFragment(fragment, codePage);
            if (ds) {
                // A dataset without DataSetName takes its DataSet value as its name, and one with
                // neither is dropped.
                TemplateDataSet d{tmp.attr(u"DataSet"), tmp.attr(u"DataSetName")};
                if (d.name.isEmpty())
                    d.name = d.dataSet;
                if (!d.name.isEmpty())
                    t.dataSets.append(d);
            } else {
                TemplateVariable v{tmp.attr(u"Name"), tmp.attr(u"Value")};
                // A name starting with a space marks a designer folder.
                v.category = v.name.startsWith(u' ');
                if (!v.name.isEmpty())
                    t.variables.append(v);
            }
        }
    }
}

void collectLists(ReportTemplate &t, int codePage)
{
    // PropData entries come first, then those of <Datasets> and <Variables>; both are kept,
    // duplicates included.
    collectPropData(t, codePage);
    if (Node *ds = t.root->child(u"Datasets"))
        for (const auto &item : ds->children) {
            TemplateDataSet d{item->attr(u"DataSet"), item->attr(u"DataSetName")};
            if (d.name.isEmpty())
                d.name = d.dataSet;
            if (!d.name.isEmpty())
                t.dataSets.append(d);
        }
    if (Node *vars = t.root->child(u"Variables"))
        for (const auto &item : vars->children) {
            TemplateVariable v{item->attr(u"Name"), item->attr(u"Value")};
            v.category = v.name.startsWith(u' ');
            if (!v.name.isEmpty())
                t.variables.append(v);
        }
}

bool isCollection(const Node &n)
{
    // Elements whose children are merged item by item instead of being appended whole.
    return n.className == u"Datasets" || n.className == u"Variables" || n.className == u"Styles"
        || n.className == u"Highlights" || n.className == u"Formats";
}

// InheritedName only links a child's item to a parent's item, so it can be kept out of the merged
// item.
void mergeAttrs(Node &target, const Node &from, bool skipInheritedName)
{
    for (const auto &a : from.attrs) {
        if (skipInheritedName && a.first.compare(u"InheritedName", Qt::CaseInsensitive) == 0)
            continue;
        target.setAttr(a.first, a.second);
    }
}

// Applies one element of a child template to the parent's tree.
void mergeInto(Node &parentRoot, Node &target, const Node &c, QStringList &warnings, int depth)
{
    // Stops below the depth limit.
    if (depth > kMaxDepth)
        return;
    // An inherited element updates the parent's object with that Name, found anywhere in the
    // parent tree. Its children are then applied with that object as the new target.
    if (c.className == u"inherited") {
        Node *base = parentRoot.findByName(c.name());
        if (!base) {
            warnings << QStringLiteral("inherited object %1 is not in the parent template").arg(c.name());
            return;
        }
        mergeAttrs(*base, c, false);
        for (const auto &gc : c.children)
            mergeInto(parentRoot, *base, *gc, warnings, depth + 1);
        return;
    }
    // A collection the target lacks is copied whole. Otherwise each item whose InheritedName
    // matches an existing item's Name updates that item, and the rest are appended.
    if (isCollection(c)) {
        Node *coll = target.child(c.className);
        if (!coll) {
            target.children.push_back(c.clone());
            return;
        }
        for (const auto &item : c.children) {
            QString over = item->attr(u"InheritedName");
            Node *old = nullptr;
            if (!over.isEmpty())
                for (const auto &o : coll->children)
                    if (o->name().compare(over, Qt::CaseInsensitive) == 0)
                        old = o.get();
            if (old)
                mergeAttrs(*old, *item, true);
            else
                coll->children.push_back(item->clone());
        }
        return;
    }
    // Any other element is new in the child and is appended as a deep copy.
    target.children.push_back(c.clone());
}

std::unique_ptr<ReportTemplate> readTemplate(const QByteArray &input, const QString &fileName, QString *error,
                                             const ReadOptions &options, int inheritance)
{
    auto failWith = [&](const QString &why) -> std::unique_ptr<ReportTemplate> {
        if (error)
            *error = fileName + QStringLiteral(": ") + why;
        return nullptr;
    };
    QByteArray data = input;
    if (data.size() > kMaxFileBytes)
        return failWith(QStringLiteral("file too large"));
    // The gzip magic bytes. windowBits 15 + 16 tells zlib to expect a gzip header.
    if (data.startsWith("\x1F\x8B")) {
        // gzip: inflate with a cap, so a small bomb cannot take the memory.
        z_stream zs{};
        if (inflateInit2(&zs, 15 + 16) != Z_OK)
            return failWith(QStringLiteral("cannot decompress"));
        QByteArray out;
        zs.next_in = reinterpret_cast<Bytef *>(data.data());
        zs.avail_in = uInt(data.size());
        int rc = Z_OK;
        char buf[65536];
        // Inflates in 64 KB steps and checks the total after each, so the output passes the cap by
        // at most one step. Any return other than Z_OK ends the loop, and only Z_STREAM_END counts
        // as success.
        while (rc == Z_OK) {
            zs.next_out = reinterpret_cast<Bytef *>(buf);
            zs.avail_out = sizeof buf;
            rc = inflate(&zs, Z_NO_FLUSH);
            out.append(buf, qsizetype(sizeof buf - zs.avail_out));
            if (out.size() > kMaxFileBytes) {
                inflateEnd(&zs);
                return failWith(QStringLiteral("decompressed template too large"));
            }
        }
        inflateEnd(&zs);
        if (rc != Z_STREAM_END)
            return failWith(QStringLiteral("damaged compressed template"));
        data = out;
    }
    if (data.startsWith("TPF0"))
        return failWith(QStringLiteral("unsupported template format (binary component stream)"));
    // UTF-16 input is turned into UTF-8 so the byte scanner can read it.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        QStringDecoder dec(data.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        data = QString(dec.decode(data.mid(2))).toUtf8();
    }
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    qsizetype first = 0;
    while (first < data.size() && QChar::isSpace(uchar(data[first])))
        ++first;
    if (first >= data.size())
        return failWith(QStringLiteral("empty file"));
    // Input starting with '[' is rejected with its own message.
    if (data[first] == '[')
        return failWith(QStringLiteral("designer settings, not a report template"));
    if (data[first] != '<')
        return failWith(QStringLiteral("not a report template (no XML)"));

    // The code page is found once per file and shared by the scanner and the PropData fragments.
    const int codePage = options.fallbackCodePage ? options.fallbackCodePage : guessCodePage(data);
    Scanner scanner(data, codePage);
    std::unique_ptr<Node> root = scanner.parse();
    if (!root)
        return failWith(scanner.error);

    auto t = std::make_unique<ReportTemplate>();
    t->fileName = fileName;
    if (root->className == u"inherited") {
        QString parentName = root->attr(u"ParentReport");
        if (parentName.isEmpty())
            return failWith(QStringLiteral("inherited template without ParentReport"));
        if (options.baseDir.isEmpty())
            return failWith(QStringLiteral("inherited template: parent %1 cannot be located").arg(parentName));
        // Each parent read adds one to inheritance, so a chain of templates, or a loop, fails
        // after eight levels.
        if (inheritance >= kMaxInheritance)
            return failWith(QStringLiteral("inherited templates nested too deep (a loop?)"));
        // Windows paths: take the file name and look beside the child.
        QString parentPath = QDir(options.baseDir).filePath(parentName);
        // When the name as given does not exist, it is reduced to its file name and looked for
        // beside the child, so "C:\r\base.fr3" becomes "base.fr3".
        if (!QFileInfo::exists(parentPath))
            parentPath = QDir(options.baseDir).filePath(QString(parentName).replace(u'\\', u'/').section(u'/', -1));
        QFile f(parentPath);
        if (!f.open(QIODevice::ReadOnly))
            return failWith(QStringLiteral("parent template %1 not found").arg(parentName));
        QString parentError;
        ReadOptions po = options;
        po.baseDir = QFileInfo(parentPath).absolutePath();
        // Reads one byte past the cap so an oversized parent fails the size test in the recursive
        // call. The parent looks for its own parents in its own folder.
        auto parent = readTemplate(f.read(kMaxFileBytes + 1), parentPath, &parentError, po, inheritance + 1);
        if (!parent)
            return failWith(QStringLiteral("parent template: %1").arg(parentError));
        // The parent's tree becomes the result. The child's root attributes, except ParentReport,
        // override the parent's, then each child element is merged in order.
        std::unique_ptr<Node> merged = std::move(parent->root);
        for (const auto &a : root->attrs)
            if (a.first.compare(u"ParentReport", Qt::CaseInsensitive) != 0)
                merged->setAttr(a.first, a.second);
        for (const auto &c : root->children)
            mergeInto(*merged, *merged, *c, t->warnings, 0);
        t->warnings << parent->warnings;
        t->root = std::move(merged);
        // The child's own tree is kept so writing gives back the child's file and not the merged
        // one.
        t->fileRoot = std::move(root);
    } else if (root->className.compare(u"TfrxReport", Qt::CaseInsensitive) == 0) {
        t->root = std::move(root);
    } else {
        return failWith(QStringLiteral("not a report template (root element <%1>)").arg(root->className));
    }
    // Lists are read from the merged tree, so an inherited template also gets its parent's
    // datasets and variables.
    collectLists(*t, codePage);
    return t;
}

void escapeUtf8Into(QByteArray &out, const QString &value)
{
    // Escaping works on UTF-8 bytes. Multi-byte sequences pass through unchanged, since none of
    // their bytes is below 0x80.
    QByteArray utf8 = value.toUtf8();
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        // Markup and whitespace characters become numeric references so attribute-value
        // normalisation on reading cannot change them; a newline is written as &#10;.
        case '<': out += "&#60;"; break;
        case '>': out += "&#62;"; break;
        case '"': out += "&#34;"; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += "&#10;"; break;
        case '\t': out += "&#9;"; break;
        default:
            // Other control bytes, NUL included, are written as decimal references, which
            // decodeValue reads back.
            if (uchar(c) < 0x20)
                out += "&#" + QByteArray::number(int(uchar(c))) + ';';
            else
                out += c;
        }
    }
}

void escapeInto(QByteArray &out, const QString &value)
{
    // A byte-order mark inside a value is dropped by a reader that takes it for one: it is
    // written as a character reference, so the value reads back as it was.
    qsizetype start = 0;
    // The loop runs up to value.size() inclusive so the text after the last BOM is written at the
    // end.
    for (qsizetype i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != QChar(0xFEFF))
            continue;
        escapeUtf8Into(out, value.mid(start, i - start));
        if (i < value.size())
            out += "&#65279;";
        start = i + 1;
    }
}

void writeNode(QByteArray &out, const Node &n, int depth)
{
    // Two spaces per level. Attributes keep their stored order and spelling.
    out += QByteArray(depth * 2, ' ');
    out += '<' + n.className.toUtf8();
    for (const auto &a : n.attrs) {
        out += ' ' + a.first.toUtf8() + "=\"";
        escapeInto(out, a.second);
        out += '"';
    }
    // An element without children is written self-closing.
    if (n.children.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    for (const auto &c : n.children)
        writeNode(out, *c, depth + 1);
    out += QByteArray(depth * 2, ' ') + "</" + n.className.toUtf8() + ">\n";
}

} // namespace

QString DecodeCodePage(const QByteArray &bytes, int codePage)
{
    // 1251 and 1252 are decoded by table, without a run-time codec; 1251 bytes 0xC0–0xFF map
    // straight onto U+0410–U+044F.
    if (codePage == 1251 || codePage == 1252) {
        QString s(bytes.size(), Qt::Uninitialized);
        QChar *d = s.data();
        for (char ch : bytes) {
            uchar c = uchar(ch);
            if (c < 0x80)
                *d++ = QChar(c);
            else if (codePage == 1251)
                *d++ = c >= 0xC0 ? QChar(char16_t(0x0410 + c - 0xC0)) : QChar(kCp1251High[c - 0x80]);
            else
                *d++ = c < 0xA0 ? QChar(kCp1252High[c - 0x80]) : QChar(c);
        }
        return s;
    }
    // Other code pages go to QStringDecoder by name, and a name it does not know falls back to
    // 1252.
    QStringDecoder dec(QByteArray("windows-" + QByteArray::number(codePage)).constData());
    if (dec.isValid())
        return dec.decode(bytes);
    return DecodeCodePage(bytes, 1252);
}

std::unique_ptr<ReportTemplate> ReadTemplate(const QByteArray &data, const QString &fileName, QString *error,
                                             const ReadOptions &options)
{
    return readTemplate(data, fileName, error, options, 0);
}

std::unique_ptr<ReportTemplate> ReadTemplateFile(const QString &path, QString *error, ReadOptions options)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return nullptr;
    }
    // The size is checked before reading, so an oversized file is never loaded.
    if (f.size() > kMaxFileBytes) {
        if (error)
            *error = path + QStringLiteral(": file too large");
        return nullptr;
    }
    // Without a base folder, parent templates are looked for beside this file.
    if (options.baseDir.isEmpty())
        options.baseDir = QFileInfo(path).absolutePath();
    return readTemplate(f.readAll(), path, error, options, 0);
}

QByteArray WriteTemplate(const ReportTemplate &report)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n";
    // An inherited template writes its own file tree, not the merged one.
    const Node *root = report.fileRoot ? report.fileRoot.get() : report.root.get();
    if (root)
        writeNode(out, *root, 0);
    return out;
}

} // namespace reports
