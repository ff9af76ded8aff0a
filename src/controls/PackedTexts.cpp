/*
 * Keeps every text back to back in m_chars, and keeps in m_ends the offset just past each text.
 * Text i therefore spans from m_ends[i-1] (or 0) up to m_ends[i]. Appending only grows both
 * blocks. Replace, insert and remove edit the character buffer in place and shift every later end
 * offset by the change in length, so the ends stay ascending.
 */
#include "controls/PackedTexts.h"

#include <QStringDecoder>

#include <algorithm>

PackedTexts::PackedTexts(const QList<QString> &texts)
{
    qsizetype chars = 0;
    for (const QString &t : texts)
        chars += t.size();
    reserve(texts.size(), chars);
    for (const QString &t : texts)
        append(t);
}

QStringList PackedTexts::toList() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out << at(i);
    return out;
}

void PackedTexts::reserve(qsizetype texts, qsizetype chars)
{
    m_ends.reserve(texts);
    m_chars.reserve(chars);
}

void PackedTexts::append(QStringView text)
{
    m_chars.append(text);
    m_ends.append(quint32(m_chars.size()));
}

void PackedTexts::appendUtf8(const char *data, qsizetype size)
{
    const qsizetype at = m_chars.size();
    // A UTF-8 text never has more UTF-16 units than bytes.
    m_chars.resize(at + size);
    QChar *out = m_chars.data() + at;
    qsizetype i = 0;
    // Plain ASCII, by far the common case, widens byte by byte.
    while (i < size && uchar(data[i]) < 0x80) {
        out[i] = QLatin1Char(data[i]);
        ++i;
    }
    if (i < size) {
        // The decoder writes from out+i and returns the position after its last unit. The buffer
        // is then cut back to that, which drops the room reserved for multi-byte sequences. For
        // example, "é" takes two bytes but one unit, so one slot is cut.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out = decoder.appendToBuffer(out + i, QByteArrayView(data + i, size - i));
        m_chars.resize(out - m_chars.constData());
    }
    m_ends.append(quint32(m_chars.size()));
}

void PackedTexts::replace(qsizetype i, QStringView text)
{
    const quint32 start = i == 0 ? 0 : m_ends.at(i - 1);
    const qsizetype oldSize = m_ends.at(i) - start;
    m_chars.remove(start, oldSize);
    m_chars.insert(start, text);
    // Example: texts "ab" and "cde" have ends 2 and 5. Replacing "ab" with "xyz" gives a delta of
    // 1, so the ends become 3 and 6.
    const qint64 delta = text.size() - oldSize;
    for (qsizetype k = i; k < m_ends.size(); ++k)
        m_ends[k] = quint32(qint64(m_ends[k]) + delta);
}

void PackedTexts::insert(qsizetype i, qsizetype count, QStringView text)
{
    if (count <= 0)
        return;
    const quint32 start = i == 0 ? 0 : m_ends.at(i - 1);
    const qsizetype added = count * text.size();
    // First the later ends shift by all the added characters. Then count new ends are inserted and
    // set to start plus 1..count times the text length. Inserting two "ab" at 0 before an end of 3
    // gives the ends 2, 4 and 7.
    m_chars.insert(start, text.toString().repeated(count));
    for (qsizetype k = i; k < m_ends.size(); ++k)
        m_ends[k] += quint32(added);
    m_ends.insert(i, count, 0);
    for (qsizetype n = 0; n < count; ++n)
        m_ends[i + n] = quint32(start + (n + 1) * text.size());
}

void PackedTexts::remove(qsizetype i, qsizetype count)
{
    if (count <= 0)
        return;
    const quint32 start = i == 0 ? 0 : m_ends.at(i - 1);
    // end is the end of the last removed text. The span from start to end goes in one step, and
    // every later end drops by its length.
    const quint32 end = m_ends.at(i + count - 1);
    m_chars.remove(start, end - start);
    m_ends.remove(i, count);
    for (qsizetype k = i; k < m_ends.size(); ++k)
        m_ends[k] -= end - start;
}

void PackedTexts::clear()
{
    m_chars.clear();
    m_ends.clear();
}
