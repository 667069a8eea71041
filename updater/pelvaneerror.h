#pragma once

#include "ktexception.h"

namespace tolmar {

// What the updater raises to its window: a download, verification or install that failed.
TOLMAR_DECLARE_EXCEPTION(EKTPelvane, Exception)

} // namespace tolmar
