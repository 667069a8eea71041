/*
 * Holds an exclusive flock on a file for as long as a FileLock object keeps its descriptor. Both
 * ways of taking the lock go through Open, which first gives up any lock already held, and they
 * store the descriptor and path only once flock has succeeded. A failed attempt therefore leaves
 * the object holding nothing.
 */
#include "filelock.h"

#include "ktexception.h"
#include "safefiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tolmar {

namespace {

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FileLock::~FileLock()
{
    Release();
}

int FileLock::Open(const QString &path)
{
    Release();
    QString error;
    const int fd = OpenOwnerOnlyFile(path, O_RDWR | O_CREAT, &error);
    if (fd < 0)
        throw Exception(QStringLiteral("Cannot create the lock file ") + path + QStringLiteral(": ") + error);
    return fd;
}

bool FileLock::TryAcquire(const QString &path)
{
    const int fd = Open(path);
    // flock locks belong to the open file: a second descriptor of this same process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        throw Exception(QStringLiteral("Cannot lock ") + path + QStringLiteral(": ") + SystemError(error));
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void FileLock::Acquire(const QString &path)
{
    const int fd = Open(path);
    int rc;
    // A signal can end the blocking wait with EINTR; the wait then starts again.
    do
        rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        throw Exception(QStringLiteral("Cannot lock ") + path + QStringLiteral(": ") + SystemError(error));
    }
    m_fd = fd;
    m_path = path;
}

void FileLock::Release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
    m_path.clear();
}

bool FileLock::IsFree(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    // Only a missing file counts as free; any other open failure answers false.
    if (fd < 0)
        return errno == ENOENT;
    // The test takes the lock for a moment, so a true answer reserves nothing.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return free;
}

} // namespace tolmar
