#include "companyswap.h"

#include "companylock.h"
#include "ddlupdater.h"
#include "econtrol.h"
#include "keepcurrent.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "ktstrings.h"
#include "safefiles.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <variant>

namespace tolmar {

const QString CompanySwap::kStagingPrefix = QStringLiteral(".restore-");
const QString CompanySwap::kAsidePrefix = QStringLiteral(".replaced-");

namespace {

const QString kJournalPrefix = QStringLiteral(".swap-");
// The journal is written under this name first and takes its own only once it is whole on disk.
const QString kNewJournalPrefix = QStringLiteral(".swapnew-");
const QString kGatePrefix = QStringLiteral(".gate-");
const QString kDatabaseFile = QStringLiteral("empresa.db");
// The journal's last line: one without it was never finished by its writer.
const QString kJournalEnd = QStringLiteral("end=1");
const QString kInUse =
    QStringLiteral("Foram encontrados ficheiros abertos na empresa - certifique-se que não tem a empresa aberta.");

CompanySwap::FaultHook &faultHook()
{
    static CompanySwap::FaultHook hook;
    return hook;
}

// Whether anything has the name; a symbolic link counts as itself, whatever it points at.
bool Exists(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool IsLink(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRealFolder(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SystemRename(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Removes a folder the program made, never what a symbolic link in it (or the name itself, when
// it is one) points at: a link is removed as a link.
bool RemoveTree(const QString &path)
{
    if (!Exists(path))
        return true;
    if (!IsRealFolder(path))
        return ::unlink(QFile::encodeName(path).constData()) == 0;
    // QDir::removeRecursively follows only the top-level name, which is a real folder here.
    return QDir(path).removeRecursively();
}

QString RunningText(const QString &code)
{
    return QStringLiteral("A empresa ") + code
        + QStringLiteral(" está a ser reposta de uma cópia de segurança noutro programa. Aguarde que termine.");
}

// Why the gate of the company is held by someone else: a restore writes its journal under it.
QString BusyText(const QString &dataFolder, const QString &code)
{
    return Exists(CompanySwap::JournalPath(dataFolder, code)) ? RunningText(code) : kInUse;
}

void TakeGate(FileLock &gate, const QString &dataFolder, const QString &code)
{
    if (!gate.TryAcquire(CompanySwap::GatePath(dataFolder, code)))
        throw Exception(BusyText(dataFolder, code));
}

QString RefusedText(const QString &path, const QString &reason)
{
    return QStringLiteral("O registo de reposição ") + path + QStringLiteral(" não foi escrito por este programa (") + reason
        + QStringLiteral("). Nada foi mudado por ele e a empresa não é aberta enquanto ele existir: verifique a pasta de dados.");
}

// A name the restore gives its own folders: a direct child of the data folder with the prefix.
bool IsSideName(const QString &name, const QString &prefix)
{
    return name.size() > prefix.size() && name.startsWith(prefix) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

struct CutShort
{
};
struct Refused
{
    QString reason;
};
using JournalReading = std::variant<CompanySwap::Journal, CutShort, Refused>;

// The journal as this program writes it, one a killed writer cut short, or why it is not this
// program's.
JournalReading ReadJournal(const QString &dataFolder, const QString &path, const QString &code, bool registered)
{
    if (!IsRegularFile(path))
        return Refused{QStringLiteral("não é um ficheiro")};
    QStringList lines;
    if (!ReadTextLines(path, lines))
        return Refused{QStringLiteral("ilegível")};
    CompanySwap::Journal j;
    j.code = IniValue(lines, QStringLiteral("code"));
    j.staging = IniValue(lines, QStringLiteral("staging"));
    j.aside = IniValue(lines, QStringLiteral("aside"));
    const QString created = IniValue(lines, QStringLiteral("created"));
    j.created = created == QLatin1String("1");
    j.nome = IniValue(lines, QStringLiteral("nome"));
    j.nif = IniValue(lines, QStringLiteral("nif"));
    j.tipo = IniValue(lines, QStringLiteral("tipo"));

    if (!lines.contains(kJournalEnd)) {
        // Cut short while it was written, before any folder moved: the folder it would have put
        // aside is not there, and an installed company's is.
        if (!j.aside.isEmpty() && !j.aside.contains(QLatin1Char('/')) && Exists(dataFolder + j.aside))
            return Refused{QStringLiteral("pasta afastada ") + j.aside + QStringLiteral(" sem o fim do registo")};
        if (registered && !Exists(dataFolder + code))
            return Refused{QStringLiteral("pasta da empresa em falta sem o fim do registo")};
        return CutShort{};
    }
    if (j.code != code)
        return Refused{QStringLiteral("código ") + j.code + QStringLiteral(" num registo da empresa ") + code};
    if (!IsSideName(j.staging, CompanySwap::kStagingPrefix))
        return Refused{QStringLiteral("pasta reposta ") + j.staging};
    if (!IsSideName(j.aside, CompanySwap::kAsidePrefix))
        return Refused{QStringLiteral("pasta afastada ") + j.aside};
    // Both names are made from one temporary folder's.
    if (j.staging.mid(CompanySwap::kStagingPrefix.size()) != j.aside.mid(CompanySwap::kAsidePrefix.size()))
        return Refused{QStringLiteral("pastas ") + j.staging + QStringLiteral(" e ") + j.aside + QStringLiteral(" de reposições diferentes")};
    if (created != QLatin1String("0") && created != QLatin1String("1"))
        return Refused{QStringLiteral("created=") + created};
    if (j.tipo != QLatin1String("COMERCIAL") && j.tipo != QLatin1String("RORN"))
        return Refused{QStringLiteral("tipo de empresa ") + j.tipo};
    for (const QString &name : {j.staging, j.aside}) {
        if (Exists(dataFolder + name) && !IsRealFolder(dataFolder + name))
            return Refused{name + QStringLiteral(" não é uma pasta")};
    }
    return j;
}

} // namespace

CompanySwap::FaultHook CompanySwap::SetFaultHook(FaultHook hook)
{
    return std::exchange(faultHook(), std::move(hook));
}

void CompanySwap::Fault(Step step)
{
    if (faultHook())
        faultHook()(step);
}

QString CompanySwap::JournalPath(const QString &dataFolder, const QString &code)
{
    return NormalizeFolderNative(dataFolder) + kJournalPrefix + code;
}

QString CompanySwap::GatePath(const QString &dataFolder, const QString &code)
{
    return NormalizeFolderNative(dataFolder) + kGatePrefix + code;
}

QString CompanySwap::CheckCompanyDatabase(const QString &folder, const CompanySchema &schema)
{
    const auto engineText = [](const Exception &e) {
        const auto *engine = dynamic_cast<const EDatabaseError *>(&e);
        return engine && !engine->DatabaseText().isEmpty() ? engine->DatabaseText() : e.message();
    };
    // Opening a missing file would create it.
    if (!IsRegularFile(NormalizeFolderNative(folder) + kDatabaseFile))
        return QStringLiteral("sem ") + kDatabaseFile;
    static int serial = 0;
    std::unique_ptr<SqlConnection> db;
    int version = 0;
    int max = 0;
    try {
        db = std::make_unique<SqlConnection>(QStringLiteral("RESTORECHECK_%1").arg(++serial), folder, kDatabaseFile);
        db->Exec(QStringLiteral("PRAGMA query_only=ON"));
        db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        std::unique_ptr<TDDLUpdater> updater = schema.xml.isEmpty()
            ? std::make_unique<TDDLUpdater>(*db, folder, schema.resourceName)
            : TDDLUpdater::FromXml(*db, folder, schema.xml);
        version = updater->CurrentVersion();
        max = updater->MaxVersion();
    } catch (const Exception &e) {
        return QStringLiteral("base de dados ilegível: ") + engineText(e);
    }
    QString damage;
    try {
        const QList<QVariantList> rows = db->Select(QStringLiteral("PRAGMA integrity_check"));
        if (rows.size() != 1 || rows.first().value(0).toString() != QLatin1String("ok"))
            damage = rows.isEmpty() ? QStringLiteral("integrity_check") : rows.first().value(0).toString().section(QLatin1Char('\n'), 0, 0);
    } catch (const Exception &e) {
        damage = engineText(e);
    }
    db.reset();
    if (!damage.isEmpty())
        return QStringLiteral("base de dados danificada: ") + damage;
    if (version <= 0)
        return QStringLiteral("base de dados sem versão");
    if (version > max)
        return QStringLiteral("base de dados da versão ") + QString::number(version)
            + QStringLiteral(", mais recente do que este programa (") + QString::number(max) + QLatin1Char(')');
    return QString();
}

CompanySwap::CompanySwap(TEControl &control, RenameFolder rename)
    : m_control(control)
    , m_rename(rename ? std::move(rename) : RenameFolder(SystemRename))
    , m_dataFolder(control.DataFolder())
{
}

CompanySwap::CompanySwap(TEControl &control, Journal journal, RenameFolder rename)
    : CompanySwap(control, std::move(rename))
{
    m_journal = std::move(journal);
    m_path = JournalPath(m_dataFolder, m_journal.code);
    TakeGate(m_gate, m_dataFolder, m_journal.code);
}

CompanySwap::~CompanySwap()
{
    m_gate.Release();
}

void CompanySwap::WriteJournal()
{
    const Journal &j = m_journal;
    QString text;
    for (const auto &[key, value] : {std::pair{"code", j.code}, {"staging", j.staging}, {"aside", j.aside},
                                      {"created", j.created ? QStringLiteral("1") : QStringLiteral("0")},
                                      {"nome", j.nome}, {"nif", j.nif}, {"tipo", j.tipo}})
        text += QString::fromLatin1(key) + QLatin1Char('=') + value + QStringLiteral("\r\n");
    text += kJournalEnd + QStringLiteral("\r\n");
    // Whole on disk under another name first: a journal under its own name is always one the swap
    // can finish, and a write that fails leaves none.
    const QString temp = m_dataFolder + kNewJournalPrefix + j.code;
    QString error;
    const int fd = OpenOwnerOnlyFile(temp, O_WRONLY | O_CREAT | O_TRUNC, &error);
    if (fd < 0)
        throw Exception(error);
    bool written = WriteAll(fd, text.toUtf8());
    try {
        if (written)
            Fault(Step::JournalFlush);
    } catch (...) {
        ::close(fd);
        QFile::remove(temp);
        throw;
    }
    written = written && ::fsync(fd) == 0;
    const QString writeError = SystemErrorText();
    ::close(fd);
    if (!written) {
        QFile::remove(temp);
        throw Exception(m_path + QStringLiteral(": ") + writeError);
    }
    if (!SystemRename(temp, m_path)) {
        const QString renameError = SystemErrorText();
        QFile::remove(temp);
        throw Exception(m_path + QStringLiteral(": ") + renameError);
    }
    if (!SyncFolder(m_dataFolder, &error))
        throw Exception(error);
}

void CompanySwap::Rename(const QString &from, const QString &to)
{
    if (!m_rename(from, to))
        throw Exception(from + QStringLiteral(": ") + SystemErrorText());
}

void CompanySwap::RemoveJournal()
{
    QFile::remove(m_path);
    SyncFolder(m_dataFolder);
    m_gate.Release();
}

void CompanySwap::Complete()
{
    const Journal &j = m_journal;
    const QString folder = m_dataFolder + j.code;
    const QString staging = m_dataFolder + j.staging;
    const QString aside = m_dataFolder + j.aside;
    if (Exists(staging)) {
        if (Exists(folder)) {
            // A folder that took the name of a company being created is somebody else's.
            if (j.created)
                throw Exception(folder + QStringLiteral(": a pasta já existe"));
            Rename(folder, aside);
            Fault(Step::OldMovedAside);
        }
        Rename(staging, folder);
        Fault(Step::RestoredMovedIn);
    } else if (!Exists(folder)) {
        // Nothing restored to move in: the installed folder comes back.
        if (!Exists(aside))
            throw Exception(QStringLiteral("A pasta da empresa ") + j.code + QStringLiteral(" (") + folder
                            + QStringLiteral(") não foi encontrada"));
        Rename(aside, folder);
    }
    QString error;
    if (!SyncFolder(m_dataFolder, &error))
        throw Exception(error);

    if (j.created && !m_control.CompanyExists(j.code)) {
        TSqlTable &e = m_control.E();
        KeepCurrentRecord keep(e, QStringLiteral("id"));
        e.Append();
        try {
            e.FieldByName(QStringLiteral("id"))->SetAsString(j.code);
            e.FieldByName(QStringLiteral("Nome"))->SetAsString(j.nome);
            e.FieldByName(QStringLiteral("tipo"))->SetAsString(j.tipo.toUpper());
            e.FieldByName(QStringLiteral("NIF"))->SetAsString(j.nif.trimmed());
            e.Post();
        } catch (...) {
            e.Cancel();
            throw;
        }
        LogMain(QStringLiteral("restore: company ") + j.code + QStringLiteral(" added"));
    }
    Fault(Step::Registered);

    if (!RemoveTree(aside))
        LogMain(QStringLiteral("restore: ") + aside + QStringLiteral(" not removed; moved aside at the next start"));
    Fault(Step::AsideRemoved);
    RemoveJournal();
}

bool CompanySwap::Undo()
{
    const Journal &j = m_journal;
    const QString folder = m_dataFolder + j.code;
    const QString staging = m_dataFolder + j.staging;
    const QString aside = m_dataFolder + j.aside;
    // The restored copy leaves first, in one rename, so that a journal kept below can only bring
    // the old folder back, never move the restored one in. Under the company's name it is the
    // restored copy when the old one is aside (or, for a company being created, not registered):
    // nobody else made it, as the gate keeps every opening away while the swap runs.
    const QString discarded = staging + QStringLiteral(".undone");
    if (Exists(staging)) {
        if (!SystemRename(staging, discarded))
            return false;
    } else if (Exists(folder) && (Exists(aside) || (j.created && !m_control.CompanyExists(j.code)))) {
        if (!m_rename(folder, discarded))
            return false;
    }
    if (Exists(aside)) {
        if (Exists(folder) || !m_rename(aside, folder))
            return false;
    }
    SyncFolder(m_dataFolder);
    if (!RemoveTree(discarded))
        LogMain(QStringLiteral("restore: ") + discarded + QStringLiteral(" not removed; moved aside at the next start"));
    return true;
}

void CompanySwap::Run()
{
    try {
        WriteJournal();
        Fault(Step::JournalWritten);
        Complete();
    } catch (...) {
        // A failure, not a kill: the installed folder comes back and the restored copy goes; the
        // journal goes only once every folder is back, or the next start would not know where the
        // company lies.
        if (!Undo()) {
            LogMain(QStringLiteral("restore: the folders of ") + m_journal.code
                    + QStringLiteral(" could not be put back; the journal ") + m_path + QStringLiteral(" stays"));
            throw;
        }
        RemoveJournal();
        throw;
    }
}

void CompanySwap::CompleteInterrupted(TEControl &control, const QString &code, FileLock *gate)
{
    CompanySwap swap(control, RenameFolder());
    FileLock &held = gate ? *gate : swap.m_gate;
    const QString data = swap.m_dataFolder;
    TakeGate(held, data, code);
    const QString path = JournalPath(data, code);
    swap.m_path = path;
    // What a writer killed before the journal took its name left.
    if (IsRegularFile(data + kNewJournalPrefix + code))
        QFile::remove(data + kNewJournalPrefix + code);
    if (!Exists(path))
        return;
    const JournalReading reading = ReadJournal(data, path, code, control.CompanyExists(code));
    if (const auto *refused = std::get_if<Refused>(&reading)) {
        LogMain(QStringLiteral("restore: journal ") + path + QStringLiteral(" refused: ") + refused->reason);
        throw ESwapRefused(RefusedText(path, refused->reason));
    }
    if (std::holds_alternative<CutShort>(reading)) {
        LogMain(QStringLiteral("restore: incomplete journal ") + path + QStringLiteral(" removed"));
        QFile::remove(path);
        SyncFolder(data);
        return;
    }
    swap.m_journal = std::get<Journal>(reading);
    const Journal &j = swap.m_journal;
    // The restored database is checked again before it takes the company's place or is
    // registered: the journal says where it is, not what it is.
    const QString restored = Exists(data + j.staging) ? data + j.staging
        : (j.created && !control.CompanyExists(code) && Exists(data + code)) ? data + code
                                                                            : QString();
    if (!restored.isEmpty()) {
        const QString problem = CheckCompanyDatabase(restored, control.CompanySchemaSource);
        if (!problem.isEmpty()) {
            LogMain(QStringLiteral("restore: journal ") + path + QStringLiteral(" refused: ") + restored + QStringLiteral(": ") + problem);
            throw ESwapRefused(RefusedText(path, restored + QStringLiteral(": ") + problem));
        }
    }
    // The installed folder is moved only while nobody has the company open.
    CompanyLock folderLock;
    const QString folder = data + code;
    if (IsRealFolder(folder) && !folderLock.Acquire(folder))
        throw EKTRefusal(kInUse);
    LogMain(QStringLiteral("restore: finishing the interrupted restore of ") + code);
    // Complete releases the swap's own gate; a caller's stays held.
    swap.Complete();
}

QStringList RecoverInterruptedRestores(TEControl &control)
{
    QStringList refused;
    const QString data = control.DataFolder();
    const QDir dir(data);
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString &name : dir.entryList({kJournalPrefix + QLatin1Char('*')}, everything)) {
        const QString code = name.mid(kJournalPrefix.size());
        try {
            CompanySwap::CompleteInterrupted(control, code);
        } catch (const ESwapRefused &e) {
            refused << e.message();
        } catch (const std::exception &e) {
            LogMain(QStringLiteral("restore: ") + code + QStringLiteral(" not finished: ") + ExceptionMessage(e));
        }
    }
    // The folders named by journals still there (a restore running, one that could not go on, one
    // refused) stay.
    QSet<QString> kept;
    for (const QString &name : dir.entryList({kJournalPrefix + QLatin1Char('*')}, everything)) {
        QStringList lines;
        if (IsRegularFile(data + name) && ReadTextLines(data + name, lines))
            kept << IniValue(lines, QStringLiteral("staging")) << IniValue(lines, QStringLiteral("aside"));
    }
    const QStringList sides = dir.entryList({CompanySwap::kStagingPrefix + QLatin1Char('*'), CompanySwap::kAsidePrefix + QLatin1Char('*')},
                                            everything);
    for (const QString &name : sides) {
        const QString path = data + name;
        if (!IsRealFolder(path)) {
            LogMain(QStringLiteral("restore: ") + path + QStringLiteral(" is not a folder of this program; left alone"));
            refused << QStringLiteral("Na pasta de dados, ") + path
                    + QStringLiteral(" não é uma pasta feita por este programa (é uma ligação ou um ficheiro): não foi seguida, mudada nem apagada.");
            continue;
        }
        // A restore that is running holds the lock of each of its folders.
        if (kept.contains(name) || !CompanyLock::IsFree(path))
            continue;
        if (Exists(path + QLatin1Char('/') + kDatabaseFile)) {
            // A company database that no journal accounts for is somebody's documents: kept.
            const QString bak = data + QStringLiteral("localbak/");
            MakeOwnerOnlyFolder(bak);
            QString target = bak + name.mid(1);
            for (int n = 1; Exists(target); ++n)
                target = bak + name.mid(1) + QLatin1Char('.') + QString::number(n);
            if (SystemRename(path, target)) {
                SyncFolder(data);
                LogMain(QStringLiteral("restore: left-over folder ") + path + QStringLiteral(" holds a company database; moved to ") + target);
            } else {
                LogMain(QStringLiteral("restore: left-over folder ") + path + QStringLiteral(" not moved to ") + target
                        + QStringLiteral(": ") + SystemErrorText());
            }
            continue;
        }
        if (RemoveTree(path))
            LogMain(QStringLiteral("restore: left-over folder ") + path + QStringLiteral(" removed"));
    }
    // Journals a killed writer left before they took their names, with no swap of theirs running.
    for (const QString &name : dir.entryList({kNewJournalPrefix + QLatin1Char('*')}, everything)) {
        FileLock gate;
        const QString code = name.mid(kNewJournalPrefix.size());
        if (IsRegularFile(data + name) && gate.TryAcquire(CompanySwap::GatePath(data, code)))
            QFile::remove(data + name);
    }
    return refused;
}

} // namespace tolmar
