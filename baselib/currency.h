#pragma once

#include "ktexception.h"
#include <QMetaType>

#include <QString>
#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

namespace tolmar {

// A money value or a result that would not fit in Currency's range.
TOLMAR_DECLARE_EXCEPTION(ECurrencyOverflow, Exception)
// A Currency divided by zero.
TOLMAR_DECLARE_EXCEPTION(ECurrencyDivByZero, Exception)

// Money: a signed 64-bit count of ten-thousandths (four fixed decimals). Sums and differences are
// exact; products and quotients are rounded to four decimals half away from zero, in integer
// arithmetic wherever both sides are exact. Results outside the range throw ECurrencyOverflow.
class Currency
{
public:
    static constexpr int64_t kScale = 10000;

    constexpr Currency() = default;

    // Whole units: Currency(5) is 5.0000.
    template <std::integral Int>
        requires(!std::same_as<Int, bool>)
    explicit Currency(Int units) : m_raw(checkedUnits(units))
    {
    }

    // The nearest ten-thousandth, ties to even, as a real assigned to money always was.
    template <std::floating_point Real>
    explicit Currency(Real value) : m_raw(rawFromReal(static_cast<long double>(value)))
    {
    }

    static constexpr Currency fromRaw(int64_t raw)
    {
        Currency c;
        c.m_raw = raw;
        return c;
    }

    // "123.45", "-0.5", "+7", "1,25" ("," is read as the decimal point too), blanks around allowed.
    // More than four decimals are rounded half away from zero. Anything else, or a value out of
    // range, gives zero and *ok false.
    static Currency fromString(const QString &text, bool *ok = nullptr);

    constexpr int64_t raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }
    long double toLongDouble() const;
    double toDouble() const;
    // Four decimals and a "." whatever the locale: "-1234.5000".
    QString toString() const;

    Currency operator-() const;
    Currency abs() const;

    Currency &operator+=(Currency other);
    Currency &operator-=(Currency other);
    Currency &operator*=(Currency other) { return *this = *this * other; }
    Currency &operator/=(Currency other) { return *this = *this / other; }
    template <typename Number>
    Currency &operator*=(Number n) { return *this = *this * n; }
    template <typename Number>
    Currency &operator/=(Number n) { return *this = *this / n; }

    friend Currency operator+(Currency a, Currency b) { return a += b; }
    friend Currency operator-(Currency a, Currency b) { return a -= b; }
    friend Currency operator*(Currency a, Currency b);
    friend Currency operator/(Currency a, Currency b);

    template <std::integral Int>
    friend Currency operator*(Currency a, Int n)
    {
        if (!fitsLongLong(n))
            return a * static_cast<long double>(n);
        return fromRaw(mulRaw(a.m_raw, static_cast<long long>(n)));
    }
    template <std::integral Int>
    friend Currency operator*(Int n, Currency a) { return a * n; }
    template <std::floating_point Real>
    friend Currency operator*(Currency a, Real x) { return fromRaw(mulRawReal(a.m_raw, static_cast<long double>(x))); }
    template <std::floating_point Real>
    friend Currency operator*(Real x, Currency a) { return a * x; }

    template <std::integral Int>
    friend Currency operator/(Currency a, Int n)
    {
        if (!fitsLongLong(n))
            return a / static_cast<long double>(n);
        return fromRaw(divRaw(a.m_raw, static_cast<long long>(n)));
    }
    template <std::floating_point Real>
    friend Currency operator/(Currency a, Real x) { return fromRaw(divRawReal(a.m_raw, static_cast<long double>(x))); }

    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    template <std::integral Int>
    static constexpr bool fitsLongLong(Int n)
    {
        if constexpr (std::is_unsigned_v<Int>)
            return static_cast<unsigned long long>(n) <= static_cast<unsigned long long>(INT64_MAX);
        else
            return true;
    }

    template <std::integral Int>
    static int64_t checkedUnits(Int units)
    {
        if (!fitsLongLong(units))
            throwOverflow();
        return mulRaw(kScale, static_cast<long long>(units));
    }

    [[noreturn]] static void throwOverflow();
    static int64_t rawFromReal(long double value);
    static int64_t mulRaw(int64_t raw, long long factor);
    static int64_t mulRawReal(int64_t raw, long double factor);
    static int64_t divRaw(int64_t raw, long long divisor);
    static int64_t divRawReal(int64_t raw, long double divisor);

    int64_t m_raw = 0;
};

// The value rounded to decimals places (0 to 4; others are clamped), half away from zero.
Currency RoundTo(Currency value, int decimals);

// Test and log output: the toString() form.
std::ostream &operator<<(std::ostream &out, Currency value);

} // namespace tolmar

// Money travels in QVariants (record buffers, bound values) as itself, never as a double.
Q_DECLARE_METATYPE(tolmar::Currency)
