#include "leftoverfiles.h"

#include "ktappdata.h"
#include "ktlog2.h"
#include "programfolder.h"
#include "safefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolmar {

namespace {

// The names the program gives its partial files: a backup archive being written
// ("<code>.<yyyyMMddHHmm>.tolmar.zip.part", or ".jar.part") and a spreadsheet export ("<file>.partial").
// A note is a file anyone with the user's rights could have written: it never removes another name.
bool ProgramPartialName(const QString &path)
{
    static const QRegularExpression backupPart(QStringLiteral("\\.\\d{12}\\.tolmar\\.(zip|jar)\\.part$"));
    return QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path
        && (backupPart.match(path).hasMatch() || path.endsWith(QLatin1String(".partial")));
}

// lstat(2): the file itself, never what a link points to.
bool LinkStat(const QString &path, struct stat &info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Backups of earlier versions let the archive library write the archive's content to
// "<archive>.XXXXXX" and rename it over the part file when it closed; a kill during that left the
// temporary copy beside the part file, which goes with it.
QStringList ArchiverCopies(const QString &part)
{
    const QFileInfo info(part);
    static const QRegularExpression suffix(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    QStringList copies;
    for (const QString &name : QDir(info.path()).entryList({info.fileName() + QStringLiteral(".*")},
                                                          QDir::Files | QDir::Hidden | QDir::System)) {
        if (suffix.match(name.mid(info.fileName().size())).hasMatch())
            copies << info.path() + QLatin1Char('/') + name;
    }
    return copies;
}

// Removes the file when it is a regular file (a link stays, and what it points to): false when
// one that is there could not be removed.
bool RemoveRegularFile(const QString &path)
{
    struct stat info;
    if (!LinkStat(path, info))
        return true;
    if (!S_ISREG(info.st_mode)) {
        LogMain(QStringLiteral("left-over file not removed, it is not a plain file: ") + path);
        return true;
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return false;
    LogMain(QStringLiteral("left-over file removed: ") + path);
    return true;
}

} // namespace

QString LeftoverFile::NotesFolder()
{
    if (const TKTAppData *appData = TKTAppData::Instance())
        return appData->BaseDir() + QStringLiteral("Pending/");
    return ProgramFolder() + QStringLiteral("/temp/pending/");
}

LeftoverFile::LeftoverFile(const QString &path)
{
    // Best effort: without its note the file is still written safely, only not cleaned after a kill.
    const QString folder = NotesFolder();
    QString error;
    const QString note = folder + QUuid::createUuid().toString(QUuid::WithoutBraces);
    try {
        // Locked before it names anything: a note without its lock is one whose writer is gone.
        if (!MakeOwnerOnlyFolder(folder, &error) || !m_lock.TryAcquire(note)) {
            LogMain(QStringLiteral("left-over note not written for ") + path + QStringLiteral(": ") + error);
            return;
        }
    } catch (const std::exception &e) {
        LogMain(QStringLiteral("left-over note not written for ") + path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return;
    }
    const int fd = OpenOwnerOnlyFile(note, O_WRONLY | O_TRUNC, &error);
    const bool written = fd >= 0 && WriteAll(fd, path.toUtf8()) && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        QFile::remove(note);
        m_lock.Release();
        LogMain(QStringLiteral("left-over note not written for ") + path + QStringLiteral(": ") + error);
        return;
    }
    m_note = note;
}

LeftoverFile::~LeftoverFile()
{
    if (!m_note.isEmpty())
        QFile::remove(m_note);
    m_lock.Release();
}

void LeftoverFile::RemoveAbandoned()
{
    try {
        const QString folder = NotesFolder();
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            const QString note = folder + name;
            FileLock lock;
            if (!lock.TryAcquire(note))
                continue; // its writer is still at work
            QFile file(note);
            const QString path = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            file.close();
            if (!ProgramPartialName(path)) {
                LogMain(QStringLiteral("left-over note refused, it names no partial file of the program: ") + path);
            } else {
                if (!QFileInfo(path).dir().exists())
                    continue; // on a drive that is not there now: tried again at the next start
                bool removed = RemoveRegularFile(path);
                for (const QString &copy : ArchiverCopies(path))
                    removed = RemoveRegularFile(copy) && removed;
                if (!removed)
                    continue; // tried again at the next start
            }
            QFile::remove(note);
        }
    } catch (const std::exception &e) {
        LogMain(QStringLiteral("left-over files not removed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tolmar
