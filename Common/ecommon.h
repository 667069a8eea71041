#pragma once

#include "ktgcobject.h"

#include <QString>

namespace tolmar {

// Base of the two database owners, the control database and a company: both protect their
// databases with the installation's table password.
class TECommon : public TKTGCObject
{
public:
    QString className() const override { return QStringLiteral("TECommon"); }

    // The installation's table password (empty when none is set). Built whenever it is needed and
    // never stored or logged; the schema lists receive it for their secret token.
    static QString BuildTablePassword();
};

} // namespace tolmar
