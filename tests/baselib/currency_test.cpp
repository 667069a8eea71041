/*
 * Pins down the arithmetic of Currency, a signed 64-bit count of ten-thousandths, through its raw
 * value, its text and its operators. C turns literals into values, and kMax and kMin are the two
 * ends of the range. Text, products, quotients and RoundTo round a half away from zero, while
 * construction from a real sends an exact half to the even neighbour. Results beyond the range
 * throw ECurrencyOverflow and a zero divisor throws ECurrencyDivByZero; fromString instead reports
 * bad text through its flag and a zero value.
 */
#include "currency.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

using namespace tolmar;

namespace {

// Text that does not parse marks the calling test as failed but does not stop it: the test goes on
// with the zero that fromString returns.
Currency C(const char *text)
{
    bool ok = false;
    const Currency c = Currency::fromString(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << text;
    return c;
}

const Currency kMax = Currency::fromRaw(std::numeric_limits<int64_t>::max());
// Its magnitude is one ten-thousandth larger than kMax's, so it has no positive counterpart.
const Currency kMin = Currency::fromRaw(std::numeric_limits<int64_t>::min());

} // namespace

TEST(Currency, Construction)
{
    EXPECT_EQ(Currency().raw(), 0);
    EXPECT_TRUE(Currency().isZero());
    EXPECT_EQ(Currency(5).raw(), 50000);
    EXPECT_EQ(Currency(-5LL).raw(), -50000);
    EXPECT_EQ(Currency(5u).raw(), 50000);
    EXPECT_EQ(Currency::fromRaw(12345).raw(), 12345);
    // 1.23456 is 12345.6 ten-thousandths and rounds to 12346; the next line's -12345.4 rounds to
    // -12345.
    EXPECT_EQ(Currency(1.23456).raw(), 12346);
    EXPECT_EQ(Currency(-1.23454L).raw(), -12345);
    EXPECT_EQ(Currency(0.1f).raw(), 1000);
    // A real exactly half-way between two ten-thousandths goes to the even one.
    EXPECT_EQ(Currency(0.03125).raw(), 312);
    // The largest whole number that fits: one more would need 9223372036854780000, beyond the
    // 64-bit limit of 9223372036854775807.
    EXPECT_EQ(Currency(922337203685477LL).raw(), 9223372036854770000LL);
    EXPECT_THROW(Currency(922337203685478LL), ECurrencyOverflow);
    EXPECT_THROW(Currency(std::numeric_limits<uint64_t>::max()), ECurrencyOverflow);
    EXPECT_THROW(Currency(1e15), ECurrencyOverflow);
    EXPECT_THROW(Currency(std::numeric_limits<double>::quiet_NaN()), ECurrencyOverflow);
    EXPECT_THROW(Currency(std::numeric_limits<double>::infinity()), ECurrencyOverflow);
}

TEST(Currency, FromString)
{
    struct Case
    {
        const char *input;
        int64_t raw;
    };
    // Point and comma both serve as the decimal sign, but only one may appear. Outer blanks, a
    // plus, leading zeros and a missing digit on one side of the sign are accepted.
    const Case cases[] = {
        {"123.45", 1234500},
        {"-0.5", -5000},
        {"1,25", 12500},
        {"+7", 70000},
        {"  42  ", 420000},
        {".5", 5000},
        {"5.", 50000},
        {"0.00005", 1},    // beyond four decimals: half away from zero
        {"-0.00005", -1},
        {"0.000049999", 0},
        {"1.99995", 20000},
        {"000123.4500", 1234500},
        {"922337203685477.5807", std::numeric_limits<int64_t>::max()},
        {"-922337203685477.5808", std::numeric_limits<int64_t>::min()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(C(c.input).raw(), c.raw) << c.input;

    // The long number with .5808 is one step above kMax; the same digits with a minus are valid
    // above, as kMin.
    const char *invalid[] = {"", " ", "-", ".", "1.2.3", "1,2.3", "12a", "1e5", "1 000", "--1",
                             "922337203685477.5808", "99999999999999999999999", "0x10"};
    for (const char *text : invalid) {
        // Starts as true, so the check below proves that fromString clears it.
        bool ok = true;
        EXPECT_TRUE(Currency::fromString(QString::fromLatin1(text), &ok).isZero()) << text;
        EXPECT_FALSE(ok) << text;
    }
    EXPECT_TRUE(Currency::fromString(QStringLiteral("abc")).isZero()); // no ok pointer needed
}

TEST(Currency, ToStringAndReals)
{
    EXPECT_EQ(Currency().toString(), QStringLiteral("0.0000"));
    EXPECT_EQ(C("123.45").toString(), QStringLiteral("123.4500"));
    EXPECT_EQ(C("-0.5").toString(), QStringLiteral("-0.5000"));
    // The whole part is 0, so the sign has to come from the full value and not from that part.
    EXPECT_EQ(Currency::fromRaw(-1).toString(), QStringLiteral("-0.0001"));
    EXPECT_EQ(kMax.toString(), QStringLiteral("922337203685477.5807"));
    EXPECT_EQ(kMin.toString(), QStringLiteral("-922337203685477.5808"));
    // Compared exactly: the result has to be the very double that the literal 0.1 stands for.
    EXPECT_EQ(C("0.1").toDouble(), 0.1);
    EXPECT_EQ(C("-2.675").toDouble(), -2.675);
    EXPECT_EQ(C("0.1").toLongDouble(), 0.1L);
    EXPECT_EQ(C("123456789.1234").toDouble(), 123456789.1234);
    // Text and reals round-trip.
    for (const char *text : {"0.0001", "1.005", "2.675", "-99999.9999", "92233720368.4775"})
        EXPECT_EQ(Currency(C(text).toDouble()), C(text)) << text;
}

TEST(Currency, AdditionIsExact)
{
    EXPECT_EQ(C("0.1") + C("0.2"), C("0.3"));
    EXPECT_EQ((C("0.1") + C("0.2")).raw(), 3000);
    // Adds 100 ten-thousandths a thousand times, which gives 100000, exactly 10. A sum of doubles
    // would drift.
    Currency sum;
    for (int i = 0; i < 1000; ++i)
        sum += C("0.01");
    EXPECT_EQ(sum, Currency(10));
    EXPECT_EQ(C("1") - C("0.9999"), Currency::fromRaw(1));
    EXPECT_EQ(-C("3.5"), C("-3.5"));
    EXPECT_EQ(C("-3.5").abs(), C("3.5"));
    EXPECT_EQ(kMax - kMax, Currency());
    EXPECT_EQ(C("900000000000000") + C("22337203685477.5807"), kMax);
    EXPECT_THROW(kMax + Currency::fromRaw(1), ECurrencyOverflow);
    EXPECT_THROW(kMin - Currency::fromRaw(1), ECurrencyOverflow);
    // The result would be 9223372036854775808 ten-thousandths, one more than kMax holds.
    EXPECT_THROW(-kMin, ECurrencyOverflow);
    EXPECT_THROW(kMin.abs(), ECurrencyOverflow);
}

TEST(Currency, MultiplicationRoundsHalfAwayFromZero)
{
    EXPECT_EQ(C("19.99") * 3, C("59.97"));
    EXPECT_EQ(3 * C("19.99"), C("59.97"));
    EXPECT_EQ(C("2.5") * C("2.5"), C("6.25"));
    EXPECT_EQ(C("0.0001") * C("0.5"), C("0.0001"));   // 0.00005 -> 0.0001
    EXPECT_EQ(C("-0.0001") * C("0.5"), C("-0.0001")); // half away from zero
    EXPECT_EQ(C("0.0001") * C("0.4999"), Currency());
    // In raw values 123456 * 12300 / 10000 is 151850.88, which rounds to 151851.
    EXPECT_EQ(C("12.3456") * C("1.23"), C("15.1851"));   // 15.185088
    EXPECT_EQ(C("100") * 0.23, C("23"));
    EXPECT_EQ(C("0.0003") * 0.5, C("0.0002"));          // 0.00015 -> 0.0002
    EXPECT_EQ(0.5L * C("-0.0003"), C("-0.0002"));
    // Large values multiply in integer arithmetic without losing a digit.
    EXPECT_EQ(C("92233720368547.7580") * C("10"), C("922337203685477.5800"));
    // The raw product is kMax times 10000, far beyond 64 bits before it is scaled back, so the
    // intermediate value needs more room than the result.
    EXPECT_EQ(C("922337203685477.5807") * C("1"), kMax);
    EXPECT_EQ(C("-922337203685477.5808") * Currency(1), kMin);
    EXPECT_THROW(kMax * 2, ECurrencyOverflow);
    EXPECT_THROW(kMax * C("1.0001"), ECurrencyOverflow);
    EXPECT_THROW(kMax * 2.0, ECurrencyOverflow);
    Currency c = C("10");
    c *= 3;
    c *= C("0.5");
    EXPECT_EQ(c, C("15"));
}

TEST(Currency, DivisionRoundsHalfAwayFromZero)
{
    EXPECT_EQ(C("10") / 3, C("3.3333"));
    EXPECT_EQ(C("20") / 3, C("6.6667"));
    EXPECT_EQ(C("-20") / 3, C("-6.6667"));
    // Half a ten-thousandth goes up to a whole one; rounding to even would give zero.
    EXPECT_EQ(C("0.0001") / 2, C("0.0001"));
    EXPECT_EQ(C("-0.0001") / 2, C("-0.0001"));
    EXPECT_EQ(C("0.0003") / -2, C("-0.0002"));
    EXPECT_EQ(C("10") / C("4"), C("2.5"));
    EXPECT_EQ(C("1") / C("3"), C("0.3333"));
    EXPECT_EQ(C("2") / C("3"), C("0.6667"));
    EXPECT_EQ(C("-2") / C("3"), C("-0.6667"));
    // In raw values 10000 * 10000 / -3 is -33333333.33, rounded to -33333333. Scaling before the
    // division keeps the four decimals.
    EXPECT_EQ(C("1") / C("-0.0003"), C("-3333.3333"));
    EXPECT_EQ(C("10") / 4.0, C("2.5"));
    EXPECT_EQ(C("0.0001") / 2.0, C("0.0001"));
    EXPECT_EQ(kMax / 1, kMax);
    EXPECT_EQ(kMax / kMax, C("1"));
    // The raw quotient ends in 580.7 and rounds to 581.
    EXPECT_EQ(C("922337203685477.5807") / C("10"), C("92233720368547.7581"));
    EXPECT_THROW(C("1") / 0, ECurrencyDivByZero);
    EXPECT_THROW(C("1") / Currency(), ECurrencyDivByZero);
    EXPECT_THROW(C("1") / 0.0, ECurrencyDivByZero);
    // Same limit as negating kMin: the positive result does not fit.
    EXPECT_THROW(kMin / -1, ECurrencyOverflow);
    EXPECT_THROW(kMax / C("0.5"), ECurrencyOverflow);
    Currency c = C("9");
    c /= 2;
    c /= C("1.5");
    EXPECT_EQ(c, C("3"));
}

TEST(Currency, Comparisons)
{
    EXPECT_LT(C("0.0001"), C("0.0002"));
    EXPECT_LT(C("-1"), C("0"));
    EXPECT_GT(kMax, kMin);
    EXPECT_LE(C("1.5"), C("1.5000"));
    EXPECT_NE(C("1.5"), C("1.5001"));
    EXPECT_FALSE(C("-0.0001").isZero());
}

TEST(Currency, RoundTo)
{
    EXPECT_EQ(RoundTo(C("1.2345"), 3), C("1.235"));
    EXPECT_EQ(RoundTo(C("-1.2345"), 3), C("-1.235"));
    EXPECT_EQ(RoundTo(C("1.2344"), 3), C("1.234"));
    // Works on the exact 10050 ten-thousandths. The double nearest to 1.005 lies slightly below it
    // and would round to 1.00.
    EXPECT_EQ(RoundTo(C("1.005"), 2), C("1.01"));
    EXPECT_EQ(RoundTo(C("-0.125"), 2), C("-0.13"));
    EXPECT_EQ(RoundTo(C("2.45"), 1), C("2.5"));
    EXPECT_EQ(RoundTo(C("2.5"), 0), C("3"));
    EXPECT_EQ(RoundTo(C("-2.5"), 0), C("-3"));
    EXPECT_EQ(RoundTo(C("-2.4999"), 0), C("-2"));
    EXPECT_EQ(RoundTo(C("1.2345"), 4), C("1.2345"));
    // Beyond four decimals there is nothing left to round.
    EXPECT_EQ(RoundTo(C("1.2345"), 7), C("1.2345"));
    // A negative number of decimals acts as 0 and does not round to hundreds, which would give 0
    // here.
    EXPECT_EQ(RoundTo(C("1.5"), -2), C("2"));
    EXPECT_EQ(RoundTo(kMin, 4), kMin);
    EXPECT_EQ(RoundTo(kMax, 2), C("922337203685477.58"));
    // Rounding up would give 922337203685478, the first whole number out of range; with two
    // decimals, as above, the result still fits.
    EXPECT_THROW(RoundTo(kMax, 0), ECurrencyOverflow);
}

TEST(Currency, PrintsAsText)
{
    std::ostringstream out;
    out << C("-12.5");
    EXPECT_EQ(out.str(), "-12.5000");
}
