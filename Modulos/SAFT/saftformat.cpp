#include "saftformat.h"

#include <QStringList>

namespace tolmar {

QString FormatAmount(Currency x)
{
    // Currency keeps four decimals: round half away from zero to two, then print the cents.
    const int64_t raw = x.raw();
    const int64_t cents = raw >= 0 ? (raw + 50) / 100 : -((-raw + 50) / 100);
    const int64_t whole = cents / 100;
    const int64_t frac = cents % 100;
    QString text = QString::number(whole < 0 ? -whole : whole) + QLatin1Char('.')
                   + QStringLiteral("%1").arg(frac < 0 ? -frac : frac, 2, 10, QLatin1Char('0'));
    if (cents < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString FormatQuantity(Currency x)
{
    return FormatAmount(x).remove(QStringLiteral(".00"));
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
