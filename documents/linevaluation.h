#pragma once

#include "currency.h"
#include "ktexception.h"

#include <QString>
#include <functional>

namespace tolmar {

// A line or a price calculation was refused; the message is the one the user sees.
TOLMAR_DECLARE_EXCEPTION(EValuationError, EKTRefusal)

// x rounded to three decimals, a tie going to the even neighbour (the processor's default
// rounding): measured quantities are always kept this way.
long double Round3(long double x);

// The values of a document line that its valuation reads and writes. Quantities and measures are
// the row's floating-point columns; prices, the discount and the value are money.
struct LineValues
{
    QString UN;             // unit of measure code ("UN", "ML", "M2", "M3", "HR", "TN", ...)
    double Quant = 0;
    double Med1 = 0;        // measures in centimetres: length, width, height
    double Med2 = 0;
    double Med3 = 0;
    double TotalMed = 0;    // measured quantity in the unit
    Currency Precunit;      // unit price in the document currency
    Currency DescontoPerc;  // line discount in percent
    Currency Valor;         // line value after its discount, rounded to the document currency

    friend bool operator==(const LineValues &, const LineValues &) = default;
};

// Rounds a line value to the document currency (the caller binds the document's currency code).
using CurrencyRounding = std::function<Currency(Currency)>;

// Values one line of a document of type docType for a company of the given profile: "RORN"
// companies value by the line's unit of measure, every other profile as plain units. Answers the
// line with its new Quant, measures, TotalMed and Valor (UN, Precunit and DescontoPerc as given);
// a receipt ("RC") line comes back unchanged. Refusals raise EValuationError before anything is
// computed, so a caller that writes the answer back never writes half a line.
//
// A line whose value is kept as stored (a "RORN" line of an unknown unit with measures) keeps it
// as it is: that value already has its discount, and the line is revalued on every edit and post.
LineValues ValueLine(const LineValues &line, const QString &docType, const QString &profile,
                     const CurrencyRounding &roundToCurrency);

} // namespace tolmar
