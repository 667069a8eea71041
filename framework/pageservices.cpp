/*
 * Holds one process-wide pointer, stored without ownership; a later registration replaces it.
 */
#include "pageservices.h"

namespace tolmar {

namespace {
IPageServices *g_services = nullptr;
}

IPageServices *PageServices()
{
    return g_services;
}

void SetPageServices(IPageServices *services)
{
    g_services = services;
}

} // namespace tolmar
