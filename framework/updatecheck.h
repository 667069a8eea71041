#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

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

// The result of a check that did not learn the current version.
inline const QString kUnknownVersion = QStringLiteral("UNKNOWN");

// The facts the version request sends, in the order the server reads them.
struct UpdateRequestFields
{
    QString sys;     // OsDescription()
    QString cname;   // host name
    QString own;     // registered owner: Linux records none, so it is left out
    QString company; // registered organisation: likewise
    QString un;      // the caller's user text, else the logon user name
    QString hds;     // the root file system's id (8 hex digits) when the system has one
    QString exe;     // the executable's file name in lower case
    QString id;      // the identity's web-service id
    QString appver;  // the identity's version
};

// The facts of this machine and program for a check with that user text.
UpdateRequestFields CollectUpdateRequestFields(const QString &userText);

// "ck=" + tick, then "&name=value" for each field in order: every blank in a value becomes "-", an
// empty value leaves its parameter out, then reserved and non-ASCII characters are percent-encoded
// ("/" stays as it is), so "Silva & Filhos" stays one value.
QByteArray BuildUpdateQuery(quint32 tick, const UpdateRequestFields &fields);

// The reply's lines (CR LF, LF or CR separated; no empty last line for a final break).
QStringList VersionReplyLines(const QByteArray &reply);
// The non-empty value of the reply's "version" line, else "UNKNOWN".
QString ParseVersionReply(const QStringList &lines);

// How long a check waits for its answer.
inline constexpr int kUpdateCheckTimeoutMs = 20000;
// Tests shorten the wait; 0 or less restores the default.
void SetUpdateCheckTimeout(int ms);

// Starts the updater "pelvane" next to the program, detached and without arguments, so that it
// goes on after this program ends. False when it could not be started.
bool StartUpdater();

} // namespace tolmar
