/*
 * Runs Qt events between checks of a condition, testing it before the deadline, so a condition
 * already true succeeds even with no patience.
 */
#include "waitfor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace tolmar::test {

bool WaitFor(const std::function<bool()> &condition, int patienceMs)
{
    QDeadlineTimer deadline(patienceMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

} // namespace tolmar::test
