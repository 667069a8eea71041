#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

namespace tolmar {

// Text helpers shared by the whole program. SQL text, stored settings and file names are built
// with them, so their outputs are exact and must not drift.

// The text as an SQL string literal: cut to its first maxLen characters when maxLen > 0, every "'"
// doubled, wrapped in "'". The cut comes before the doubling: ("O'Neil", 3) gives 'O''N'.
QString SQLQuote(const QString &text, int maxLen = 0);

// The date as an SQL literal 'YYYY/MM/DD' (a literal slash whatever the locale). A null date is
// the day-zero date 1899-12-30, as everywhere in the date helpers.
QString SQLDate(const QDate &date);

// The same as 'YYYY-MM-DD'.
QString SQLDateISO(const QDate &date);

// Every occurrence of find replaced, left to right and case-sensitively; text produced by a
// replacement is not searched again ("aaa", "aa", "b" gives "ba"). An empty find changes nothing.
QString ReplaceAll(const QString &text, const QString &find, const QString &replacement);

// "<" -> "&lt;", ">" -> "&gt;", CR -> "<br>". "&" is left as it is: callers pass texts that may
// already hold entities.
QString HtmlEscape(const QString &text);

// Names as people write them: the text lower-cased, then in every word (words end at blanks, "-"
// and ":") of two or more characters the first letter upper-cased, except "de" and "of". The
// currency codes EUR, GBP, USD, ZAR and PLN stay upper case. "joão DE silva-santos" gives
// "João de Silva-Santos".
QString ProperCase(const QString &text);

// Reads a whole number the lenient way settings and old data need: blanks, an optional sign, then
// decimal digits or hexadecimal after "$", "x", "X", "0x" or "0X". When the whole text is read the
// number is returned with its sign; at the first foreign character, or when the value would leave
// the 32-bit range, the digits read so far are returned without the sign. Never fails ("" -> 0).
int32_t StrToIntLenient(const QString &text);

// The strict reading of a whole number in the same syntax: true only when the whole text is a
// number in range (hexadecimal may use all 32 bits, as colour numbers do).
bool TryStrToInt(const QString &text, int32_t &value);

// The same rule over the 64-bit range (object handles are kept in settings as 64-bit numbers).
int64_t StrToInt64Lenient(const QString &text);

// The number right-aligned in width characters with zeros in front. A negative number keeps its
// "-" after the zeros (-5 in width 3 gives "0-5"); a longer number is not cut.
QString IntToStrZero(int64_t number, int width);

// Folder names of the Windows form kept by settings and data files: the first two characters are
// kept (a drive "C:" or the two backslashes of a network path), every pair of backslashes after
// them becomes one (one pass), and a backslash is appended when missing. "" gives "\".
QString NormalizeFolder(const QString &path);

// The same for native paths: runs of "/" collapse to one and a "/" is appended when missing.
// The empty text stays empty (it must never turn into the root folder).
QString NormalizeFolderNative(const QString &path);

} // namespace tolmar
