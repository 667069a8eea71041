/*
 * Answers where the program lives and what it is called, preferring values set by a caller over
 * those from QCoreApplication. One mutex guards both overrides, so threads may read and set them
 * concurrently.
 */
#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace tolmar {

namespace {
QMutex g_mutex;
QString g_folder;
QString g_exeName;
} // namespace

QString ProgramFolder()
{
    QMutexLocker lock(&g_mutex);
    if (!g_folder.isEmpty())
        return g_folder;
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

void SetProgramFolder(const QString &folder)
{
    QMutexLocker lock(&g_mutex);
    // An empty folder clears the override, bringing the executable's own folder back.
    g_folder = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString ExeFileName()
{
    QMutexLocker lock(&g_mutex);
    if (!g_exeName.isEmpty())
        return g_exeName;
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void SetExeFileName(const QString &name)
{
    QMutexLocker lock(&g_mutex);
    g_exeName = name;
}

} // namespace tolmar
