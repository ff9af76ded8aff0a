#include "util/Rc5.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// The published RC5-32/12/16 vectors: each line's plaintext is the previous line's
// ciphertext, so one wrong rotation or key-schedule step breaks the whole chain.
TEST(Rc5, BareCipherMatchesPublishedVectors)
{
    struct Vector {
        const char *key, *plain, *cipher;
    };
    const Vector vectors[] = {
        {"00000000000000000000000000000000", "0000000000000000", "21A5DBEE154B8F6D"},
        {"915F4619BE41B2516355A50110A9CE91", "21A5DBEE154B8F6D", "F7C013AC5B2B8952"},
        {"783348E75AEB0F2FD7B169BB8DC16787", "F7C013AC5B2B8952", "2F42B3B70369FC92"},
        {"DC49DB1375A5584F6485B413B5F12BAF", "2F42B3B70369FC92", "65C178B284D197CC"},
        {"5269F149D41BA0152497574D7F153125", "65C178B284D197CC", "EB44E415DA319824"},
    };
    for (const Vector &v : vectors) {
        SCOPED_TRACE(v.key);
        QByteArray block = hex(v.plain);
        ASSERT_TRUE(Rc5Block(hex(v.key), block, true));
        EXPECT_EQ(block.toHex().toUpper(), QByteArray(v.cipher));
        ASSERT_TRUE(Rc5Block(hex(v.key), block, false));
        EXPECT_EQ(block.toHex().toUpper(), QByteArray(v.plain));
    }
    QByteArray shortBlock = hex("0011");
    EXPECT_FALSE(Rc5Block(hex("00"), shortBlock, true));
    EXPECT_EQ(shortBlock, hex("0011"));
}

// The password form: the key is the password repeated to 64 bytes and folded, so the
// ways of writing "the same" password that extend to the same 64 bytes must agree, and
// the bytes beyond 64 must still count.
TEST(Rc5, PasswordKeysAndBlockRule)
{
    const QByteArray plain = "thirteen byte"; // 13 bytes: one block and a rest of five
    auto enc = [&](const QString &pw) {
        QByteArray b = plain;
        Rc5Process(b, pw, true);
        return b;
    };
    const QByteArray once = enc(QStringLiteral("pw"));
    EXPECT_NE(once.left(8), plain.left(8));
    EXPECT_EQ(once.mid(8), plain.mid(8)); // the rest of 1..7 bytes stays
    EXPECT_EQ(enc(QStringLiteral("pwpw")), once);
    EXPECT_NE(enc(QString(64, QLatin1Char('k')) + QLatin1Char('x')), enc(QString(64, QLatin1Char('k'))));
    EXPECT_EQ(enc(QString()), plain);

    QByteArray back = once;
    Rc5Process(back, QStringLiteral("pw"), false);
    EXPECT_EQ(back, plain);
    QByteArray wrong = once;
    Rc5Process(wrong, QStringLiteral("other"), false);
    EXPECT_NE(wrong, plain); // no error, just other bytes

    // A device that ends before the count reports failure without touching what follows.
    QByteArray data = plain;
    QBuffer buf(&data);
    ASSERT_TRUE(buf.open(QIODevice::ReadWrite));
    EXPECT_FALSE(Rc5ProcessDevice(buf, 64, QStringLiteral("pw"), true));
}

} // namespace
