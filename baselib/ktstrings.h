#pragma once

#include <QString>
#include <cstdint>

namespace tolmar {

// Reads a whole number the lenient way settings and old data need: blanks, an optional sign, then
// decimal digits or hexadecimal after "$", "x", "X", "0x" or "0X". When the whole text is read the
// number is returned with its sign; at the first foreign character, or when the value would leave
// the 32-bit range, the digits read so far are returned without the sign. Never fails ("" -> 0).
int32_t StrToIntLenient(const QString &text);

// The same rule over the 64-bit range (object handles are kept in settings as 64-bit numbers).
int64_t StrToInt64Lenient(const QString &text);

} // namespace tolmar
