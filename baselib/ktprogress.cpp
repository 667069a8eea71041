/*
 * Forwards progress calls to one process-wide service pointer, which is stored but never deleted
 * here. While it is null, a start answers 0 and updates and stops do nothing.
 */
#include "ktprogress.h"

namespace tolmar {

namespace {
IProgress *g_service = nullptr;
}

void SetProgressService(IProgress *service)
{
    g_service = service;
}

IProgress *ProgressService()
{
    return g_service;
}

int ProgressStart(const QString &title, int maximum, bool showEstimate)
{
    return g_service ? g_service->Start(title, maximum, showEstimate) : 0;
}

void ProgressUpdate(int id, const QString &message, int position)
{
    if (g_service)
        g_service->Update(id, message, position);
}

void ProgressStop(int id)
{
    if (g_service)
        g_service->Stop(id);
}

} // namespace tolmar
