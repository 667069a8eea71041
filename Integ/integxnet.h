#pragma once

#include "integbase.h"

namespace tolmar {

// The integrator of the Xnet web system. Only its set-up exists: it checks the service's address
// and reads nothing, so its window always finds nothing to create.
class TIntegXnet : public TIntegBase
{
public:
    // Raises "falta definir a URI" unless "integ\xneturl" starts with "http:".
    explicit TIntegXnet(CompanySession &session);

    QString className() const override { return QStringLiteral("TIntegXnet"); }

    QString BaseAddress() const { return m_baseAddress; }

private:
    QString m_baseAddress;
};

} // namespace tolmar
