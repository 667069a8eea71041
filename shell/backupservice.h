#pragma once

#include "backuparchive.h"
#include "ktobject.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tolmar {

class TEControl;

// What backup and restore take from the machine, so tests can set the time, make a folder swap
// fail and run out of disk.
struct BackupEnvironment
{
    std::function<QDateTime()> now;
    // rename(2) of a folder: false (errno set) when it fails.
    std::function<bool(const QString &from, const QString &to)> renameFolder;
    // The bytes free for this user on the filesystem of the folder; -1 when unknown.
    std::function<qint64(const QString &folder)> freeSpace;

    static BackupEnvironment System();
};

// The text of the "_TOLMAR_" member that opens every backup archive.
struct BackupDescriptor
{
    QString cid, nome, nif, tipo, dt;
};

// Copies of a company folder into a ZIP archive and back. A backup holds the company's lock for
// the whole copy, writes a part file, reads every member back and only then takes the archive's
// name. A restore is for administrators: it checks the whole archive, bounds what it will write,
// extracts it into a staging folder beside the companies and checks the database there before
// asking anything; then the folders are swapped under a journal (CompanySwap), so a failure
// leaves the company as it was and a kill is finished at the next start. Whether a company is in
// use is told by its lock file's flock, which network
// filesystems (NFS, SMB) may not honour between machines: a data folder on a share shared by
// several machines is not protected against a backup or restore beside a user.
class BackupService : public KTObject
{
public:
    static const QString kDescriptorName; // "_TOLMAR_"

    explicit BackupService(TEControl &control, BackupEnvironment environment = BackupEnvironment::System());

    // The window's log lines name it.
    QString className() const override { return QStringLiteral("TBackupNewForm"); }

    // "zip", or "jar" for the alternative format (the same archive).
    static QString BackupFileExt(bool altFormat);
    // target/ID.YYYYMMDDHHNN.tolmar.zip (or .jar).
    static QString BackupFileName(const QString &target, const QString &id, const QDateTime &moment, bool altFormat);
    static QByteArray DescriptorText(const BackupDescriptor &descriptor);
    // Files never copied into or out of an archive: the company lock and SQLite's side files, which
    // would otherwise be rolled back into a restored database.
    static bool LeftOutOfArchive(const QString &relativePath);
    // What an archive of this size may unpack to at most: a company's files do not shrink a
    // hundredfold, a bomb of zeros does.
    static qint64 UnpackedLimit(qint64 archiveSize);

    void MakeBackup(const QString &id, const QString &file, bool silent);
    // The company code restored into; empty when the user answered No.
    QString RestoreBackup(const QString &file);

    // The company a restore replaces, as the control database has it.
    struct InstalledCompany
    {
        QString code, nome, nif;
    };
    // The last question of a restore: the archive's company and, when one is installed, the
    // company it replaces, with a warning when their tax numbers differ.
    static QString RestoreConfirmation(const BackupDescriptor &descriptor, const std::optional<InstalledCompany> &installed);

    // Each member as it is written or extracted.
    MemberProgress OnMember;
    // The whole backup's or restore's percentage (a restore's follows the bytes unpacked).
    std::function<void(int percent)> OnTotal;

    const BackupEnvironment &Environment() const { return m_env; }

private:
    TEControl &m_control;
    BackupEnvironment m_env;
};

} // namespace tolmar
