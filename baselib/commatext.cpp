#include "commatext.h"

namespace tolmar {

namespace {

bool NeedsQuotes(const QString &item)
{
    for (const QChar c : item) {
        if (c.unicode() <= ' ' || c == QLatin1Char(',') || c == QLatin1Char('"'))
            return true;
    }
    return false;
}

bool IsSeparatorBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= ' ';
}

} // namespace

QString ToCommaText(const QStringList &items)
{
    // Empty items stay empty between their commas; only a list of one empty item needs the quotes,
    // or it would read back as no item at all.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(items.size());
    for (const QString &item : items) {
        if (NeedsQuotes(item))
            parts << QLatin1Char('"') + QString(item).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
        else
            parts << item;
    }
    return parts.join(QLatin1Char(','));
}

QStringList FromCommaText(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && IsSeparatorBlank(text.at(i)))
        ++i;
    while (i < n) {
        QString item;
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
            // Anything glued to the closing quote belongs to the same item.
            while (i < n && !IsSeparatorBlank(text.at(i)) && text.at(i) != QLatin1Char(','))
                item += text.at(i++);
        } else {
            while (i < n && !IsSeparatorBlank(text.at(i)) && text.at(i) != QLatin1Char(','))
                item += text.at(i++);
        }
        items << item;
        while (i < n && IsSeparatorBlank(text.at(i)))
            ++i;
        if (i < n && text.at(i) == QLatin1Char(',')) {
            ++i;
            while (i < n && IsSeparatorBlank(text.at(i)))
                ++i;
            if (i == n)
                items << QString(); // a trailing comma ends with an empty item
        }
    }
    return items;
}

} // namespace tolmar
