#include "leftoverfiles.h"

#include "ktappdata.h"
#include "ktlog2.h"
#include "programfolder.h"
#include "safefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace tolmar {

namespace {

bool Removable(const QString &path)
{
    return path.endsWith(QLatin1String(".part")) || path.endsWith(QLatin1String(".partial"));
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
            if (Removable(path)) {
                if (QFile::exists(path)) {
                    if (!QFile::remove(path))
                        continue; // tried again at the next start
                    LogMain(QStringLiteral("left-over file removed: ") + path);
                } else if (!QFileInfo(path).dir().exists()) {
                    continue; // on a drive that is not there now: tried again at the next start
                }
            }
            QFile::remove(note);
        }
    } catch (const std::exception &e) {
        LogMain(QStringLiteral("left-over files not removed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tolmar
