// Line valuation, Round3 and the line price calculator.
#include "linevaluation.h"
#include "ktnumbers.h"
#include "pvp.h"

#include <gtest/gtest.h>

#include <QList>
#include <vector>

namespace tolmar {
namespace {

// Amounts are given as text so that a value such as 3.335 never passes through a double. A text
// that does not parse fails the test, but the run goes on with whatever fromString returned.
Currency Money(const char *text)
{
    bool ok = false;
    const Currency value = Currency::fromString(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << text;
    return value;
}

// The rounding handed to ValueLine for a document in euros: to the cent, with 10.005 becoming
// 10.01.
Currency Euro(Currency v)
{
    return RoundMoney(v);
}

// --- Round3 ---------------------------------------------------------------------------------

TEST(Round3, TiesGoToTheEvenNeighbour)
{
    // Each input is exact in binary, so these are true ties at the third decimal.
    EXPECT_EQ(Round3(0.0625L), 62 / 1000.0L);
    // 187.5 thousandths goes up to 188, while 62.5 above went down to 62: the even neighbour wins,
    // whichever side it is on. The expected values are long double quotients, because a plain
    // literal such as 0.188 is a double and may not compare equal.
    EXPECT_EQ(Round3(0.1875L), 188 / 1000.0L);
    // The sign does not change the choice: -62.5 goes to -62.
    EXPECT_EQ(Round3(-0.0625L), -62 / 1000.0L);
    EXPECT_EQ(Round3(0.3125L), 312 / 1000.0L);
    EXPECT_EQ(Round3(0.4375L), 438 / 1000.0L);
}

TEST(Round3, OtherValuesGoToTheNearest)
{
    EXPECT_EQ(Round3(1.2344L), 1234 / 1000.0L);
    EXPECT_EQ(Round3(1.2346L), 1235 / 1000.0L);
    EXPECT_EQ(Round3(0.333333L), 333 / 1000.0L);
    EXPECT_EQ(Round3(6.0L), 6.0L);
}

// --- Line valuation -------------------------------------------------------------------------

struct LineCase
{
    const char *name;
    const char *profile;
    const char *unit;
    // The measures are in centimetres and totalMed in metres, square metres or cubic metres, by
    // unit: 2 pieces of 250 x 120 make 2 x 2.5 x 1.2 = 6.
    double quant, med1, med2, med3, totalMed;
    const char *precunit;
    // What the line held before it was valued. It only shows in the result when the unit is
    // unknown and there are measures; otherwise it is overwritten.
    const char *storedValor;
    // expected
    double quantOut, med1Out, med2Out, med3Out, totalMedOut;
    const char *valorOut;
};

// Where the rounding happens decides the cents. For ML, 33.3333 cm is first 0.333 m, then x 3 =
// 0.999 and 9.99; rounding after the product would give 1.000 and 10. For M3, 0.33 cubed is
// 0.035937, kept as 0.036 and valued at 0.04. An unknown unit depends on the measures: with them
// the stored 17.5 stays, without them the typed total is valued, 3 x 2 = 6, and the stored 99 is
// lost.
const std::vector<LineCase> kLineCases = {
    // "RORN" with measures, by unit.
    {"M2 from two measures", "RORN", "M2", 2, 250, 120, 0, 0, "10", "0", 2, 250, 120, 0, 6.0, "60"},
    {"ML length rounded before the quantity", "RORN", "ML", 3, 33.3333, 0, 0, 0, "10", "0", 3, 33.3333, 0, 0, 0.999, "9.99"},
    {"M3 from three measures", "RORN", "M3", 2, 100, 50, 20, 0, "100", "0", 2, 100, 50, 20, 0.2, "20"},
    {"M3 volume rounded to three decimals", "RORN", "M3", 1, 33, 33, 33, 0, "1", "0", 1, 33, 33, 33, 0.036, "0.04"},
    {"UN ignores measures", "RORN", "UN", 3, 10, 10, 0, 7, "2.5", "0", 3, 10, 10, 0, 0, "7.5"},
    {"HR clears measures", "RORN", "HR", 4, 10, 5, 1, 3, "12.5", "0", 4, 0, 0, 0, 0, "50"},
    {"TN clears quantity and measures", "RORN", "TN", 5, 10, 0, 0, 2.5, "80", "0", 0, 0, 0, 0, 2.5, "200"},
    {"unknown unit keeps its value", "RORN", "KG", 2, 10, 0, 0, 3, "5", "17.5", 2, 10, 0, 0, 3, "17.5"},
    {"empty unit keeps its value", "RORN", "", 2, 10, 0, 0, 3, "5", "17.5", 2, 10, 0, 0, 3, "17.5"},
    // "RORN" without measures.
    {"UN", "RORN", "UN", 3, 0, 0, 0, 9, "1.5", "0", 3, 0, 0, 0, 0, "4.5"},
    {"TN from the typed total", "RORN", "TN", 7, 0, 0, 0, 1.234, "10", "0", 0, 0, 0, 0, 1.234, "12.34"},
    {"HR keeps the typed total", "RORN", "HR", 2.5, 0, 0, 0, 9, "20", "0", 2.5, 0, 0, 0, 9, "50"},
    {"M3 from the typed total", "RORN", "M3", 4, 0, 0, 0, 1.5, "10", "0", 4, 0, 0, 0, 1.5, "15"},
    {"M2 from the typed total", "RORN", "M2", 4, 0, 0, 0, 2.25, "4", "0", 4, 0, 0, 0, 2.25, "9"},
    {"ML from the typed total", "RORN", "ML", 5, 0, 0, 0, 2, "3", "0", 5, 0, 0, 0, 2, "6"},
    {"unknown unit from the typed total", "RORN", "KG", 5, 0, 0, 0, 3, "2", "99", 5, 0, 0, 0, 3, "6"},
    {"value rounded to cents", "RORN", "UN", 3, 0, 0, 0, 0, "3.335", "0", 3, 0, 0, 0, 0, "10.01"},
    // Every other profile values every line as units, whatever the unit says.
    {"COMERCIAL M2 as units", "COMERCIAL", "M2", 2, 250, 120, 0, 5, "10", "0", 2, 250, 120, 0, 0, "20"},
    {"COMERCIAL TN as units", "COMERCIAL", "TN", 3, 0, 0, 0, 2, "10", "0", 3, 0, 0, 0, 0, "30"},
    {"COMERCIAL HR as units", "COMERCIAL", "HR", 3, 10, 0, 0, 2, "10", "0", 3, 10, 0, 0, 0, "30"},
    {"COMERCIAL ML without measures", "COMERCIAL", "ML", 2, 0, 0, 0, 5, "3", "0", 2, 0, 0, 0, 0, "6"},
    {"COMERCIAL unknown unit", "COMERCIAL", "KG", 2, 10, 0, 0, 5, "3", "99", 2, 10, 0, 0, 0, "6"},
};

TEST(ValueLine, ByProfileUnitAndMeasures)
{
    for (const LineCase &c : kLineCases) {
        SCOPED_TRACE(c.name);
        LineValues line;
        line.UN = QString::fromLatin1(c.unit);
        line.Quant = c.quant;
        line.Med1 = c.med1;
        line.Med2 = c.med2;
        line.Med3 = c.med3;
        line.TotalMed = c.totalMed;
        line.Precunit = Money(c.precunit);
        line.Valor = Money(c.storedValor);
        const LineValues out = ValueLine(line, QStringLiteral("FT"), QString::fromLatin1(c.profile), Euro);
        // Quantity and measures are either passed through or set to zero, so they are compared
        // exactly; the total is calculated and gets the tolerance of EXPECT_DOUBLE_EQ.
        EXPECT_EQ(out.Quant, c.quantOut);
        EXPECT_EQ(out.Med1, c.med1Out);
        EXPECT_EQ(out.Med2, c.med2Out);
        EXPECT_EQ(out.Med3, c.med3Out);
        EXPECT_DOUBLE_EQ(out.TotalMed, c.totalMedOut);
        EXPECT_EQ(out.Valor, Money(c.valorOut));
        // The unit and the unit price come back as they went in, whatever the profile.
        EXPECT_EQ(out.UN, line.UN);
        EXPECT_EQ(out.Precunit, line.Precunit);
    }
}

TEST(ValueLine, DiscountIsTakenFromTheRoundedValue)
{
    // The discount is itself rounded to cents before it is subtracted: 12.5 % of 33.33 is 4.16625,
    // taken as 4.17, which leaves 29.16.
    struct Case { const char *precunit, *discount, *valor; };
    const Case cases[] = {
        {"0.05", "10", "0.04"},    // 0.005 of discount rounds away from zero
        {"100", "99", "1"},        // 99 % is the most there is
        {"33.33", "12.5", "29.16"},
        {"10", "0.0001", "10"},    // a discount below half a cent takes nothing
        {"10", "0", "10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.discount);
        LineValues line;
        line.UN = QStringLiteral("UN");
        // With one unit, the price is also the value the discount is taken from.
        line.Quant = 1;
        line.Precunit = Money(c.precunit);
        line.DescontoPerc = Money(c.discount);
        EXPECT_EQ(ValueLine(line, QStringLiteral("FT"), QStringLiteral("RORN"), Euro).Valor, Money(c.valor));
    }
}

TEST(ValueLine, InvalidDiscountsAreRefused)
{
    // 99.0001 and -0.0001 lie just outside the accepted range, which runs from 0 to 99 with both
    // ends included, as the test above shows for each end.
    for (const char *discount : {"100", "99.0001", "-0.0001", "-10"}) {
        SCOPED_TRACE(discount);
        LineValues line;
        line.Quant = 1;
        line.Precunit = Money("10");
        line.DescontoPerc = Money(discount);
        try {
            ValueLine(line, QStringLiteral("FT"), QStringLiteral("COMERCIAL"), Euro);
            ADD_FAILURE() << "accepted";
        } catch (const EValuationError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Desconto inválido"));
        }
    }
}

TEST(ValueLine, NegativePriceIsRefusedBeforeTheDiscount)
{
    LineValues line;
    line.Quant = 1;
    line.Precunit = Money("-0.0001");
    // This discount is invalid too, so the message tells which check came first.
    line.DescontoPerc = Money("150");
    try {
        ValueLine(line, QStringLiteral("FT"), QStringLiteral("RORN"), Euro);
        ADD_FAILURE() << "accepted";
    } catch (const EValuationError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Preço unitário inválido"));
    }
}

TEST(ValueLine, ReceiptLineKeepsItsValueAndRefusesANegativeOne)
{
    int roundings = 0;
    // Counts the calls, to show that a receipt line is never rounded.
    const CurrencyRounding counting = [&](Currency v) { ++roundings; return RoundMoney(v); };
    LineValues line;
    // On an invoice this unit and these measures would have the value computed from the price; on
    // a receipt they must have no effect.
    line.UN = QStringLiteral("M2");
    line.Quant = 3;
    line.Med1 = 100;
    line.Med2 = 100;
    line.Precunit = Money("-5");        // never looked at on a receipt
    line.DescontoPerc = Money("200");   // nor this
    for (const char *valor : {"0", "25.37"}) {
        line.Valor = Money(valor);
        // The whole line is compared, so no field may change, TotalMed included. Zero is still a
        // valid value.
        EXPECT_EQ(ValueLine(line, QStringLiteral("RC"), QStringLiteral("RORN"), counting), line);
    }
    EXPECT_EQ(roundings, 0);

    // One cent below zero is enough to be refused, unlike the negative price above, which was
    // ignored.
    line.Valor = Money("-0.01");
    try {
        ValueLine(line, QStringLiteral("RC"), QStringLiteral("RORN"), counting);
        ADD_FAILURE() << "accepted";
    } catch (const EValuationError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Valor inválido"));
    }
}

TEST(ValueLine, ValueIsRoundedToTheDocumentCurrencyBeforeTheDiscount)
{
    // Keeps each amount passed to the rounding, in order.
    QList<Currency> seen;
    // A currency without decimals.
    const CurrencyRounding whole = [&](Currency v) { seen << v; return RoundTo(v, 0); };
    LineValues line;
    line.UN = QStringLiteral("UN");
    line.Quant = 3;
    line.Precunit = Money("3.335");
    line.DescontoPerc = Money("10");
    const LineValues out = ValueLine(line, QStringLiteral("FT"), QStringLiteral("RORN"), whole);
    // The rounding is called once, with the raw product 3 x 3.335. The discount does not go
    // through it.
    EXPECT_EQ(seen, QList<Currency>{Money("10.005")});
    // 10 after rounding, less a discount of 1.00.
    EXPECT_EQ(out.Valor, Money("9"));
}

TEST(ValueLine, KeptValueDoesNotLoseItsDiscountAgainOnEveryRevaluation)
{
    LineValues line;
    line.UN = QStringLiteral("CX");  // a unit the measures do not apply to
    line.Quant = 1;
    // A measure together with an unknown unit is what makes the line keep its value. Without it
    // the value would be computed from the typed total.
    line.Med1 = 50;
    line.Precunit = Money("100");
    line.DescontoPerc = Money("10");
    line.Valor = Money("100");
    for (int pass = 0; pass < 3; ++pass) {
        // The result is fed back in. If the discount were taken from the kept value, the passes
        // would give 90, 81 and 72.90.
        line = ValueLine(line, QStringLiteral("FT"), QStringLiteral("RORN"), Euro);
        EXPECT_EQ(line.Valor, Money("100")) << "pass " << pass;
    }
    // The discount is still checked.
    line.DescontoPerc = Money("100");
    // The discount is not applied to a kept value, but one out of range still stops the line.
    EXPECT_THROW(ValueLine(line, QStringLiteral("FT"), QStringLiteral("RORN"), Euro), EValuationError);
}

TEST(ValueLine, RevaluingAComputedLineIsStable)
{
    LineValues line;
    line.UN = QStringLiteral("M2");
    line.Quant = 2;
    line.Med1 = 250;
    line.Med2 = 120;
    line.Precunit = Money("10");
    line.DescontoPerc = Money("10");
    const LineValues once = ValueLine(line, QStringLiteral("FT"), QStringLiteral("RORN"), Euro);
    // 2 x 2.5 x 1.2 = 6 at 10 is 60, less 6 of discount.
    EXPECT_EQ(once.Valor, Money("54"));
    // The second pass starts again from the measures and the price, not from the 54 already
    // stored, which would have given 48.60.
    EXPECT_EQ(ValueLine(once, QStringLiteral("FT"), QStringLiteral("RORN"), Euro), once);
}

// --- TPVP.calcLine --------------------------------------------------------------------------

struct PvpCase
{
    const char *name;
    // Only one of precunit and target is filled in: "normal" starts from the price without VAT,
    // "PVP" from the target, a unit price with VAT and before the discount. The other one must be
    // zero.
    const char *mode, *rate, *disc, *precunit, *target, *quant;
    const char *precunitOut, *gross, *discount, *net, *vat, *total;
};

const std::vector<PvpCase> kPvpCases = {
    {"normal", "normal", "23", "10", "3.333", "0", "3", "3.333", "10", "1", "9", "2.07", "11.07"},
    {"normal, gross tie", "normal", "0", "0", "0.125", "0", "1", "0.125", "0.13", "0", "0.13", "0", "0.13"},
    {"normal, VAT tie", "normal", "23", "0", "2.5", "0", "1", "2.5", "2.5", "0", "2.5", "0.58", "3.08"},
    {"normal, negative quantity", "normal", "0", "0", "0.125", "0", "-1", "0.125", "-0.13", "0", "-0.13", "0", "-0.13"},
    {"normal, discount tie", "normal", "0", "10", "0.05", "0", "1", "0.05", "0.05", "0.01", "0.04", "0", "0.04"},
    {"PVP", "PVP", "23", "0", "0", "10", "1", "8.13", "8.13", "0", "8.13", "1.87", "10"},
    {"PVP with discount", "PVP", "23", "10", "0", "12.3", "2", "10", "20", "2", "18", "4.14", "22.14"},
    // 0.0429 x 0.5 = 0.02145 keeps 0.0214 (even): 70 % of it is 0.01 (0.0215 would give 0.02).
    {"PVP, target tie to even", "PVP", "0", "30", "0", "0.0429", "0.5", "0.04", "0.02", "0.01", "0.01", "0", "0.01"},
    {"PVP, no quantity", "PVP", "23", "0", "0", "10", "0", "0", "0", "0", "0", "0", "0"},
};

TEST(TPVP, CalcLineInBothModes)
{
    for (const PvpCase &c : kPvpCases) {
        SCOPED_TRACE(c.name);
        const TPVPResult r = TPVP::calcLine(QString::fromLatin1(c.mode), Money(c.rate), Money(c.disc),
                                            Money(c.precunit), Money(c.target), Money(c.quant));
        EXPECT_EQ(r.precunit, Money(c.precunitOut));
        EXPECT_EQ(r.gross, Money(c.gross));
        EXPECT_EQ(r.discount, Money(c.discount));
        EXPECT_EQ(r.net, Money(c.net));
        EXPECT_EQ(r.vat, Money(c.vat));
        EXPECT_EQ(r.total, Money(c.total));
    }
}

TEST(TPVP, PVPTotalIsExactToTheCentOfTheTarget)
{
    for (const char *target : {"0.01", "1.99", "9.99", "123.45", "1000.01"}) {
        for (const char *rate : {"0", "6", "13", "23"}) {
            const TPVPResult r = TPVP::calcLine(QStringLiteral("PVP"), Money(rate), Currency(), Currency(),
                                                Money(target), Currency(1));
            // Net and VAT rounded each on its own can miss the target: 123.45 at 23 % would give
            // 100.37 + 23.09 = 123.46. The total must still be the target, and the check below
            // makes the two parts add up to it.
            EXPECT_EQ(r.total, Money(target)) << target << " at " << rate;
            EXPECT_EQ(r.net + r.vat, r.total);
        }
    }
}

TEST(TPVP, RefusesWrongModesAndArguments)
{
    // Returns the text of the error, or "(accepted)" when nothing is thrown, so that a missing
    // refusal shows up as a failed comparison.
    const auto message = [](const QString &mode, const char *precunit, const char *target) {
        try {
            TPVP::calcLine(mode, Currency(23), Currency(), Money(precunit), Money(target), Currency(1));
        } catch (const EValuationError &e) {
            return e.message();
        }
        return QStringLiteral("(accepted)");
    };
    // The mode is case-sensitive, and the message repeats it as it was given.
    EXPECT_EQ(message(QStringLiteral("pvp"), "0", "10"), QStringLiteral("TPVP.calcLine, invalid mode: pvp"));
    EXPECT_EQ(message(QString(), "1", "0"), QStringLiteral("TPVP.calcLine, invalid mode: "));
    // Even 0.0001 counts as filled in: the unused argument has to be exactly zero, and the same
    // holds for precunit in PVP mode below.
    EXPECT_EQ(message(QStringLiteral("normal"), "1", "0.0001"),
              QStringLiteral("PVPTarget must be empty in TPVP.calcLine, mode=normal"));
    EXPECT_EQ(message(QStringLiteral("PVP"), "0.0001", "10"),
              QStringLiteral("precunit must be empty in TPVP.calcLine, mode=PVP"));
}

} // namespace
} // namespace tolmar
