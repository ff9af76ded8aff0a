// The packed text list behind the combo boxes: every edit keeps it equal to a plain list of
// strings, including empty texts, non-ASCII and invalid UTF-8, and copies stay independent.
#include "controls/PackedTexts.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

// Replays 2000 random edits on both a PackedTexts and a QStringList; the fixed seed 7 makes each
// run the same, so a failing step number can be reproduced.
TEST(PackedTexts, EditsMatchAPlainListOfStrings)
{
    // The pool mixes a null QString, accented and Cyrillic text, and an emoji outside the Basic
    // Multilingual Plane, so the UTF-16 and UTF-8 lengths of an entry differ.
    const QStringList pool = {
        QString(),           QStringLiteral("Kyiv"),   QStringLiteral("Київ"), QStringLiteral("São Paulo"),
        QStringLiteral("a"), QStringLiteral("😀 emoji")};
    QRandomGenerator rng(7);
    PackedTexts packed;
    QStringList plain;
    for (int step = 0; step < 2000; ++step) {
        const QString t = pool.at(int(rng.bounded(pool.size())));
        const qsizetype n = plain.size();
        // Each of the six operations is drawn with equal chance, but case 5 clears only once in 50
        // draws, so the list still grows long.
        switch (rng.bounded(6)) {
        case 0:
            packed.append(t);
            plain << t;
            break;
        case 1: {
            const QByteArray u = t.toUtf8();
            packed.appendUtf8(u.constData(), u.size());
            plain << t;
            break;
        }
        case 2:
            if (n > 0) {
                const qsizetype i = rng.bounded(n);
                packed.replace(i, t);
                plain[i] = t;
            }
            break;
        case 3: {
            // i may equal n, which inserts at the end, and count may be 0, which must leave both
            // lists unchanged.
            const qsizetype i = rng.bounded(n + 1), count = rng.bounded(3);
            packed.insert(i, count, t);
            for (qsizetype k = 0; k < count; ++k)
                plain.insert(i, t);
            break;
        }
        case 4:
            if (n > 0) {
                // count runs from 1 to min(3, n - i), so the removed range never passes the end:
                // with n = 5 and i = 4, count is always 1.
                const qsizetype i = rng.bounded(n), count = 1 + rng.bounded(qMin<qsizetype>(3, n - i));
                packed.remove(i, count);
                plain.remove(i, count);
            }
            break;
        case 5:
            if (rng.bounded(50) == 0) {
                packed.clear();
                plain.clear();
            }
            break;
        }
        ASSERT_EQ(packed.size(), plain.size()) << "step " << step;
        ASSERT_EQ(packed.toList(), plain) << "step " << step;
    }
    // Building from the plain list must give the same texts and compare equal to the edited
    // instance, however differently its contents were built up.
    EXPECT_EQ(PackedTexts(plain).toList(), plain);
    EXPECT_TRUE(PackedTexts(plain) == packed);
}

TEST(PackedTexts, Utf8DecodingAndCopies)
{
    PackedTexts a;
    const char invalid[] = "ab\xff\xfe"
                           "cd";
    a.appendUtf8(invalid, 6);
    a.appendUtf8("", 0);
    a.appendUtf8("\xd0\x9a\xd0\xb8\xd1\x97\xd0\xb2", 8); // Київ
    EXPECT_EQ(a.at(0), QString::fromUtf8(invalid, 6));   // replacement characters, as Qt decodes
    EXPECT_TRUE(a.view(1).isEmpty());
    EXPECT_EQ(a.at(2), QStringLiteral("Київ"));

    // Only b is changed afterwards, and a must still have its third text and a size of 3.
    PackedTexts b = a; // shares until one side changes
    b.replace(2, u"Lviv");
    b.append(u"x");
    EXPECT_EQ(a.at(2), QStringLiteral("Київ"));
    EXPECT_EQ(a.size(), 3);
    EXPECT_EQ(b.toList(), (QStringList{QString::fromUtf8(invalid, 6), QString(), QStringLiteral("Lviv"), "x"}));
}
