#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolmar {

// A mounted filesystem as the backup window needs to know it.
struct MountedVolume
{
    QString rootPath;
    QString fsType;
    bool removable = false; // under /media or /run/media, or its block device says so
    bool readOnly = false;
    bool ready = true;
};

using VolumeSource = std::function<QList<MountedVolume>()>;

// The volumes mounted now.
QList<MountedVolume> SystemVolumes();

// Where a backup may go: removable volumes only, or with showAll every real, writable volume
// (network and memory filesystems included, optical ones never). Mount paths, in the source's order.
QStringList BackupTargets(const QList<MountedVolume> &volumes, bool showAll);

} // namespace tolmar
