#include "packageinstaller.h"

#include "pelvaneerror.h"
#include "installrecovery.h"
#include "safefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace tolmar {

namespace {

constexpr mode_t kDefaultMode = 0644;
constexpr mode_t kExecutableMode = 0755;

std::function<void(int)> g_stepHook;

[[noreturn]] void Refuse(const QString &entry, const QString &why)
{
    throw EKTPelvane(QStringLiteral("update package refused: entry \"%1\" %2").arg(entry, why));
}

[[noreturn]] void FailInstall(const QString &what)
{
    throw EKTPelvane(QStringLiteral("update package install failed: ") + what);
}

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

QString BaseName(const QString &name)
{
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

bool IsDirectoryName(const QString &name)
{
    return name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
}

// Raises when the entry's path could reach outside the folder, whatever the base-name rule does
// with it: such a package was not made by us.
void CheckPath(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        Refuse(name, QStringLiteral("has an absolute path"));
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        Refuse(name, QStringLiteral("has a drive letter"));
    if (name.split(separators).contains(QStringLiteral("..")))
        Refuse(name, QStringLiteral("has a \"..\" segment"));
}

void CheckBaseName(const QString &entry, const QString &base)
{
    if (base.isEmpty() || base == QStringLiteral("."))
        Refuse(entry, QStringLiteral("has no file name"));
    for (const QChar c : base) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            Refuse(entry, QStringLiteral("has a control character in its name"));
    }
    if (base == kPackageStagingFolder)
        Refuse(entry, QStringLiteral("has the staging folder's name"));
}

// Files of the installation's own settings: an update never replaces them.
bool IsProtected(const QString &base)
{
    return base.compare(QStringLiteral("installation.ini"), Qt::CaseInsensitive) == 0
        || base.compare(QStringLiteral("tolmar.ini"), Qt::CaseInsensitive) == 0;
}

struct ZipClose { void operator()(zip_t *zip) const { zip_discard(zip); } };
struct ZipFileClose { void operator()(zip_file_t *file) const { zip_fclose(file); } };

// One file that goes in.
struct Planned
{
    zip_uint64_t index = 0;
    QString name;   // base name in the folder
    mode_t mode = kDefaultMode;
};

// The files to install, in entry order; a later entry of the same base name wins.
std::vector<Planned> PlanEntries(zip_t *zip, const PackageInstallOptions &options)
{
    std::vector<Planned> plan;
    std::map<QString, size_t> byName;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            FailInstall(QStringLiteral("unreadable entry %1: %2").arg(i).arg(QString::fromLocal8Bit(zip_strerror(zip))));
        const QString name = QString::fromUtf8(raw);
        CheckPath(name);

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &system, &attributes);
        const mode_t unixMode = system == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
        if (S_ISLNK(unixMode))
            Refuse(name, QStringLiteral("is a symbolic link"));
        if (IsDirectoryName(name) || S_ISDIR(unixMode))
            continue;

        const QString base = BaseName(name);
        CheckBaseName(name, base);
        if (IsProtected(base))
            continue;

        // A file never takes the place of a folder: the data folder or the logs lying beside the
        // program would be moved aside and deleted with the staging folder.
        struct stat existing;
        if (::lstat(Native(options.folder + QLatin1Char('/') + base).constData(), &existing) == 0
            && S_ISDIR(existing.st_mode))
            Refuse(name, QStringLiteral("would replace the folder \"%1\"").arg(base));

        Planned entry;
        entry.index = zip_uint64_t(i);
        entry.name = base;
        // The package says only whether a file runs: installed files are readable by all and
        // writable by their owner alone, whatever modes the archive carries.
        const bool runs = options.executables.contains(base) || (unixMode & 0111) != 0;
        entry.mode = runs ? kExecutableMode : kDefaultMode;
        const auto found = byName.find(base);
        if (found != byName.end()) {
            plan[found->second] = entry;
        } else {
            byName.emplace(base, plan.size());
            plan.push_back(entry);
        }
    }
    return plan;
}

// Reads the entry whole (libzip checks its CRC at the end) into the staged file.
void Extract(zip_t *zip, const Planned &entry, const QString &target)
{
    std::unique_ptr<zip_file_t, ZipFileClose> in(zip_fopen_index(zip, entry.index, 0));
    if (!in)
        FailInstall(QStringLiteral("cannot open entry %1: %2").arg(entry.name, QString::fromLocal8Bit(zip_strerror(zip))));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        FailInstall(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
        if (got < 0)
            FailInstall(QStringLiteral("entry %1 is damaged: %2").arg(entry.name, QString::fromLocal8Bit(zip_file_strerror(in.get()))));
        if (got == 0)
            break;
        if (out.write(buffer.data(), got) != got)
            FailInstall(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    }
    if (!out.flush() || ::fsync(out.handle()) != 0 || ::fchmod(out.handle(), entry.mode) != 0)
        FailInstall(QStringLiteral("cannot write %1: %2").arg(target, SystemErrorText()));
}

// The journal: a header, then "<number>\t<1 when the target existed, else 0>\t<base name>" per file.
void WriteJournal(const QString &staging, const std::vector<Planned> &plan, const QString &folder)
{
    QByteArray text = kInstallJournalHeader + '\n';
    for (size_t i = 0; i < plan.size(); ++i) {
        text += QByteArray::number(qulonglong(i)) + '\t' + (InstallPathExists(folder + QLatin1Char('/') + plan[i].name) ? '1' : '0')
            + '\t' + plan[i].name.toUtf8() + '\n';
    }
    try {
        WriteInstallJournal(staging, text);
    } catch (const EInstallRecovery &e) {
        FailInstall(e.message());
    }
}

void RemoveStaging(const QString &staging)
{
    QDir(staging).removeRecursively();
}

} // namespace

void SetPackageInstallStepHook(std::function<void(int step)> hook)
{
    g_stepHook = std::move(hook);
}

void InstallPackage(const QString &zipPath, const PackageInstallOptions &options)
{
    // Held to the end, so a program starting meanwhile does not take the install for one cut short.
    InstallLock lock;
    if (!lock.TryAcquire(options.folder))
        FailInstall(QStringLiteral("another update is being installed in ") + options.folder);
    RecoverInterruptedInstallLocked(options.folder);
    const QString staging = options.folder + QLatin1Char('/') + kPackageStagingFolder;

    std::vector<Planned> plan;
    {
        int error = 0;
        std::unique_ptr<zip_t, ZipClose> zip(zip_open(Native(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
        if (!zip) {
            zip_error_t why;
            zip_error_init_with_code(&why, error);
            const QString text = QString::fromLocal8Bit(zip_error_strerror(&why));
            zip_error_fini(&why);
            FailInstall(QStringLiteral("cannot open the package: ") + text);
        }
        zip_set_default_password(zip.get(), options.password.toUtf8().constData());
        plan = PlanEntries(zip.get(), options);
        // The staged files are the next program: nobody else may change them before they go in.
        if (::mkdir(Native(staging).constData(), 0700) != 0 || ::chmod(Native(staging).constData(), 0700) != 0)
            FailInstall(QStringLiteral("cannot create %1: %2").arg(staging, SystemErrorText()));
        try {
            for (size_t i = 0; i < plan.size(); ++i)
                Extract(zip.get(), plan[i], StagedNewFile(staging, i));
        } catch (...) {
            RemoveStaging(staging);
            throw;
        }
    }

    int step = 0;
    const auto moved = [&step] {
        if (g_stepHook)
            g_stepHook(++step);
    };
    try {
        WriteJournal(staging, plan, options.folder);
        for (size_t i = 0; i < plan.size(); ++i) {
            const QString target = options.folder + QLatin1Char('/') + plan[i].name;
            if (InstallPathExists(target)) {
                InstallRename(target, StagedOldFile(staging, i));
                moved();
            }
            InstallRename(StagedNewFile(staging, i), target);
            moved();
        }
        SyncFolder(options.folder);
    } catch (...) {
        RecoverInterruptedInstallLocked(options.folder);
        throw;
    }
    // The journal's removal is the moment the install is done; what remains is cleaning up.
    QFile::remove(staging + QLatin1Char('/') + kInstallJournalName);
    SyncFolder(staging);
    RemoveStaging(staging);
}

} // namespace tolmar
