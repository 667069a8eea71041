/*
 * Pins down the exact results of the rounding and number-to-text functions, mostly through tables
 * of inputs and expected values. Halves round away from zero throughout, but a real and a Currency
 * can give different text for the same written amount, because a double may lie slightly below the
 * half while Currency counts whole ten-thousandths. Functions also differ in how they show zero:
 * some return an empty string, others digits. The tests share no state, so they can run in any
 * order.
 */
#include "ktnumbers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tolmar;

TEST(KtNumbers, RoundHalfUpIsHalfAwayFromZero)
{
    struct Case
    {
        long double input;
        int64_t expected;
    };
    // Pairs of opposite sign show the symmetry: 2.5 gives 3 and -2.5 gives -3, where adding 0.5
    // and taking the floor would give -2.
    const Case cases[] = {
        {2.5L, 3}, {-2.5L, -3}, {2.49L, 2}, {-2.49L, -2}, {0, 0}, {0.5L, 1}, {-0.5L, -1},
        {1.4999999L, 1}, {3.0L, 3}, {-3.0L, -3}, {1e15L + 0.5L, 1000000000000001LL},
    };
    // EXPECT_EQ does not stop the loop on a mismatch, so the streamed input is what identifies the
    // failing row.
    for (const Case &c : cases)
        EXPECT_EQ(RoundHalfUp(c.input), c.expected) << static_cast<double>(c.input);
    // 1e19 is above the int64_t maximum of about 9.22e18, so it must throw instead of converting.
    EXPECT_THROW(RoundHalfUp(1e19L), ECurrencyOverflow);
    // NaN compares false with every limit, so a check written only as "x > max" would miss it.
    EXPECT_THROW(RoundHalfUp(std::numeric_limits<long double>::quiet_NaN()), ECurrencyOverflow);
}

TEST(KtNumbers, RoundMoney)
{
    struct Case
    {
        double input; // doubles, as amounts arrive from data and arithmetic
        const char *expected;
    };
    // The double 1.005 lies just below the half, yet must give 1.01, so tiny binary errors are
    // forgiven. The tolerance must stay small: 0.994999 gives 0.99, whereas rounding first to four
    // decimals would make it 0.9950 and then 1.00.
    const Case cases[] = {
        {1.005, "1.0100"},   {2.675, "2.6800"},    {-0.125, "-0.1300"}, {0.1249, "0.1200"},
        {0.005, "0.0100"},   {-0.005, "-0.0100"},  {0, "0.0000"},       {0.0049, "0.0000"},
        {1.115, "1.1200"},   {-1.115, "-1.1200"},  {10.235, "10.2400"}, {100.0, "100.0000"},
        {0.1 + 0.2, "0.3000"}, {1234567.895, "1234567.9000"}, {-2.5, "-2.5000"}, {0.994999, "0.9900"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoundMoney(static_cast<long double>(c.input)).toString(), QString::fromLatin1(c.expected))
            << c.input;
}

TEST(KtNumbers, RoundMoneyOfCurrencyIsExact)
{
    EXPECT_EQ(RoundMoney(Currency::fromRaw(10050)), Currency::fromRaw(10100));   // 1.0050 -> 1.01
    EXPECT_EQ(RoundMoney(Currency::fromRaw(-1250)), Currency::fromRaw(-1300));   // -0.1250 -> -0.13
    EXPECT_EQ(RoundMoney(Currency::fromRaw(1249)), Currency::fromRaw(1200));     // 0.1249 -> 0.12
    EXPECT_EQ(RoundMoney(Currency::fromRaw(50)), Currency::fromRaw(100));        // 0.0050 -> 0.01
    EXPECT_EQ(RoundMoney(Currency::fromRaw(-50)), Currency::fromRaw(-100));
    EXPECT_EQ(RoundMoney(Currency::fromRaw(49)), Currency());
    // At this size neighbouring doubles are 128 raw units apart, so a detour through double would
    // lose the 49.
    const int64_t big = 922337203685470000LL; // 92 233 720 368 547.0000
    EXPECT_EQ(RoundMoney(Currency::fromRaw(big + 49)), Currency::fromRaw(big));
}

TEST(KtNumbers, FormatNumberPortuguese)
{
    struct Case
    {
        int decimals;
        long double x;
        const char *expected;
    };
    // Only an exact zero gives an empty string; 0.001 is tested before rounding and so prints
    // "0,00". Unlike RoundMoney, no binary error is forgiven here. Grouping follows rounding, so
    // 999.999 becomes 1000.00 and gains its separator.
    const Case cases[] = {
        {2, 1234567.891L, "1.234.567,89"},
        {0, 123, "123"},
        {2, -123456, "-123.456,00"},
        {0, 100, "100"},
        {0, 1000, "1.000"},
        {0, 123456, "123.456"},
        {0, -123, "-123"},
        {0, -1000, "-1.000"},
        {0, 999999, "999.999"},
        {0, 9999995, "9.999.995"},
        {2, 999.999L, "1.000,00"}, // the carry reaches a new group
        {2, 0, ""},
        {2, 0.001L, "0,00"},
        {2, -0.001L, "0,00"}, // no "-" in front of a zero
        {3, 12.5L, "12,500"},
        {2, 0.125L, "0,13"},       // exact half: away from zero
        {2, -0.125L, "-0,13"},
        {2, 2.675, "2,67"},        // the double is just below 2.675
        {2, 1.005, "1,00"},        // likewise
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatNumber(c.decimals, true, c.x), QString::fromUtf8(c.expected))
            << c.decimals << " " << static_cast<double>(c.x);
}

TEST(KtNumbers, FormatNumberOtherStyle)
{
    EXPECT_EQ(FormatNumber(2, false, 1234.5L), QStringLiteral("1 234.50"));
    EXPECT_EQ(FormatNumber(2, false, -1234567.5L), QStringLiteral("-1 234 567.50"));
    EXPECT_EQ(FormatNumber(0, false, 12.5L), QStringLiteral("13"));
    // A negative count of decimals acts like zero here: no decimal point and no fraction.
    EXPECT_EQ(FormatNumber(-1, false, 12.4L), QStringLiteral("12"));
    // 1e20 does not fit in int64_t, so the digits cannot come from a 64-bit integer conversion.
    EXPECT_EQ(FormatNumber(2, false, 1e20L), QStringLiteral("100 000 000 000 000 000 000.00"));
    EXPECT_EQ(FormatNumber(2, false, std::numeric_limits<long double>::infinity()), QStringLiteral("INF"));
}

TEST(KtNumbers, FormatNumberOfCurrencyIsExact)
{
    EXPECT_EQ(FormatNumber(2, true, Currency::fromRaw(INT64_MAX)), QStringLiteral("922.337.203.685.477,58"));
    // The magnitude of INT64_MIN has no int64_t counterpart, so negating the raw value before
    // writing digits would overflow.
    EXPECT_EQ(FormatNumber(4, false, Currency::fromRaw(INT64_MIN)), QStringLiteral("-922 337 203 685 477.5808"));
    EXPECT_EQ(FormatNumber(2, false, Currency::fromRaw(1250)), QStringLiteral("0.13"));
    // Raw -26750 is exactly -2.6750, a true half, hence -2.68; the double 2.675 formats as 2,67 in
    // the Portuguese table.
    EXPECT_EQ(FormatNumber(2, false, Currency::fromRaw(-26750)), QStringLiteral("-2.68"));
    // Currency has four decimals, so places beyond them are filled with zeros.
    EXPECT_EQ(FormatNumber(6, false, Currency::fromRaw(1)), QStringLiteral("0.000100"));
    EXPECT_EQ(FormatNumber(2, false, Currency()), QString());
}

TEST(KtNumbers, FormatAmountUnitAndPercent)
{
    EXPECT_EQ(FormatAmountUnit(QStringLiteral("EUR"), Currency(1234.5)), QStringLiteral("1 234.50 EUR"));
    EXPECT_EQ(FormatAmountUnit(QString(), Currency(1234.5)), QStringLiteral("1 234.50"));
    // A zero amount is still written out, unlike in FormatNumber and FormatPercent, which return
    // an empty string for it.
    EXPECT_EQ(FormatAmountUnit(QStringLiteral("KB"), Currency()), QStringLiteral("0.00 KB"));
    EXPECT_EQ(FormatAmountUnit(QString(), Currency()), QStringLiteral("0.00"));
    EXPECT_EQ(FormatPercent(Currency(23)), QStringLiteral("23.00%"));
    // Held as -12.3450, the value is an exact half and rounds away from zero to -12.35.
    EXPECT_EQ(FormatPercent(Currency(-12.345)), QStringLiteral("-12.35%"));
    EXPECT_EQ(FormatPercent(Currency()), QString());
    // What the program shows: the Portuguese style.
    EXPECT_EQ(FormatAmountUnit(QStringLiteral("EUR"), Currency(409.55), true), QStringLiteral("409,55 EUR"));
    EXPECT_EQ(FormatAmountUnit(QStringLiteral("EUR"), Currency(1234.5), true), QStringLiteral("1.234,50 EUR"));
    EXPECT_EQ(FormatAmountUnit(QString(), Currency(), true), QStringLiteral("0,00"));
    EXPECT_EQ(FormatPercent(Currency(10), true), QStringLiteral("10,00%"));
    EXPECT_EQ(FormatPercent(Currency(), true), QString());
}

TEST(KtNumbers, FormatFixedComma)
{
    struct Case
    {
        int width, decimals;
        long double x;
        const char *expected;
    };
    // Width counts only integer digits, padded with zeros; sign, comma and decimals come on top,
    // so -12.5 at width 5 gives "-00012,50". An exact zero gives an empty string, but -0.001 gives
    // zeros.
    const Case cases[] = {
        {5, 2, 12.5L, "00012,50"},
        {5, 2, 2.9999L, "00003,00"}, // the rounding carries into the integer part
        {3, 2, 2.995L, "003,00"},
        {5, 2, -12.5L, "-00012,50"},
        {5, 2, -0.001L, "00000,00"}, // rounds to zero: no sign
        {2, 2, 12345.678L, "12345,68"}, // wider than width: not cut
        {5, 2, 0, ""},
        {5, 0, 12.5L, "00013"},
        {0, 3, 0.5L, "0,500"},
        {4, 2, 0.125L, "0000,13"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFixedComma(c.width, c.decimals, c.x), QString::fromUtf8(c.expected))
            << c.width << " " << c.decimals << " " << static_cast<double>(c.x);
}

TEST(KtNumbers, FloatToFixed)
{
    EXPECT_EQ(FloatToFixed(2, 1234567.891L), QStringLiteral("1234567.89"));
    // Zero is written out here, and the output has no group separators.
    EXPECT_EQ(FloatToFixed(2, 0), QStringLiteral("0.00"));
    EXPECT_EQ(FloatToFixed(0, 2.5L), QStringLiteral("3"));
    EXPECT_EQ(FloatToFixed(3, -0.0005L), QStringLiteral("-0.001"));
    EXPECT_EQ(FloatToFixed(4, 0.1), QStringLiteral("0.1000"));
    EXPECT_EQ(FloatToFixed(2, -1.999L), QStringLiteral("-2.00"));
    EXPECT_EQ(FloatToFixed(1, 1e-30L), QStringLiteral("0.0"));
}

// Money is written from its exact digits, as its value as a real always was: halves away from zero.
TEST(KtNumbers, FloatToFixedOfMoneyIsItsValuesText)
{
    // The raws cover zero, both signs, halves and carries: 99995 is 9.9995, which becomes 10.000
    // at three decimals.
    const int64_t raws[] = {0, 1, 5, 49, 50, 12345, 10050, -10050, -5, 99995, -99995, 25000, -25000, 123456789012345678LL,
                            -123456789012345678LL};
    for (const int64_t raw : raws) {
        const Currency money = Currency::fromRaw(raw);
        for (int decimals = 0; decimals <= 4; ++decimals)
            EXPECT_EQ(FloatToFixed(decimals, money), FloatToFixed(decimals, money.toLongDouble())) << raw << " " << decimals;
    }
    // The loop only proves that the two overloads agree; these fixed texts would catch both being
    // wrong in the same way.
    EXPECT_EQ(FloatToFixed(2, Currency::fromRaw(10050)), QStringLiteral("1.01"));
    EXPECT_EQ(FloatToFixed(0, Currency::fromRaw(-25000)), QStringLiteral("-3"));
}

TEST(KtNumbers, MakeDisplayFormat)
{
    // The result has two sections split by a semicolon, the second with a minus sign. A non-empty
    // unit follows a space in both, so negative amounts keep it too.
    EXPECT_EQ(MakeDisplayFormat(2, QStringLiteral("€")), QStringLiteral(",0.00 €;-,0.00 €"));
    EXPECT_EQ(MakeDisplayFormat(0, QString()), QStringLiteral(",0;-,0"));
    EXPECT_EQ(MakeDisplayFormat(3, QString()), QStringLiteral(",0.000;-,0.000"));
    EXPECT_EQ(MakeDisplayFormat(0, QStringLiteral("kg")), QStringLiteral(",0 kg;-,0 kg"));
}

TEST(KtNumbers, FormatByteSize)
{
    struct Case
    {
        int64_t bytes;
        const char *expected;
    };
    // The quotient is rounded to four decimals before being compared with 1024. Thus 1048575 bytes
    // is 1023.9990 KB and stays in KB, while 1073741823 bytes reaches 1024.0000 MB and moves up.
    // GB is the largest unit, and negative counts stay in bytes.
    const Case cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1 024.00 KB"}, // 1023.999 KB stays in KB and shows rounded
        {1048576, "1.00 MB"},
        {5 * 1048576LL + 524288, "5.50 MB"},
        {1073741823, "1.00 GB"}, // 1023.999999 MB rounds to 1024.0000 MB first
        {1073741824, "1.00 GB"},
        {1099511627776LL, "1 024.00 GB"},
        {std::numeric_limits<int64_t>::max(), "8 589 934 592.00 GB"},
        {-5, "-5 Bytes"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatByteSize(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
}

TEST(KtNumbers, DivPow1024)
{
    // Dividing by a power of two changes only the binary exponent for these values, so exact
    // equality is a fair check without a tolerance.
    EXPECT_EQ(DivPow1024(1024, 1), 1.0L);
    EXPECT_EQ(DivPow1024(1536, 1), 1.5L);
    EXPECT_EQ(DivPow1024(1073741824, 3), 1.0L);
    EXPECT_EQ(DivPow1024(7, 0), 7.0L);
    EXPECT_EQ(DivPow1024(-2048, 2), -2.0L / 1024);
}
