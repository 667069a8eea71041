#include "companyswap.h"

#include "companylock.h"
#include "econtrol.h"
#include "keepcurrent.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "ktstrings.h"
#include "safefiles.h"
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
#include <unistd.h>

#include <optional>
#include <utility>

namespace tolmar {

const QString CompanySwap::kStagingPrefix = QStringLiteral(".restore-");
const QString CompanySwap::kAsidePrefix = QStringLiteral(".replaced-");

namespace {

const QString kJournalPrefix = QStringLiteral(".swap-");
// The journal's last line: a journal cut short by a kill while it was written has none, and no
// folder had moved yet.
const QString kJournalEnd = QStringLiteral("end=1");

CompanySwap::FaultHook &faultHook()
{
    static CompanySwap::FaultHook hook;
    return hook;
}

bool Exists(const QString &path)
{
    return QFileInfo::exists(path);
}

bool SystemRename(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString RunningText(const QString &code)
{
    return QStringLiteral("A empresa ") + code
        + QStringLiteral(" está a ser reposta de uma cópia de segurança noutro programa. Aguarde que termine.");
}

// The journal's lines; none when it is incomplete or is not this company's.
std::optional<CompanySwap::Journal> ReadJournal(const QString &path, const QString &code)
{
    QStringList lines;
    if (!ReadTextLines(path, lines) || !lines.contains(kJournalEnd))
        return std::nullopt;
    CompanySwap::Journal j;
    j.code = IniValue(lines, QStringLiteral("code"));
    j.staging = IniValue(lines, QStringLiteral("staging"));
    j.aside = IniValue(lines, QStringLiteral("aside"));
    j.created = IniValue(lines, QStringLiteral("created")) == QLatin1String("1");
    j.nome = IniValue(lines, QStringLiteral("nome"));
    j.nif = IniValue(lines, QStringLiteral("nif"));
    j.tipo = IniValue(lines, QStringLiteral("tipo"));
    // The folders are names beside the companies, never paths elsewhere.
    const bool sideName = j.staging.startsWith(CompanySwap::kStagingPrefix) && j.aside.startsWith(CompanySwap::kAsidePrefix)
        && !j.staging.contains(QLatin1Char('/')) && !j.aside.contains(QLatin1Char('/'));
    if (j.code != code || !sideName)
        return std::nullopt;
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
    if (!m_lock.TryAcquire(m_path))
        throw Exception(RunningText(m_journal.code));
}

CompanySwap::~CompanySwap()
{
    m_lock.Release();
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
    // Written in place: the lock is held on this very file.
    QString error;
    const int fd = OpenOwnerOnlyFile(m_path, O_WRONLY | O_TRUNC, &error);
    if (fd < 0)
        throw Exception(error);
    const bool written = WriteAll(fd, text.toUtf8()) && ::fsync(fd) == 0;
    const QString writeError = SystemErrorText();
    ::close(fd);
    if (!written)
        throw Exception(m_path + QStringLiteral(": ") + writeError);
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
    m_lock.Release();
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

    if (Exists(aside) && !QDir(aside).removeRecursively())
        LogMain(QStringLiteral("restore: ") + aside + QStringLiteral(" not removed; removed at the next start"));
    Fault(Step::AsideRemoved);
    RemoveJournal();
}

void CompanySwap::Run()
{
    WriteJournal();
    Fault(Step::JournalWritten);
    try {
        Complete();
    } catch (...) {
        // A failure, not a kill: the installed folder comes back and the restored copy goes.
        const Journal &j = m_journal;
        const QString folder = m_dataFolder + j.code;
        const QString staging = m_dataFolder + j.staging;
        const QString aside = m_dataFolder + j.aside;
        bool undone = true;
        if (!Exists(folder) && Exists(aside))
            undone = m_rename(aside, folder);
        if (!undone) {
            // The journal stays: the next start finishes the swap.
            LogMain(QStringLiteral("restore: the company folder was left at ") + aside);
            throw;
        }
        // A company being created whose folder is ours alone: the restored copy is not kept half-installed.
        if (j.created && !Exists(staging) && Exists(folder) && !m_control.CompanyExists(j.code))
            QDir(folder).removeRecursively();
        if (Exists(staging))
            QDir(staging).removeRecursively();
        RemoveJournal();
        throw;
    }
}

void CompanySwap::CompleteInterrupted(TEControl &control, const QString &code)
{
    const QString path = JournalPath(control.DataFolder(), code);
    if (!Exists(path))
        return;
    CompanySwap swap(control, RenameFolder());
    swap.m_path = path;
    if (!swap.m_lock.TryAcquire(path))
        throw Exception(RunningText(code));
    const std::optional<Journal> journal = ReadJournal(path, code);
    if (!journal) {
        // Cut short while it was written: no folder had moved.
        LogMain(QStringLiteral("restore: incomplete journal ") + path + QStringLiteral(" removed"));
        swap.RemoveJournal();
        return;
    }
    swap.m_journal = *journal;
    // The installed folder is moved only while nobody has the company open.
    CompanyLock folderLock;
    const QString folder = swap.m_dataFolder + code;
    if (Exists(folder) && !folderLock.Acquire(folder))
        throw EKTRefusal(QStringLiteral("Foram encontrados ficheiros abertos na empresa - certifique-se que não tem a empresa aberta."));
    LogMain(QStringLiteral("restore: finishing the interrupted restore of ") + code);
    swap.Complete();
}

void RecoverInterruptedRestores(TEControl &control)
{
    const QString data = control.DataFolder();
    const QDir dir(data);
    for (const QString &name : dir.entryList({kJournalPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        const QString code = name.mid(kJournalPrefix.size());
        try {
            CompanySwap::CompleteInterrupted(control, code);
        } catch (const std::exception &e) {
            LogMain(QStringLiteral("restore: ") + code + QStringLiteral(" not finished: ") + ExceptionMessage(e));
        }
    }
    // The folders of journals still there (a restore running, or one that could not go on) stay.
    QSet<QString> kept;
    for (const QString &name : dir.entryList({kJournalPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        QStringList lines;
        ReadTextLines(data + name, lines);
        kept << IniValue(lines, QStringLiteral("staging")) << IniValue(lines, QStringLiteral("aside"));
    }
    const QStringList sides = dir.entryList({CompanySwap::kStagingPrefix + QLatin1Char('*'), CompanySwap::kAsidePrefix + QLatin1Char('*')},
                                            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : sides) {
        // A restore that is running holds the lock of each of its folders.
        if (kept.contains(name) || !CompanyLock::IsFree(data + name))
            continue;
        if (QDir(data + name).removeRecursively())
            LogMain(QStringLiteral("restore: left-over folder ") + data + name + QStringLiteral(" removed"));
    }
}

} // namespace tolmar
