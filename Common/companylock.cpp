/*
 * Acquire and IsFree both build the path through LockPath, so a holder and a later check meet on
 * the same file; FileLock does the locking.
 */
#include "companylock.h"

#include "ktstrings.h"

namespace tolmar {

const QString CompanyLock::kFileName = QStringLiteral(".tolmar.lock");

QString CompanyLock::LockPath(const QString &folder)
{
    return NormalizeFolderNative(folder) + kFileName;
}

bool CompanyLock::Acquire(const QString &folder)
{
    return m_lock.TryAcquire(LockPath(folder));
}

void CompanyLock::Release()
{
    m_lock.Release();
}

bool CompanyLock::IsFree(const QString &folder)
{
    return FileLock::IsFree(LockPath(folder));
}

} // namespace tolmar
