#pragma once
// A list of texts stored back to back in one character buffer, with each text's end offset.
// A combo with 50,000 entries then holds two blocks instead of 50,000 strings: filling it
// allocates nothing per entry and clearing it frees two blocks. Both blocks are implicitly
// shared, so handing the list to a model is a reference, not a copy.
//
// Reading and appending are the fast paths; replacing, inserting or removing entries
// rebuilds the tail of the buffer (rare: one user action, not one per row).
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

class PackedTexts {
public:
    PackedTexts() = default;
    PackedTexts(const QList<QString> &texts); // NOLINT: implicit, so callers can pass a list
    PackedTexts(std::initializer_list<QString> texts) : PackedTexts(QList<QString>(texts)) { }

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    qsizetype charCount() const { return m_chars.size(); }
    QStringView view(qsizetype i) const
    {
        const quint32 start = i == 0 ? 0 : m_ends.at(i - 1);
        return QStringView(m_chars.constData() + start, qsizetype(m_ends.at(i) - start));
    }
    QString at(qsizetype i) const { return view(i).toString(); }
    QStringList toList() const;

    void reserve(qsizetype texts, qsizetype chars);
    void append(QStringView text);
    // Decodes UTF-8 straight into the buffer (a value read from a database result).
    void appendUtf8(const char *data, qsizetype size);
    void replace(qsizetype i, QStringView text);
    void insert(qsizetype i, qsizetype count, QStringView text = {});
    void remove(qsizetype i, qsizetype count);
    void clear();

    friend bool operator==(const PackedTexts &a, const PackedTexts &b)
    {
        return a.m_ends == b.m_ends && a.m_chars == b.m_chars;
    }

private:
    // A QString as the character buffer: it grows geometrically and leaves new characters
    // uninitialised (a QList resize grew by the exact amount and zero-filled every text).
    QString m_chars;
    QList<quint32> m_ends;
};
