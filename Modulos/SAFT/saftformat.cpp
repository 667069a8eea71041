/*
 * Turns amounts, quantities, prices and dates into the text an audit file holds, and document keys
 * into an SQL condition. Quantities and fallback prices go through FormatAmount, so they share its
 * rounding.
 */
#include "saftformat.h"

#include <QStringList>

#include <cmath>

namespace tolmar {

QString FormatAmount(Currency x)
{
    // Currency keeps four decimals: round half away from zero to two, then print the cents.
    const int64_t raw = x.raw();
    // Integer division drops the remainder towards zero, so a negative is rounded as its positive:
    // raw 12350 gives 124 cents, raw -12350 gives -124.
    const int64_t cents = raw >= 0 ? (raw + 50) / 100 : -((-raw + 50) / 100);
    const int64_t whole = cents / 100;
    const int64_t frac = cents % 100;
    QString text = QString::number(whole < 0 ? -whole : whole) + QLatin1Char('.')
                   + QStringLiteral("%1").arg(frac < 0 ? -frac : frac, 2, 10, QLatin1Char('0'));
    // The sign comes from the cents because -0.50 has a whole part of 0, which carries none.
    if (cents < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString FormatQuantity(Currency x)
{
    return FormatAmount(x).remove(QStringLiteral(".00"));
}

QString FormatUnitPrice(Currency quantity, Currency amount, Currency fallback)
{
    if (quantity.isZero())
        return FormatAmount(fallback);
    const long double q = static_cast<long double>(quantity.raw()) / Currency::kScale;
    const long double a = static_cast<long double>(amount.raw()) / Currency::kScale;
    const long double exact = a / q;
    constexpr int kMostDecimals = 10;
    long double scale = 100;
    // For 3 units of 10.00, 3.33 gives 9.99 and fails; 3.333 gives 9.999, off by 0.001, and is
    // taken. At ten decimals the price is taken whatever the difference.
    for (int decimals = 2; decimals <= kMostDecimals; ++decimals, scale *= 10) {
        long double price = std::round(exact * scale) / scale;
        if (price == 0)
            price = 0; // no "-0.00"
        // Strictly inside half a cent: the product rounds to the amount whichever way a reader rounds.
        if (std::fabs(q * price - a) < 0.004999L || decimals == kMostDecimals)
            return QString::number(static_cast<double>(price), 'f', decimals);
    }
    return FormatAmount(fallback);
}

QString FormatSaftDate(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString FormatSaftDateTime(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QString SelectionClause(const QList<qint64> &keys)
{
    if (keys.isEmpty())
        return {};
    QStringList terms;
    terms.reserve(keys.size());
    for (qint64 key : keys)
        terms.append(QStringLiteral("SERIE=") + QString::number(key));
    return QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

} // namespace tolmar
