/*
 * Converts, rounds and formats money by the settings each currency has in the MOE table. Those
 * settings come through Read, which queries the table or, while m_cacheDepth is not zero, answers
 * from m_cache. A rate counts units of the currency per euro, so a conversion between two other
 * currencies passes through EUR. A conversion that cannot be done yields a default Currency, not
 * an exception.
 */
#include "currencybook.h"

#include "ktnumbers.h"
#include "ktstrings.h"
#include "sqlconnection.h"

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
    // units counts steps of the last kept decimal, while fromRaw takes ten-thousandths: 1.2345
    // with n = 3 gives 1235 here, then 12350, which is 1.235.
    for (int i = n; i < 4; ++i)
        units *= 10;
    return Currency::fromRaw(units);
}

} // namespace

CurrencyBook::Row CurrencyBook::Read(const QString &currency) const
{
    if (m_cacheDepth == 0)
        return ReadFromTable(currency);
    const auto it = m_cache.constFind(currency);
    if (it != m_cache.constEnd())
        return it.value();
    const Row row = ReadFromTable(currency);
    // A currency without a row in MOE is cached too, so asking again costs no second query. A rate
    // changed in the table is not seen while its entry stays here.
    m_cache.insert(currency, row);
    return row;
}

CurrencyBook::Row CurrencyBook::ReadFromTable(const QString &currency) const
{
    Row row;
    if (currency.isEmpty()) {
        // A record without a key answers "?" for every field, and "?" is then the symbol.
        row.symbol = QStringLiteral("?");
        return row;
    }
    const QList<QVariantList> rows = m_db.Select(
        QStringLiteral("SELECT Cambio, Decimais, Simbolo, SimboloAntes, UEM FROM MOE WHERE Serie = ?"), {currency});
    if (rows.isEmpty())
        return row;
    const QVariantList &r = rows.first();
    // Rates are read as the program always showed them: fifteen significant digits.
    if (!r.value(0).isNull())
        row.rate = QString::number(r.value(0).toDouble(), 'g', 15).toDouble();
    row.decimals = StrToIntLenient(r.value(1).toString());
    row.symbol = r.value(2).toString();
    row.symbolBefore = BoolFromSql(r.value(3));
    row.emu = BoolFromSql(r.value(4));
    return row;
}

double CurrencyBook::ExchangeRate(const QString &currency) const
{
    return Read(currency).rate;
}

Currency CurrencyBook::Convert(const QString &from, const QString &to, bool round, Currency amount) const
{
    // The amount comes back as it is even when round is true, so ToEuro does not round an amount
    // already in euros.
    if (from == to)
        return amount;
    // Through the euro without rounding; only the end result is rounded, once.
    const auto convert = [this](const QString &a, const QString &b, long double x) -> std::optional<long double> {
        if (a == kEuro) {
            const double rate = ExchangeRate(b);
            if (rate == 0)
                return std::nullopt;
            // With a rate of 200, 3 EUR become 600; the other direction below divides, so 600
            // become 3 EUR again.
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
    // Reached with no result when either leg has a zero rate. The caller gets the same value as
    // for an overflow below, with nothing to tell the cases apart.
    if (!result || !std::isfinite(*result))
        return Currency();
    try {
        if (round)
            return RoundDecimals(*result, Read(to).decimals);
        return Currency(*result);
    } catch (const ECurrencyOverflow &) {
        return Currency();
    }
}

Currency CurrencyBook::ToEuro(const QString &currency, Currency amount) const
{
    return Convert(currency, kEuro, true, amount);
}

Currency CurrencyBook::RoundTo(const QString &currency, Currency amount) const
{
    // The euro is rounded without reading its row, so this works whatever MOE holds for it.
    if (currency == kEuro)
        return RoundMoney(amount);
    return RoundDecimals(amount.toLongDouble(), Read(currency).decimals);
}

QString CurrencyBook::Format(const QString &currency, int decimals, Currency amount) const
{
    if (amount.isZero())
        return QString();
    const Row row = Read(currency);
    QString prefix;
    // Unless the symbol goes in front, it stands where the decimal separator would: with the
    // symbol $, 1234.50 prints as 1 234$50.
    QString separator = row.symbol;
    if (row.symbolBefore) {
        prefix = row.symbol;
        separator = QStringLiteral(",");
    }
    int n = decimals >= 0 ? decimals : row.decimals;
    QString fixed = FloatToFixed(n, amount);
    // The cut below expects a separator and at least one decimal, so a whole number gets a zero
    // decimal: 1234 prints with one 0 after the separator.
    if (n == 0) {
        fixed += QStringLiteral(".0");
        n = 1;
    }
    const bool negative = fixed.startsWith(QLatin1Char('-'));
    // The integer digits alone, without sign, separator or decimals. A sign left in would count as
    // a digit, and -123456 would be grouped as "- 123 456".
    const QString digits = fixed.mid(negative ? 1 : 0, fixed.size() - n - 1 - (negative ? 1 : 0));
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        const int fromRight = digits.size() - i;
        grouped += digits.at(i);
        // A space follows a digit when the number of digits still to come is a multiple of three,
        // but not the last one: 1234567 becomes 1 234 567.
        if (fromRight > 1 && (fromRight - 1) % 3 == 0)
            grouped += QLatin1Char(' ');
    }
    if (negative)
        grouped.prepend(QLatin1Char('-'));
    return (prefix.isEmpty() ? QString() : prefix + QLatin1Char(' ')) + grouped + separator + fixed.right(n);
}

QString CurrencyBook::FormatWithCode(const QString &currency, Currency amount) const
{
    if (amount.isZero())
        return QString();
    return Format(currency, -1, amount) + QLatin1Char(' ') + currency;
}

bool CurrencyBook::IsEmu(const QString &currency) const
{
    return Read(currency).emu;
}

QString FormatMeasuresText(double m1, double m2, double m3, bool inMetres)
{
    // The sum is tested, so one measure other than zero is enough to print all three.
    if (m1 + m2 + m3 == 0)
        return QString();
    // FormatFixedComma rounds the whole value before splitting it (1.996 m prints 2,00).
    const auto one = [inMetres](double cm) {
        return inMetres ? FormatFixedComma(1, 2, static_cast<long double>(cm) / 100.0L) : FormatFixedComma(3, 1, cm);
    };
    return one(m1) + QStringLiteral(" x ") + one(m2) + QStringLiteral(" x ") + one(m3);
}

} // namespace tolmar
