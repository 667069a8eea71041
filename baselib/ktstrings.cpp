#include "ktstrings.h"

#include "ktdates.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace tolmar {

namespace {

template <typename Int>
Int LenientRead(const QString &text)
{
    using Wide = unsigned long long;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Negative numbers may reach one past the positive maximum.
    const Wide limit = static_cast<Wide>(std::numeric_limits<Int>::max()) + (negative ? 1 : 0);
    Wide value = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        int digit = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (base == 16 && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        if (digit < 0 || digit >= base)
            break;
        // Checked before multiplying: over the 64-bit range value * base itself would wrap.
        if (value > (limit - digit) / base)
            break;
        value = value * base + digit;
    }
    if (i < n) // stopped early: the digits so far, without the sign
        return static_cast<Int>(value > static_cast<Wide>(std::numeric_limits<Int>::max()) ? 0 : value);
    if (negative)
        return value == static_cast<Wide>(std::numeric_limits<Int>::max()) + 1 ? std::numeric_limits<Int>::min()
                                                                                : -static_cast<Int>(value);
    return static_cast<Int>(value);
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
        if (c == QLatin1Char('/') && result.endsWith(QLatin1Char('/')))
            continue;
        result += c;
    }
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

} // namespace tolmar
