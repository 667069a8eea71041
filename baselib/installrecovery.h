#pragma once

#include "ktexception.h"

#include <QString>

namespace tolmar {

// An update's install in the installation folder, and how one cut short is undone. The updater
// stages the new files in a folder inside the installation folder, writes a journal of the files
// it will move there, and moves each old file aside and the new one in. A crash in between leaves
// old and new files mixed; whoever starts next (the updater or the program itself) puts every old
// file back from the journal before anything runs on the mixed set.
//
// The install and any recovery hold the installation's update lock, so the program starting while
// the updater is at work never undoes an install in progress.

// What cannot be put back, or an update that is still being installed by another process.
TOLMAR_DECLARE_EXCEPTION(EInstallRecovery, Exception)

// The staging folder's name inside the installation folder, and the journal's name in it.
inline const QString kPackageStagingFolder = QStringLiteral(".pelvane-staging");
inline const QString kInstallJournalName = QStringLiteral("journal");
inline const QByteArray kInstallJournalHeader = QByteArrayLiteral("pelvane-install 1");

// The update lock of an installation folder: a lock on the folder itself (flock of the folder),
// so no file is left behind; the kernel drops it when its holder ends, however it ends.
class InstallLock
{
public:
    InstallLock() = default;
    ~InstallLock();
    InstallLock(const InstallLock &) = delete;
    InstallLock &operator=(const InstallLock &) = delete;

    // Takes the lock without waiting; false when another holder has it.
    bool TryAcquire(const QString &folder);
    void Release();

    // Whether nobody holds the folder's lock now.
    static bool IsFree(const QString &folder);

private:
    int m_fd = -1;
};

// The staged new file and the old file moved aside, by the file's number in the journal.
QString StagedNewFile(const QString &staging, size_t i);
QString StagedOldFile(const QString &staging, size_t i);

// The file steps of an install and of its undoing: whether a path exists (a dangling link
// counts), and a rename that raises EInstallRecovery with both paths when it fails.
bool InstallPathExists(const QString &path);
void InstallRename(const QString &from, const QString &to);

// Whether the folder holds what an install leaves while it runs or after it was cut short.
bool HasUnfinishedInstall(const QString &folder);

// What a recovery found and did.
enum class InstallRecovery {
    Nothing,    // no install was cut short
    RolledBack, // the old files are back (or nothing had moved yet); the staging folder is gone
    // The journal could not be read (empty, cut off, not the updater's) or the staging folder was
    // not the updater's own folder: nothing was moved back or deleted; the staging folder was
    // renamed aside (its name in `setAside`), and the updater must install again.
    SetAside,
};

struct InstallRecoveryResult
{
    InstallRecovery what = InstallRecovery::Nothing;
    QString setAside; // the path the staging folder now has, for SetAside
};

// Rolls back an install cut short, when the staging folder holds a journal, and removes any
// staging folder left behind. Takes the update lock without waiting: EInstallRecovery when another
// process holds it (an install in progress), or when an old file cannot be put back.
InstallRecoveryResult RecoverInterruptedInstall(const QString &folder);

// The same, for a caller that holds the update lock already.
InstallRecoveryResult RecoverInterruptedInstallLocked(const QString &folder);

// Writes the install journal so that it is either whole or absent: a temporary file, flushed to
// the disk, then renamed into place. EInstallRecovery when it cannot; no journal is left then.
void WriteInstallJournal(const QString &staging, const QByteArray &text);

} // namespace tolmar
