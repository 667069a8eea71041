#pragma once

#include "packageverifier.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace tolmar {

// Progress of the updater's work: a text and a value (0 when there is nothing to count).
using TPelvaneCallback = std::function<void(const QString &text, qint64 progress)>;

// The updater's engine: asks the update server for the current version of the main program,
// compares it with the installed executable's, downloads the package when they differ, verifies
// it and installs it into the installation folder. Runs on the caller's thread; the network waits
// run a local event loop, so the window keeps painting.
class TKTPelvaneChecker
{
public:
    // `exename` and `appid` as app.ini names them; `customUN` is sent instead of the logon name.
    TKTPelvaneChecker(QString exename, QString appid, QString customUN = QString());

    // The version check. Never raises: the result is "UPDATED", "UPDATEREQUIRED", "UNKNOWN" (no
    // version in the answer), "ERROR" (the request failed) or "EXCEPTION" (no request was made).
    void Execute();
    QString resultvalue() const { return m_resvalue; }

    // Streams "<appid>.pkg" into "<folder>/<appid>.zip" (through a ".part" file) and fetches its
    // signed manifest. Raises "update package download failed: <status>: <text>".
    void doDownload();
    // Verifies the downloaded package, then installs it; the package file is deleted either way.
    // Raises when it is refused, leaving the folder as it was. A release that is not newer than
    // the installed one is refused unless `olderAllowed` (the user chose it).
    void doInstall(bool olderAllowed = false);
    // Whether the announced version is newer than the installed one, compared as numbers.
    bool OffersNewer() const;

    TPelvaneCallback OnProgress;

    QString exename() const { return m_exename; }
    QString appid() const { return m_appid; }
    QString appversion() const { return m_appversion; }
    QString newversion() const { return m_newversion; }
    qint64 totalbytes() const { return m_totalbytes; }

    // The installation folder: the program folder unless set (tests).
    QString Folder() const;
    void SetFolder(const QString &folder) { m_folder = folder; }

private:
    void Report(const QString &text, qint64 progress) const;
    // The update server's folder from the installation; raises when it is not a usable address.
    QString BaseAddress() const;
    QString PackagePath() const;

    QString m_exename;
    QString m_appid;
    QString m_customUN;
    QString m_resvalue = QStringLiteral("UNKNOWN");
    QString m_appversion = QStringLiteral("0.0.0.0");
    QString m_newversion;
    qint64 m_totalbytes = 0;
    QString m_folder;
    PackageProof m_proof;
};

} // namespace tolmar
