#pragma once

#include <QString>

namespace tolmar {

// Progress of long work, for code that must not know about windows (schema upgrades, exports).
// The program registers the wait panels as the service at start-up; without one, progress is
// simply not shown.
class IProgress
{
public:
    virtual ~IProgress() = default;
    // Answers the id of the new progress line (0 when none is shown).
    virtual int Start(const QString &title, int maximum, bool showEstimate) = 0;
    virtual void Update(int id, const QString &message, int position) = 0;
    virtual void Stop(int id) = 0;
};

void SetProgressService(IProgress *service);
IProgress *ProgressService();

int ProgressStart(const QString &title, int maximum, bool showEstimate);
void ProgressUpdate(int id, const QString &message, int position);
void ProgressStop(int id);

} // namespace tolmar
