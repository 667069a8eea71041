#include "installrecovery.h"

#include "safefiles.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolmar {

namespace {

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// Puts every old file of the journal back: the original moved aside returns; a file that did not
// exist before and was moved in goes away. Idempotent, so a crash during it is recovered too.
void RollBack(const QString &folder, const QString &staging)
{
    QFile journal(staging + QLatin1Char('/') + kInstallJournalName);
    if (!journal.open(QIODevice::ReadOnly))
        return;
    QList<QByteArray> lines = journal.readAll().split('\n');
    journal.close();
    if (lines.isEmpty() || lines.takeFirst() != kInstallJournalHeader)
        throw EInstallRecovery(QStringLiteral("the install journal in %1 is not readable").arg(staging));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QList<QByteArray> fields = line->split('\t');
        if (fields.size() != 3)
            continue;
        bool isNumber = false;
        const size_t i = fields[0].toULongLong(&isNumber);
        const QString name = QString::fromUtf8(fields[2]);
        if (!isNumber || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
            || name == QLatin1String("."))
            continue;
        const QString target = folder + QLatin1Char('/') + name;
        if (InstallPathExists(StagedOldFile(staging, i)))
            InstallRename(StagedOldFile(staging, i), target);
        else if (fields[1] == "0" && !InstallPathExists(StagedNewFile(staging, i)) && InstallPathExists(target))
            QFile::remove(target);
    }
    SyncFolder(folder);
}

} // namespace

bool InstallPathExists(const QString &path)
{
    struct stat info;
    return ::lstat(Native(path).constData(), &info) == 0;
}

void InstallRename(const QString &from, const QString &to)
{
    if (::rename(Native(from).constData(), Native(to).constData()) != 0)
        throw EInstallRecovery(QStringLiteral("cannot move %1 to %2: %3")
                                   .arg(from, to, SystemErrorText()));
}

InstallLock::~InstallLock()
{
    Release();
}

bool InstallLock::TryAcquire(const QString &folder)
{
    Release();
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EInstallRecovery(QStringLiteral("cannot open %1: %2").arg(folder, SystemErrorText()));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void InstallLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool InstallLock::IsFree(const QString &folder)
{
    InstallLock probe;
    return probe.TryAcquire(folder);
}

QString StagedNewFile(const QString &staging, size_t i)
{
    return staging + QStringLiteral("/n%1").arg(i);
}

QString StagedOldFile(const QString &staging, size_t i)
{
    return staging + QStringLiteral("/o%1").arg(i);
}

bool HasUnfinishedInstall(const QString &folder)
{
    return InstallPathExists(folder + QLatin1Char('/') + kPackageStagingFolder);
}

void RecoverInterruptedInstallLocked(const QString &folder)
{
    const QString staging = folder + QLatin1Char('/') + kPackageStagingFolder;
    if (!InstallPathExists(staging))
        return;
    RollBack(folder, staging);
    QDir(staging).removeRecursively();
}

void RecoverInterruptedInstall(const QString &folder)
{
    if (!HasUnfinishedInstall(folder))
        return;
    InstallLock lock;
    if (!lock.TryAcquire(folder))
        throw EInstallRecovery(QStringLiteral("an update is being installed in %1").arg(folder));
    RecoverInterruptedInstallLocked(folder);
}

} // namespace tolmar
