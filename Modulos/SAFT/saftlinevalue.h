#pragma once

#include "currency.h"

#include <QString>
#include <functional>

namespace tolmar {

// What the audit file's line valuation needs of the document a line belongs to.
struct SaftLineDocument
{
    QString profile;          // the company's profile: measured units count only for "RORN"
    bool pricesIncludeVat = false; // FAC.PVPCALC = 1
    Currency vatRate;         // FAC.IvaPerc, percent
    Currency globalDiscount;  // FAC.Desconto
    Currency partial;         // FAC.Parcial: the lines' sum the global discount was taken from
};

// The stored values of one line that the valuation reads.
struct SaftLineInput
{
    Currency valor;           // faclines.Valor
    double quant = 0;         // faclines.Quant
    Currency precunit;        // faclines.Precunit
    QString un;               // faclines.UN
    double totalMed = 0;      // faclines.TotalMed
    Currency discountPerc;    // faclines.DescontoPerc, percent
};

// A line as the audit file writes it: quantity q, unit price P, amount A, unit discount L and
// amount discount D. The line is worth A - D and its unit price is P - L; D goes to the line's
// SettlementAmount.
struct SaftLineValue
{
    Currency q;
    Currency P;
    Currency A;
    Currency L;
    Currency D;

    friend bool operator==(const SaftLineValue &, const SaftLineValue &) = default;
};

// Rounds an amount to the decimals of the document's currency.
using SaftCurrencyRounding = std::function<Currency(Currency)>;

// The document's global discount as a share of its lines' sum (Desconto / Parcial); 0 without a
// discount or when the lines' sum is 0.
long double GlobalDiscountRatio(Currency globalDiscount, Currency partial);

// Values a stored line for the audit file and the transport-document service: lines with only a
// value are one unit at that value; measured units ("TN", "ML", "M2", "M3") of "RORN" companies
// count the measured quantity at the unit price; VAT-inclusive documents give prices without VAT;
// the line discount and the document's global discount are spread over the line.
SaftLineValue ValueSaftLine(const SaftLineDocument &doc, const SaftLineInput &line,
                            const SaftCurrencyRounding &roundToCurrency);

} // namespace tolmar
