#include "backupservice.h"

#include "backupfiles.h"
#include "companylock.h"
#include "companyswap.h"
#include "ddlupdater.h"
#include "econtrol.h"
#include "keepcurrent.h"
#include "ktdates.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "leftoverfiles.h"
#include "programfolder.h"
#include "prompter.h"
#include "safefiles.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "textcodec.h"
#include "useradminlogic.h"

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
#include <sys/statvfs.h>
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
// An archive may unpack to this much whatever its size, and to a hundred times its size.
constexpr qint64 kUnpackedFloor = 64 * 1024 * 1024;
constexpr qint64 kUnpackedRatio = 100;
// Room left on the data folder's disk after a restore, for the database's journal and logs.
constexpr qint64 kSpaceMargin = 16 * 1024 * 1024;

QString WithoutTrailingSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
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
QString MakeSideFolder(const QString &dataFolder, const QString &prefix)
{
    QByteArray pattern = QFile::encodeName(dataFolder + prefix + QStringLiteral("XXXXXX"));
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
    qint64 unpacked = 0; // the members' declared sizes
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
    // The profile becomes the company's kind: a value the program does not know would install a
    // company that cannot be opened.
    d.tipo = d.tipo.trimmed().toUpper();
    if (d.tipo != QLatin1String("COMERCIAL") && d.tipo != QLatin1String("RORN"))
        refuse(QStringLiteral("tipo de empresa inválido: ") + IniValue(lines, QStringLiteral("tipo")));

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
        plan.unpacked += entry.size;
    }
    if (!plan.paths.contains(kDatabaseFile))
        refuse(QStringLiteral("sem ") + kDatabaseFile);
    const qint64 limit = BackupService::UnpackedLimit(QFileInfo(file).size());
    if (plan.unpacked > limit)
        refuse(QStringLiteral("conteúdo de ") + QString::number(plan.unpacked) + QStringLiteral(" bytes, mais do que ")
               + QString::number(limit) + QStringLiteral(" para um arquivo deste tamanho"));
    return plan;
}

// The restored database, in the staging folder, must be a sound company database of a schema
// this program knows, before anything is replaced.
void CheckRestoredDatabase(const QString &staging, const CompanySchema &schema, const QString &file)
{
    const QString problem = CompanySwap::CheckCompanyDatabase(staging, schema);
    if (!problem.isEmpty())
        throw EKTRefusal(QStringLiteral("O arquivo ") + file + QStringLiteral(" não é uma cópia de segurança TOLMAR (") + problem
                        + QLatin1Char(')'));
}

qint64 SystemFreeSpace(const QString &folder)
{
    struct statvfs info{};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

} // namespace

BackupEnvironment BackupEnvironment::System()
{
    BackupEnvironment env;
    env.now = [] { return QDateTime::currentDateTime(); };
    env.renameFolder = [](const QString &from, const QString &to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    env.freeSpace = SystemFreeSpace;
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

qint64 BackupService::UnpackedLimit(qint64 archiveSize)
{
    return std::max(kUnpackedFloor, archiveSize * kUnpackedRatio);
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
    // Noted while it is written: a part file a kill leaves on the drive goes at the next start.
    const LeftoverFile partNote(part);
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
    // Replacing a company is administration: the window offers it to administrators only.
    if (!m_control.IsAdmin())
        throw Exception(kAccessDenied);
    std::unique_ptr<ZipReader> reader;
    try {
        reader = std::make_unique<ZipReader>(file);
    } catch (const Exception &e) {
        throw EKTRefusal(QStringLiteral("O arquivo ") + file + QStringLiteral(" não é uma cópia de segurança TOLMAR (")
                        + e.message() + QLatin1Char(')'));
    }
    const RestorePlan plan = CheckArchive(*reader, file);
    const BackupDescriptor &d = plan.descriptor;

    const QString dataFolder = m_control.DataFolder();
    const qint64 freeBytes = m_env.freeSpace ? m_env.freeSpace(dataFolder) : -1;
    if (freeBytes >= 0 && freeBytes < plan.unpacked + kSpaceMargin)
        throw EKTRefusal(QStringLiteral("Não há espaço livre suficiente em ") + dataFolder
                        + QStringLiteral(" para repor a cópia de segurança (são precisos ")
                        + QString::number((plan.unpacked + kSpaceMargin + (1 << 20) - 1) >> 20) + QStringLiteral(" MB)."));

    // A company not installed gets a code of its own: the archive's may belong to another one here.
    const bool known = m_control.CompanyExists(d.cid);
    const QString code = known ? d.cid : m_control.MakeCompanyId(d.nome);
    // What a killed restore of the same company left is finished before anything else.
    CompanySwap::CompleteInterrupted(m_control, code);
    const QString folder = WithoutTrailingSlash(m_control.CompanyFolder(code));

    // The archive unpacked beside the companies, locked from the start so that no other program
    // takes it for a left-over, and its database checked there.
    const QString staging = MakeSideFolder(dataFolder, CompanySwap::kStagingPrefix);
    FolderGuard stagingGuard(staging);
    CompanyLock stagingLock;
    if (!stagingLock.Acquire(staging))
        throw Exception(kFilesInUse);
    QSet<QString> folders{staging};
    // The whole restore's percentage follows the bytes unpacked, as the archive is read.
    qint64 unpackedSoFar = 0;
    int totalShown = -1;
    const auto reportTotal = [&] {
        const int percent = plan.unpacked > 0 ? int(qMin<qint64>(unpackedSoFar * 100 / plan.unpacked, 100)) : 100;
        if (percent != totalShown && OnTotal)
            OnTotal(percent);
        totalShown = percent;
    };
    reportTotal();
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
            unpackedSoFar += size;
            report();
            reportTotal();
        });
        out.Finish();
        folders.insert(QFileInfo(target).path());
    }
    CheckRestoredDatabase(staging, m_control.CompanySchemaSource, file);

    std::optional<InstalledCompany> installed;
    if (known) {
        TSqlTable &e = m_control.E();
        KeepCurrentRecord keep(e, QStringLiteral("id"));
        if (e.FindKey({code}))
            installed = InstalledCompany{code, e.FieldByName(QStringLiteral("Nome"))->AsString(),
                                         e.FieldByName(QStringLiteral("NIF"))->AsString().trimmed()};
    }
    if (known
        && !AskYesNo(QStringLiteral("ATENÇÃO: VAI REPOR A CÓPIA DE SEGURANÇA DA EMPRESA ") + d.nome
                     + QStringLiteral(".\r\rESTA OPERAÇÃO IRÁ ELIMINAR OS DADOS ACTUAIS:\rCONTINUA COM REPOSIÇÃO DE CÓPIA DE SEGURANÇA?")))
        return QString();
    if (!AskYesNo(RestoreConfirmation(d, installed)))
        return QString();

    CompanyLock lock;
    if (known) {
        if (!lock.Acquire(folder))
            throw Exception(kFilesInUse);
        // What the archive lacks stays, as it would have had the files been extracted over the
        // folder; journals would roll back into the restored database and the migration marker
        // must go.
        for (const QString &relative : FilesUnder(folder)) {
            if (plan.paths.contains(relative) || LeftOutOfArchive(relative) || relative == kMigratedMarker)
                continue;
            const QString target = staging + QLatin1Char('/') + relative;
            CopyFileDurably(folder + QLatin1Char('/') + relative, target);
            folders.insert(QFileInfo(target).path());
        }
    }
    QString error;
    for (const QString &written : std::as_const(folders)) {
        if (!SyncFolder(written, &error))
            throw Exception(error);
    }
    CompanySwap::Fault(CompanySwap::Step::StagingReady);

    CompanySwap::Journal journal;
    journal.code = code;
    journal.staging = QFileInfo(staging).fileName();
    journal.aside = CompanySwap::kAsidePrefix + QFileInfo(staging).fileName().mid(CompanySwap::kStagingPrefix.size());
    journal.created = !known;
    journal.nome = d.nome;
    journal.nif = d.nif;
    journal.tipo = d.tipo;
    CompanySwap swap(m_control, journal, m_env.renameFolder);
    // From here the swap removes the staging folder itself when it fails.
    stagingGuard.Release();
    swap.Run();
    LogObject(this, QStringLiteral("Restore done: ") + file + QStringLiteral(" -> ") + code);
    ShowMessage(QStringLiteral("Reposição terminada."));
    return code;
}

QString BackupService::RestoreConfirmation(const BackupDescriptor &d, const std::optional<InstalledCompany> &installed)
{
    QString text = QStringLiteral("Confirma repor a cópia de segurança?\rEmpresa \"") + d.nome + QStringLiteral("\" (") + d.cid
        + QStringLiteral(")\rBackup em ") + d.dt;
    if (!installed)
        return text;
    text += QStringLiteral("\rSubstitui a empresa instalada \"") + installed->nome + QStringLiteral("\" (") + installed->code
        + QStringLiteral("), NIF ") + installed->nif;
    if (d.nif.trimmed() != installed->nif)
        text += QStringLiteral("\rATENÇÃO: o NIF da cópia (") + d.nif.trimmed()
            + QStringLiteral(") é diferente do NIF da empresa instalada (") + installed->nif + QStringLiteral(").");
    return text;
}

} // namespace tolmar
