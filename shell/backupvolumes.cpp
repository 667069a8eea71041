/*
 * Turns the mount table into the list of folders a backup may be written to. SystemVolumes reads
 * the mounts, VolumesFrom marks each one as removable or not, and BackupTargets filters the
 * result. The path of a mount is judged first, against the user's media folders; the block
 * device's flag in /sys is read only when the path settles nothing.
 */
#include "backupvolumes.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <pwd.h>
#include <unistd.h>

namespace tolmar {

namespace {

bool Inside(const QString &path, const QString &folder)
{
    // The added slash keeps /media/ana2 out of /media/ana, and the folder itself does not count as
    // inside.
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

enum class MediaPlace { Outside, ForUser, OtherUser };

// Where a mount lies among the media folders: inside one of the user's, straight in the folder
// that holds them (/media/usb0, mounted by hand or by an older automounter), or inside another
// user's.
MediaPlace PlaceAmongMedia(const QString &root, const QStringList &mediaRoots)
{
    // With the root /media/ana, /media/ana/USB and /media/usb0 are ForUser, while /media/rui/USB
    // leaves "rui/USB" after the base and so is OtherUser. That answer is provisional: the loop
    // goes on, since a later folder may still hold the mount.
    MediaPlace place = MediaPlace::Outside;
    for (const QString &folder : mediaRoots) {
        if (Inside(root, folder))
            return MediaPlace::ForUser;
        const QString base = QFileInfo(folder).path();
        if (Inside(root, base))
            place = root.mid(base.size() + 1).contains(QLatin1Char('/')) ? MediaPlace::OtherUser : MediaPlace::ForUser;
    }
    return place;
}

// /sys/block/<disk>/removable of the device, or of the disk a partition belongs to.
bool BlockDeviceRemovable(const QByteArray &device)
{
    // Network and memory filesystems have no device path here, so they are not removable.
    if (!device.startsWith("/dev/"))
        return false;
    // Links such as those under /dev/disk resolve to the kernel's name for the device; a path that
    // does not exist gives an empty one.
    const QString name = QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath().section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        return false;
    // A partition's own entry under /sys/class/block points into its disk's folder.
    QString disk = name;
    const QString link = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    // Only the disk has the removable flag: for sdb1 the link ends in sdb/sdb1, and the last part
    // but one gives sdb.
    if (QFile::exists(link + QStringLiteral("/partition")))
        disk = link.section(QLatin1Char('/'), -2, -2);
    QFile flag(QStringLiteral("/sys/block/") + disk + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1";
}

bool OpticalType(const QString &type)
{
    return type == QLatin1String("iso9660") || type == QLatin1String("udf");
}

} // namespace

QStringList UserMediaRoots()
{
    QString user;
    if (const passwd *entry = ::getpwuid(::getuid()))
        user = QString::fromLocal8Bit(entry->pw_name);
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        return {};
    // Without a user name the list above is empty, so every mount is judged by its block device.
    return {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user};
}

QList<MountedVolume> VolumesFrom(const QList<MountEntry> &entries, const QStringList &mediaRoots)
{
    QList<MountedVolume> out;
    for (const MountEntry &entry : entries) {
        MountedVolume volume;
        volume.rootPath = entry.rootPath;
        volume.fsType = entry.fsType;
        volume.readOnly = entry.readOnly;
        volume.ready = entry.ready;
        switch (PlaceAmongMedia(entry.rootPath, mediaRoots)) {
        case MediaPlace::ForUser: volume.removable = true; break;
        // The device is not asked, because another user's USB stick would answer that it is
        // removable.
        case MediaPlace::OtherUser: volume.removable = false; break;
        case MediaPlace::Outside: volume.removable = BlockDeviceRemovable(entry.device); break;
        }
        out << volume;
    }
    return out;
}

QList<MountedVolume> SystemVolumes()
{
    QList<MountEntry> entries;
    for (const QStorageInfo &info : QStorageInfo::mountedVolumes())
        entries << MountEntry{info.rootPath(), QString::fromLatin1(info.fileSystemType()), info.device(),
                              info.isReadOnly(), info.isValid() && info.isReady()};
    return VolumesFrom(entries, UserMediaRoots());
}

QStringList BackupTargets(const QList<MountedVolume> &volumes, bool showAll)
{
    QStringList out;
    for (const MountedVolume &volume : volumes) {
        // Tested before showAll, which therefore lifts only the removable condition.
        if (!volume.ready || volume.readOnly || OpticalType(volume.fsType))
            continue;
        if (volume.removable || showAll)
            out << volume.rootPath;
    }
    return out;
}

} // namespace tolmar
