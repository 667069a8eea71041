/*
 * Does money arithmetic on a signed 64-bit count of ten-thousandths. Integer products and
 * quotients are formed in 128 bits, rounded by DivHalfAway and brought back through Narrow, which
 * throws when the result does not fit. Real operands go through long double and RawFromWholeReal,
 * which makes the matching range check. Parsing text is the exception to throwing: it reports
 * failure through a flag and a zero value.
 */
#include "currency.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace tolmar {

namespace {

using Wide = __int128;

constexpr long double kRawLimit = 9223372036854775808.0L; // 2^63

int64_t Narrow(Wide value)
{
    if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
        throw ECurrencyOverflow(QStringLiteral("Currency value out of range"));
    return static_cast<int64_t>(value);
}

// n / d rounded to a whole number half away from zero.
Wide DivHalfAway(Wide n, Wide d)
{
    if (d == 0)
        throw ECurrencyDivByZero(QStringLiteral("Currency division by zero"));
    // Division truncates toward zero, so a remainder of half the divisor or more moves the
    // quotient one step further out. For -15 / 10, q is -1 and r is -5; 2 * 5 reaches 10 and the
    // signs differ, so the result is -2.
    Wide q = n / d;
    const Wide r = n % d;
    const Wide absR = r < 0 ? -r : r;
    const Wide absD = d < 0 ? -d : d;
    if (2 * absR >= absD)
        q += (n < 0) != (d < 0) ? -1 : 1;
    return q;
}

// A real count of ten-thousandths, already rounded to a whole number, as a raw value.
int64_t RawFromWholeReal(long double whole)
{
    // The check comes before the cast because converting an out-of-range real to an integer is
    // undefined. The bounds are uneven because -2^63 fits in the raw value and 2^63 does not.
    if (!std::isfinite(whole) || whole >= kRawLimit || whole < -kRawLimit)
        throw ECurrencyOverflow(QStringLiteral("Currency value out of range"));
    return static_cast<int64_t>(whole);
}

} // namespace

void Currency::throwOverflow()
{
    throw ECurrencyOverflow(QStringLiteral("Currency value out of range"));
}

int64_t Currency::rawFromReal(long double value)
{
    // In the default rounding mode nearbyint sends ties to the even neighbour: 0.03125 is 312.5
    // ten-thousandths and becomes 312.
    return RawFromWholeReal(std::nearbyint(value * kScale));
}

int64_t Currency::mulRaw(int64_t raw, long long factor)
{
    return Narrow(static_cast<Wide>(raw) * factor);
}

int64_t Currency::mulRawReal(int64_t raw, long double factor)
{
    // The raw value already carries the scale, so the factor is applied unscaled. Ties go away
    // from zero here: raw 5 times 0.5 is 2.5 and gives 3.
    return RawFromWholeReal(std::round(static_cast<long double>(raw) * factor));
}

int64_t Currency::divRaw(int64_t raw, long long divisor)
{
    // The wide division matters for the smallest raw value divided by -1: the result, 2^63, exists
    // in 128 bits and Narrow refuses it.
    return Narrow(DivHalfAway(raw, divisor));
}

int64_t Currency::divRawReal(int64_t raw, long double divisor)
{
    // Without this test a zero divisor would yield an infinity or a NaN and be reported as an
    // overflow.
    if (divisor == 0)
        throw ECurrencyDivByZero(QStringLiteral("Currency division by zero"));
    return RawFromWholeReal(std::round(static_cast<long double>(raw) / divisor));
}

Currency operator*(Currency a, Currency b)
{
    // Both raws carry the scale, so their product carries it twice and one division removes the
    // extra: 1.5 * 2.25 is 15000 * 22500 / 10000 = 33750, or 3.3750.
    return Currency::fromRaw(Narrow(DivHalfAway(static_cast<Wide>(a.m_raw) * b.m_raw, Currency::kScale)));
}

Currency operator/(Currency a, Currency b)
{
    // Scaling the dividend first keeps four decimals: 1 / 3 is 100000000 / 30000, rounded to 3333,
    // or 0.3333.
    return Currency::fromRaw(Narrow(DivHalfAway(static_cast<Wide>(a.m_raw) * Currency::kScale, b.m_raw)));
}

Currency &Currency::operator+=(Currency other)
{
    if (__builtin_add_overflow(m_raw, other.m_raw, &m_raw))
        throwOverflow();
    return *this;
}

Currency &Currency::operator-=(Currency other)
{
    if (__builtin_sub_overflow(m_raw, other.m_raw, &m_raw))
        throwOverflow();
    return *this;
}

Currency Currency::operator-() const
{
    // Going through the checked subtraction makes the smallest raw value throw, as its negation
    // does not fit; abs inherits this.
    return Currency() - *this;
}

Currency Currency::abs() const
{
    return m_raw < 0 ? -*this : *this;
}

long double Currency::toLongDouble() const
{
    // Every 64-bit integer is exact in the 64-bit mantissa: one rounding, in the division.
    return static_cast<long double>(m_raw) / kScale;
}

double Currency::toDouble() const
{
    // Within 2^53 the raw value is exact in a double, so one correctly rounded division.
    constexpr int64_t exactLimit = int64_t(1) << 53;
    if (m_raw <= exactLimit && m_raw >= -exactLimit)
        return static_cast<double>(m_raw) / kScale;
    return static_cast<double>(toLongDouble());
}

QString Currency::toString() const
{
    const bool negative = m_raw < 0;
    // Negating as unsigned gives the smallest raw value its magnitude of 2^63 without signed
    // overflow.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(m_raw) : static_cast<uint64_t>(m_raw);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / kScale) + QLatin1Char('.')
           + QString::number(magnitude % kScale).rightJustified(4, QLatin1Char('0'));
}

Currency Currency::fromString(const QString &text, bool *ok)
{
    if (ok)
        *ok = false;
    const QString t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    Wide magnitude = 0; // in ten-thousandths
    int fractionDigits = -1; // -1 until the decimal point
    bool roundUp = false;
    bool anyDigit = false;
    // One more than the largest raw value, since that magnitude is valid after a minus sign. The
    // final range test settles the sign.
    const Wide limit = static_cast<Wide>(std::numeric_limits<int64_t>::max()) + 1;
    for (; i < n; ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (fractionDigits >= 0)
                return Currency();
            fractionDigits = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return Currency();
        anyDigit = true;
        const int digit = c.unicode() - '0';
        if (fractionDigits < 0) {
            magnitude = magnitude * 10 + digit;
            if (magnitude > limit) // already out of range; stops long digit runs early
                return Currency();
        } else if (fractionDigits < 4) {
            magnitude = magnitude * 10 + digit;
            ++fractionDigits;
        } else if (fractionDigits == 4) {
            // The fifth decimal alone decides the rounding; later ones must still be digits but
            // are dropped. "1.23456" collects 12345, then rounds up to 12346.
            roundUp = digit >= 5;
            ++fractionDigits;
        }
    }
    if (!anyDigit)
        return Currency();
    // Pads to ten-thousandths: "1.5" has collected 15 with one decimal, so three passes make
    // 15000.
    for (int k = fractionDigits < 0 ? 0 : fractionDigits; k < 4; ++k)
        magnitude *= 10;
    if (roundUp)
        ++magnitude;
    if (negative)
        magnitude = -magnitude;
    if (magnitude > std::numeric_limits<int64_t>::max() || magnitude < std::numeric_limits<int64_t>::min())
        return Currency();
    if (ok)
        *ok = true;
    return fromRaw(static_cast<int64_t>(magnitude));
}

Currency RoundTo(Currency value, int decimals)
{
    if (decimals >= 4)
        return value;
    static constexpr int64_t factors[] = {10000, 1000, 100, 10};
    const int64_t factor = factors[decimals < 0 ? 0 : decimals];
    // With two decimals the factor is 100: raw 12350 gives 123.5, rounded to 124, then 12400.
    // Multiplying before Narrow lets a value rounded past the range throw.
    return Currency::fromRaw(Narrow(DivHalfAway(value.raw(), factor) * factor));
}

std::ostream &operator<<(std::ostream &out, Currency value)
{
    return out << value.toString().toStdString();
}

} // namespace tolmar
