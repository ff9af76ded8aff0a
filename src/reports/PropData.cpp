/*
 * Decodes component-stream property data into PropEntry trees: hex text becomes bytes, then a
 * recursive reader walks (name, tag, value) pairs. StreamReader keeps a single cursor `pos` over
 * the buffer. Each read checks the remaining length with `need` before touching bytes and advances
 * `pos` only on success. Only the first failure's reason, with its byte offset, is kept. `value`
 * and `properties` call each other for lists and collections, bounded by kMaxDepth. FindImageBytes
 * works apart from the reader and scans a raw blob for the earliest known image signature.
 */
#include "reports/PropData.h"

#include <cmath>
#include <cstring>

namespace reports {

namespace {

// Bounds the mutual recursion of `value` and `properties`, so a stream of endlessly nested list or
// collection tags fails instead of exhausting the stack; each nesting level adds one or two to
// depth.
constexpr int kMaxDepth = 32;

struct StreamReader {
    const uchar *p;
    qsizetype n, pos = 0;
    QString error;

    // Later failures keep the first message, so the reported offset is where the damage was first
    // seen; returning false lets callers write `return fail(...)`.
    bool fail(const QString &why)
    {
        if (error.isEmpty())
            error = why + QStringLiteral(" at byte %1").arg(pos);
        return false;
    }
    // A negative k fails, so a length read from the stream can never move `pos` backwards;
    // comparing `n - pos >= k` instead of `pos + k <= n` keeps a huge k from overflowing.
    bool need(qsizetype k) { return k >= 0 && n - pos >= k ? true : fail(QStringLiteral("stream ends early")); }
    bool u8(uint *v)
    {
        if (!need(1))
            return false;
        *v = p[pos++];
        return true;
    }
    // Little-endian, 1 to 8 bytes: bytes 34 12 with bytes = 2 give 0x1234; callers sign-extend by
    // casting to the signed type of the same width.
    bool le(int bytes, quint64 *v)
    {
        if (!need(bytes))
            return false;
        quint64 r = 0;
        for (int k = 0; k < bytes; ++k)
            r |= quint64(p[pos + k]) << (8 * k);
        pos += bytes;
        *v = r;
        return true;
    }
    // One length byte, so at most 255 characters; a zero length yields an empty string, which
    // `properties` and sets take as their terminator.
    bool shortString(QString *s)
    {
        uint len;
        if (!u8(&len) || !need(len))
            return false;
        *s = QString::fromLatin1(reinterpret_cast<const char *>(p + pos), len);
        pos += len;
        return true;
    }

    // The tag byte has already been read; on success `pos` sits just past the value. Integer tags
    // 2, 3, 4 and 19 all land in `i` sign-extended, so tag 2 with byte FF gives -1.
    bool value(uint tag, PropValue *v, int depth)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nesting too deep"));
        quint64 raw = 0;
        switch (tag) {
        case 0: v->type = PropValue::Null; return true;
        // A zero tag ends the list, so a Null can never be a list item.
        case 1: // list of values up to a 0
            v->type = PropValue::List;
            for (;;) {
                uint t;
                if (!u8(&t))
                    return false;
                if (t == 0)
                    return true;
                PropValue item;
                if (!value(t, &item, depth + 1))
                    return false;
                v->items.append(std::move(item));
            }
        case 2:
            if (!le(1, &raw))
                return false;
            v->type = PropValue::Int, v->i = qint8(raw);
            return true;
        case 3:
            if (!le(2, &raw))
                return false;
            v->type = PropValue::Int, v->i = qint16(raw);
            return true;
        case 4:
            if (!le(4, &raw))
                return false;
            v->type = PropValue::Int, v->i = qint32(raw);
            return true;
        case 19: // 64-bit integer
            if (!le(8, &raw))
                return false;
            v->type = PropValue::Int, v->i = qint64(raw);
            return true;
        case 5: { // 10-byte extended
            quint64 mant, se;
            if (!le(8, &mant) || !le(2, &se))
                return false;
            // The low 15 bits are the biased exponent and bit 15 the sign; the mantissa carries
            // its integer bit, hence the extra 63. Mantissa 0x8000000000000000 with exponent 16383
            // gives 2^63 · 2^-63 = 1.0.
            int exp = int(se & 0x7FFF);
            double d = exp == 0 && mant == 0 ? 0.0 : std::ldexp(double(mant), exp - 16383 - 63);
            if (se & 0x8000)
                d = -d;
            // Infinities and NaN are stored as 0 so formatting and arithmetic downstream only ever
            // see finite numbers.
            v->type = PropValue::Float, v->d = std::isfinite(d) ? d : 0.0;
            return true;
        }
        case 21: { // double
            if (!le(8, &raw))
                return false;
            double d;
            std::memcpy(&d, &raw, 8);
            v->type = PropValue::Float, v->d = std::isfinite(d) ? d : 0.0;
            return true;
        }
        case 6:
        case 7: v->type = tag == 6 ? PropValue::String : PropValue::Ident; return shortString(&v->str);
        case 8: v->type = PropValue::False; return true;
        case 9: v->type = PropValue::True; return true;
        case 10:
        case 12:
        case 20: {
            // A four-byte length, checked against the remaining bytes before the copy.
            if (!le(4, &raw) || !need(qsizetype(raw)))
                return false;
            QByteArray b(reinterpret_cast<const char *>(p + pos), qsizetype(raw));
            pos += qsizetype(raw);
            if (tag == 10) {
                v->type = PropValue::Binary, v->bytes = std::move(b);
            } else {
                // Long strings are the writer's code page; the fragments held here are ASCII
                // attribute lists in practice, whose own values decode later.
                v->type = PropValue::String;
                // Tag 20 decodes as UTF-8, tag 12 as Latin-1; the raw bytes are kept in `bytes` as
                // well.
                v->str = tag == 20 ? QString::fromUtf8(b) : QString::fromLatin1(b);
                v->bytes = std::move(b);
            }
            return true;
        }
        case 18: { // wide string: length in UTF-16 units
            // Testing raw against n before doubling keeps the byte count from overflowing; each
            // unit is two bytes, low byte first.
            if (!le(4, &raw) || raw > quint64(n) || !need(qsizetype(raw) * 2))
                return false;
            QString s(qsizetype(raw), Qt::Uninitialized);
            for (qsizetype k = 0; k < qsizetype(raw); ++k)
                s[k] = QChar(ushort(p[pos + 2 * k] | (p[pos + 2 * k + 1] << 8)));
            pos += qsizetype(raw) * 2;
            v->type = PropValue::String, v->str = std::move(s);
            return true;
        }
        case 11: { // set: identifiers up to an empty one
            v->type = PropValue::Set;
            QStringList names;
            for (;;) {
                QString s;
                if (!shortString(&s))
                    return false;
                if (s.isEmpty())
                    break;
                names << s;
            }
            // An empty set gives an empty `str`.
            v->str = names.join(u',');
            return true;
        }
        case 13: v->type = PropValue::Nil; return true;
        case 14: // collection: items of properties, each optionally after an order value
            v->type = PropValue::Collection;
            for (;;) {
                uint t;
                if (!u8(&t))
                    return false;
                if (t == 0)
                    return true;
                // An optional integer order value may precede each item; it is read and dropped,
                // and the byte after it must then be the item marker 1.
                if (t == 2 || t == 3 || t == 4) {
                    PropValue order;
                    if (!value(t, &order, depth + 1) || !u8(&t))
                        return false;
                }
                if (t != 1)
                    return fail(QStringLiteral("collection item expected"));
                QList<PropEntry> props;
                if (!properties(&props, depth + 1))
                    return false;
                v->collection.append(std::move(props));
            }
        default: return fail(QStringLiteral("unknown value type %1").arg(tag));
        }
    }

    // Stops at an empty name or at the end of the buffer; entries appended before a failure stay
    // in `out`.
    bool properties(QList<PropEntry> *out, int depth)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nesting too deep"));
        for (;;) {
            if (pos >= n)
                return true; // some writers omit the final 0
            QString name;
            if (!shortString(&name))
                return false;
            if (name.isEmpty())
                return true;
            uint tag;
            if (!u8(&tag))
                return false;
            PropEntry e;
            e.name = name;
            if (!value(tag, &e.value, depth + 1))
                return false;
            out->append(std::move(e));
        }
    }
};

} // namespace

// Two digits make one byte, high nibble first, and whitespace may fall even between them: "4 1"
// gives 0x41. `bytes` is cleared first, so after a failure it holds whatever was converted so far.
bool HexToBytes(QStringView hex, QByteArray *bytes)
{
    bytes->clear();
    bytes->reserve(hex.size() / 2);
    int hi = -1;
    for (QChar c : hex) {
        int d;
        ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (u >= 'a' && u <= 'f')
            d = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            d = u - 'A' + 10;
        else if (c.isSpace())
            continue;
        else
            return false;
        if (hi < 0) {
            hi = d;
        } else {
            bytes->append(char(hi * 16 + d));
            hi = -1;
        }
    }
    // A dangling high digit means an odd digit count.
    return hi < 0;
}

bool DecodePropStream(const QByteArray &bytes, QList<PropEntry> *out, QString *error)
{
    StreamReader r{reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), 0, {}};
    // Top-level properties start at depth 0.
    bool ok = r.properties(out, 0);
    if (!ok && error)
        *error = r.error;
    return ok;
}

bool DecodePropData(QStringView hex, QList<PropEntry> *out, QString *error)
{
    QByteArray bytes;
    if (!HexToBytes(hex, &bytes)) {
        // `out` is untouched when the hex text is bad.
        if (error)
            *error = QStringLiteral("PropData is not hexadecimal");
        return false;
    }
    return DecodePropStream(bytes, out, error);
}

// Returns the blob from the earliest offset where any signature matches, or an empty array when
// none does; table entries with zero length are never searched.
QByteArray FindImageBytes(const QByteArray &blob)
{
    static const struct {
        const char *magic;
        int len;
    } kMagic[] = {
        {"\x89PNG", 4}, {"\xFF\xD8\xFF", 3}, {"GIF8", 4}, {"BM", 2}, {"\xD7\xCD\xC6\x9A", 4}, {"\x01\x00\x00\x00", 0},
    };
    qsizetype best = -1;
    for (const auto &m : kMagic) {
        if (m.len == 0)
            continue;
        qsizetype at = blob.indexOf(QByteArray(m.magic, m.len));
        // "BM" is short enough to occur inside a class name or size: accept it only where
        // the bitmap header's file size is plausible.
        while (at >= 0 && m.len == 2) {
            // A two-byte match counts only with at least 14 bytes from it and a little-endian
            // 32-bit size after it between 26 and the remaining length plus 16; otherwise the
            // search resumes one byte later, ending at -1 if nothing fits.
            if (blob.size() - at >= 14) {
                quint32 size = quint8(blob[at + 2]) | quint8(blob[at + 3]) << 8 | quint8(blob[at + 4]) << 16
                    | quint32(quint8(blob[at + 5])) << 24;
                if (size >= 26 && size <= quint32(blob.size() - at) + 16)
                    break;
            }
            at = blob.indexOf(QByteArray(m.magic, m.len), at + 1);
        }
        // Across all signatures the smallest offset wins.
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    return best < 0 ? QByteArray() : blob.mid(best);
}

} // namespace reports
