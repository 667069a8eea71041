/*
 * Rounds reals and money and turns them into text. For text, DecimalOf takes a value apart into a
 * digit string and a power of ten, Fixed rounds and splits those digits, and Grouped, PlainFixed
 * or FormatFixedComma adds sign and separators, so the rounding works on decimal digits and not in
 * binary. Infinities and NaN must be caught with SpecialText before DecimalOf sees them.
 * RoundHalfUp and RoundMoney calculate instead, and throw ECurrencyOverflow when the result does
 * not fit. Nothing is kept between calls.
 */
#include "ktnumbers.h"

#include <QVariant>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolmar {

namespace {

// A value as decimal digits: magnitude = digits x 10^exponent.
struct Decimal
{
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Prints the value in scientific notation and drops the point, so the 18 digits read as one whole
// number; that is why 17 is taken off the printed exponent. 0.125 prints as
// 1.25000000000000000e-01 and gives digits 125000000000000000 with exponent -18. The value must be
// finite.
Decimal DecimalOf(long double x)
{
    // 18 significant digits, the precision extended reals were always written with.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17Le", x);
    Decimal d;
    const char *p = buffer;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.')
            d.digits += *p;
    }
    d.exponent = (*p == 'e' ? std::atoi(p + 1) : 0) - 17;
    return d;
}

Decimal DecimalOf(Currency x)
{
    const int64_t raw = x.raw();
    Decimal d;
    d.negative = raw < 0;
    // The magnitude is taken in unsigned arithmetic because negating the smallest int64_t would
    // overflow.
    d.digits = std::to_string(raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw));
    d.exponent = -4;
    return d;
}

// The value rounded half away from zero to decimals places, split at the decimal point.
struct FixedParts
{
    bool negative = false; // false when the rounded value is zero
    QString integer;       // at least one digit
    QString fraction;      // exactly decimals digits
};

// Works on the digit string alone. Money 9.995 with two decimals has digits 99950 and exponent -4,
// so shift is -2 and keep is 3: "999" is kept, the next digit 5 rounds up, the carry runs through
// all three nines and "1000" splits into 10 and 00.
FixedParts Fixed(const Decimal &d, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    // whole = the value times 10^decimals, rounded: its last `decimals` digits are the fraction.
    std::string whole;
    const long shift = static_cast<long>(d.exponent) + decimals;
    if (shift >= 0) {
        whole = d.digits + std::string(static_cast<size_t>(shift), '0');
    } else {
        const long keep = static_cast<long>(d.digits.size()) + shift;
        // With keep at 0 no digit is kept, but the first one can still round up to 1 (0.5 with no
        // decimals). Below 0 the value is under a tenth of the last place and becomes zero.
        if (keep >= 0) {
            whole = d.digits.substr(0, static_cast<size_t>(keep));
            if (d.digits[static_cast<size_t>(keep)] >= '5') {
                long i = keep - 1;
                for (; i >= 0 && whole[static_cast<size_t>(i)] == '9'; --i)
                    whole[static_cast<size_t>(i)] = '0';
                if (i >= 0)
                    ++whole[static_cast<size_t>(i)];
                else
                    whole.insert(whole.begin(), '1');
            }
        }
    }
    // Zero ends up as an empty string here, which is how the sign is dropped: -0.001 with two
    // decimals reads 0.00, not -0.00.
    const size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? std::string() : whole.substr(firstNonZero);

    FixedParts parts;
    parts.negative = d.negative && !whole.empty();
    // Pads so that at least one integer digit is left of the split: 0.05 with two decimals arrives
    // as "5" and becomes "005", that is 0 and 05.
    if (whole.size() < static_cast<size_t>(decimals) + 1)
        whole.insert(0, static_cast<size_t>(decimals) + 1 - whole.size(), '0');
    const size_t split = whole.size() - static_cast<size_t>(decimals);
    parts.integer = QString::fromLatin1(whole.data(), static_cast<qsizetype>(split));
    parts.fraction = QString::fromLatin1(whole.data() + split, decimals);
    return parts;
}

// Infinities and NaN have no digits; they read as the program always showed them. Empty for a
// finite value.
QString SpecialText(long double x)
{
    if (std::isnan(x))
        return QStringLiteral("NAN");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return QString();
}

QString Grouped(const FixedParts &parts, bool portuguese)
{
    const QChar point = portuguese ? QLatin1Char(',') : QLatin1Char('.');
    const QChar group = portuguese ? QLatin1Char('.') : QLatin1Char(' ');
    QString out;
    if (parts.negative)
        out += QLatin1Char('-');
    const qsizetype n = parts.integer.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes in where the digits still to come are a multiple of three: 1234567 gets
        // one before the 2 (six left) and one before the 5 (three left). The i > 0 test keeps it
        // off the front.
        if (i > 0 && (n - i) % 3 == 0)
            out += group;
        out += parts.integer.at(i);
    }
    if (!parts.fraction.isEmpty())
        out += point + parts.fraction;
    return out;
}

QString PlainFixed(const FixedParts &parts)
{
    QString out = parts.negative ? QStringLiteral("-") : QString();
    out += parts.integer;
    if (!parts.fraction.isEmpty())
        out += QLatin1Char('.') + parts.fraction;
    return out;
}

long double RoundTo4(long double x)
{
    // nearbyint follows the current rounding mode, which by default sends ties to even.
    return std::nearbyint(x * 10000) / 10000;
}

} // namespace

int64_t RoundHalfUp(long double x)
{
    const long double whole = std::trunc(x);
    const long double result = whole + std::trunc((x - whole) * 2);
    // Written as a negated range test so that NaN, which fails both comparisons, throws as well.
    // The upper bound is exclusive because 2^63 itself does not fit.
    if (!(result >= -9223372036854775808.0L && result < 9223372036854775808.0L))
        throw ECurrencyOverflow(QStringLiteral("Whole number out of range"));
    return static_cast<int64_t>(result);
}

Currency RoundMoney(long double x)
{
    if (x == 0)
        return Currency();
    // For 1.005 the product is a hair under 1005000; nearbyint makes it exactly that, cents
    // becomes 100.5 and RoundHalfUp gives 101.
    const long double cents = std::nearbyint(x * 100 * 10000) / 10000;
    const int64_t whole = RoundHalfUp(cents);
    // A raw Currency counts ten-thousandths, so cents are multiplied by 100 below; the limit is
    // tested first because the product could overflow.
    if (whole > INT64_MAX / 100 || whole < INT64_MIN / 100)
        throw ECurrencyOverflow(QStringLiteral("Currency value out of range"));
    return Currency::fromRaw(whole * 100);
}

Currency RoundMoney(Currency x)
{
    return RoundTo(x, 2);
}

QString FormatNumber(int decimals, bool portuguese, long double x)
{
    // Only an exact zero is blank. A value that merely rounds to zero, such as 0.001 with two
    // decimals, still reads 0.00.
    if (x == 0)
        return QString();
    if (const QString special = SpecialText(x); !special.isEmpty())
        return special;
    return Grouped(Fixed(DecimalOf(x), decimals), portuguese);
}

QString FormatNumber(int decimals, bool portuguese, Currency x)
{
    if (x.isZero())
        return QString();
    return Grouped(Fixed(DecimalOf(x), decimals), portuguese);
}

QString FormatAmountUnit(const QString &unit, Currency money)
{
    return FormatAmountUnit(unit, money, false);
}

QString FormatAmountUnit(const QString &unit, Currency money, bool portuguese)
{
    // Zero needs its own text because FormatNumber returns an empty string for it.
    QString text = money.isZero() ? (portuguese ? QStringLiteral("0,00") : QStringLiteral("0.00"))
                                  : FormatNumber(2, portuguese, money);
    if (!unit.isEmpty())
        text += QLatin1Char(' ') + unit;
    return text;
}

QString FormatPercent(Currency money)
{
    return FormatPercent(money, false);
}

QString FormatPercent(Currency money, bool portuguese)
{
    // Without this test zero would show as a lone "%".
    if (money.isZero())
        return QString();
    return FormatNumber(2, portuguese, money) + QLatin1Char('%');
}

QString FormatFixedComma(int width, int decimals, long double x)
{
    if (x == 0)
        return QString();
    if (const QString special = SpecialText(x); !special.isEmpty())
        return special;
    const FixedParts parts = Fixed(DecimalOf(x), decimals);
    QString out = parts.negative ? QStringLiteral("-") : QString();
    // The width counts integer digits only, without sign or decimals: -12.5 with width 5 and two
    // decimals gives -00012,50. Longer numbers are not cut.
    out += parts.integer.rightJustified(width, QLatin1Char('0'));
    if (!parts.fraction.isEmpty())
        out += QLatin1Char(',') + parts.fraction;
    return out;
}

QString FloatToFixed(int decimals, long double x)
{
    if (const QString special = SpecialText(x); !special.isEmpty())
        return special;
    return PlainFixed(Fixed(DecimalOf(x), decimals));
}

QString FloatToFixed(int decimals, Currency x)
{
    return PlainFixed(Fixed(DecimalOf(x), decimals));
}

QString MakeDisplayFormat(int decimals, const QString &suffix)
{
    QString mask = QStringLiteral("0");
    if (decimals > 0)
        mask += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    if (!suffix.isEmpty())
        mask += QLatin1Char(' ') + suffix;
    return QLatin1Char(',') + mask + QStringLiteral(";-,") + mask;
}

QString FormatByteSize(int64_t bytes)
{
    // Negative counts also end here and are shown in bytes.
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" Bytes");
    long double value = RoundTo4(bytes / 1024.0L);
    QString unit = QStringLiteral("KB");
    if (value >= 1024) {
        value = RoundTo4(value / 1024);
        unit = QStringLiteral("MB");
    }
    // Tests the value already rounded to four decimals: 1073741823 bytes come to 1024.0000 MB and
    // so move on to 1.00 GB. GB is the last unit, so larger sizes just grow in it.
    if (value >= 1024) {
        value = RoundTo4(value / 1024);
        unit = QStringLiteral("GB");
    }
    return FormatAmountUnit(unit, Currency(value));
}

long double DivPow1024(int64_t value, int count)
{
    long double result = value;
    for (int i = 0; i < count; ++i)
        result /= 1024;
    return result;
}

bool IsPlainNumber(const QVariant &value)
{
    // Looks at the stored type, not at whether the value could be converted: a string of digits
    // gives false, and so do the character types.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace tolmar
