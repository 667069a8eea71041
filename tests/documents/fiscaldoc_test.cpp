// What the tax authority reads of a document, computed once for the audit file and the QR code.
#include "fiscaldoc.h"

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

} // namespace
} // namespace tolmar::test
