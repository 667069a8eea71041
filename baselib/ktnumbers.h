#pragma once

#include "currency.h"

#include <QString>
#include <cstdint>

class QVariant;

namespace tolmar {

// Number and money helpers. Reals are long double (the 80-bit extended precision the program's
// amounts were always computed in). Texts of reals are written the way the program always wrote
// them: the value to 18 significant digits, then rounded half away from zero at the wanted
// decimal, so 0.125 with two decimals reads 0.13 and 2.675 (stored just below) reads 2.67.

// Truncated value plus the truncated double of the fraction: half away from zero (2.5 -> 3,
// -2.5 -> -3, 2.49 -> 2). The result must fit in 64 bits, else ECurrencyOverflow.
int64_t RoundHalfUp(long double x);

// Money rounded to cents, half away from zero. The real is first multiplied by 100 and rounded to
// four decimals (ties to even), which absorbs binary representation errors: 1.005, stored just
// below, gives 1.01; 2.675 gives 2.68; -0.125 gives -0.13.
Currency RoundMoney(long double x);
// The same for money, exactly.
Currency RoundMoney(Currency x);

// Fixed notation with decimals decimals; Portuguese style writes "," as decimal point and "." as
// group separator, the other style "." and a blank. Groups of three digits are separated leftwards
// from the decimal point, never before the first digit or after a leading "-". Zero gives "".
QString FormatNumber(int decimals, bool portuguese, long double x);
QString FormatNumber(int decimals, bool portuguese, Currency x);

// FormatNumber with 2 decimals in the non-Portuguese style ("0.00" for zero), then a blank and the
// unit when one is given.
QString FormatAmountUnit(const QString &unit, Currency money);
// The same in the Portuguese style the program shows amounts in ("1.234,50 EUR", "0,00").
QString FormatAmountUnit(const QString &unit, Currency money, bool portuguese);

// FormatNumber with 2 decimals in the non-Portuguese style, then "%". Zero gives "".
QString FormatPercent(Currency money);
// The same in the Portuguese style ("10,00%").
QString FormatPercent(Currency money, bool portuguese);

// Fixed-width fields: the value rounded to decimals decimals, its integer digits left-padded with
// "0" to width digits, then "," and the decimals (none, and no ",", when decimals is 0). A negative
// value has "-" in front of the padded digits. Zero gives "".
QString FormatFixedComma(int width, int decimals, long double x);

// Fixed notation with "." and exactly decimals decimals, no grouping (zero included).
QString FloatToFixed(int decimals, long double x);
// The same for money, from its exact digits.
QString FloatToFixed(int decimals, Currency x);

// The display mask of a grid column: "0" plus "." and decimals zeros, plus a blank and the suffix
// when given, as ",<that>;-,<that>" (2 and "€" give ",0.00 €;-,0.00 €"); "," asks for grouping.
QString MakeDisplayFormat(int decimals, const QString &suffix);

// "<n> Bytes" below 1024, else KB, MB or GB (each step divides by 1024 and rounds to four
// decimals) shown with FormatAmountUnit: 1536 gives "1.50 KB".
QString FormatByteSize(int64_t bytes);

// The value divided by 1024, count times.
long double DivPow1024(int64_t value, int count);

// Whether the value holds a plain number (any integer or floating type; not a boolean, not money).
bool IsPlainNumber(const QVariant &value);

} // namespace tolmar
