/*
 * Builds exact texts for SQL, HTML, names and folders, and reads whole numbers. The number readers
 * share one scanner, which reports how far it got instead of failing: the lenient pair then keeps
 * the digits read, while the strict one refuses an incomplete text. The functions return new text
 * or numbers and share no changing state; the date literals leave the formatting to the date
 * helpers.
 */
#include "ktstrings.h"

#include "ktdates.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace tolmar {

namespace {

// The number syntax shared by the lenient and the strict readers: blanks, an optional sign, then
// decimal digits or hexadecimal after "$", "x", "X", "0x" or "0X". Reading stops at the first
// foreign character or before the value would pass the limit for its sign (hexLimit, when not 0,
// replaces it for hexadecimal digits).
struct IntScan
{
    unsigned long long value = 0;
    bool negative = false;
    bool hex = false;
    bool digits = false;   // at least one digit was read
    bool complete = false; // the whole text was read
};

IntScan ScanInteger(const QString &text, unsigned long long positiveLimit, unsigned long long negativeLimit,
                    unsigned long long hexLimit)
{
    IntScan scan;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Only leading spaces are skipped. A trailing one ends the digits early, so "-12 " reads
    // leniently as 12 and is refused by the strict reader.
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        scan.negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i < n && (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'))) {
        scan.hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        scan.hex = true;
        i += 2;
    }
    const unsigned base = scan.hex ? 16 : 10;
    const unsigned long long signLimit = scan.negative ? negativeLimit : positiveLimit;
    const unsigned long long limit = scan.hex && hexLimit != 0 ? hexLimit : signLimit;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        // 99 is above both bases, so a character that is no digit in the current base ends the
        // loop.
        unsigned digit = 99;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (scan.hex && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (scan.hex && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        if (digit >= base)
            break;
        // Checked before multiplying: over the 64-bit range value * base itself would wrap.
        if (scan.value > (limit - digit) / base)
            break;
        scan.value = scan.value * base + digit;
        scan.digits = true;
    }
    // Also true for an empty text or a lone sign or prefix, which is why the strict reader checks
    // digits as well.
    scan.complete = i >= n;
    return scan;
}

template <typename Int>
Int LenientRead(const QString &text)
{
    using Wide = unsigned long long;
    constexpr Wide max = static_cast<Wide>(std::numeric_limits<Int>::max());
    // The negative limit is one larger because two's complement has one more negative value. With
    // no separate hexadecimal limit, "$FFFFFFFF" read as 32 bits stops after seven digits and
    // gives 268435455.
    const IntScan scan = ScanInteger(text, max, max + 1, 0); // hexadecimal within the signed range too
    if (!scan.complete) // stopped early: the digits so far, without the sign
        return static_cast<Int>(scan.value > max ? 0 : scan.value);
    // The minimum is returned directly, since its magnitude, max + 1, does not fit in Int and
    // could not be negated there.
    if (scan.negative)
        return scan.value == max + 1 ? std::numeric_limits<Int>::min() : -static_cast<Int>(scan.value);
    return static_cast<Int>(scan.value);
}

} // namespace

int32_t StrToIntLenient(const QString &text)
{
    return LenientRead<int32_t>(text);
}

int64_t StrToInt64Lenient(const QString &text)
{
    return LenientRead<int64_t>(text);
}

// On false, value is left as the caller set it.
bool TryStrToInt(const QString &text, int32_t &value)
{
    constexpr unsigned long long max = std::numeric_limits<int32_t>::max();
    const IntScan scan = ScanInteger(text, max, max + 1, 0xFFFFFFFFull);
    if (!scan.complete || !scan.digits)
        return false;
    // The sign is applied in unsigned arithmetic, where wrapping is defined: "$FFFFFFFF" gives -1,
    // and "-2147483648" gives the minimum without a signed overflow.
    const auto bits = static_cast<uint32_t>(scan.value);
    value = static_cast<int32_t>(scan.negative ? 0u - bits : bits);
    return true;
}

QString SQLQuote(const QString &text, int maxLen)
{
    QString cut = maxLen > 0 ? text.left(maxLen) : text;
    cut.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + cut + QLatin1Char('\'');
}

QString SQLDate(const QDate &date)
{
    return QLatin1Char('\'') + DateToYMDSlash(date) + QLatin1Char('\'');
}

QString SQLDateISO(const QDate &date)
{
    return QLatin1Char('\'') + FormatDateWith(QStringLiteral("yyyy-mm-dd"), date) + QLatin1Char('\'');
}

QString ReplaceAll(const QString &text, const QString &find, const QString &replacement)
{
    // Qt would match an empty search text between all characters, so it is turned away first.
    if (find.isEmpty())
        return text;
    QString result = text;
    result.replace(find, replacement, Qt::CaseSensitive);
    return result;
}

QString HtmlEscape(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    result.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // Must follow the two replacements above, or the brackets of the inserted tag would be escaped
    // too. A line feed after the CR stays in the text.
    result.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return result;
}

QString ProperCase(const QString &text)
{
    static const QString keptLower[] = {QStringLiteral("de"), QStringLiteral("of")};
    static const QString keptUpper[] = {QStringLiteral("eur"), QStringLiteral("gbp"), QStringLiteral("usd"),
                                        QStringLiteral("zar"), QStringLiteral("pln")};
    const auto isSeparator = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char(':');
    };
    // Lower-casing comes first because the word lists are matched in lower case, and the length is
    // taken afterwards because case mapping can change it.
    QString result = text.toLower();
    const qsizetype n = result.size();
    qsizetype start = 0;
    while (start < n) {
        if (isSeparator(result.at(start))) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < n && !isSeparator(result.at(end)))
            ++end;
        // A view into result, so it is compared before the branches below write to result and is
        // not used afterwards.
        const QStringView word = QStringView(result).mid(start, end - start);
        if (std::find(std::begin(keptUpper), std::end(keptUpper), word) != std::end(keptUpper)) {
            for (qsizetype i = start; i < end; ++i)
                result[i] = result.at(i).toUpper();
        } else if (word.size() >= 2
                   && std::find(std::begin(keptLower), std::end(keptLower), word) == std::end(keptLower)) {
            result[start] = result.at(start).toUpper();
        }
        start = end;
    }
    return result;
}

QString IntToStrZero(int64_t number, int width)
{
    return QString::number(number).rightJustified(width, QLatin1Char('0'));
}

QString NormalizeFolder(const QString &path)
{
    // The first two characters are set aside so that a network path keeps its leading pair. Three
    // backslashes in the rest become two, as a replacement is not searched again.
    QString rest = path.mid(2);
    rest.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    QString result = path.left(2) + rest;
    if (!result.endsWith(QLatin1Char('\\')))
        result += QLatin1Char('\\');
    return result;
}

QString NormalizeFolderNative(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString result;
    result.reserve(path.size() + 1);
    for (const QChar c : path) {
        // Compares with the output rather than the input, so a run of any length shrinks in one
        // pass: "a///b" gives "a/b/".
        if (c == QLatin1Char('/') && result.endsWith(QLatin1Char('/')))
            continue;
        result += c;
    }
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

} // namespace tolmar
