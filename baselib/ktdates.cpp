/*
 * Converts dates to and from day numbers, fractional day counts, Unix seconds, period codes and
 * text. The date texts are all built by FormatDateWith, which swaps a null date for day zero
 * before it reads any part. Functions that turn a number into a date-time work out the date and
 * the time of day first, then leave LocalWallClock to join them. The one piece of shared mutable
 * state is the short date format, read and written under its mutex.
 */
#include "ktdates.h"

#include "ktstrings.h"

#include <QLocale>
#include <QMutex>
#include <QTimeZone>

#include <cmath>

namespace tolmar {

namespace {

constexpr qint64 kMsecsPerDay = 86400000;

QDate DayZero()
{
    return QDate(1899, 12, 30);
}

// The wall-clock reading as a local-time date-time. A reading inside a daylight-saving gap has no
// local-time form in Qt (it would be invalid), so it keeps its reading at the zone's standard offset.
QDateTime LocalWallClock(const QDate &date, const QTime &time)
{
    QDateTime result(date, time, Qt::LocalTime);
    if (result.isValid())
        return result;
    // The reading is labelled UTC just to have a valid instant at which to ask the zone for its
    // standard offset.
    const int offset = QTimeZone::systemTimeZone().standardTimeOffset(QDateTime(date, time, Qt::UTC));
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

QString TwoDigits(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// A run of digits at pos (count characters), or -1 when the text is too short or holds a non-digit.
int DigitsAt(const QString &text, qsizetype pos, qsizetype count)
{
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Guards g_shortDateFormat. The getter returns a copy made while the lock is held, so formatting
// itself runs unlocked.
QMutex g_formatMutex;
QString g_shortDateFormat = QStringLiteral("YYYY/MM/DD");

} // namespace

QDate DateOrDayZero(const QDate &date)
{
    return date.isValid() ? date : DayZero();
}

int DateToDayNumber(const QDate &date)
{
    return date.isValid() ? static_cast<int>(DayZero().daysTo(date)) : 0;
}

QDate DayNumberToDate(int dayNumber)
{
    return DayZero().addDays(dayNumber);
}

double DateTimeToDouble(const QDateTime &dateTime)
{
    if (!dateTime.date().isValid())
        return 0;
    const double days = DateToDayNumber(dateTime.date());
    const QTime time = dateTime.time();
    const double fraction = time.isValid() ? static_cast<double>(time.msecsSinceStartOfDay()) / kMsecsPerDay : 0.0;
    // The fraction moves away from zero so that truncation still finds the day: 1899-12-29 06:00
    // is -1 - 0.25 = -1.25, while adding would give -0.75, which truncates to day 0.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DoubleToDateTime(double value)
{
    // Refuses NaN and infinities, and keeps the whole part within int for the cast below.
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return QDateTime();
    const double whole = std::trunc(value);
    // The absolute value drops the sign of the fraction: -1.25 gives day -1 and 21600000 ms, which
    // is 06:00. It also means that -0.25 and 0.25 both read as 06:00 on day zero.
    qint64 msecs = std::llround(std::fabs(value - whole) * kMsecsPerDay);
    QDate date = DayNumberToDate(static_cast<int>(whole));
    // Rounding can reach a full day: a fraction of 0.999999999999 becomes 86400000 ms, which QTime
    // cannot hold, so it turns into midnight of the next day.
    if (msecs >= kMsecsPerDay) {
        msecs = 0;
        date = date.addDays(1);
    }
    return LocalWallClock(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

QString DateToYYYYMMDD(const QDate &date)
{
    return FormatDateWith(QStringLiteral("yyyymmdd"), date);
}

QString DateToYMDSlash(const QDate &date)
{
    return FormatDateWith(QStringLiteral("yyyy/mm/dd"), date);
}

QString FormatDateTimeLong(const QDateTime &dateTime)
{
    const QTime time = dateTime.time().isValid() ? dateTime.time() : QTime(0, 0);
    return FormatDateWith(QStringLiteral("ddd yyyy/mm/dd "), dateTime.date())
           + QString::asprintf("%02d:%02d:%02d", time.hour(), time.minute(), time.second());
}

bool PeriodCodeToRange(const QString &code, QDate &first, QDate &last)
{
    // Cleared first so that every early return leaves both outputs null; they are set again only
    // once both ends have proved valid.
    first = QDate();
    last = QDate();
    if (code.isEmpty())
        return false;
    const int year = DigitsAt(code, 1, 4);
    if (year < 1)
        return false;
    const char kind = code.at(0).toLatin1();
    QDate from;
    QDate to;
    if (kind == 'Y') {
        from = QDate(year, 1, 1);
        to = QDate(year, 12, 31);
    } else {
        const int mm = DigitsAt(code, 5, 2);
        if (mm < 0)
            return false;
        int firstMonth = 0;
        int lastMonth = 0;
        switch (kind) {
        case 'D': {
            const int dd = DigitsAt(code, 7, 2);
            if (dd < 0)
                return false;
            from = to = QDate(year, mm, dd);
            break;
        }
        case 'M':
            firstMonth = lastMonth = mm;
            break;
        case 'Q':
            // Q202403 gives months 7 to 9, so 2024-07-01 to 2024-09-30.
            firstMonth = 3 * mm - 2;
            lastMonth = 3 * mm;
            break;
        case 'S':
            firstMonth = 6 * mm - 5;
            lastMonth = 6 * mm;
            break;
        default:
            return false;
        }
        if (kind != 'D') {
            from = QDate(year, firstMonth, 1);
            // A quarter or half-year out of range needs no check of its own: Q202405 gives months
            // 13 to 15, DaysInMonthOf returns 0, and both dates are invalid and refused below.
            to = QDate(year, lastMonth, DaysInMonthOf(year, lastMonth));
        }
    }
    if (!from.isValid() || !to.isValid())
        return false;
    first = from;
    last = to;
    return true;
}

QDateTime JsonDateToDateTime(const QString &text)
{
    QString rest = text;
    rest.remove(QStringLiteral("/Date("));
    rest.remove(QStringLiteral(")\\"));
    // Cutting at the sign drops a zone suffix: 1700000000+0100 keeps 1700000000, so the zone has
    // no effect on the result.
    rest = rest.section(QLatin1Char('+'), 0, 0);
    rest = rest.section(QLatin1Char('-'), 0, 0);
    return UnixToLocalDateTime(StrToIntLenient(rest));
}

QDateTime UnixToDateTime(int64_t seconds, bool utc)
{
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    // addSecs moves the UTC clock until its fields show the wanted reading: with an offset of
    // 3600, second 0 reads 01:00 on 1970-01-01. Just those fields are passed on, so the returned
    // value need not denote the same instant as the seconds.
    const QDateTime reading =
        utc ? instant : instant.addSecs(QTimeZone::systemTimeZone().standardTimeOffset(instant));
    return LocalWallClock(reading.date(), reading.time());
}

QDateTime UnixToLocalDateTime(int64_t seconds)
{
    return UnixToDateTime(seconds, false);
}

// A null date gives 12, the month of day zero; YearOfDate gives 1899 for it.
int MonthOfDate(const QDate &date)
{
    return DateOrDayZero(date).month();
}

int YearOfDate(const QDate &date)
{
    return DateOrDayZero(date).year();
}

bool IsLeap(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonthOf(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

void SetShortDateFormat(const QString &format)
{
    QMutexLocker lock(&g_formatMutex);
    g_shortDateFormat = format;
}

QString ShortDateFormat()
{
    QMutexLocker lock(&g_formatMutex);
    return g_shortDateFormat;
}

QString FormatShortDate(const QDate &date)
{
    return FormatDateWith(ShortDateFormat(), date);
}

QString FormatDateWith(const QString &format, const QDate &date)
{
    const QDate d = DateOrDayZero(date);
    const QLocale locale = QLocale::system();
    QString out;
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format.at(i);
        // Quoted text runs to the next quote of the same kind, so the other kind can stand inside
        // it. Without a closing quote the rest of the format is literal, and i passes n and ends
        // the loop.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = format.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? n : close;
            out += QStringView(format).mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QChar letter = c.toLower();
        if (letter != QLatin1Char('y') && letter != QLatin1Char('m') && letter != QLatin1Char('d')) {
            out += c;
            ++i;
            continue;
        }
        // A run counts one letter in either case, so yyyymmdd needs no separators: runs of 4, 2
        // and 2 turn 2024-03-05 into 20240305.
        qsizetype run = 1;
        while (i + run < n && format.at(i + run).toLower() == letter)
            ++run;
        i += run;
        if (letter == QLatin1Char('y')) {
            // One or two letters give the last two digits, so 2005 becomes 05; three or more give
            // the year padded to four.
            out += run <= 2 ? TwoDigits(d.year() % 100) : QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
        } else if (letter == QLatin1Char('m')) {
            if (run == 1)
                out += QString::number(d.month());
            else if (run == 2)
                out += TwoDigits(d.month());
            else
                out += locale.monthName(d.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else {
            if (run == 1)
                out += QString::number(d.day());
            else if (run == 2)
                out += TwoDigits(d.day());
            else
                out += locale.dayName(d.dayOfWeek(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        }
    }
    return out;
}

} // namespace tolmar
