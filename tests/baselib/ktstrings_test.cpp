/*
 * Pins down the results of the string helpers: SQL quoting and dates, replacing, HTML escaping,
 * capitalisation, number parsing and folder names. Most tests run a table of inputs and expected
 * outputs through one function and label a failure with its input. The tables hold the edge cases
 * that callers may depend on, such as empty input, overflow and repeated separators. The lenient
 * parsers return whatever they could read, whereas TryStrToInt accepts a text whole or not at all.
 */
#include "ktstrings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tolmar;

namespace {

// A template because each test declares its own local Case. It needs a member named `input` that a
// QString can be built from.
template <typename Case>
std::string Label(const Case &c)
{
    return "input \"" + QString(c.input).toStdString() + "\"";
}

} // namespace

// The limit counts characters of the source text, not of the result: 3 keeps O'N, and doubling the
// quote then gives O''N. A limit of zero or less means no cut.
TEST(KtStrings, SQLQuoteCutsBeforeDoubling)
{
    EXPECT_EQ(SQLQuote(QStringLiteral("O'Neil"), 3), QStringLiteral("'O''N'"));
    EXPECT_EQ(SQLQuote(QStringLiteral("O'Neil"), 0), QStringLiteral("'O''Neil'"));
    EXPECT_EQ(SQLQuote(QStringLiteral("O'Neil"), -1), QStringLiteral("'O''Neil'"));
    EXPECT_EQ(SQLQuote(QStringLiteral("abc"), 10), QStringLiteral("'abc'"));
    EXPECT_EQ(SQLQuote(QString()), QStringLiteral("''"));
    // Two quotes double to four, and the enclosing pair makes six.
    EXPECT_EQ(SQLQuote(QStringLiteral("''")), QStringLiteral("''''''"));
    EXPECT_EQ(SQLQuote(QStringLiteral("João")), QStringLiteral("'João'"));
}

TEST(KtStrings, SQLDatesUseLiteralSeparators)
{
    EXPECT_EQ(SQLDate(QDate(2024, 3, 5)), QStringLiteral("'2024/03/05'"));
    EXPECT_EQ(SQLDateISO(QDate(2024, 3, 5)), QStringLiteral("'2024-03-05'"));
    // The year is padded to four digits.
    EXPECT_EQ(SQLDate(QDate(987, 12, 31)), QStringLiteral("'0987/12/31'"));
    // A null date is day zero.
    EXPECT_EQ(SQLDate(QDate()), QStringLiteral("'1899/12/30'"));
    EXPECT_EQ(SQLDateISO(QDate()), QStringLiteral("'1899-12-30'"));
}

TEST(KtStrings, ReplaceAll)
{
    struct Case
    {
        const char *input, *find, *replacement, *expected;
    };
    // The search runs once from the left over matches that do not overlap: in "aaa" the first two
    // letters are replaced and the third stays. In "aaaa" the two new letters are not joined into
    // another match. An empty search text changes nothing.
    const Case cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"abcabc", "b", "xbx", "axbxcaxbxc"}, // replacement text is not searched again
        {"abc", "", "x", "abc"},
        {"Abc abc", "a", "z", "Abc zbc"}, // case-sensitive
        {"", "a", "b", ""},
        {"a.b.c", ".", "", "abc"},
        {"aaaa", "aa", "a", "aa"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplaceAll(QString::fromUtf8(c.input), QString::fromUtf8(c.find), QString::fromUtf8(c.replacement)),
                  QString::fromUtf8(c.expected))
            << Label(c);
}

TEST(KtStrings, HtmlEscapeLeavesAmpersand)
{
    EXPECT_EQ(HtmlEscape(QStringLiteral("<b>a & b</b>")), QStringLiteral("&lt;b&gt;a & b&lt;/b&gt;"));
    // The carriage return becomes the tag and the line feed is kept, so CRLF gives a tag and a
    // line feed, while a lone carriage return gives only the tag.
    EXPECT_EQ(HtmlEscape(QStringLiteral("one\r\ntwo\rthree")), QStringLiteral("one<br>\ntwo<br>three"));
    // As the ampersand is left alone, text that already contains entities is not escaped twice.
    EXPECT_EQ(HtmlEscape(QStringLiteral("&lt;")), QStringLiteral("&lt;"));
    EXPECT_EQ(HtmlEscape(QString()), QString());
}

TEST(KtStrings, ProperCase)
{
    struct Case
    {
        const char *input, *expected;
    };
    // Certain small words such as "de" and "of" stay lower case, even as the only word, while
    // "eur" and "usd" go to upper case. They are matched as whole words, so "euro" is an ordinary
    // word. Blanks are neither merged nor trimmed.
    const Case cases[] = {
        {"joão DE silva-santos", "João de Silva-Santos"},
        {"BANK OF PORTUGAL", "Bank of Portugal"},
        {"a b c", "a b c"},               // one-letter words stay lower case
        {"rua x:porto", "Rua x:Porto"},   // ":" separates words
        {"  double  blank ", "  Double  Blank "},
        {"ÁGUA DO ÉDEN", "Água Do Éden"},
        {"price in eur and usd", "Price In EUR And USD"},
        {"euro", "Euro"},
        {"de", "de"},
        {"", ""},
        {"3rd floor", "3rd Floor"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProperCase(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << Label(c);
}

TEST(KtStrings, StrToIntLenient)
{
    struct Case
    {
        const char *input;
        int32_t expected;
    };
    // Reading stops at the first character that does not fit and keeps what came before. Overflow
    // stops it the same way: 2147483648 loses its last digit and gives 214748364, and of eight F
    // digits seven remain. Hex digits count only behind a prefix, so "1f" is 1.
    const Case cases[] = {
        {"42", 42},
        {" -7", -7},
        {"+7", 7},
        {"12.5", 12},
        {"-12x", 12}, // stopped early: the digits without the sign
        {"abc", 0},
        {"$1F", 31},
        {"-$1f", -31},
        {"0x1f", 31},
        {"0X1F", 31},
        {"x10", 16},
        {"X10", 16},
        {"1f", 1},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"2147483648", 214748364},   // overflow stops: the digits read so far
        {"-2147483649", 214748364},  // the same, without the sign
        {"99999999999", 999999999},
        {"$FFFFFFFF", 0xFFFFFFF},
        {"007", 7},
        {"42 ", 42},
        {"\t5", 0}, // only blanks are skipped
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrToIntLenient(QString::fromUtf8(c.input)), c.expected) << Label(c);
}

TEST(KtStrings, StrToInt64Lenient)
{
    struct Case
    {
        const char *input;
        int64_t expected;
    };
    // The last two inputs are both 2^64, which would wrap to 0 in 64 bits and look in range.
    // Stopping one digit earlier leaves 1844674407370955161 and 2^60.
    const Case cases[] = {
        {"42", 42},
        {" -7", -7},
        {"12.5", 12},
        {"-12x", 12},
        {"$1F", 31},
        {"", 0},
        {"2147483648", 2147483648LL},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", 922337203685477580LL},
        {"0x7FFFFFFFFFFFFFFF", std::numeric_limits<int64_t>::max()},
        // Values whose next step passes 2^64 stop too (they must not wrap around).
        {"18446744073709551616", 1844674407370955161LL},
        {"0x10000000000000000", 0x1000000000000000LL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrToInt64Lenient(QString::fromUtf8(c.input)), c.expected) << Label(c);
}

TEST(KtStrings, IntToStrZero)
{
    EXPECT_EQ(IntToStrZero(5, 3), QStringLiteral("005"));
    // Zeros go in front of the finished text, sign included: "-5" is two characters, so width 3
    // adds one zero. The width is a minimum, and longer numbers are not cut.
    EXPECT_EQ(IntToStrZero(-5, 3), QStringLiteral("0-5"));
    EXPECT_EQ(IntToStrZero(12345, 3), QStringLiteral("12345"));
    EXPECT_EQ(IntToStrZero(0, 4), QStringLiteral("0000"));
    EXPECT_EQ(IntToStrZero(7, 0), QStringLiteral("7"));
    EXPECT_EQ(IntToStrZero(-123, 4), QStringLiteral("-123"));
}

TEST(KtStrings, NormalizeFolder)
{
    struct Case
    {
        const char *input, *expected;
    };
    // A double backslash at the very start is kept, as in a server path, while later pairs become
    // one. Empty input gives a lone backslash.
    const Case cases[] = {
        {"C:\\data", "C:\\data\\"},
        {"C:\\data\\", "C:\\data\\"},
        {"\\\\server\\\\share", "\\\\server\\share\\"},
        {"", "\\"},
        {"C:\\\\a\\\\\\b", "C:\\a\\\\b\\"}, // one pass: three backslashes become two
        {"C", "C\\"},
        {"\\\\", "\\\\"},
        {"C:", "C:\\"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeFolder(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << Label(c);
}

TEST(KtStrings, NormalizeFolderNative)
{
    struct Case
    {
        const char *input, *expected;
    };
    // Unlike NormalizeFolder, runs of any length shrink to one slash, at the start as well. Empty
    // input stays empty, since adding a slash would turn it into the root folder.
    const Case cases[] = {
        {"", ""},
        {"/", "/"},
        {"/home/user", "/home/user/"},
        {"/home/user/", "/home/user/"},
        {"//srv///data//", "/srv/data/"},
        {"relative/dir", "relative/dir/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeFolderNative(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << Label(c);
}

TEST(TryStrToInt, WholeTextOnly)
{
    struct Case
    {
        const char *text;
        bool ok;
        int32_t value;
    };
    // Texts the lenient parser would cut short are refused here, such as "1.5" and 2147483648. Hex
    // may fill all 32 bits, so 0x80000005 comes out as -2147483643.
    const Case cases[] = {
        {"10", true, 10},          {" -7", true, -7},           {"$FF", true, 255},
        {"0x80000005", true, static_cast<int32_t>(0x80000005u)}, // colour numbers use all 32 bits
        {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"12a", false, 0},
        {"", false, 0},            {"-", false, 0},             {"1.5", false, 0},
    };
    for (const Case &c : cases) {
        int32_t value = 0;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
        // The value is compared only after success; what it holds after a failure is not part of
        // the contract checked here.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}
