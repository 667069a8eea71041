#pragma once

#include "currency.h"
#include "ktexception.h"

#include <QString>

namespace tolmar {

// What the tax authority reads of a document, the same wherever it reads it: the audit file, the
// QR code and the transport-document service.

// A document in another currency that has no exchange rate cannot be given in euros.
TOLMAR_DECLARE_EXCEPTION(EFiscalDocError, Exception)

// The client's tax number as the authority identifies the client: blanks and points removed, a
// Portuguese number written with its country prefix ("PT 509.442.013") reduced to its nine digits,
// and the final consumer's number 999999990 when nothing is left.
QString CustomerTaxId(const QString &taxNumber);

// A document made without a currency code, or in euros.
bool IsEuroCurrency(const QString &currency);

// An amount of a document in euros, rounded to cents; rate is the document's Cambio, the units of
// its currency one euro buys. Amounts in euros are kept as they are. Throws EFiscalDocError for
// another currency without a rate.
Currency AmountInEuros(Currency amount, const QString &currency, double rate);

// The totals of a document as the authority receives them: its net (Incidencia), VAT (Iva) and
// gross total in euros. The gross of a document in euros is its Total; in another currency it is
// the euro net plus the euro VAT (plus what else the total holds, converted), so that the three
// always add up. A transport note ("GT") carries no value: all three are 0.
struct FiscalAmounts
{
    Currency net;
    Currency vat;
    Currency gross;
};
FiscalAmounts FiscalAmountsOf(const QString &tipo, Currency net, Currency vat, Currency total,
                              const QString &currency, double rate);

} // namespace tolmar
