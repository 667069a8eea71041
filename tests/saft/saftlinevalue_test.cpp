// How a stored document line becomes the audit file's quantity, unit price, amount and discounts.
#include "ktnumbers.h"
#include "saftlinevalue.h"

#include <gtest/gtest.h>

namespace tolmar {
namespace {

// Amounts are given as text, so a case such as 3.3333 is never first rounded through a binary
// double.
Currency M(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

TEST(SaftLineValue, CasesOfTheLineValuation)
{
    struct Case
    {
        const char *name;
        SaftLineDocument doc;
        SaftLineInput line;
        // Any {} stands for an empty Currency, which compares as zero. A is the amount before
        // discounts, L the discount on one unit and D the discount on the whole line.
        SaftLineValue expected; // q, P, A, L, D
    };
    const SaftLineDocument plain{"COMERCIAL", false, M("23"), {}, {}};
    const SaftLineDocument rorn{"RORN", false, M("23"), {}, {}};
    // The last two fields are the global discount and the sum it is spread over: 20 on 200 takes
    // 10 % off each line.
    const SaftLineDocument global{"COMERCIAL", false, M("23"), M("20"), M("200")};
    const SaftLineDocument vatIncluded{"COMERCIAL", true, M("23"), {}, {}};
    const Case cases[] = {
        {"units at a price", plain, {M("20"), 2, M("10"), "UN", 0, {}}, {M("2"), M("10"), M("20"), {}, {}}},
        {"value only: one unit at the value", plain, {M("12.30"), 0, {}, "", 0, {}},
         {M("1"), M("12.30"), M("12.30"), {}, {}}},
        {"no quantity with a price and a value", plain, {M("12.30"), 0, M("5"), "UN", 0, {}},
         {M("1"), M("12.30"), M("12.30"), {}, {}}},
        {"no quantity, no value, with a price", plain, {{}, 0, M("5"), "UN", 0, {}}, {{}, M("5"), {}, {}, {}}},
        {"amount rounded to the currency", plain, {M("10"), 3, M("3.3333"), "UN", 0, {}},
         {M("3"), M("3.3333"), M("10"), {}, {}}},
        {"measured by a RORN company", rorn, {M("25"), 4, M("10"), "M2", 2.5, {}},
         {M("2.5"), M("10"), M("25"), {}, {}}},
        {"tons without a quantity keep the unit price", rorn, {M("250"), 0, M("100"), "TN", 2.5, {}},
         {M("2.5"), M("100"), M("250"), {}, {}}},
        {"a measured unit counts as units elsewhere", plain, {M("30"), 3, M("10"), "M2", 2.5, {}},
         {M("3"), M("10"), M("30"), {}, {}}},
        {"hours are not a measure", rorn, {M("30"), 3, M("10"), "HR", 2.5, {}}, {M("3"), M("10"), M("30"), {}, {}}},
        {"line discount", plain, {M("17"), 2, M("9.99"), "UN", 0, M("15")},
         {M("2"), M("9.99"), M("19.98"), M("1.50"), M("3.00")}},
        {"global discount spread", global, {M("100"), 1, M("100"), "UN", 0, {}},
         {M("1"), M("100"), M("100"), M("10"), M("10")}},
        {"global discount after the line's", global, {M("90"), 1, M("100"), "UN", 0, M("10")},
         {M("1"), M("100"), M("100"), M("19"), M("19")}},
        {"prices with VAT", vatIncluded, {M("123"), 1, M("123"), "UN", 0, {}},
         {M("1"), M("100"), M("100"), {}, {}}},
        {"prices with VAT, several units", vatIncluded, {M("24.60"), 2, M("12.30"), "UN", 0, {}},
         {M("2"), M("10"), M("20"), {}, {}}},
    };
    const SaftCurrencyRounding euros = [](Currency x) { return RoundMoney(x); };
    for (const Case &c : cases) {
        // Line discount: 2 x 9.99 gives A 19.98, 15 % of 9.99 gives L 1.50, and 15 % of 19.98
        // gives D 3.00. Two discounts follow one another instead of adding up: 100 less 10 % is
        // 90, less 10 % of 90 is 81, so D is 19 and not 20. With VAT included, 12.30 / 1.23 gives
        // the unit price of 10.
        const SaftLineValue v = ValueSaftLine(c.doc, c.line, euros);
        EXPECT_EQ(v.q, c.expected.q) << c.name;
        EXPECT_EQ(v.P, c.expected.P) << c.name;
        EXPECT_EQ(v.A, c.expected.A) << c.name;
        EXPECT_EQ(v.L, c.expected.L) << c.name;
        EXPECT_EQ(v.D, c.expected.D) << c.name;
    }
}

TEST(SaftLineValue, TheDocumentCurrencyRoundsTheAmount)
{
    const SaftLineDocument doc{"COMERCIAL", false, M("23"), {}, {}};
    const SaftLineValue v =
        ValueSaftLine(doc, {M("1000"), 3, M("333.4"), "UN", 0, {}}, [](Currency x) { return RoundTo(x, 0); });
    // 3 x 333.4 is 1000.2, which the rounding passed in turns into 1000. The unit price doesn't go
    // through it and keeps its decimal.
    EXPECT_EQ(v.A, M("1000"));
    EXPECT_EQ(v.P, M("333.4"));
}

TEST(SaftLineValue, GlobalDiscountRatio)
{
    // EXPECT_EQ compares exactly, so the L suffix matters: where long double is wider than double,
    // 0.1 and 0.1L are different values.
    EXPECT_EQ(GlobalDiscountRatio(M("20"), M("200")), 0.1L);
    EXPECT_EQ(GlobalDiscountRatio({}, M("200")), 0);
    EXPECT_EQ(GlobalDiscountRatio(M("20"), {}), 0); // no lines' sum: no failure, no discount
}

} // namespace
} // namespace tolmar
