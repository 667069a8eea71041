#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace tolmar {

// Date helpers. Dates are QDate; date-times are wall-clock readings held as local-time QDateTime.
// Day numbers count whole days since 1899-12-30, the program's day zero: stored settings and
// package headers keep dates that way. A null QDate stands for day zero wherever a date is turned
// into a number or a text (so it formats as 1899-12-30), as a zero date does in older data.

// Day zero for a null date, else the date itself.
QDate DateOrDayZero(const QDate &date);

// Whole days since 1899-12-30 (negative before it); a null date gives 0.
int DateToDayNumber(const QDate &date);
QDate DayNumberToDate(int dayNumber);

// Days since 1899-12-30 with the time of day as the fraction, read from the date-time's own
// wall clock. Before day zero the fraction counts forward from the day (-1.25 is 1899-12-29 06:00).
// An invalid date-time gives 0.
double DateTimeToDouble(const QDateTime &dateTime);
// The inverse, to the nearest millisecond, as a local-time date-time.
QDateTime DoubleToDateTime(double value);

// "yyyymmdd".
QString DateToYYYYMMDD(const QDate &date);
// "yyyy/mm/dd": the program always writes "/" between the parts.
QString DateToYMDSlash(const QDate &date);
// "ddd yyyy/mm/dd hh:nn:ss" with the system locale's short day name.
QString FormatDateTimeLong(const QDateTime &dateTime);

// A period code: a letter followed by YYYY, MM and, for days, DD. "D": that day; "M": that month;
// "Q": quarter MM (1 to 4); "S": half-year MM (1 or 2); "Y": the year. Any other letter, or a date
// that does not exist, gives false and null dates.
bool PeriodCodeToRange(const QString &code, QDate &first, QDate &last);

// "/Date(<seconds>[+-zone])/" as sent by JSON services, read as seconds since 1970-01-01 UTC and
// converted with UnixToLocalDateTime. The number is read as a 32-bit whole number that stops when
// it would overflow, so a millisecond count up to 2038 reads as its first ten digits, the seconds.
QDateTime JsonDateToDateTime(const QString &text);

// 1970-01-01 plus the seconds. Unless utc is set, the time zone's standard offset is added first,
// without daylight saving (the program always did so; summer readings are an hour behind).
QDateTime UnixToDateTime(int64_t seconds, bool utc);
QDateTime UnixToLocalDateTime(int64_t seconds);

int MonthOfDate(const QDate &date);
int YearOfDate(const QDate &date);
// Gregorian: divisible by 4, and not by 100 unless by 400.
bool IsLeap(int year);
// Days of the month; 0 for a month outside 1..12.
int DaysInMonthOf(int year, int month);

// The process-wide short date format. Letters Y, M and D in either case: "yy" or "yyyy";
// "m"/"mm" (number), "mmm"/"mmmm" (short/long month name); "d"/"dd", "ddd"/"dddd" (short/long day
// name, system locale). Quoted text and other characters stand as written. The program sets
// "YYYY/MM/DD" at start-up, which is also the default.
void SetShortDateFormat(const QString &format);
QString ShortDateFormat();
QString FormatShortDate(const QDate &date);
// The same with an explicit format.
QString FormatDateWith(const QString &format, const QDate &date);

} // namespace tolmar
