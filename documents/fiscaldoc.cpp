#include "fiscaldoc.h"

#include "ktnumbers.h"

namespace tolmar {

namespace {

const QString kFinalConsumer = QStringLiteral("999999990");

bool AllDigits(QStringView text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

long double Real(Currency c)
{
    return static_cast<long double>(c.raw()) / Currency::kScale;
}

} // namespace

QString CustomerTaxId(const QString &taxNumber)
{
    QString id;
    id.reserve(taxNumber.size());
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
    if (!(rate > 0))
        throw EFiscalDocError(QStringLiteral("O documento em ") + currency.trimmed()
                              + QStringLiteral(" não tem câmbio"));
    return RoundMoney(Real(amount) / rate);
}

FiscalAmounts FiscalAmountsOf(const QString &tipo, Currency net, Currency vat, Currency total,
                              const QString &currency, double rate)
{
    if (tipo.trimmed() == QLatin1String("GT"))
        return {};
    if (IsEuroCurrency(currency))
        return {net, vat, total};
    FiscalAmounts a;
    a.net = AmountInEuros(net, currency, rate);
    a.vat = AmountInEuros(vat, currency, rate);
    // Converted apart, the parts of the total still add up to it to the cent.
    a.gross = a.net + a.vat + AmountInEuros(total - net - vat, currency, rate);
    return a;
}

} // namespace tolmar
