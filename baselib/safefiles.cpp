/*
 * Creates owner-only folders and files, and replaces a file's content through a temporary copy, a
 * flush and a rename. ReplaceFileDurably joins the pieces: it sweeps stale copies, fills its own
 * with WriteAll, renames it over the target and ends in SyncFolder. The functions share no state
 * but errno, which several of them save before a cleanup call can overwrite it. Error messages are
 * built by Fail.
 */
#include "safefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolmar {

namespace {

constexpr mode_t kOwnerOnlyFolder = S_IRWXU;
constexpr mode_t kOwnerOnlyFile = S_IRUSR | S_IWUSR;

// Returns false so that callers can report and leave in one statement. The code is a parameter,
// not read from errno here, because building the text could change errno.
bool Fail(QString *error, const QString &what, const QString &path, int code)
{
    if (error)
        *error = what + QLatin1Char(' ') + QDir::toNativeSeparators(path) + QStringLiteral(": ")
                 + QString::fromLocal8Bit(std::strerror(code));
    return false;
}

// Temporary copies are "<name>.<pid>.tmp": the process id tells a copy being written now by a
// live program from one a killed program left behind.
const QLatin1String kTempSuffix(".tmp");

bool IsProcessAlive(qint64 pid)
{
    // For kill, zero and negative numbers address process groups, and a number above INT_MAX would
    // be cut by the cast to some other process's id. Signal 0 sends nothing and only asks whether
    // the process exists.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // EPERM: the process exists but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void RemoveOrphanedCopies(const QString &path)
{
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QLatin1Char('.');
    const QDir folder = target.absoluteDir();
    // Compared by hand: a name filter would ignore case and read brackets in the name as wildcards.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // For "a.ini" the prefix is "a.ini." and "a.ini.42.tmp" leaves "42" in the middle. The
        // length test drops "a.ini.tmp", where prefix and suffix would share one dot, and
        // "a.ini..tmp", which has no id.
        if (!name.startsWith(prefix) || !name.endsWith(kTempSuffix) || name.size() <= prefix.size() + kTempSuffix.size())
            continue;
        const QString middle = name.mid(prefix.size(), name.size() - prefix.size() - kTempSuffix.size());
        bool numeric = false;
        const qint64 pid = middle.toLongLong(&numeric);
        // toLongLong accepts a sign, but DurableTempPath writes bare digits, so a signed name is
        // some other file.
        if (!numeric || middle.startsWith(QLatin1Char('+')) || middle.startsWith(QLatin1Char('-')))
            continue;
        // A copy under our own id goes too, because the caller has not made its own yet. Saves of
        // one path within this process must therefore not overlap.
        if (pid == ::getpid() || !IsProcessAlive(pid))
            QFile::remove(folder.filePath(name));
    }
}

} // namespace

bool WriteAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at
        // byte 4 with 6 left. Empty input never enters the loop and succeeds.
        data += written;
        left -= written;
    }
    return true;
}

bool MakeOwnerOnlyFolder(const QString &path, QString *error)
{
    // Gathered from the bottom up but kept parents first, as mkdir makes one level at a time: with
    // only /a present, /a/b/c gives /a/b, then /a/b/c.
    QStringList missing;
    QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(folder)) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        // The root is its own parent; without this stop the climb would not end.
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &name : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(name);
        if (::mkdir(native.constData(), kOwnerOnlyFolder) != 0) {
            if (errno != EEXIST)  // another program made it meanwhile
                return Fail(error, QStringLiteral("cannot create the folder"), name, errno);
            continue;
        }
        // mkdir's mode passes through the umask; a strict umask could even take the owner's rights.
        if (::chmod(native.constData(), kOwnerOnlyFolder) != 0)
            return Fail(error, QStringLiteral("cannot protect the folder"), name, errno);
    }
    // A plain file also satisfies exists() and makes mkdir report EEXIST, so only this test proves
    // that the path is a folder.
    if (!QFileInfo(path).isDir())
        return Fail(error, QStringLiteral("not a folder:"), path, ENOTDIR);
    return true;
}

int OpenOwnerOnlyFile(const QString &path, int flags, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    flags |= O_CLOEXEC;
    int fd = -1;
    // O_EXCL makes the first open succeed only if this call created the file, which tells whether
    // fchmod may touch its mode.
    if (flags & O_CREAT) {
        // Only a file made here is given the owner-only mode; an existing one is the user's.
        do
            fd = ::open(native.constData(), flags | O_EXCL, kOwnerOnlyFile);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            if (::fchmod(fd, kOwnerOnlyFile) != 0) {
                const int code = errno;
                ::close(fd);
                Fail(error, QStringLiteral("cannot protect"), path, code);
                return -1;
            }
            return fd;
        }
        if (errno != EEXIST || (flags & O_EXCL)) {
            Fail(error, QStringLiteral("cannot create"), path, errno);
            return -1;
        }
        // The file exists and the caller did not insist on a new one, so it is opened as it is.
        // Should it vanish in between, the open fails instead of creating a file that skipped the
        // fchmod above.
        flags &= ~O_CREAT;
    }
    do
        fd = ::open(native.constData(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        Fail(error, QStringLiteral("cannot open"), path, errno);
    return fd;
}

bool CreateOwnerOnlyFile(const QString &path, QString *error)
{
    // Without O_TRUNC an existing file keeps its content, but it must be writable by us or the
    // call fails.
    const int fd = OpenOwnerOnlyFile(path, O_WRONLY | O_CREAT, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString DurableTempPath(const QString &path)
{
    return path + QLatin1Char('.') + QString::number(::getpid()) + kTempSuffix;
}

bool SyncFolder(const QString &folder, QString *error)
{
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Fail(error, QStringLiteral("cannot open the folder"), folder, errno);
    const bool synced = ::fsync(fd) == 0;
    // Saved before close can change it; it has a meaning only when fsync failed.
    const int code = errno;
    ::close(fd);
    return synced || Fail(error, QStringLiteral("cannot flush the folder"), folder, code);
}

bool ReplaceFileDurably(const QString &path, const QByteArray &bytes, QString *error)
{
    RemoveOrphanedCopies(path);
    const QString temp = DurableTempPath(path);
    const QByteArray nativeTemp = QFile::encodeName(temp);
    const QByteArray nativePath = QFile::encodeName(path);

    int fd;
    do
        fd = ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnlyFile);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail(error, QStringLiteral("cannot write"), path, errno);
    // For failures while the descriptor is still open. Once close has been called, the steps below
    // unlink the copy themselves, since a second close could hit a descriptor number already
    // reused elsewhere.
    const auto abandon = [&](const QString &what, int code) {
        ::close(fd);
        ::unlink(nativeTemp.constData());
        return Fail(error, what, path, code);
    };
    // A copy left by an earlier process of the same id may carry other permissions.
    if (::fchmod(fd, kOwnerOnlyFile) != 0)
        return abandon(QStringLiteral("cannot protect"), errno);
    if (!WriteAll(fd, bytes))
        return abandon(QStringLiteral("cannot write"), errno);
    // The content must be on disk before the name points at it, or a power cut could leave the
    // new name on an empty file.
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("cannot flush"), errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(nativeTemp.constData());
        return Fail(error, QStringLiteral("cannot write"), path, code);
    }
    if (::rename(nativeTemp.constData(), nativePath.constData()) != 0) {
        const int code = errno;
        ::unlink(nativeTemp.constData());
        return Fail(error, QStringLiteral("cannot replace"), path, code);
    }
    // The new content is already in place here: false from this step means only that the rename
    // may not have reached the disk.
    return SyncFolder(QFileInfo(path).absolutePath(), error);
}

QString SystemErrorText()
{
    // Call it directly after the failing call, before anything else can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace tolmar
