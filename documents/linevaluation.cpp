/*
 * Works out a document line's measured quantity and value from its quantity, measures and unit
 * price. ValueLine settles receipts first, then checks price and discount, picks a formula by unit
 * and by whether measures were given, and takes the discount off last. It works on local copies
 * and answers a new LineValues, so a refusal leaves the caller's line untouched.
 */
#include "linevaluation.h"

#include "ktnumbers.h"

#include <cmath>

namespace tolmar {

namespace {

long double Real(Currency c)
{
    return static_cast<long double>(c.raw()) / Currency::kScale;
}

} // namespace

long double Round3(long double x)
{
    // nearbyint follows the current rounding mode, which the program never changes from the
    // default round-to-nearest-even.
    return std::nearbyint(x * 1000) / 1000;
}

LineValues ValueLine(const LineValues &line, const QString &docType, const QString &profile,
                     const CurrencyRounding &roundToCurrency)
{
    // Other profiles compute as "UN" whatever the line's own code is; the answer still carries
    // that code, because out starts as a copy of line.
    const QString unit = profile == QLatin1String("RORN") ? line.UN : QStringLiteral("UN");

    // A receipt line carries the amount received as typed; it is only checked.
    if (docType == QLatin1String("RC")) {
        if (line.Valor < Currency())
            throw EValuationError(QStringLiteral("Valor inválido"));
        return line;
    }

    long double q = line.Quant;
    long double a = line.Med1;
    long double b = line.Med2;
    long double c = line.Med3;
    const Currency precunit = line.Precunit;
    if (precunit < Currency())
        throw EValuationError(QStringLiteral("Preço unitário inválido"));
    const Currency discount = line.DescontoPerc;
    if (discount < Currency() || discount > Currency(99))
        throw EValuationError(QStringLiteral("Desconto inválido"));

    const long double p = Real(precunit);
    long double t = line.TotalMed;
    Currency v = line.Valor;
    bool keptValue = false;

    if (a + b + c > 0) {
        if (unit == QLatin1String("ML")) {
            // One piece's length is rounded before it is multiplied: 123.46 cm becomes 1.235 m, so
            // 10 pieces measure 12.35, not 12.346. M2 and M3 round with the quantity already in:
            // 120 x 80 cm x 3 gives 2.88.
            t = Round3(a / 100) * q;
            v = Currency(t * p);
        } else if (unit == QLatin1String("UN")) {
            t = 0;
            v = Currency(q * p);
        } else if (unit == QLatin1String("M2")) {
            t = Round3(a * b * q / 10000);
            v = Currency(t * p);
        } else if (unit == QLatin1String("M3")) {
            t = Round3(a * b * c / 1000000 * q);
            v = Currency(t * p);
        } else if (unit == QLatin1String("HR")) {
            a = b = c = 0;
            t = 0;
            v = Currency(q * p);
        } else if (unit == QLatin1String("TN")) {
            // This unit is valued from the typed TotalMed alone, so quantity and measures are
            // cleared.
            q = 0;
            a = b = c = 0;
            v = Currency(t * p);
        } else {
            keptValue = true;
        }
    } else {
        if (unit == QLatin1String("UN")) {
            t = 0;
            v = Currency(q * p);
        } else if (unit == QLatin1String("TN")) {
            q = 0;
            a = b = c = 0;
            v = Currency(t * p);
        } else if (unit == QLatin1String("HR")) {
            v = Currency(p * q);
        } else {
            // Metres, square and cubic metres typed as a total, and any other unit.
            v = Currency(t * p);
        }
    }

    v = roundToCurrency(v);
    Currency discountAmount;
    // The discount is taken on the rounded value: 200 at 10% leaves 180. A kept value skips this,
    // or each revaluation would lower it again, from 180 to 162.
    if (!keptValue && !discount.isZero())
        discountAmount = RoundMoney(Real(discount) / 100 * Real(v));

    LineValues out = line;
    out.Med1 = static_cast<double>(a);
    out.Med2 = static_cast<double>(b);
    out.Med3 = static_cast<double>(c);
    out.TotalMed = static_cast<double>(t);
    out.Valor = v - discountAmount;
    out.Quant = static_cast<double>(q);
    return out;
}

} // namespace tolmar
