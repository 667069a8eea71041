/*
 * Turns stored document data into the figures and identifiers reported to the tax authority.
 * Amounts in another currency go through AmountInEuros, which FiscalAmountsOf applies to each part
 * of a document. FiscalGrossTotal prefers the total found in a stored signed message to the one
 * passed in. ReadReceiptLines looks up the document behind each receipt line that has a value and
 * works out the share of net and VAT which that value pays.
 */
#include "fiscaldoc.h"

#include "ktnumbers.h"
#include "sqlconnection.h"

#include <QStringList>

namespace tolmar {

namespace {

const QString kFinalConsumer = QStringLiteral("999999990");

bool AllDigits(QStringView text)
{
    // Compared with the ASCII digits, because QChar::isDigit would also accept digits of other
    // scripts.
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

long double Real(Currency c)
{
    return static_cast<long double>(c.raw()) / Currency::kScale;
}

std::optional<SettledDocument> ReadSettled(SqlConnection &db, qint64 serie)
{
    // A null link converts to 0 as well, so a line without a document ends here without a query.
    if (serie == 0)
        return std::nullopt;
    const QList<QVariantList> rows = db.Select(
        QStringLiteral("SELECT Tipo, FACSERIE, Numero, Data, Total, Incidencia, Iva, IvaPerc, TIPOIVA, IVAISE "
                       "FROM FAC WHERE Serie = ?"),
        {serie});
    if (rows.isEmpty())
        return std::nullopt;
    // The values are read by position, so these indexes must follow the column order of the
    // SELECT.
    const QVariantList &r = rows.first();
    SettledDocument d;
    d.tipo = r.at(0).toString().trimmed();
    d.facserie = r.at(1).toLongLong();
    d.numero = r.at(2).toLongLong();
    d.data = DateFromSql(r.at(3));
    d.total = CurrencyFromSql(r.at(4));
    d.net = CurrencyFromSql(r.at(5));
    d.vat = CurrencyFromSql(r.at(6));
    d.vatRate = CurrencyFromSql(r.at(7));
    d.vatType = r.at(8).toString().trimmed();
    d.exemption = r.at(9);
    return d;
}

} // namespace

QString CustomerTaxId(const QString &taxNumber)
{
    QString id;
    id.reserve(taxNumber.size());
    // Other characters are kept, so a foreign number keeps its letters. "pt 123.456.789" becomes
    // "pt123456789", whose eleven characters then lose the prefix and leave "123456789".
    for (QChar c : taxNumber)
        if (!c.isSpace() && c != QLatin1Char('.'))
            id += c;
    // Portuguese numbers have nine digits; the prefix only says the country, which the authority
    // knows from the number itself.
    if (id.size() == 11 && id.startsWith(QLatin1String("PT"), Qt::CaseInsensitive) && AllDigits(QStringView(id).mid(2)))
        id = id.mid(2);
    return id.isEmpty() ? kFinalConsumer : id;
}

bool IsEuroCurrency(const QString &currency)
{
    const QString code = currency.trimmed();
    return code.isEmpty() || code == QLatin1String("EUR");
}

Currency AmountInEuros(Currency amount, const QString &currency, double rate)
{
    if (IsEuroCurrency(currency))
        return amount;
    // Written as a negation so that NaN is refused along with zero and negative rates. At a rate
    // of 1.1, an amount of 110.00 gives 100.00 euros.
    if (!(rate > 0))
        throw EFiscalDocError(QStringLiteral("O documento em ") + currency.trimmed()
                              + QStringLiteral(" não tem câmbio"));
    return RoundMoney(Real(amount) / rate);
}

FiscalAmounts FiscalAmountsOf(const QString &tipo, Currency net, Currency vat, Currency total,
                              const QString &currency, double rate)
{
    // Tested before the currency, so a transport note without an exchange rate gives zeros instead
    // of raising.
    if (tipo.trimmed() == QLatin1String("GT"))
        return {};
    if (IsEuroCurrency(currency))
        return {net, vat, total};
    // With a rate of 3, net 10.00 gives 3.33 and VAT 1.00 gives 0.33, so the gross is 3.66.
    // Converting the total of 11.00 directly would give 3.67, a cent more than its parts.
    FiscalAmounts a;
    a.net = AmountInEuros(net, currency, rate);
    a.vat = AmountInEuros(vat, currency, rate);
    // Converted apart, the parts of the total still add up to it to the cent.
    a.gross = a.net + a.vat + AmountInEuros(total - net - vat, currency, rate);
    return a;
}

std::optional<Currency> SignedMessageTotal(const QString &signedText, const QString &documentId)
{
    // The previous signature is Base64 and the date, time and id hold no ";": five fields exactly.
    const QStringList fields = signedText.split(QLatin1Char(';'));
    if (fields.size() != 5 || fields.at(2) != documentId)
        return std::nullopt;
    bool ok = false;
    const Currency total = Currency::fromString(fields.at(3), &ok);
    if (!ok)
        return std::nullopt;
    return total;
}

Currency FiscalGrossTotal(const QString &signedText, const QString &documentId, Currency gross)
{
    return SignedMessageTotal(signedText, documentId).value_or(gross);
}

QString SettledDocument::Reference() const
{
    return tipo + QLatin1Char(' ') + QString::number(facserie) + QLatin1Char('/') + QString::number(numero);
}

QString SettledDocument::QrRateType() const
{
    // Decided by the VAT amount, not the rate: a document whose VAT is zero is "ISE" whatever its
    // stored type.
    return vat.isZero() ? QStringLiteral("ISE") : vatType;
}

QList<ReceiptLine> ReadReceiptLines(SqlConnection &db, qint64 receipt, const std::function<Currency(Currency)> &toEuro)
{
    const QList<QVariantList> rows = db.Select(
        QStringLiteral("SELECT Valor, Descricao, DocLink FROM faclines WHERE Parent = ? ORDER BY Serie"), {receipt});
    QList<ReceiptLine> lines;
    for (const QVariantList &row : rows) {
        ReceiptLine line;
        // The line's value stays in the receipt's currency; only net and VAT pass through toEuro.
        line.value = CurrencyFromSql(row.at(0));
        if (line.value.isZero())
            continue;
        line.description = row.at(1).toString();
        line.settled = ReadSettled(db, row.at(2).toLongLong());
        if (line.settled) {
            const SettledDocument &s = *line.settled;
            Currency net;
            Currency vat;
            // A full payment takes the stored figures as they are, with no rounding. For a part,
            // 61.50 paid of a total of 123.00 gives a ratio of 0.5, so net 100.00 and VAT 23.00
            // become 50.00 and 11.50. A settled total of zero leaves both at zero and avoids the
            // division.
            if (s.total == line.value) {
                net = s.net;
                vat = s.vat;
            } else if (!s.total.isZero()) {
                const long double r = Real(line.value) / Real(s.total);
                net = RoundMoney(Real(s.net) * r);
                vat = RoundMoney(Real(s.vat) * r);
            }
            line.net = toEuro(net);
            line.vat = toEuro(vat);
        }
        lines << line;
    }
    return lines;
}

} // namespace tolmar
