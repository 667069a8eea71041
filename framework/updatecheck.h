#pragma once

#include "updatequery.h"

#include <QString>

#include <functional>

class QObject;

namespace tolmar {

// Callback of an update check: the server's current version, or "UNKNOWN".
using TKTUpdateCallback = std::function<void(const QString &version)>;

// One background check of the current version on the update server. It copies the user text at
// start, shares nothing with the caller, and delivers its one result on the user-interface thread
// through the callback; a failure inside the callback is swallowed. The check frees itself when
// done; callers keep no reference. When `context` is destroyed first, the callback is not called
// (a null context is never gone).
class TKTPelvane1Thread
{
public:
    // Starts a check at once. An empty user text sends the logon user name.
    static void Create(QObject *context, const TKTUpdateCallback &callback, const QString &userText = QString());
};

// The facts of this machine and program for a check with that user text.
UpdateRequestFields CollectUpdateRequestFields(const QString &userText);

// The most a version reply may hold, as for the updater's own check; a larger one is refused.
inline constexpr qint64 kVersionReplyLimit = 64 * 1024;

// How long a check waits for its answer.
inline constexpr int kUpdateCheckTimeoutMs = 20000;
// Tests shorten the wait; 0 or less restores the default.
void SetUpdateCheckTimeout(int ms);

// Starts the updater "pelvane" next to the program, detached and without arguments, so that it
// goes on after this program ends. False when it could not be started.
bool StartUpdater();

} // namespace tolmar
