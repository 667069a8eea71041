#pragma once

#include "filelock.h"

#include <QString>

namespace tolmar {

// The lock file of a company folder. An open company holds an exclusive flock on it for its
// whole life, so a second opening (in this process or another), a backup or maintenance can tell
// that the company is in use. Whatever copies a company folder must leave this file out.
class CompanyLock
{
public:
    static const QString kFileName; // ".tolmar.lock"

    CompanyLock() = default;
    CompanyLock(const CompanyLock &) = delete;
    CompanyLock &operator=(const CompanyLock &) = delete;

    // Takes the lock of the folder (creating the file, owner-only); false when another holder has it.
    // Throws when the file cannot be created.
    bool Acquire(const QString &folder);
    void Release();
    bool Held() const { return m_lock.Held(); }

    // Whether nobody holds the folder's lock now (a folder without the file is free).
    static bool IsFree(const QString &folder);

    static QString LockPath(const QString &folder);

private:
    FileLock m_lock;
};

} // namespace tolmar
