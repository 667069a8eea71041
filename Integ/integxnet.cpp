#include "integxnet.h"

#include "companysession.h"
#include "empresa.h"
#include "ktconfig.h"

namespace tolmar {

TIntegXnet::TIntegXnet(CompanySession &session)
    : TIntegBase(session), m_baseAddress(session.Company().Config().ReadString(QStringLiteral("integ\\xneturl")))
{
    SetCreateClients(false);
    // The service is only reached over plain http; any other address counts as missing.
    if (!m_baseAddress.startsWith(QStringLiteral("http:")))
        throw EInteg(QStringLiteral("falta definir a URI"));
}

} // namespace tolmar
