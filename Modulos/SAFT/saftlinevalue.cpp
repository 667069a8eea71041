#include "saftlinevalue.h"

#include "ktnumbers.h"
#include "pvp.h"

namespace tolmar {

namespace {

long double Real(Currency c)
{
    return static_cast<long double>(c.raw()) / Currency::kScale;
}

bool IsMeasuredUnit(const QString &un)
{
    return un == QLatin1String("TN") || un == QLatin1String("ML") || un == QLatin1String("M2")
           || un == QLatin1String("M3");
}

// x without the VAT it includes, as the price calculator works a VAT-inclusive unit price back.
Currency WithoutVat(Currency x, Currency rate)
{
    return TPVP::calcLine(QStringLiteral("PVP"), rate, Currency(), Currency(), x, Currency(1)).precunit;
}

// The discount of x: the line's percent (the product kept to four decimals, then to cents), and
// then the global share of what the line discount leaves.
Currency Discount(Currency x, Currency percent, long double g)
{
    Currency d = RoundMoney(Real(x * percent) / 100);
    if (g > 0)
        d = RoundMoney(Real(d) + g * Real(x - d));
    return d;
}

} // namespace

long double GlobalDiscountRatio(Currency globalDiscount, Currency partial)
{
    if (globalDiscount.isZero() || partial.isZero())
        return 0;
    return Real(globalDiscount) / Real(partial);
}

SaftLineValue ValueSaftLine(const SaftLineDocument &doc, const SaftLineInput &line,
                            const SaftCurrencyRounding &roundToCurrency)
{
    SaftLineValue v;
    v.q = Currency(line.quant);
    v.P = line.precunit;
    v.A = v.q * v.P;
    if (v.q.isZero() && (line.precunit.isZero() || !line.valor.isZero())) {
        // A line with only a value: one unit at that value.
        v.q = Currency(1);
        v.P = line.valor;
        v.A = line.valor;
    }
    if (doc.profile == QLatin1String("RORN") && IsMeasuredUnit(line.un)) {
        // Sold by measure: the measured quantity at the unit price, as the line editor values it.
        v.q = Currency(line.totalMed);
        v.P = line.precunit;
        v.A = line.precunit * v.q;
    }
    v.A = roundToCurrency(v.A);
    if (doc.pricesIncludeVat) {
        if (!v.P.isZero())
            v.P = WithoutVat(v.P, doc.vatRate);
        if (!v.A.isZero())
            v.A = WithoutVat(v.A, doc.vatRate);
    }
    const long double g = GlobalDiscountRatio(doc.globalDiscount, doc.partial);
    v.L = Discount(v.P, line.discountPerc, g);
    v.D = Discount(v.A, line.discountPerc, g);
    return v;
}

} // namespace tolmar
