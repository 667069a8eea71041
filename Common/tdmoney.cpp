// Money and measures (through the currency book) and VAT of the main data module.

#include "td.h"

#include "sqlconnection.h"
#include "sqltable.h"


namespace tolmar {

// This and the other currency methods below forward to m_money, so a CacheCurrencies scope held by
// the caller covers them as well.
double TD::ExchangeRate(const QString &currency)
{
    return m_money.ExchangeRate(currency);
}

Currency TD::ConvertCurrency(const QString &from, const QString &to, bool round, Currency amount)
{
    return m_money.Convert(from, to, round, amount);
}

Currency TD::ToEuro(const QString &currency, Currency amount)
{
    return m_money.ToEuro(currency, amount);
}

Currency TD::RoundToCurrency(const QString &currency, Currency amount)
{
    return m_money.RoundTo(currency, amount);
}

QString TD::FormatAmount(const QString &currency, int decimals, Currency amount)
{
    return m_money.Format(currency, decimals, amount);
}

QString TD::FormatAmountWithCode(const QString &currency, Currency amount)
{
    return m_money.FormatWithCode(currency, amount);
}

// Depends on the m_printInMetres flag as well as the three measures, so the same values can print
// differently after SetPrintInMetres.
QString TD::FormatMeasures(double m1, double m2, double m3) const
{
    return FormatMeasuresText(m1, m2, m3, m_printInMetres);
}

// A true answer makes the entity's BeforePost store EUR in place of the currency entered.
bool TD::IsEmuCurrency(const QString &currency)
{
    return m_money.IsEmu(currency);
}

// --- VAT ---------------------------------------------------------------------------------------

double TD::VatRateAt(const QString &code, const QDate &date)
{
    // A rate is in force from its first day on.
    const QVariant value = DB().SelectValue(
        QStringLiteral("SELECT VALOR FROM IVAVAL WHERE SINCE <= ? AND PARENT = ? ORDER BY SINCE DESC LIMIT 1"),
        {date, code});
    // No row means an unknown code or a date before its first rate, and gives 0. With rates since
    // 1 January and 1 July, 30 June still takes the January one.
    return value.isValid() ? value.toDouble() : 0.0;
}

// Changes the current row in two passes, first by origin and then by entity, and leaves it in edit
// state: posting is up to the caller.
void TD::ApplyVatDefaults()
{
    TSqlTable &fac = FACTable();
    if (fac.FieldByName(QStringLiteral("Lancado"))->AsBoolean())
        throw ETDError(QStringLiteral("Erro interno: não pode alterar IVA de documento lançado"));
    // Comes after the posted check, so a posted document is refused before its row enters edit
    // state.
    if (!IsEditing(fac))
        fac.Edit();
    if (!DocTypeHasVat(fac.FieldByName(QStringLiteral("Tipo"))->AsString()))
        return;
    const QDate date = fac.FieldByName(QStringLiteral("Data"))->AsDate();
    const QString origin = fac.FieldByName(QStringLiteral("Tipo2"))->AsString();
    TField *tipoIva = fac.FieldByName(QStringLiteral("TIPOIVA"));
    TField *ivaPerc = fac.FieldByName(QStringLiteral("IvaPerc"));
    // Any origin other than "nac", an empty one included, counts as exempt here: reason 1 for
    // "com", 2 for the rest.
    if (origin != QLatin1String("nac")) {
        tipoIva->SetAsString(QStringLiteral("ISE"));
        ivaPerc->SetAsFloat(0);
        fac.FieldByName(QStringLiteral("IVAISE"))->SetAsInteger(origin == QLatin1String("com") ? 1 : 2);
    } else {
        tipoIva->SetAsString(QStringLiteral("NOR"));
        ivaPerc->SetAsFloat(VatRateAt(QStringLiteral("NOR"), date));
    }
    // The entity decides between exempt and normal; the document's exemption reason stays.
    const QList<QVariantList> entity = DB().Select(QStringLiteral("SELECT IVAISE FROM ENT WHERE Serie = ?"),
                                                   {fac.FieldByName(QStringLiteral("Entidade"))->Value()});
    // Without an entity row, the values set from the origin stand.
    if (entity.isEmpty())
        return;
    // A null IVAISE reads as 0, so it counts as not exempt.
    if (entity.first().value(0).toInt() != 0) {
        tipoIva->SetAsString(QStringLiteral("ISE"));
        ivaPerc->SetAsFloat(0);
    } else {
        tipoIva->SetAsString(QStringLiteral("NOR"));
        ivaPerc->SetAsFloat(VatRateAt(QStringLiteral("NOR"), date));
    }
}

} // namespace tolmar
