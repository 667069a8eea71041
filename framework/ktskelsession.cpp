/*
 * Holds the settings object and the language as function-local statics, built on first call, so
 * the language can read the settings whatever the initialisation order.
 */
#include "ktskelsession.h"

#include "ktconfig.h"

namespace tolmar {

TKTConfig &SkelSession()
{
    static TKTConfig session(QStringLiteral("sessao"));
    return session;
}

QString &MainLang()
{
    static QString language = [] {
        const QString configured = SkelSession().ReadString(QStringLiteral("mainlang"));
        return configured.isEmpty() ? QStringLiteral("PO") : configured;
    }();
    return language;
}

} // namespace tolmar
