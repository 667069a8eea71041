// The checks of the pending documents before any of them is created.
#include "integbase.h"

namespace tolmar {

// Still to come.
void TIntegBase::CheckDocuments(IProgress *)
{
    throw EInteg(QStringLiteral("CheckDocuments: por construir"));
}

} // namespace tolmar
