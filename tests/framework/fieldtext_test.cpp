// Field values as text, and typed text read back.
#include "fieldtext.h"
#include "ktdates.h"
#include "sandbox.h"

#include <gtest/gtest.h>

using namespace tolmar;

namespace {

// The text goes through Currency and not a double, so an amount such as 1234567.891 is built from
// its decimal digits, and the variant carries the Currency metatype that the read-back test
// branches on.
QVariant Money(const char *text)
{
    return QVariant::fromValue(Currency::fromString(text));
}

// Each row pairs a typed value with the exact text FieldValueText must give. Currency and BCD get
// two decimals, and the currency row of 1234567.891 also shows dots between thousands, while an
// integer of the same size gets no grouping. A half cent rounds away from zero, so -0.005 becomes
// "-0,01". A variant without a value and a null date both give empty text, which keeps "no amount"
// distinct from "0,00".
TEST(FieldText, ValuesAsText)
{
    const struct
    {
        TFieldType type;
        QVariant value;
        const char *text;
    } cases[] = {
        {TFieldType::ftCurrency, Money("1234567.891"), "1.234.567,89"},
        {TFieldType::ftCurrency, Money("0"), "0,00"},
        {TFieldType::ftCurrency, Money("-0.005"), "-0,01"},
        {TFieldType::ftCurrency, QVariant(), ""},
        {TFieldType::ftBCD, Money("2.5"), "2,50"},
        {TFieldType::ftFloat, 0.125, "0,125"},
        {TFieldType::ftFloat, -3.0, "-3"},
        {TFieldType::ftInteger, 1234567, "1234567"},
        {TFieldType::ftDate, QDate(2024, 2, 29), "2024/02/29"},
        {TFieldType::ftDate, QDate(), ""},
        {TFieldType::ftDateTime, QDateTime(QDate(2024, 2, 29), QTime(8, 5, 9)), "2024/02/29 08:05:09"},
        {TFieldType::ftString, QString("texto"), "texto"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldValueText(c.type, c.value), c.text) << c.text;
}

// Reading back accepts what a user may type, not just what the formatter writes: blanks around a
// number, missing decimals, and dashes in a date. Dots count as thousands marks, so "1.000" as an
// integer is 1000. An amount below the precision kept, "0,00001", is accepted as zero. 99999999999
// is beyond 32 bits, so ftInteger refuses it and ftLargeint takes it. Text fields keep their
// blanks.
TEST(FieldText, TypedTextReadBack)
{
    const struct
    {
        TFieldType type;
        const char *text;
        // When this is false the value column is left empty and is not compared.
        bool ok;
        QVariant value;
    } cases[] = {
        {TFieldType::ftCurrency, "1.234,5", true, Money("1234.5")},
        {TFieldType::ftCurrency, " -7 ", true, Money("-7")},
        {TFieldType::ftCurrency, "0,00001", true, Money("0")},
        {TFieldType::ftCurrency, "", true, QVariant()},
        {TFieldType::ftCurrency, "-", false, {}},
        {TFieldType::ftCurrency, ",", false, {}},
        {TFieldType::ftCurrency, "1,2,3", false, {}},
        {TFieldType::ftCurrency, "12a", false, {}},
        {TFieldType::ftFloat, "1.000,25", true, 1000.25},
        {TFieldType::ftInteger, "1.000", true, 1000},
        {TFieldType::ftInteger, "3,5", false, {}},
        {TFieldType::ftInteger, "99999999999", false, {}},
        {TFieldType::ftLargeint, "99999999999", true, 99999999999LL},
        {TFieldType::ftDate, "2024/02/29", true, QDate(2024, 2, 29)},
        {TFieldType::ftDate, "2024-02-29", true, QDate(2024, 2, 29)},
        {TFieldType::ftDate, "2023/02/29", false, {}},
        {TFieldType::ftDateTime, "2024/02/29 08:05", true, QDateTime(QDate(2024, 2, 29), QTime(8, 5))},
        {TFieldType::ftString, "", true, QString("")},
        {TFieldType::ftString, " a ", true, QString(" a ")},
    };
    for (const auto &c : cases) {
        QVariant value;
        const bool ok = ParseFieldText(c.type, c.text, value);
        EXPECT_EQ(ok, c.ok) << c.text;
        // A disagreement about success has already been reported above, and after a refusal there
        // is no value worth comparing.
        if (!ok || !c.ok)
            continue;
        // Validity is a check of its own because empty text in a currency field succeeds and
        // yields no value. In that row neither comparison below runs.
        EXPECT_EQ(value.isValid(), c.value.isValid()) << c.text;
        if (c.value.metaType() == QMetaType::fromType<Currency>()) {
            EXPECT_EQ(value.value<Currency>(), c.value.value<Currency>()) << c.text;
        } else if (c.value.isValid()) {
            // Both sides pass through the same coercion, so the comparison is made on the field's
            // own type and not on whichever variant type the parser or the table happened to use.
            EXPECT_EQ(CoerceToFieldType(c.type, value), CoerceToFieldType(c.type, c.value)) << c.text;
        }
    }
}

TEST(FieldText, DatesFollowTheShortDateFormat)
{
    // The short date format is shared by the whole process, and the other tables here expect the
    // year first, so it has to be put back at the end.
    const QString saved = ShortDateFormat();
    SetShortDateFormat("DD-MM-YYYY");
    QVariant value;
    EXPECT_TRUE(ParseFieldText(TFieldType::ftDate, "31-12-2023", value));
    EXPECT_EQ(value.toDate(), QDate(2023, 12, 31));
    EXPECT_EQ(FieldValueText(TFieldType::ftDate, QDate(2023, 12, 31)), "31-12-2023");
    // A failed EXPECT does not leave the function, so this line is reached even when a check above
    // fails.
    SetShortDateFormat(saved);
}

} // namespace

namespace {

// Dates and timestamps as the database stores them, and the other forms a value may come in.
TEST(FieldText, StoredDatesAndTimestamps)
{
    const QDate day(2024, 5, 6);
    // Stored text is read strictly: a month without its leading zero, 29 February 2023 and hour 24
    // each give null instead of a nearby date. Parts a type does not need are dropped or filled
    // in, so a date field ignores the time and a timestamp without one starts at 00:00.
    const struct
    {
        TFieldType type;
        const char *stored;
        QVariant expected; // null: no date
    } cases[] = {
        {TFieldType::ftDate, "2024-05-06", day},
        {TFieldType::ftDate, "2024-02-29", QDate(2024, 2, 29)},
        {TFieldType::ftDate, "2023-02-29", QVariant()},
        {TFieldType::ftDate, "2024-13-01", QVariant()},
        {TFieldType::ftDate, "2024-5-06", QVariant()},
        {TFieldType::ftDate, "2024/05/06", day},
        {TFieldType::ftDate, "2024-05-06 10:11:12", day},
        {TFieldType::ftDate, "", QVariant()},
        {TFieldType::ftDateTime, "2024-05-06 10:11:12", QDateTime(day, QTime(10, 11, 12))},
        {TFieldType::ftDateTime, "2024-05-06T10:11:12", QDateTime(day, QTime(10, 11, 12))},
        {TFieldType::ftDateTime, "2024-05-06 10:11:12.345", QDateTime(day, QTime(10, 11, 12, 345))},
        {TFieldType::ftDateTime, "2024-05-06 10:11", QDateTime(day, QTime(10, 11))},
        {TFieldType::ftDateTime, "2024-05-06", QDateTime(day, QTime(0, 0))},
        {TFieldType::ftDateTime, "2024-05-06 24:00:00", QVariant()},
        {TFieldType::ftDateTime, "2024-02-30 10:11:12", QVariant()},
        {TFieldType::ftDateTime, "2024-05-06 1a:11:12", QVariant()},
    };
    for (const auto &c : cases) {
        const QVariant typed = CoerceToFieldType(c.type, QString::fromLatin1(c.stored));
        // Nullness is compared first, so a bad text that is turned into some date fails here even
        // though the equality check below is skipped for it.
        EXPECT_EQ(typed.isNull(), c.expected.isNull()) << c.stored;
        if (!c.expected.isNull())
            EXPECT_EQ(typed, c.expected) << c.stored;
    }
}

} // namespace
