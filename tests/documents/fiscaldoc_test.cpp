// What the tax authority reads of a document, computed once for the audit file and the QR code.
#include "fiscaldoc.h"

#include "currency.h"

#include <gtest/gtest.h>

namespace tolmar::test {
namespace {

TEST(FiscalDocTest, TheClientsTaxNumberIsTheOneTheAuthorityKnows)
{
    const char *cases[][2] = {
        {"PT 509.442.013", "509442013"},
        {"pt509442013", "509442013"},
        {" 509 442 013 ", "509442013"},
        {"509.442.013", "509442013"},
        // Foreign numbers keep their country: it is part of the number.
        {"ES B1234.5678", "ESB12345678"},
        {"DE 123456789", "DE123456789"},
        // Not a Portuguese number once the prefix is gone: kept as typed, without blanks.
        {"PT 5094420131", "PT5094420131"},
        {"PTA09442013", "PTA09442013"},
        {"", "999999990"},
        {" . ", "999999990"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CustomerTaxId(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
}

TEST(FiscalDocTest, AmountsInEurosAlwaysAddUp)
{
    struct Case { const char *tipo, *currency; double rate; const char *net, *vat, *total, *eNet, *eVat, *eGross; };
    const Case cases[] = {
        {"FT", "EUR", 1, "100.00", "23.00", "123.00", "100.00", "23.00", "123.00"},
        {"FT", "", 0, "10.00", "2.30", "12.30", "10.00", "2.30", "12.30"},
        // 1 EUR = 0.8833 USD: each part converted and rounded; the gross is their sum, not a third
        // rounding of the whole (385.00 / 0.8833 = 435.8655...).
        {"FT", "USD", 0.8833, "313.01", "71.99", "385.00", "354.36", "81.50", "435.86"},
        // What else the total holds (charges outside the base) is converted as well.
        {"FT", "USD", 2, "10.00", "2.30", "13.31", "5.00", "1.15", "6.66"},
        // A transport note carries no value, in any currency.
        {"GT", "EUR", 1, "100.00", "23.00", "123.00", "0.00", "0.00", "0.00"},
    };
    for (const Case &c : cases) {
        const FiscalAmounts a = FiscalAmountsOf(c.tipo, Currency::fromString(c.net), Currency::fromString(c.vat),
                                                Currency::fromString(c.total), c.currency, c.rate);
        EXPECT_EQ(a.net, Currency::fromString(c.eNet)) << c.tipo << " " << c.currency;
        EXPECT_EQ(a.vat, Currency::fromString(c.eVat)) << c.tipo << " " << c.currency;
        EXPECT_EQ(a.gross, Currency::fromString(c.eGross)) << c.tipo << " " << c.currency;
    }
    EXPECT_THROW(FiscalAmountsOf("FT", Currency(1), Currency(), Currency(1), "USD", 0), EFiscalDocError);
}

TEST(FiscalDocTest, TheGrossTotalIsTheOneTheSignatureCovers)
{
    const Currency computed = Currency::fromString("435.86");
    struct Case { QString signedText; QString expected; };
    const Case cases[] = {
        // Signed before the signature covered euros: the figure signed stands.
        {"2025-03-10;2025-03-10T12:00:00;FT 1/3;385.00;abc+/=", "385.00"},
        {"2025-03-10;2025-03-10T12:00:00;FT 1/3;435.86;", "435.86"},
        // Not this document's message, or no message at all: the document's own gross.
        {"2025-03-10;2025-03-10T12:00:00;FT 1/4;385.00;", "435.86"},
        {"", "435.86"},
        {"2025-03-10;FT 1/3;385.00", "435.86"},
        {"2025-03-10;2025-03-10T12:00:00;FT 1/3;x;", "435.86"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FiscalGrossTotal(c.signedText, "FT 1/3", computed), Currency::fromString(c.expected))
            << c.signedText.toStdString();
}

} // namespace
} // namespace tolmar::test
