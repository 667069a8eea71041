/*
 * Writes new files that must survive a crash, and forces existing ones to disk. A NewFile is
 * created by its constructor, filled by Write and completed by Finish, which alone confirms that
 * the data reached the disk. CopyFileDurably runs that sequence over a source file.
 */
#include "backupfiles.h"

#include "ktexception.h"
#include "safefiles.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tolmar {

namespace {

constexpr qint64 kCopyChunk = 256 * 1024;

} // namespace

NewFile::NewFile(const QString &path)
    : m_path(path)
{
    QString error;
    if (!MakeOwnerOnlyFolder(QFileInfo(path).path(), &error))
        throw Exception(error);
    // O_EXCL refuses a path that already exists, so no file is ever overwritten.
    m_fd = OpenOwnerOnlyFile(path, O_WRONLY | O_CREAT | O_EXCL, &error);
    if (m_fd < 0)
        throw Exception(error);
}

// Reached with an open descriptor only when Finish did not run; the partial file stays on disk.
NewFile::~NewFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void NewFile::Write(const char *data, qint64 size)
{
    // write may take fewer bytes than asked: if 100 of 256 go out, the loop continues at byte 100
    // with 156 left.
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Exception(m_path + QStringLiteral(": ") + SystemErrorText());
        data += n;
        size -= n;
    }
}

void NewFile::Finish()
{
    const bool synced = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    // Cleared before throwing, so the destructor does not close it again.
    m_fd = -1;
    if (!synced || !closed)
        throw Exception(m_path + QStringLiteral(": ") + SystemErrorText());
}

void CopyFileDurably(const QString &from, const QString &to)
{
    QFile in(from);
    // Opened before NewFile, so an unreadable source leaves no empty target behind.
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(from + QStringLiteral(": ") + in.errorString());
    NewFile out(to);
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw Exception(from + QStringLiteral(": ") + in.errorString());
        if (n == 0)
            break;
        out.Write(buffer.constData(), n);
    }
    out.Finish();
}

void SyncFileToDisk(const QString &path)
{
    // fsync works on a read-only descriptor and covers data written earlier through other ones.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw Exception(path + QStringLiteral(": ") + SystemErrorText());
}

} // namespace tolmar
