#include "leftoverfiles.h"

#include "ktappdata.h"
#include "ktexception.h"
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
    const QString folder = NotesFolder();
    QString error;
    if (!MakeOwnerOnlyFolder(folder, &error))
        throw Exception(error);
    m_note = folder + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Locked before it names anything: a note without its lock is one whose writer is gone.
    if (!m_lock.TryAcquire(m_note))
        throw Exception(QStringLiteral("Cannot lock ") + m_note);
    const int fd = OpenOwnerOnlyFile(m_note, O_WRONLY | O_TRUNC, &error);
    const bool written = fd >= 0 && WriteAll(fd, path.toUtf8()) && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        QFile::remove(m_note);
        m_lock.Release();
        throw Exception(QStringLiteral("Cannot write ") + m_note + QStringLiteral(": ") + error);
    }
}

LeftoverFile::~LeftoverFile()
{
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
