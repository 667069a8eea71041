/*
 * Joins the cleaned base address and the encoded path without adding anything between them, so the
 * path must bring its own leading slash.
 */
#include "makerserver.h"

namespace tolmar {

QUrl MakerServerUrl(const QString &server, const QByteArray &encodedPathAndQuery)
{
    QString base = server.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return {};
    if (!base.contains(QLatin1String("://")))
        base.prepend(QStringLiteral("http://"));
    return QUrl::fromEncoded(base.toUtf8() + encodedPathAndQuery, QUrl::StrictMode);
}

} // namespace tolmar
