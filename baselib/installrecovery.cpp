#include "installrecovery.h"

#include "safefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace tolmar {

namespace {

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

struct JournalEntry
{
    size_t number = 0;
    bool existed = false;
    QString name;
};

// The journal's entries, or nothing when it is not whole and the updater's: every line after the
// header is "<number>\t<0|1>\t<base name>", and the text ends with its line's end.
std::optional<std::vector<JournalEntry>> ParseJournal(const QByteArray &text)
{
    if (!text.endsWith('\n'))
        return std::nullopt;
    QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (lines.takeFirst() != kInstallJournalHeader)
        return std::nullopt;
    std::vector<JournalEntry> entries;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3 || (fields[1] != "0" && fields[1] != "1"))
            return std::nullopt;
        JournalEntry entry;
        bool isNumber = false;
        entry.number = fields[0].toULongLong(&isNumber);
        entry.existed = fields[1] == "1";
        entry.name = QString::fromUtf8(fields[2]);
        if (!isNumber || entry.name.isEmpty() || entry.name.contains(QLatin1Char('/')) || entry.name == QLatin1String("..")
            || entry.name == QLatin1String("."))
            return std::nullopt;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Puts every old file of the journal back: the original moved aside returns; a file that did not
// exist before and was moved in goes away. Idempotent, so a crash during it is recovered too.
void RollBack(const QString &folder, const QString &staging, const std::vector<JournalEntry> &entries)
{
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        const QString target = folder + QLatin1Char('/') + entry->name;
        if (InstallPathExists(StagedOldFile(staging, entry->number)))
            InstallRename(StagedOldFile(staging, entry->number), target);
        else if (!entry->existed && !InstallPathExists(StagedNewFile(staging, entry->number)) && InstallPathExists(target))
            QFile::remove(target);
    }
    SyncFolder(folder);
}

bool IsRegularFile(const QString &path)
{
    struct stat info;
    return ::lstat(Native(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsRealFolder(const QString &path)
{
    struct stat info;
    return ::lstat(Native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Keeps what an install left when it cannot be undone safely: the user's files are not guessed
// at, and the program starts; the updater installs anew.
InstallRecoveryResult SetStagingAside(const QString &folder, const QString &staging)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString aside = folder + QStringLiteral("/.pelvane-interrupted-") + stamp;
    for (int n = 2; InstallPathExists(aside); ++n)
        aside = folder + QStringLiteral("/.pelvane-interrupted-") + stamp + QLatin1Char('-') + QString::number(n);
    InstallRename(staging, aside);
    SyncFolder(folder);
    return {InstallRecovery::SetAside, aside};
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

InstallRecoveryResult RecoverInterruptedInstallLocked(const QString &folder)
{
    const QString staging = folder + QLatin1Char('/') + kPackageStagingFolder;
    if (!InstallPathExists(staging))
        return {};
    // A link (or a file) in the staging folder's place is not what the updater makes: neither it
    // nor what it points to is read or emptied.
    if (!IsRealFolder(staging))
        return SetStagingAside(folder, staging);
    const QString journalPath = staging + QLatin1Char('/') + kInstallJournalName;
    if (InstallPathExists(journalPath)) {
        QFile journal(journalPath);
        std::optional<std::vector<JournalEntry>> entries;
        if (IsRegularFile(journalPath) && journal.open(QIODevice::ReadOnly))
            entries = ParseJournal(journal.readAll());
        journal.close();
        if (!entries)
            return SetStagingAside(folder, staging);
        RollBack(folder, staging, *entries);
    }
    // Without a journal no file had moved: the staged files are only copies.
    QDir(staging).removeRecursively();
    return {InstallRecovery::RolledBack, QString()};
}

InstallRecoveryResult RecoverInterruptedInstall(const QString &folder)
{
    if (!HasUnfinishedInstall(folder))
        return {};
    InstallLock lock;
    if (!lock.TryAcquire(folder))
        throw EInstallRecovery(QStringLiteral("an update is being installed in %1").arg(folder));
    return RecoverInterruptedInstallLocked(folder);
}

void WriteInstallJournal(const QString &staging, const QByteArray &text)
{
    const QString path = staging + QLatin1Char('/') + kInstallJournalName;
    QString error;
    if (!ReplaceFileDurably(path, text, &error)) {
        // Renamed in but not surely on the disk: an install that went on could not be undone
        // after a power cut, so it does not go on, and leaves nothing to be undone.
        QFile::remove(path);
        throw EInstallRecovery(QStringLiteral("cannot write the install journal: ") + error);
    }
}

} // namespace tolmar
