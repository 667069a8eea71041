#include "fiscaldoc.h"

namespace tolmar {

namespace {

const QString kFinalConsumer = QStringLiteral("999999990");

bool AllDigits(QStringView text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

} // namespace

QString CustomerTaxId(const QString &taxNumber)
{
    QString id;
    id.reserve(taxNumber.size());
    for (QChar c : taxNumber)
        if (!c.isSpace() && c != QLatin1Char('.'))
            id += c;
    // Portuguese numbers have nine digits; the prefix only says the country, which the authority
    // knows from the number itself.
    if (id.size() == 11 && id.startsWith(QLatin1String("PT"), Qt::CaseInsensitive) && AllDigits(QStringView(id).mid(2)))
        id = id.mid(2);
    return id.isEmpty() ? kFinalConsumer : id;
}

} // namespace tolmar
