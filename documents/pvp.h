#pragma once

#include "currency.h"

#include <QString>

namespace tolmar {

// The six amounts of one valued line, in the order the callers read them.
struct TPVPResult
{
    Currency precunit;  // unit price without VAT
    Currency gross;     // quantity times unit price
    Currency discount;
    Currency net;       // gross less discount: the taxable base
    Currency vat;
    Currency total;     // net plus VAT

    friend bool operator==(const TPVPResult &, const TPVPResult &) = default;
};

// The line price calculator shared by the document totals, the SAF-T export and the transport
// document service. Every money step is rounded to cents half away from zero.
class TPVP
{
public:
    // mode "normal" values quant units at precunit (PVPTarget must be 0); mode "PVP" works back
    // from PVPTarget, a unit price with VAT included (precunit must be 0), so that the total is
    // exact to the cent and the VAT takes the rounding difference. rate and discPerc are percents.
    // A wrong mode or argument combination raises EValuationError.
    static TPVPResult calcLine(const QString &mode, Currency rate, Currency discPerc, Currency precunit,
                               Currency PVPTarget, Currency quant);
};

} // namespace tolmar
