#include "ktstrings.h"

#include <limits>

namespace tolmar {

namespace {

template <typename Int>
Int LenientRead(const QString &text)
{
    using Wide = unsigned long long;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Negative numbers may reach one past the positive maximum.
    const Wide limit = static_cast<Wide>(std::numeric_limits<Int>::max()) + (negative ? 1 : 0);
    Wide value = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        int digit = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (base == 16 && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        if (digit < 0 || digit >= base)
            break;
        const Wide next = value * base + digit;
        if (next > limit)
            break;
        value = next;
    }
    if (i < n) // stopped early: the digits so far, without the sign
        return static_cast<Int>(value > static_cast<Wide>(std::numeric_limits<Int>::max()) ? 0 : value);
    if (negative)
        return value == static_cast<Wide>(std::numeric_limits<Int>::max()) + 1 ? std::numeric_limits<Int>::min()
                                                                                : -static_cast<Int>(value);
    return static_cast<Int>(value);
}

} // namespace

int32_t StrToIntLenient(const QString &text)
{
    return LenientRead<int32_t>(text);
}

int64_t StrToInt64Lenient(const QString &text)
{
    return LenientRead<int64_t>(text);
}

} // namespace tolmar
