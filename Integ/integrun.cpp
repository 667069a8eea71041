/*
 * Creates the ticked pending documents in date order and looks after the folder their PDF files go
 * to. CreateTickedPendingDocuments first posts an open edit, then takes the list of IDs from
 * CreationOrder and finds each row again by ID before handing it to the caller's function. The
 * folder functions keep the chosen folder in a store named after the company's id and treat it as
 * a convenience, so store errors do not reach the caller. Only CheckPdfFolderWritable raises for a
 * folder that cannot be used.
 */
#include "integrun.h"

#include "empresa.h"
#include "integbase.h"
#include "ktconfig.h"
#include "ktdates.h"
#include "ktlog2.h"
#include "ktmemtable.h"
#include "ktprogress.h"
#include "ktstrings.h"
#include "prompter.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace tolmar {

namespace {

// The date-time origin of the outside systems: a date within 100 days of it means "no date".
const QDate kNoDateLimit = QDate(1899, 12, 30).addDays(100);

struct PendingEntry
{
    QDate date;
    int position = 0;
    QVariant id;
};

} // namespace

void PostPendingEdit(TKTMemTable &docs)
{
    if (docs.State() == TDataSetState::dsEdit || docs.State() == TDataSetState::dsInsert)
        docs.Post();
}

QString IntegStoreName(const TEmpresa &company)
{
    return QStringLiteral("TOLMAR_INTEG_") + company.EmpresaStore().ReadString(QStringLiteral("id"));
}

QString ReadIntegPdfFolder(const TEmpresa &company)
{
    try {
        TKTConfig store(IntegStoreName(company));
        store.Load();
        return store.ReadString(kIntegPdfFolderKey);
    } catch (const std::exception &) {
        return QString();
    }
}

void SaveIntegPdfFolder(const TEmpresa &company, const QString &folder)
{
    try {
        TKTConfig store(IntegStoreName(company));
        store.Load();
        store.WriteString(kIntegPdfFolderKey, folder);
        store.Save();
    } catch (const std::exception &e) {
        LogMain(QStringLiteral("Integ: a pasta dos PDFs não foi guardada: ") + ExceptionMessage(e));
    }
}

QString IntegPdfFolderFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        const QString folder = DefaultIntegPdfFolder();
        QDir().mkpath(folder);
        return folder;
    }
    return NormalizeFolderNative(trimmed);
}

void CheckPdfFolderWritable(const QString &folder)
{
    // The name is appended directly, so the folder must already end with a separator, as
    // NormalizeFolderNative leaves it.
    QFile probe(folder + QStringLiteral("TesteEscrita.txt"));
    // "Teste\n" is 6 bytes. The flush matters because a buffered write can succeed and fail only
    // on reaching the disk.
    const bool written = probe.open(QIODevice::WriteOnly | QIODevice::Truncate) && probe.write("Teste\n") == 6
                         && probe.flush();
    probe.close();
    const bool removed = written && probe.remove();
    if (!removed)
        throw EInteg(QStringLiteral("Ocorreu um erro ao tentar gravar na pasta \"") + folder
                     + QStringLiteral("\". Valide se tem permissões de escrita na pasta escolhida."));
}

QDate PendingDocumentDate(const QDate &dt, const QDate &today)
{
    // The limit falls on 9 April 1900, and that day itself still counts as no date.
    return dt.isValid() && dt > kNoDateLimit ? dt : today;
}

QList<QVariant> CreationOrder(TKTMemTable &docs, const QDate &today)
{
    std::vector<PendingEntry> ticked;
    int position = 0;
    // The walk leaves the table at its end, so the caller has to locate a row before using it.
    for (docs.First(); !docs.Eof(); docs.Next(), ++position) {
        if (!docs.FieldByName(QStringLiteral("doCreate"))->AsBoolean())
            continue;
        ticked.push_back({PendingDocumentDate(docs.FieldByName(QStringLiteral("dt"))->AsDate(), today), position,
                          docs.FieldByName(QStringLiteral("ID"))->Value()});
    }
    // With dates 5, 3 and 5 March in table order, the rows come out as second, first, third: the
    // stable sort keeps rows of equal date in table order.
    std::stable_sort(ticked.begin(), ticked.end(),
                     [](const PendingEntry &a, const PendingEntry &b) { return a.date < b.date; });
    QList<QVariant> ids;
    for (const PendingEntry &e : ticked)
        ids << e.id;
    return ids;
}

int CreateTickedPendingDocuments(TIntegBase &integ, IProgress *progress, const QDate &today,
                                 const std::function<void()> &createCurrent, const std::function<void()> &pump)
{
    TKTMemTable &docs = integ.Documents();
    PostPendingEdit(docs);
    // The panel counts all pending rows, not just the ticked ones, to match the RecNo passed as
    // position; as creation goes by date, that position can move backwards.
    const int id = progress ? progress->Start(QStringLiteral("A criar documentos"), docs.RecordCount(), true) : 0;
    int created = 0;
    try {
        for (const QVariant &key : CreationOrder(docs, today)) {
            // A document no longer in the table is passed over and not counted.
            if (!docs.Locate(QStringLiteral("ID"), key))
                continue;
            const QString what = FormatShortDate(docs.FieldByName(QStringLiteral("dt"))->AsDate())
                                 + QStringLiteral(": ") + docs.FieldByName(QStringLiteral("cliName"))->AsString();
            LogNamed(QStringLiteral("Integ_doCreate"), what);
            if (progress)
                progress->Update(id, what + QStringLiteral("..."), docs.RecNo());
            createCurrent();
            // Counted only once createCurrent has returned, so the document that failed is not in
            // the answer.
            ++created;
            if (pump)
                pump();
        }
    } catch (const std::exception &e) {
        // Documents created before the failure stay: each was posted on its own.
        Beep();
        LogException(e, QStringLiteral("<-erro ao criar documento"));
        if (progress)
            progress->Stop(id);
        ShowError(QStringLiteral("Ocorreu um erro ao criar documento:\r") + ExceptionMessage(e));
        return created;
    }
    if (progress)
        progress->Stop(id);
    return created;
}

} // namespace tolmar
