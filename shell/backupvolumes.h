#pragma once

#include <QByteArray>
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
    bool removable = false; // mounted for this user under /media or /run/media, or its block device says so
    bool readOnly = false;
    bool ready = true;
};

using VolumeSource = std::function<QList<MountedVolume>()>;

// One line of the mount table.
struct MountEntry
{
    QString rootPath;
    QString fsType;
    QByteArray device;
    bool readOnly = false;
    bool ready = true;
};

// Where the desktop mounts removable media for this user: /media/<user> and /run/media/<user>.
QStringList UserMediaRoots();

// The mount table's volumes as the backup window sees them. A volume counts as removable when it
// is mounted under one of the user's media folders, directly in /media (a mount made by hand or
// by an older automounter), or when its block device says so; another user's media never does.
QList<MountedVolume> VolumesFrom(const QList<MountEntry> &entries, const QStringList &mediaRoots);

// The volumes mounted now.
QList<MountedVolume> SystemVolumes();

// Where a backup may go: removable volumes only, or with showAll every real, writable volume
// (network and memory filesystems included, optical ones never). Mount paths, in the source's order.
QStringList BackupTargets(const QList<MountedVolume> &volumes, bool showAll);

} // namespace tolmar
