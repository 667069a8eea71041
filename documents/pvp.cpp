/*
 * Turns a quantity, a price, a discount percent and a VAT percent into the amounts of one document
 * line. Normal mode runs forward from the unit price, rounding each amount before the next one
 * uses it. PVP mode runs backward from the price with VAT: total first, then net, with the VAT as
 * their difference and the gross as net plus discount.
 */
#include "pvp.h"

#include "ktnumbers.h"
#include "linevaluation.h"

namespace tolmar {

namespace {

long double Real(Currency c)
{
    return static_cast<long double>(c.raw()) / Currency::kScale;
}

// a x b as an extended real: the product of the two scaled integers is exact up to 2^64.
long double Product(Currency a, Currency b)
{
    return static_cast<long double>(a.raw()) * static_cast<long double>(b.raw())
           / (static_cast<long double>(Currency::kScale) * Currency::kScale);
}

// a x b kept to four decimals, a tie going to the even neighbour, computed exactly.
Currency ProductTiesEven(Currency a, Currency b)
{
    // Two 64-bit raw values can overflow 64 bits when multiplied, hence the 128-bit product.
    const __int128 product = static_cast<__int128>(a.raw()) * b.raw();
    __int128 quotient = product / Currency::kScale;
    const __int128 remainder = product % Currency::kScale;
    const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    // 0.0001 x 0.5 is a tie above quotient 0, which is even and stays 0; 0.0003 x 0.5 is a tie
    // above 1, which is odd and becomes 0.0002.
    if (twice > Currency::kScale || (twice == Currency::kScale && quotient % 2 != 0))
        quotient += product < 0 ? -1 : 1;
    // The range test must come before the cast, which would silently cut off the high bits.
    if (quotient > INT64_MAX || quotient < INT64_MIN)
        throw ECurrencyOverflow(QStringLiteral("Currency value out of range"));
    return Currency::fromRaw(static_cast<int64_t>(quotient));
}

} // namespace

TPVPResult TPVP::calcLine(const QString &mode, Currency rate, Currency discPerc, Currency precunit,
                          Currency PVPTarget, Currency quant)
{
    const bool normal = mode == QLatin1String("normal");
    if (!normal && mode != QLatin1String("PVP"))
        throw EValuationError(QStringLiteral("TPVP.calcLine, invalid mode: ") + mode);

    const long double r = Real(rate) / 100;
    const long double f = Real(discPerc) / 100;
    TPVPResult result;

    if (normal) {
        if (!PVPTarget.isZero())
            throw EValuationError(QStringLiteral("PVPTarget must be empty in TPVP.calcLine, mode=normal"));
        result.precunit = precunit;
        result.gross = RoundMoney(Product(quant, precunit));
        result.discount = RoundMoney(Real(result.gross) * f);
        result.net = result.gross - result.discount;
        result.vat = RoundMoney(Real(result.net) * r);
        result.total = result.net + result.vat;
        return result;
    }

    if (!precunit.isZero())
        throw EValuationError(QStringLiteral("precunit must be empty in TPVP.calcLine, mode=PVP"));
    // Price 12.30, quantity 2, VAT 23 and discount 10 give g 24.60, total 22.14, net 18.00, VAT
    // 4.14, discount 2.00, gross 20.00 and unit price 10.00.
    const Currency g = ProductTiesEven(PVPTarget, quant);
    const long double gr = Real(g);
    result.total = RoundMoney(gr - gr * f);
    result.net = RoundMoney(Real(result.total) / (1 + r));
    result.vat = result.total - result.net;
    result.discount = RoundMoney(gr / (1 + r) * f);
    result.gross = result.net + result.discount;
    // A zero quantity cannot be divided by, so precunit keeps its initial value.
    if (!quant.isZero())
        result.precunit = RoundMoney(Real(result.gross) / Real(quant));
    return result;
}

} // namespace tolmar
