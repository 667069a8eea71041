/*
 * Checks conversions between dates and day numbers counted from 1899-12-30, with the time of day
 * as a fraction, and also period codes, Unix and JSON times, and date formatting. A null date is
 * treated as day 0 by the conversions and texts tested here. Results in local time depend on the
 * zone of the process, so the tests concerned set one up through TimeZoneScope first. The short
 * date format is shared by the whole process, so the test that changes it also puts it back.
 */
#include "ktdates.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>
#include <limits>

using namespace tolmar;

namespace {

// Shows the clock reading without its zone, so two values for different instants can look equal.
// Milliseconds are included to expose rounding errors.
QString Text(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Runs a test in a given time zone and puts the previous one back. Zones are written as POSIX rules
// so that the tests need no time zone database on the machine.
class TimeZoneScope
{
public:
    // Both members are filled before the body overwrites TZ. The tzset() call makes the C library
    // take up the new rule. Keep the object in a named variable: a temporary would restore the old
    // zone at the end of its own statement.
    explicit TimeZoneScope(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneScope()
    {
        // An unset TZ differs from an empty one, so the two cases are restored separately.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// POSIX rules count offsets westward, so "CET-1" is one hour ahead of UTC. "M3.5.0" is the last
// Sunday of March, and a change happens at 02:00 unless a time follows the slash.
constexpr const char *kUtc = "UTC0";
constexpr const char *kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char *kLisbon = "WET0WEST,M3.5.0/1,M10.5.0";

} // namespace

TEST(KtDates, DayNumbers)
{
    EXPECT_EQ(DateToDayNumber(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DateToDayNumber(QDate(1900, 1, 1)), 2);
    EXPECT_EQ(DateToDayNumber(QDate(2024, 1, 1)), 45292);
    EXPECT_EQ(DateToDayNumber(QDate(1899, 12, 29)), -1);
    // A null date gives the same number as the base date, so the number alone cannot tell them
    // apart.
    EXPECT_EQ(DateToDayNumber(QDate()), 0);
    EXPECT_EQ(DayNumberToDate(45292), QDate(2024, 1, 1));
    EXPECT_EQ(DayNumberToDate(0), QDate(1899, 12, 30));
    EXPECT_EQ(DayNumberToDate(-1), QDate(1899, 12, 29));
    for (int n : {-700000, -1, 0, 1, 36525, 45351, 2958465})
        EXPECT_EQ(DateToDayNumber(DayNumberToDate(n)), n);
}

TEST(KtDates, DateTimeAsDouble)
{
    const TimeZoneScope zone(kBerlin);
    EXPECT_DOUBLE_EQ(DateTimeToDouble(QDateTime(QDate(2024, 1, 1), QTime(12, 0))), 45292.5);
    EXPECT_DOUBLE_EQ(DateTimeToDouble(QDateTime(QDate(2024, 1, 1), QTime(6, 0))), 45292.25);
    // The fraction is the time of day even before the base date: day -1 at 06:00 is written as
    // -1.25, not as -1 + 0.25 = -0.75. The sign belongs to the day part only.
    EXPECT_DOUBLE_EQ(DateTimeToDouble(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_DOUBLE_EQ(DateTimeToDouble(QDateTime()), 0);

    EXPECT_EQ(Text(DoubleToDateTime(45292.5)), QStringLiteral("2024-01-01 12:00:00.000"));
    EXPECT_EQ(Text(DoubleToDateTime(-1.25)), QStringLiteral("1899-12-29 06:00:00.000"));
    EXPECT_EQ(Text(DoubleToDateTime(0)), QStringLiteral("1899-12-30 00:00:00.000"));
    EXPECT_EQ(DoubleToDateTime(45292.5).timeSpec(), Qt::LocalTime);
    // A fraction a hair below the next day carries into it.
    EXPECT_EQ(Text(DoubleToDateTime(45292.9999999999)), QStringLiteral("2024-01-02 00:00:00.000"));
    // NaN stands for no date at all, unlike 0, which is the base date.
    EXPECT_FALSE(DoubleToDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());

    const QDateTime dt(QDate(2023, 7, 14), QTime(13, 45, 30, 250));
    EXPECT_EQ(DoubleToDateTime(DateTimeToDouble(dt)), dt);
}

TEST(KtDates, DateTexts)
{
    EXPECT_EQ(DateToYYYYMMDD(QDate(2024, 3, 5)), QStringLiteral("20240305"));
    EXPECT_EQ(DateToYYYYMMDD(QDate()), QStringLiteral("18991230"));
    EXPECT_EQ(DateToYMDSlash(QDate(2024, 3, 5)), QStringLiteral("2024/03/05"));
    EXPECT_EQ(DateToYMDSlash(QDate(33, 11, 9)), QStringLiteral("0033/11/09"));
}

TEST(KtDates, FormatDateTimeLongUsesTheLocaleDayName)
{
    const QDateTime dt(QDate(2024, 3, 4), QTime(9, 5, 7));
    // Day 1 is Monday in QLocale, which is the weekday of 2024-03-04.
    const QString day = QLocale::system().dayName(1, QLocale::ShortFormat);
    EXPECT_EQ(FormatDateTimeLong(dt), day + QStringLiteral(" 2024/03/04 09:05:07"));
    EXPECT_EQ(FormatDateTimeLong(dt), QStringLiteral("Mon 2024/03/04 09:05:07")); // the tests run in the C locale
}

TEST(KtDates, PeriodCodes)
{
    struct Case
    {
        const char *code;
        QDate first, last;
    };
    // The letter selects the kind of period, then come a four-digit year and a two-digit part.
    // Quarter 2 starts in month (2-1)*3+1 = 4, and half-year 2 in month 7. February 1900 has 28
    // days because 1900 is divisible by 100 but not by 400. For "Y" the digits after the year are
    // ignored.
    const Case cases[] = {
        {"D20240115", QDate(2024, 1, 15), QDate(2024, 1, 15)},
        {"D20240229", QDate(2024, 2, 29), QDate(2024, 2, 29)},
        {"M202402", QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {"M202302", QDate(2023, 2, 1), QDate(2023, 2, 28)},
        {"M190002", QDate(1900, 2, 1), QDate(1900, 2, 28)},
        {"M200002", QDate(2000, 2, 1), QDate(2000, 2, 29)},
        {"M202412", QDate(2024, 12, 1), QDate(2024, 12, 31)},
        {"Q202401", QDate(2024, 1, 1), QDate(2024, 3, 31)},
        {"Q202402", QDate(2024, 4, 1), QDate(2024, 6, 30)},
        {"Q202404", QDate(2024, 10, 1), QDate(2024, 12, 31)},
        {"S202401", QDate(2024, 1, 1), QDate(2024, 6, 30)},
        {"S202402", QDate(2024, 7, 1), QDate(2024, 12, 31)},
        {"Y2024", QDate(2024, 1, 1), QDate(2024, 12, 31)},
        {"Y202407", QDate(2024, 1, 1), QDate(2024, 12, 31)},
    };
    for (const Case &c : cases) {
        // Real dates go in so that the checks show the function setting both results itself.
        QDate first(2000, 1, 1), last(2000, 1, 1);
        EXPECT_TRUE(PeriodCodeToRange(QString::fromLatin1(c.code), first, last)) << c.code;
        EXPECT_EQ(first, c.first) << c.code;
        EXPECT_EQ(last, c.last) << c.code;
    }

    // Covers days and months outside the calendar, codes that are too short, year 0, stray
    // letters, and a lower-case "m", which is not accepted.
    const char *failures[] = {"D20230229", "D20240132", "D20240100", "D202401", "M202413", "M202400",
                              "Q202405", "Q202400", "S202403", "S202400", "X202401", "m202401",
                              "", "M", "Y0000", "Yabcd", "M2024x1", "Q20241"};
    for (const char *code : failures) {
        // On failure both dates must be cleared to null, so a caller cannot go on with its old
        // range.
        QDate first(2000, 1, 1), last(2000, 1, 1);
        EXPECT_FALSE(PeriodCodeToRange(QString::fromLatin1(code), first, last)) << code;
        EXPECT_TRUE(first.isNull()) << code;
        EXPECT_TRUE(last.isNull()) << code;
    }
}

TEST(KtDates, CalendarParts)
{
    EXPECT_EQ(MonthOfDate(QDate(2024, 7, 9)), 7);
    EXPECT_EQ(YearOfDate(QDate(2024, 7, 9)), 2024);
    EXPECT_EQ(YearOfDate(QDate()), 1899);
    EXPECT_TRUE(IsLeap(2024));
    EXPECT_TRUE(IsLeap(2000));
    EXPECT_FALSE(IsLeap(1900));
    EXPECT_FALSE(IsLeap(2023));
    EXPECT_FALSE(IsLeap(2100));
    const int expected[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(DaysInMonthOf(2023, m), expected[m - 1]) << m;
    EXPECT_EQ(DaysInMonthOf(2024, 2), 29);
    // A month outside 1 to 12 gives 0 and does not wrap into a neighbouring year.
    EXPECT_EQ(DaysInMonthOf(2024, 0), 0);
    EXPECT_EQ(DaysInMonthOf(2024, 13), 0);
}

// Berlin clocks show 14:00 at 12:00 UTC in July, but 13:00 is expected because the standard hour
// alone is added all year.
TEST(KtDates, UnixToDateTimeUsesTheStandardOffsetOnly)
{
    const TimeZoneScope zone(kBerlin); // standard offset one hour, summer time two
    EXPECT_EQ(Text(UnixToDateTime(0, true)), QStringLiteral("1970-01-01 00:00:00.000"));
    EXPECT_EQ(Text(UnixToDateTime(0, false)), QStringLiteral("1970-01-01 01:00:00.000"));
    // 2024-01-15 12:00:00 UTC, winter.
    EXPECT_EQ(Text(UnixToLocalDateTime(1705320000)), QStringLiteral("2024-01-15 13:00:00.000"));
    // 2024-07-01 12:00:00 UTC: summer time is not added.
    EXPECT_EQ(Text(UnixToLocalDateTime(1719835200)), QStringLiteral("2024-07-01 13:00:00.000"));
    EXPECT_EQ(Text(UnixToDateTime(1719835200, true)), QStringLiteral("2024-07-01 12:00:00.000"));
    // The value is marked as local time although summer time is left out, so in summer it serves
    // as a reading and not as an exact instant.
    EXPECT_EQ(UnixToLocalDateTime(1705320000).timeSpec(), Qt::LocalTime);
    // 64-bit seconds go past 2038.
    EXPECT_EQ(Text(UnixToDateTime(4102444800LL, true)), QStringLiteral("2100-01-01 00:00:00.000"));
}

// On this day Lisbon clocks jump from 01:00 to 02:00, so 01:30 does not exist there. The result
// must still be valid and keep that reading instead of moving an hour.
TEST(KtDates, UnixReadingInsideASummerTimeGapStaysValid)
{
    const TimeZoneScope zone(kLisbon); // standard offset zero; 01:00 -> 02:00 on 2024-03-31
    const QDateTime dt = UnixToLocalDateTime(1711848600); // 2024-03-31 01:30:00 UTC
    EXPECT_TRUE(dt.isValid());
    EXPECT_EQ(Text(dt), QStringLiteral("2024-03-31 01:30:00.000"));
    // 1.5 / 24 is 0.0625, so the conversion has to use the displayed time and not one adjusted for
    // the gap.
    EXPECT_DOUBLE_EQ(DateTimeToDouble(dt), DateToDayNumber(QDate(2024, 3, 31)) + 1.5 / 24);
}

TEST(KtDates, JsonDates)
{
    const TimeZoneScope zone(kUtc);
    struct Case
    {
        const char *input, *expected;
    };
    // The digits are seconds in UTC, so an offset such as +0100 changes nothing and the text is
    // cut at the sign. Input without usable digits counts as 0, the start of 1970.
    const Case cases[] = {
        {"/Date(1700000000)/", "2023-11-14 22:13:20.000"},
        {"/Date(1700000000+0100)/", "2023-11-14 22:13:20.000"},
        {"/Date(1700000000-0500)/", "2023-11-14 22:13:20.000"},
        {"/Date(1700000000)\\/", "2023-11-14 22:13:20.000"},
        {"1700000000", "2023-11-14 22:13:20.000"},
        // A millisecond count reads as its first ten digits, which are the seconds.
        {"/Date(1700000000123)/", "2023-11-14 22:13:20.000"},
        {"/Date(0)/", "1970-01-01 00:00:00.000"},
        {"/Date(-86400)/", "1970-01-01 00:00:00.000"}, // cut at "-": nothing left
        {"", "1970-01-01 00:00:00.000"},
        {"garbage", "1970-01-01 00:00:00.000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(JsonDateToDateTime(QString::fromLatin1(c.input))), QString::fromLatin1(c.expected)) << c.input;
}

// The extra hour comes from the zone of the process, not from the +0100 in the text: 22:13:20 UTC
// is 23:13:20 in Berlin in November.
TEST(KtDates, JsonDatesInAZoneWithAStandardOffset)
{
    const TimeZoneScope zone(kBerlin);
    EXPECT_EQ(Text(JsonDateToDateTime(QStringLiteral("/Date(1700000000+0100)/"))),
              QStringLiteral("2023-11-14 23:13:20.000"));
}

TEST(KtDates, ShortDateFormat)
{
    // Checks the default, so it relies on no earlier test having left another format behind.
    EXPECT_EQ(ShortDateFormat(), QStringLiteral("YYYY/MM/DD"));
    const QDate date(2024, 3, 5);
    EXPECT_EQ(FormatShortDate(date), QStringLiteral("2024/03/05"));
    SetShortDateFormat(QStringLiteral("dd-mm-yy"));
    EXPECT_EQ(ShortDateFormat(), QStringLiteral("dd-mm-yy"));
    EXPECT_EQ(FormatShortDate(date), QStringLiteral("05-03-24"));
    // Puts the shared format back for later tests before checking that a null date prints as the
    // base date.
    SetShortDateFormat(QStringLiteral("YYYY/MM/DD"));
    EXPECT_EQ(FormatShortDate(QDate()), QStringLiteral("1899/12/30"));
}

TEST(KtDates, FormatDateWith)
{
    struct Case
    {
        const char *format, *expected;
    };
    const QDate date(2024, 3, 5); // a Tuesday
    // Letters work in either case, and the length of a run picks the form: d is 5, dd is 05, ddd
    // is Tue and dddd is Tuesday. A change of letter ends a run, so "yyyymmdd" needs no
    // separators. Here m is the month, not minutes. Quoted text is copied as it stands, so the "d"
    // and "y" in 'day' are not replaced.
    const Case cases[] = {
        {"yyyy/mm/dd", "2024/03/05"},
        {"YYYY-MM-DD", "2024-03-05"},
        {"d/m/yy", "5/3/24"},
        {"ddd dd mmm yyyy", "Tue 05 Mar 2024"},
        {"dddd, d mmmm", "Tuesday, 5 March"},
        {"yyyymmdd", "20240305"},
        {"'day' d", "day 5"},
        {"\"ym\" y", "ym 24"},
        {"dd.mm.yyyy", "05.03.2024"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDateWith(QString::fromLatin1(c.format), date), QString::fromLatin1(c.expected)) << c.format;
}
