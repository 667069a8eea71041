/*
 * Keeps the one registered host in a global pointer, without owning it.
 */
#include "modulehost.h"

namespace tolmar {

namespace {
IModuleHost *g_host = nullptr;
}

IModuleHost *ModuleHost()
{
    return g_host;
}

void SetModuleHost(IModuleHost *host)
{
    g_host = host;
}

} // namespace tolmar
