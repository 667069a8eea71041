#pragma once

#include "ktlog2.h"

#include <QDateTime>

namespace tolmar::test {

// Fixes the logs' clock while it lives, so the daily log a test reads is the one the program
// wrote, even when the test runs across midnight.
class FixedLogClock
{
public:
    explicit FixedLogClock(QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(10, 30)))
        : m_now(now)
    {
        SetLogClock([now] { return now; });
    }
    ~FixedLogClock() { SetLogClock({}); }
    FixedLogClock(const FixedLogClock &) = delete;
    FixedLogClock &operator=(const FixedLogClock &) = delete;

    QDate Today() const { return m_now.date(); }

private:
    QDateTime m_now;
};

} // namespace tolmar::test
