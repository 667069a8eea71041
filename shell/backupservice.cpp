#include "backupservice.h"

#include "companylock.h"
#include "econtrol.h"
#include "keepcurrent.h"
#include "ktdates.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "programfolder.h"
#include "prompter.h"
#include "safefiles.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "textcodec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolmar {

const QString BackupService::kDescriptorName = QStringLiteral("_TOLMAR_");

namespace {

const QString kDatabaseFile = QStringLiteral("empresa.db");
const QString kMigratedMarker = QStringLiteral("migrated.ini");
const QString kNoDetails = QStringLiteral("Detalhes da empresa não encontrados (erro interno)");
const QString kFilesInUse =
    QStringLiteral("Foram encontrados ficheiros abertos na empresa - certifique-se que não tem a empresa aberta.");
const QString kVerifyFailed = QStringLiteral("Ocorreu um erro ao verificar a cópia de segurança");
// Smaller than this, an archive cannot hold a company's database: something went wrong.
constexpr qint64 kMinimumArchiveSize = 8000;
// A descriptor is a handful of short lines.
constexpr qint64 kDescriptorLimit = 64 * 1024;
constexpr qint64 kCopyChunk = 256 * 1024;

QString SystemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString WithoutTrailingSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}

// A file being written: owner-only, created new, flushed to disk before it counts as written.
class NewFile
{
public:
    explicit NewFile(const QString &path)
        : m_path(path)
    {
        QString error;
        if (!MakeOwnerOnlyFolder(QFileInfo(path).path(), &error))
            throw Exception(error);
        m_fd = OpenOwnerOnlyFile(path, O_WRONLY | O_CREAT | O_EXCL, &error);
        if (m_fd < 0)
            throw Exception(error);
    }
    ~NewFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    void Write(const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw Exception(m_path + QStringLiteral(": ") + SystemErrorText());
            data += n;
            size -= n;
        }
    }
    void Finish()
    {
        const bool synced = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        if (!synced || !closed)
            throw Exception(m_path + QStringLiteral(": ") + SystemErrorText());
    }

private:
    QString m_path;
    int m_fd = -1;
};

void CopyFileDurably(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(from + QStringLiteral(": ") + in.errorString());
    NewFile out(to);
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw Exception(from + QStringLiteral(": ") + in.errorString());
        if (n == 0)
            break;
        out.Write(buffer.constData(), n);
    }
    out.Finish();
}

void SyncFileToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw Exception(path + QStringLiteral(": ") + SystemErrorText());
}

// The files of a folder and its sub-folders (hidden ones too, links not followed), as sorted
// paths relative to it.
QStringList FilesUnder(const QString &folder)
{
    QStringList out;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << base.relativeFilePath(it.next());
    out.sort();
    return out;
}

// A folder made beside the companies under a name no company can have (they begin with a letter).
QString MakeSideFolder(const QString &dataFolder, const QString &kind)
{
    QByteArray pattern = QFile::encodeName(dataFolder + QLatin1Char('.') + kind + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        throw Exception(dataFolder + QStringLiteral(": ") + SystemErrorText());
    return QFile::decodeName(pattern);
}

// Removes a folder when the scope ends, unless it was handed on.
class FolderGuard
{
public:
    explicit FolderGuard(QString path)
        : m_path(std::move(path))
    {
    }
    ~FolderGuard()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    FolderGuard(const FolderGuard &) = delete;
    FolderGuard &operator=(const FolderGuard &) = delete;
    void Release() { m_path.clear(); }

private:
    QString m_path;
};

// The relative path an archive member is extracted to, or why it must not be.
struct MemberPath
{
    QString path;
    QString problem;
    bool directory = false;
};

MemberPath CheckMemberName(const ZipEntry &entry)
{
    MemberPath out;
    const QString name = QString(entry.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.startsWith(QLatin1Char('/'))) {
        out.problem = QStringLiteral("caminho absoluto: ") + entry.name;
        return out;
    }
    if (drive.match(name).hasMatch()) {
        out.problem = QStringLiteral("letra de unidade: ") + entry.name;
        return out;
    }
    if (entry.symlink) {
        out.problem = QStringLiteral("ligação simbólica: ") + entry.name;
        return out;
    }
    if (entry.encrypted) {
        out.problem = QStringLiteral("membro cifrado: ") + entry.name;
        return out;
    }
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))  {
            out.problem = QStringLiteral("caminho para fora da pasta da empresa: ") + entry.name;
            return out;
        }
        if (!part.isEmpty() && part != QLatin1String("."))
            parts << part;
    }
    out.directory = name.endsWith(QLatin1Char('/'));
    out.path = parts.join(QLatin1Char('/'));
    if (out.path.isEmpty() && !out.directory)
        out.problem = QStringLiteral("membro sem nome");
    else if (!out.directory && BackupService::LeftOutOfArchive(out.path))
        out.problem = QStringLiteral("ficheiro reservado: ") + entry.name;
    return out;
}

// What a restore will do with an archive that passed every check.
struct RestorePlan
{
    BackupDescriptor descriptor;
    QList<QPair<ZipEntry, QString>> files; // member and its relative path
    QSet<QString> paths;
};

RestorePlan CheckArchive(const ZipReader &reader, const QString &file)
{
    const QString notBackup = QStringLiteral("O arquivo ") + file + QStringLiteral(" não é uma cópia de segurança TOLMAR");
    const auto refuse = [&notBackup](const QString &reason) {
        throw Exception(notBackup + QStringLiteral(" (") + reason + QLatin1Char(')'));
    };
    const std::optional<qint64> descriptorIndex = reader.Locate(BackupService::kDescriptorName);
    if (!descriptorIndex)
        throw Exception(notBackup);

    RestorePlan plan;
    QByteArray descriptorBytes;
    try {
        descriptorBytes = reader.ReadAll(reader.Entry(*descriptorIndex), kDescriptorLimit);
    } catch (const Exception &e) {
        refuse(e.message());
    }
    const QStringList lines = DecodeLegacyText(descriptorBytes).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    BackupDescriptor &d = plan.descriptor;
    const std::pair<const char *, QString *> keys[] = {{"cid", &d.cid}, {"nome", &d.nome}, {"tipo", &d.tipo}, {"dt", &d.dt}};
    for (const auto &[key, value] : keys) {
        *value = IniValue(lines, QString::fromLatin1(key));
        if (value->isEmpty())
            refuse(QStringLiteral("parâmetro \"") + QString::fromLatin1(key) + QStringLiteral("\" em falta"));
    }
    d.nif = IniValue(lines, QStringLiteral("nif"));

    plan.paths.insert(BackupService::kDescriptorName);
    for (qint64 i = 0; i < reader.Count(); ++i) {
        if (i == *descriptorIndex)
            continue;
        const ZipEntry entry = reader.Entry(i);
        const MemberPath member = CheckMemberName(entry);
        if (!member.problem.isEmpty())
            refuse(member.problem);
        if (member.directory)
            continue;
        if (plan.paths.contains(member.path))
            refuse(QStringLiteral("membro repetido: ") + entry.name);
        plan.paths.insert(member.path);
        plan.files.append({entry, member.path});
    }
    if (!plan.paths.contains(kDatabaseFile))
        refuse(QStringLiteral("sem ") + kDatabaseFile);
    return plan;
}

} // namespace

BackupEnvironment BackupEnvironment::System()
{
    BackupEnvironment env;
    env.now = [] { return QDateTime::currentDateTime(); };
    env.renameFolder = [](const QString &from, const QString &to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    return env;
}

BackupService::BackupService(TEControl &control, BackupEnvironment environment)
    : m_control(control)
    , m_env(std::move(environment))
{
}

QString BackupService::BackupFileExt(bool altFormat)
{
    return altFormat ? QStringLiteral("jar") : QStringLiteral("zip");
}

QString BackupService::BackupFileName(const QString &target, const QString &id, const QDateTime &moment, bool altFormat)
{
    return WithoutTrailingSlash(target) + QLatin1Char('/') + id + QLatin1Char('.')
        + moment.toString(QStringLiteral("yyyyMMddHHmm")) + QStringLiteral(".tolmar.") + BackupFileExt(altFormat);
}

QByteArray BackupService::DescriptorText(const BackupDescriptor &d)
{
    QString text;
    for (const auto &[key, value] : {std::pair{"cid", d.cid}, {"nome", d.nome}, {"nif", d.nif}, {"tipo", d.tipo}, {"dt", d.dt}})
        text += QString::fromLatin1(key) + QLatin1Char('=') + value + QStringLiteral("\r\n");
    return text.toUtf8();
}

bool BackupService::LeftOutOfArchive(const QString &relativePath)
{
    if (relativePath == CompanyLock::kFileName)
        return true;
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        if (relativePath.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

void BackupService::MakeBackup(const QString &id, const QString &file, bool silent)
{
    if (id.isEmpty() || !m_control.CompanyExists(id))
        throw Exception(kNoDetails);
    BackupDescriptor descriptor;
    {
        TSqlTable &e = m_control.E();
        KeepCurrentRecord keep(e, QStringLiteral("id"));
        if (!e.FindKey({id}))
            throw Exception(kNoDetails);
        const auto text = [&e](const char *name) { return e.FieldByName(QString::fromLatin1(name))->AsString(); };
        descriptor = BackupDescriptor{text("id"), text("Nome"), text("NIF"), text("tipo"), QString()};
    }
    const QDateTime moment = m_env.now();
    descriptor.dt = FormatShortDate(moment.date()) + QLatin1Char(' ') + moment.toString(QStringLiteral("HH:mm:ss"));

    // Held until the archive has its name: nobody opens the company while it is copied.
    const QString folder = m_control.CompanyFolder(id);
    CompanyLock lock;
    if (!lock.Acquire(folder))
        throw Exception(kFilesInUse);
    if (QFile::exists(folder + kDatabaseFile)) {
        // Opening the database rolls back a journal a killed program left, so the copy is whole.
        SqlConnection db(QStringLiteral("BACKUP_") + id, folder, kDatabaseFile);
        db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    }

    QString error;
    const QString tempFolder = ProgramFolder() + QStringLiteral("/temp");
    MakeOwnerOnlyFolder(tempFolder, &error);
    QStringList componentLog{QStringLiteral("Backup ") + folder + QStringLiteral(" -> ") + file};

    const QString part = file + QStringLiteral(".part");
    struct PartGuard
    {
        QString path;
        ~PartGuard() { QFile::remove(path); }
    } partGuard{part};
    try {
        // Made owner-only first: the archiver writes its copy with the mode of the file it replaces.
        const int fd = OpenOwnerOnlyFile(part, O_WRONLY | O_CREAT | O_TRUNC, &error);
        if (fd < 0)
            throw Exception(error);
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);

        const QStringList files = FilesUnder(folder);
        QStringList members{kDescriptorName};
        ZipWriter writer(part);
        writer.AddBuffer(kDescriptorName, DescriptorText(descriptor));
        for (const QString &relative : files) {
            if (LeftOutOfArchive(relative))
                continue;
            writer.AddFile(relative, folder + relative);
            members << relative;
            componentLog << QStringLiteral("add ") + relative;
        }
        writer.Close(
            [this](const QString &member, int percent) {
                LogObject(this, QStringLiteral("backup: ") + member + QStringLiteral(" (") + QString::number(percent)
                                    + QStringLiteral("%)"));
                if (OnMember)
                    OnMember(member, percent);
            },
            OnTotal);
        Beep();

        if (QFileInfo(part).size() < kMinimumArchiveSize)
            throw Exception(kVerifyFailed);
        try {
            // Every member read back in full: its CRC and length checked, the names as written.
            const ZipReader reader(part);
            if (reader.Count() != members.size())
                throw Exception(QStringLiteral("member count"));
            for (qint64 i = 0; i < reader.Count(); ++i) {
                const ZipEntry entry = reader.Entry(i);
                if (entry.name != members.at(i))
                    throw Exception(QStringLiteral("member ") + entry.name);
                reader.Stream(entry, [](const char *, qint64) {});
            }
        } catch (const Exception &e) {
            componentLog << QStringLiteral("verify: ") + e.message();
            throw Exception(kVerifyFailed);
        }
        SyncFileToDisk(part);
        if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) != 0)
            throw Exception(file + QStringLiteral(": ") + SystemErrorText());
        SyncFolder(QFileInfo(file).path());
        componentLog << QStringLiteral("saved ") + QString::number(members.size()) + QStringLiteral(" members, ")
                + QString::number(QFileInfo(file).size()) + QStringLiteral(" bytes");
        WriteTextLines(tempFolder + QStringLiteral("/backup.log"), componentLog);
    } catch (const Exception &e) {
        componentLog << QStringLiteral("error: ") + e.message();
        WriteTextLines(tempFolder + QStringLiteral("/backup.log"), componentLog);
        throw;
    }
    lock.Release();

    {
        TSqlTable &e = m_control.E();
        KeepCurrentRecord keep(e, QStringLiteral("id"));
        if (e.FindKey({id})) {
            e.Edit();
            try {
                e.FieldByName(QStringLiteral("dt_backup"))->SetAsDateTime(m_env.now());
                e.Post();
            } catch (...) {
                e.Cancel();
                throw;
            }
        }
    }
    LogObject(this, QStringLiteral("Backup done: ") + file);
    if (!silent)
        ShowMessage(QStringLiteral("Cópia de segurança terminada.\r") + file);
}

QString BackupService::RestoreBackup(const QString &file)
{
    std::unique_ptr<ZipReader> reader;
    try {
        reader = std::make_unique<ZipReader>(file);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("O arquivo ") + file + QStringLiteral(" não é uma cópia de segurança TOLMAR (")
                        + e.message() + QLatin1Char(')'));
    }
    const RestorePlan plan = CheckArchive(*reader, file);
    const BackupDescriptor &d = plan.descriptor;

    const bool known = m_control.CompanyExists(d.cid);
    if (known
        && !AskYesNo(QStringLiteral("ATENÇÃO: VAI REPOR A CÓPIA DE SEGURANÇA DA EMPRESA ") + d.nome
                     + QStringLiteral(".\r\rESTA OPERAÇÃO IRÁ ELIMINAR OS DADOS ACTUAIS:\rCONTINUA COM REPOSIÇÃO DE CÓPIA DE SEGURANÇA?")))
        return QString();
    if (!AskYesNo(QStringLiteral("Confirma repor a cópia de segurança?\rEmpresa \"") + d.nome + QStringLiteral("\" (") + d.cid
                  + QStringLiteral(")\rBackup em ") + d.dt))
        return QString();

    // A company not installed gets a code of its own: the archive's may belong to another one here.
    const QString code = known ? d.cid : m_control.MakeCompanyId(d.nome);
    const QString dataFolder = m_control.DataFolder();
    const QString folder = WithoutTrailingSlash(m_control.CompanyFolder(code));
    if (known && !CompanyLock::IsFree(folder))
        throw Exception(kFilesInUse);

    const QString staging = MakeSideFolder(dataFolder, QStringLiteral("restore"));
    FolderGuard stagingGuard(staging);
    QSet<QString> folders{staging};
    for (const auto &[entry, relative] : plan.files) {
        const QString target = staging + QLatin1Char('/') + relative;
        NewFile out(target);
        qint64 done = 0;
        int shown = -1;
        const auto report = [&] {
            const int percent = entry.size > 0 ? int(done * 100 / entry.size) : 100;
            if (percent != shown && OnMember)
                OnMember(relative, percent);
            shown = percent;
        };
        report();
        reader->Stream(entry, [&](const char *data, qint64 size) {
            out.Write(data, size);
            done += size;
            report();
        });
        out.Finish();
        folders.insert(QFileInfo(target).path());
    }

    // From here a company made for the archive is taken away again if the restore fails.
    struct CreatedCompany
    {
        TEControl &control;
        QString code, folder;
        bool active = false;
        ~CreatedCompany()
        {
            if (!active)
                return;
            try {
                TSqlTable &e = control.E();
                KeepCurrentRecord keep(e, QStringLiteral("id"));
                if (e.FindKey({code}))
                    e.Delete();
            } catch (const std::exception &e) {
                LogMain(QStringLiteral("restore: company ") + code + QStringLiteral(" not removed: ") + QString::fromUtf8(e.what()));
            }
            QDir(folder).removeRecursively();
        }
    } created{m_control, code, folder};
    if (!known) {
        created.active = true;
        m_control.CreateCompany(d.nome, d.tipo, code, d.nif);
    }
    QString error;
    if (!MakeOwnerOnlyFolder(folder, &error))
        throw Exception(error);
    CompanyLock lock;
    if (!lock.Acquire(folder))
        throw Exception(kFilesInUse);

    // What the archive lacks stays, as it would have had the files been extracted over the folder;
    // journals would roll back into the restored database and the migration marker must go.
    for (const QString &relative : FilesUnder(folder)) {
        if (plan.paths.contains(relative) || LeftOutOfArchive(relative) || relative == kMigratedMarker)
            continue;
        const QString target = staging + QLatin1Char('/') + relative;
        CopyFileDurably(folder + QLatin1Char('/') + relative, target);
        folders.insert(QFileInfo(target).path());
    }
    // Whoever opens the company the moment the folders are swapped finds it still locked.
    CompanyLock stagingLock;
    if (!stagingLock.Acquire(staging))
        throw Exception(kFilesInUse);
    for (const QString &written : std::as_const(folders)) {
        if (!SyncFolder(written, &error))
            throw Exception(error);
    }

    const QString aside = MakeSideFolder(dataFolder, QStringLiteral("replaced"));
    FolderGuard asideGuard(aside);
    if (!m_env.renameFolder(folder, aside))
        throw Exception(folder + QStringLiteral(": ") + SystemErrorText());
    if (!m_env.renameFolder(staging, folder)) {
        const QString text = folder + QStringLiteral(": ") + SystemErrorText();
        if (!m_env.renameFolder(aside, folder)) {
            // The old folder stays aside, whole, rather than be deleted.
            asideGuard.Release();
            LogMain(QStringLiteral("restore: the company folder was left at ") + aside);
        }
        throw Exception(text);
    }
    stagingGuard.Release();
    created.active = false;
    SyncFolder(dataFolder, &error);
    LogObject(this, QStringLiteral("Restore done: ") + file + QStringLiteral(" -> ") + code);
    ShowMessage(QStringLiteral("Reposição terminada."));
    return code;
}

} // namespace tolmar
