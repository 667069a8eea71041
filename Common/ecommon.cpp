/*
 * Passes on the table password that the current installation supplies.
 */
#include "ecommon.h"

#include "installation.h"

namespace tolmar {

QString TECommon::BuildTablePassword()
{
    return Installation::Current().TablePassword();
}

} // namespace tolmar
