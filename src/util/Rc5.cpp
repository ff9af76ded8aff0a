#include "util/Rc5.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr int kRounds = 12;
constexpr int kTable = 2 * kRounds + 2; // 26 words
constexpr quint32 kP = 0xB7E15163u, kQ = 0x9E3779B9u;

quint32 rotl(quint32 x, quint32 n)
{
    n &= 31;
    return n ? (x << n) | (x >> (32 - n)) : x;
}
quint32 rotr(quint32 x, quint32 n)
{
    n &= 31;
    return n ? (x >> n) | (x << (32 - n)) : x;
}

quint32 le32(const unsigned char *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
void putLe32(unsigned char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

struct Schedule {
    std::array<quint32, kTable> S{};

    explicit Schedule(const QString &password) { expand(passwordKey(password)); }
    explicit Schedule(const QByteArray &key) { expand(key); }

    // The password's bytes in the system code page (UTF-8 here), repeated up to the next
    // multiple of 64, folded into a 64-byte key word by word.
    static QByteArray passwordKey(const QString &password)
    {
        QByteArray e = password.toUtf8();
        const qsizetype n = e.size();
        for (qsizetype i = 0; e.size() % 64 != 0; ++i)
            e.append(e.at(i % n));
        QByteArray key(64, '\0');
        auto *kb = reinterpret_cast<unsigned char *>(key.data());
        const auto *eb = reinterpret_cast<const unsigned char *>(e.constData());
        for (qsizetype off = 0; off + 4 <= e.size(); off += 4) {
            const quint32 w = le32(eb + off);
            const int p = int(off % 64);
            putLe32(kb + p, rotl(le32(kb + p), w % 32) ^ w);
        }
        return key;
    }

    // The standard RC5 key expansion for a key of any length: its bytes as little-endian
    // words (at least one), mixed into the table three times over the longer of the two.
    void expand(const QByteArray &key)
    {
        const size_t c = std::max<size_t>(1, (size_t(key.size()) + 3) / 4);
        std::vector<quint32> L(c, 0);
        for (qsizetype i = key.size() - 1; i >= 0; --i)
            L[size_t(i) / 4] = (L[size_t(i) / 4] << 8) + quint8(key.at(i));
        S[0] = kP;
        for (int i = 1; i < kTable; ++i)
            S[size_t(i)] = S[size_t(i - 1)] + kQ;
        quint32 A = 0, B = 0;
        size_t i = 0, j = 0;
        for (size_t k = 0; k < 3 * std::max<size_t>(kTable, c); ++k) {
            A = S[i] = rotl(S[i] + A + B, 3);
            B = L[j] = rotl(L[j] + A + B, (A + B) % 32);
            i = (i + 1) % kTable;
            j = (j + 1) % c;
        }
    }

    void block(unsigned char *b, bool encrypt) const
    {
        quint32 A = le32(b), B = le32(b + 4);
        if (encrypt) {
            A += S[0];
            B += S[1];
            for (int r = 1; r <= kRounds; ++r) {
                A = rotl(A ^ B, B % 32) + S[size_t(2 * r)];
                B = rotl(B ^ A, A % 32) + S[size_t(2 * r + 1)];
            }
        } else {
            for (int r = kRounds; r >= 1; --r) {
                B = rotr(B - S[size_t(2 * r + 1)], A % 32) ^ A;
                A = rotr(A - S[size_t(2 * r)], B % 32) ^ B;
            }
            B -= S[1];
            A -= S[0];
        }
        putLe32(b, A);
        putLe32(b + 4, B);
    }
};

QByteArray utf16Bytes(const QString &text)
{
    QByteArray b(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        b[2 * i] = char(u & 0xFF);
        b[2 * i + 1] = char(u >> 8);
    }
    return b;
}

QString fromUtf16Bytes(const QByteArray &b)
{
    QString s(b.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(char16_t(quint8(b[2 * i]) | quint8(b[2 * i + 1]) << 8));
    return s;
}

} // namespace

void Rc5Process(QByteArray &data, const QString &password, bool encrypt)
{
    if (password.isEmpty())
        return;
    const Schedule s(password);
    auto *p = reinterpret_cast<unsigned char *>(data.data());
    for (qsizetype off = 0; off + 8 <= data.size(); off += 8)
        s.block(p + off, encrypt);
}

bool Rc5ProcessDevice(QIODevice &device, qint64 count, const QString &password, bool encrypt)
{
    if (password.isEmpty())
        return device.seek(device.pos() + count);
    const Schedule s(password);
    constexpr qint64 kChunk = 64 * 1024; // a multiple of the block size
    qint64 left = count - count % 8;
    while (left > 0) {
        const qint64 pos = device.pos();
        QByteArray buf = device.read(std::min(kChunk, left));
        if (buf.size() < 8 || buf.size() % 8 != 0)
            return false;
        auto *p = reinterpret_cast<unsigned char *>(buf.data());
        for (qsizetype off = 0; off < buf.size(); off += 8)
            s.block(p + off, encrypt);
        if (!device.seek(pos) || device.write(buf) != buf.size())
            return false;
        left -= buf.size();
    }
    return true;
}

QString Rc5EncryptText(const QString &text, const QString &password)
{
    QByteArray b = utf16Bytes(text + QString(6, QChar(0)));
    Rc5Process(b, password, true);
    return fromUtf16Bytes(b);
}

QString Rc5DecryptText(const QString &text, const QString &password)
{
    QByteArray b = utf16Bytes(text);
    Rc5Process(b, password, false);
    return fromUtf16Bytes(b);
}

bool Rc5Block(const QByteArray &key, QByteArray &block, bool encrypt)
{
    if (block.size() != 8 || key.size() > 255)
        return false;
    const Schedule s(key);
    s.block(reinterpret_cast<unsigned char *>(block.data()), encrypt);
    return true;
}
