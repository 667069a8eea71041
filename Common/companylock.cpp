#include "companylock.h"

#include "ktexception.h"
#include "ktstrings.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tolmar {

const QString CompanyLock::kFileName = QStringLiteral(".tolmar.lock");

CompanyLock::~CompanyLock()
{
    Release();
}

QString CompanyLock::LockPath(const QString &folder)
{
    return NormalizeFolderNative(folder) + kFileName;
}

bool CompanyLock::Acquire(const QString &folder)
{
    Release();
    const QByteArray path = QFile::encodeName(LockPath(folder));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Exception(QStringLiteral("Cannot create the lock file ") + LockPath(folder) + QStringLiteral(": ")
                        + QString::fromLocal8Bit(std::strerror(errno)));
    // flock locks belong to the open file: a second descriptor of this same process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CompanyLock::Release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

bool CompanyLock::IsFree(const QString &folder)
{
    const QByteArray path = QFile::encodeName(LockPath(folder));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return free;
}

} // namespace tolmar
