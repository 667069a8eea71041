#pragma once

#include <QString>

#include <functional>

class QObject;

namespace tolmar {

// Callback of an update check: the server's current version, or "UNKNOWN".
using TKTUpdateCallback = std::function<void(const QString &version)>;

// One background check of the current version on the update server. It copies the user text at
// start, shares nothing with the caller, and delivers its one result on the user-interface thread
// through the callback; a failure inside the callback is swallowed. The check frees itself when
// done; callers keep no reference. When `context` is destroyed first, the callback is not called.
class TKTPelvane1Thread
{
public:
    // Starts a check at once. An empty user text sends the logon user name.
    static void Create(QObject *context, const TKTUpdateCallback &callback, const QString &userText = QString());
};

} // namespace tolmar
