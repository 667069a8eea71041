// Money, measures and VAT of the main data module.

#include "td.h"

#include "ktconfig.h"
#include "ktnumbers.h"
#include "ktstrings.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tolmar {

namespace {

const QString kEuro = QStringLiteral("EUR");

// Rounded to n decimals (0 to 4) as money is: binary noise below the fourth decimal of the scaled
// value is absorbed first, then half away from zero, so 113.21499999999 becomes 113.22.
Currency RoundDecimals(long double x, int n)
{
    n = std::clamp(n, 0, 4);
    if (n == 2)
        return RoundMoney(x);
    long double scale = 1;
    for (int i = 0; i < n; ++i)
        scale *= 10;
    const long double scaled = std::nearbyint(x * scale * 10000.0L) / 10000.0L;
    int64_t units = RoundHalfUp(scaled);
    for (int i = n; i < 4; ++i)
        units *= 10;
    return Currency::fromRaw(units);
}

} // namespace

double TD::ExchangeRate(const QString &currency)
{
    QString text = LookupField(QStringLiteral("MOE") + currency, QStringLiteral("Cambio"));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double rate = text.toDouble(&ok);
    return ok ? rate : 0.0;
}

Currency TD::ConvertCurrency(const QString &from, const QString &to, bool round, Currency amount)
{
    if (from == to)
        return amount;
    // Through the euro without rounding; only the end result is rounded, once.
    const auto convert = [this](const QString &a, const QString &b, long double x) -> std::optional<long double> {
        if (a == kEuro) {
            const double rate = ExchangeRate(b);
            if (rate == 0)
                return std::nullopt;
            return x * rate;
        }
        const double rate = ExchangeRate(a);
        if (rate == 0)
            return std::nullopt;
        return x * (1.0L / rate);
    };
    std::optional<long double> result;
    if (from != kEuro && to != kEuro) {
        const std::optional<long double> euros = convert(from, kEuro, amount.toLongDouble());
        if (euros)
            result = convert(kEuro, to, *euros);
    } else {
        result = convert(from, to, amount.toLongDouble());
    }
    if (!result || !std::isfinite(*result))
        return Currency();
    try {
        if (round)
            return RoundDecimals(*result, StrToIntLenient(LookupField(QStringLiteral("MOE") + to, QStringLiteral("Decimais"))));
        return Currency(*result);
    } catch (const ECurrencyOverflow &) {
        return Currency();
    }
}

Currency TD::ToEuro(const QString &currency, Currency amount)
{
    return ConvertCurrency(currency, kEuro, true, amount);
}

Currency TD::RoundToCurrency(const QString &currency, Currency amount)
{
    if (currency == kEuro)
        return RoundMoney(amount);
    return RoundDecimals(amount.toLongDouble(),
                         StrToIntLenient(LookupField(QStringLiteral("MOE") + currency, QStringLiteral("Decimais"))));
}

QString TD::FormatAmount(const QString &currency, int decimals, Currency amount)
{
    if (amount.isZero())
        return QString();
    const QString id = QStringLiteral("MOE") + currency;
    const QString symbol = LookupField(id, QStringLiteral("Simbolo"));
    QString prefix;
    QString separator = symbol;
    if (LookupField(id, QStringLiteral("SimboloAntes")) == QLatin1String("T")) {
        prefix = symbol;
        separator = QStringLiteral(",");
    }
    int n = decimals >= 0 ? decimals : StrToIntLenient(LookupField(id, QStringLiteral("Decimais")));
    QString fixed = FloatToFixed(n, amount.toLongDouble());
    if (n == 0) {
        fixed += QStringLiteral(".0");
        n = 1;
    }
    const bool negative = fixed.startsWith(QLatin1Char('-'));
    const QString digits = fixed.mid(negative ? 1 : 0, fixed.size() - n - 1 - (negative ? 1 : 0));
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        const int fromRight = digits.size() - i;
        grouped += digits.at(i);
        if (fromRight > 1 && (fromRight - 1) % 3 == 0)
            grouped += QLatin1Char(' ');
    }
    if (negative)
        grouped.prepend(QLatin1Char('-'));
    return (prefix.isEmpty() ? QString() : prefix + QLatin1Char(' ')) + grouped + separator + fixed.right(n);
}

QString TD::FormatAmountWithCode(const QString &currency, Currency amount)
{
    if (amount.isZero())
        return QString();
    return FormatAmount(currency, -1, amount) + QLatin1Char(' ') + currency;
}

QString TD::FormatMeasures(double m1, double m2, double m3) const
{
    if (m1 + m2 + m3 == 0)
        return QString();
    // FormatFixedComma rounds the whole value before splitting it (1.996 m prints 2,00).
    const auto one = [this](double cm) {
        return PrintInMetres ? FormatFixedComma(1, 2, static_cast<long double>(cm) / 100.0L)
                             : FormatFixedComma(3, 1, cm);
    };
    return one(m1) + QStringLiteral(" x ") + one(m2) + QStringLiteral(" x ") + one(m3);
}

bool TD::IsEmuCurrency(const QString &currency)
{
    return LookupField(QStringLiteral("MOE") + currency, QStringLiteral("UEM")) == QLatin1String("T");
}

// --- VAT ---------------------------------------------------------------------------------------

double TD::VatRateAt(const QString &code, const QDate &date)
{
    // Strict: on the day a rate starts, the previous rate still applies.
    const QVariant value = DB().SelectValue(
        QStringLiteral("SELECT VALOR FROM IVAVAL WHERE SINCE < ? AND PARENT = ? ORDER BY SINCE DESC LIMIT 1"),
        {date, code});
    return value.isValid() ? value.toDouble() : 0.0;
}

void TD::ApplyVatDefaults()
{
    TSqlTable &fac = FACTable();
    if (fac.FieldByName(QStringLiteral("Lancado"))->AsBoolean())
        throw ETDError(QStringLiteral("Erro interno: não pode alterar IVA de documento lançado"));
    if (!IsEditing(fac))
        fac.Edit();
    if (!DocTypeHasVat(fac.FieldByName(QStringLiteral("Tipo"))->AsString()))
        return;
    const QDate date = fac.FieldByName(QStringLiteral("Data"))->AsDate();
    const QString origin = fac.FieldByName(QStringLiteral("Tipo2"))->AsString();
    TField *tipoIva = fac.FieldByName(QStringLiteral("TIPOIVA"));
    TField *ivaPerc = fac.FieldByName(QStringLiteral("IvaPerc"));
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
    if (entity.isEmpty())
        return;
    if (entity.first().value(0).toInt() != 0) {
        tipoIva->SetAsString(QStringLiteral("ISE"));
        ivaPerc->SetAsFloat(0);
    } else {
        tipoIva->SetAsString(QStringLiteral("NOR"));
        ivaPerc->SetAsFloat(VatRateAt(QStringLiteral("NOR"), date));
    }
}

} // namespace tolmar
