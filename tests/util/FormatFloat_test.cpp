#include "util/FormatFloat.h"

#include <QLocale>
#include <gtest/gtest.h>

TEST(FormatFloat, Masks)
{
    struct Case {
        const char *mask;
        double value;
        const char *expected;
    };
    const Case cases[] = {
        // The masks tables.ini gives CURRENCY fields.
        {"0", 0, "0"},
        {"0", 2.5, "3"}, // half away from zero
        {"0", -2.5, "-3"},
        {"0.00", 1234.5, "1234.50"},
        {"0.00", 1.005, "1.01"}, // on the 15 significant digits the user sees
        {"0.00", 0.125, "0.13"},
        {"0.00", -0.001, "0.00"}, // no negative zero
        {"0.00", 1e20, "100000000000000000000.00"},
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 0.5, "0.50"},
        {"#,##0.00", 999999.999, "1,000,000.00"},
        {"#,##0", 999.5, "1,000"},
        {"#,##0", 12, "12"},
        // Optional digits and literals.
        {"#.##", 0.5, ".5"},
        {"#.##", 5, "5"},
        {"0.##", 1.1, "1.1"},
        {"#", 0, ""},
        {"00000", 42, "00042"},
        {"000-000", 12, "000-012"},
        {"\"$\"#,##0.00", 12, "$12.00"},
        {"0.00 'kg'", 3, "3.00 kg"},
        // Sections: positive; negative; zero. An empty section falls back to the first.
        {"0.00;(0.00)", -5, "(5.00)"},
        {"0.00;(0.00);\"zero\"", 0, "zero"},
        {"0.00;(0.00);\"zero\"", 0.001, "zero"},
        {"0.00;;zero", -5, "-5.00"},
        // Scientific.
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E-00", 0.00012345, "1.23E-04"},
        {"0.00E-00", 12345, "1.23E04"},
        {"0.00E+00", 9.999, "1.00E+01"},
        {"0.0E+0", 0, "0.0E+0"},
        // No mask: general format.
        {"", 1234.5, "1234.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + std::to_string(c.value));
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.mask), c.value, ".", ","), QString::fromUtf8(c.expected));
    }
}

TEST(FormatFloat, LocaleSeparators)
{
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5, ",", QString(QChar(0xA0))), QString("1\u00A0234\u00A0567,50"));
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5, QLocale(QLocale::German, QLocale::Germany)), "1.234.567,50");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, QLocale(QLocale::English, QLocale::UnitedStates)), "1,234.50");
    EXPECT_EQ(FormatFloat("0.00E+00", 12345, QLocale(QLocale::German, QLocale::Germany)), "1,23E+04");
}

TEST(FormatFloat, ValuesOutsideNumbers)
{
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN(), ".", ","), "NAN");
    EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity(), ".", ","), "-INF");
    // Very long masks and very small or large values stay bounded and exact in their digits.
    EXPECT_EQ(FormatFloat("0." + QString(64, '0'), 0.1, ".", ","), "0.1" + QString(63, '0'));
    EXPECT_EQ(FormatFloat("0.00", 1e-300, ".", ","), "0.00");
    EXPECT_EQ(FormatFloat("#,##0", 1e300, ".", ",").size(), 301 + 100);
}
