#include "backupvolumes.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace tolmar {

namespace {

bool UnderMediaFolder(const QString &root)
{
    return root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/"));
}

// /sys/block/<disk>/removable of the device, or of the disk a partition belongs to.
bool BlockDeviceRemovable(const QByteArray &device)
{
    if (!device.startsWith("/dev/"))
        return false;
    const QString name = QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath().section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        return false;
    // A partition's own entry under /sys/class/block points into its disk's folder.
    QString disk = name;
    const QString link = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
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

QList<MountedVolume> SystemVolumes()
{
    QList<MountedVolume> out;
    for (const QStorageInfo &info : QStorageInfo::mountedVolumes()) {
        MountedVolume volume;
        volume.rootPath = info.rootPath();
        volume.fsType = QString::fromLatin1(info.fileSystemType());
        volume.readOnly = info.isReadOnly();
        volume.ready = info.isValid() && info.isReady();
        volume.removable = UnderMediaFolder(volume.rootPath) || BlockDeviceRemovable(info.device());
        out << volume;
    }
    return out;
}

QStringList BackupTargets(const QList<MountedVolume> &volumes, bool showAll)
{
    QStringList out;
    for (const MountedVolume &volume : volumes) {
        if (!volume.ready || volume.readOnly || OpticalType(volume.fsType))
            continue;
        if (volume.removable || showAll)
            out << volume.rootPath;
    }
    return out;
}

} // namespace tolmar
