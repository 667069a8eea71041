#include "saftwssecret.h"

#include "ktpackage.h"

namespace tolmar {

SaftWsSecret::SaftWsSecret(QString keyFolder) : m_secret(QStringLiteral("ws\\pw"), std::move(keyFolder))
{
}

QString SaftWsSecret::Unprotect(const QString &stored) const
{
    if (stored.isEmpty() || SettingSecret::IsProtected(stored))
        return m_secret.Unprotect(stored);
    // Older versions kept the packed text; anything else is not readable here.
    const QString unpacked = KTUnpackString(stored);
    return unpacked.startsWith(QLatin1String("ERR:")) ? QString() : unpacked;
}

} // namespace tolmar
