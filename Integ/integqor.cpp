#include "integqor.h"

#include "integbase.h"
#include "ktdblinkib.h"

namespace tolmar {

// Still to come: the Qor integrator.
std::unique_ptr<TKTDBLinkIB> ConnectQorDatabase(const TKTConfig &)
{
    throw EInteg(QStringLiteral("ConnectQorDatabase: por construir"));
}

QString TestQorConnection(const TKTConfig &)
{
    throw EInteg(QStringLiteral("TestQorConnection: por construir"));
}

QString ReadGesdocPath()
{
    return QString();
}

} // namespace tolmar
