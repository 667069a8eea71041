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

// A progress line that is closed however the work ends.
class ProgressScope
{
public:
    ProgressScope(const QString &title, int maximum, bool showEstimate = false)
        : m_id(ProgressStart(title, maximum, showEstimate))
    {
    }
    ~ProgressScope() { Stop(); }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;
    int id() const { return m_id; }
    void Update(const QString &message, int position) const { ProgressUpdate(m_id, message, position); }
    // Closes the line before the work ends (a message box is about to be shown).
    void Stop()
    {
        if (m_id) {
            ProgressStop(m_id);
            m_id = 0;
        }
    }

private:
    int m_id;
};

} // namespace tolmar
