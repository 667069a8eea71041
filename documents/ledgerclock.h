#pragma once

#include <QDate>
#include <QDateTime>

#include <functional>

namespace tolmar {

// The clock the ledgers read: today decides whether an amount is still held, now stamps the
// rows. Tests set a fixed day to see held amounts released on their date.
struct LedgerClock
{
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    static LedgerClock Fixed(const QDateTime &moment)
    {
        LedgerClock c;
        c.today = [moment] { return moment.date(); };
        c.now = [moment] { return moment; };
        return c;
    }
};

} // namespace tolmar
