#pragma once

#include "currency.h"
#include "ktexception.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace tolmar {

class SqlConnection;

// What the tax authority reads of a document, the same wherever it reads it: the signature, the
// audit file, the QR code and the transport-document service.

// A document in another currency that has no exchange rate cannot be given in euros: the user
// gives the rate, so it is a refusal.
TOLMAR_DECLARE_EXCEPTION(EFiscalDocError, EKTRefusal)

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
// the euro net plus the euro VAT plus what else the total holds, each converted, so the parts add
// up in euros as they do in the document's currency. A transport note ("GT") carries no value: all
// three are 0.
struct FiscalAmounts
{
    Currency net;
    Currency vat;
    Currency gross;
};
FiscalAmounts FiscalAmountsOf(const QString &tipo, Currency net, Currency vat, Currency total,
                              const QString &currency, double rate);

// The total a stored signed message ("date;time;id;total;previous") holds, when it is the message of
// the document with this id ("FT 1/27"); nothing otherwise.
std::optional<Currency> SignedMessageTotal(const QString &signedText, const QString &documentId);

// The gross total the authority checks the document's signature against: what its signed message
// holds (documents signed before the signature covered the euro gross keep their figure), else the
// gross the document signs today.
Currency FiscalGrossTotal(const QString &signedText, const QString &documentId, Currency gross);

// A document that a receipt line settles.
struct SettledDocument
{
    QString tipo;
    qint64 facserie = 0;
    qint64 numero = 0;
    QDate data;
    Currency total;
    Currency net;
    Currency vat;
    QString vatType;
    Currency vatRate;
    QVariant exemption;

    // Tipo + " " + FACSERIE + "/" + Numero.
    QString Reference() const;
    // A credit note settled by a receipt is a debit of the receipt; everything else a credit.
    bool IsCreditNote() const { return tipo == QLatin1String("NC"); }
    // The QR code's rate type of its VAT: its VAT type, "ISE" when it bears none.
    QString QrRateType() const;
};

// A line of a receipt with what it settles: the net and VAT of the settled document that the line's
// value pays (the whole document's when the value is its total, else the same share of each), in
// euros. A line whose document is gone settles nothing.
struct ReceiptLine
{
    Currency value;
    QString description;
    std::optional<SettledDocument> settled;
    Currency net;
    Currency vat;
};

// The lines of a receipt with a value, in table order; toEuro turns the receipt's amounts into euros.
QList<ReceiptLine> ReadReceiptLines(SqlConnection &db, qint64 receipt, const std::function<Currency(Currency)> &toEuro);

} // namespace tolmar
