/*
 * Opens one company folder as a working company and keeps it exclusive until the object is
 * destroyed. The constructor goes from folder checks to the lock, the settings, the connection and
 * the schema upgrade, and each step relies on the ones before it; a failure throws, so a
 * half-opened company is never handed out. The remaining methods share that folder and connection:
 * they save settings, open tables, convert the logo and set the PC clock. A one-time pass over
 * older documents runs at the end of opening, with a marker file in the folder to show that it
 * finished.
 */
#include "empresa.h"

#include "ddlupdater.h"
#include "installation.h"
#include "ktconfig.h"
#include "ktdates.h"
#include "ktlog2.h"
#include "ktprogress.h"
#include "ktstrings.h"
#include "sntpclient.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "textcodec.h"
#include "prompter.h"
#include "safefiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace tolmar {

const QString TEmpresa::kDatabaseFile = QStringLiteral("empresa.db");

namespace {

const QString kConflictMessage = QStringLiteral(
    "Foi detetado um ficheiro SeaFile (*SFConflict*) na pasta da base de dados, não é possível prosseguir.");
const QString kInUseMessage =
    QStringLiteral("Foram encontrados ficheiros abertos na empresa - certifique-se que não tem a empresa aberta.");

// A conflict copy left by a file-synchronisation tool means two versions of the data exist:
// opening either could lose the other's changes.
bool HasConflictCopy(const QString &folder)
{
    // Hidden and system entries count too, but only those directly in the folder; sub-folders are
    // not searched. A folder that does not exist gives an empty list, so the answer is then false.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.toUpper().contains(QLatin1String("SFCONFLICT")))
            return true;
    }
    return false;
}

// Answers 0 or the errno of the failed call. The milliseconds are split into whole seconds and
// nanoseconds: 1700000000250 ms becomes 1700000000 s and 250000000 ns.
int SetSystemClock(const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    timespec ts{};
    ts.tv_sec = time_t(ms / 1000);
    ts.tv_nsec = long(ms % 1000) * 1000000L;
    return clock_settime(CLOCK_REALTIME, &ts) == 0 ? 0 : errno;
}

} // namespace

QString DateTimeText(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return FormatShortDate(local.date()) + QLatin1Char(' ') + local.time().toString(QStringLiteral("HH:mm:ss"));
}

// The real clock. Both functions are reached through the public Clock member, so a caller can put
// others in their place before SyncClock.
ClockServices ClockServices::System()
{
    return {[] { return QDateTime::currentDateTimeUtc(); }, SetSystemClock};
}

// If a step throws, the destructor does not run, but the members already built are destroyed in
// reverse order, so the connection still goes before the lock.
TEmpresa::TEmpresa(const QString &code, const QString &folder, const CompanySchema &schema, FolderMode mode)
    : m_code(code)
{
    if (HasConflictCopy(folder))
        throw Exception(kConflictMessage);
    m_folder = NormalizeFolderNative(folder);

    QString error;
    // Open never reaches MakeOwnerOnlyFolder for the company folder. The isDir test that follows
    // covers both modes and also refuses a plain file of that name.
    if (mode == FolderMode::Create && !MakeOwnerOnlyFolder(m_folder, &error))
        throw Exception(QStringLiteral("Cannot create the folder: ") + error);
    if (!QFileInfo(m_folder).isDir())
        throw Exception(QStringLiteral("A pasta da empresa ") + code + QStringLiteral(" (") + m_folder
                        + QStringLiteral(") não foi encontrada. Verifique a pasta de dados ou reponha uma cópia de segurança."));
    // Taken before anything is made inside: the lock file lives in the folder, so a folder moved
    // away meanwhile fails here instead of being built anew.
    if (!m_lock.Acquire(m_folder))
        throw Exception(kInUseMessage);

    // Without config.def the settings simply start unloaded. The second store gets no file at all
    // here.
    m_config = std::make_unique<TKTConfig>(QStringLiteral("config"));
    const QString configFile = m_folder + QStringLiteral("config.def");
    if (QFileInfo::exists(configFile))
        m_config->LoadFromFile(configFile);
    m_empresa = std::make_unique<TKTConfig>(QStringLiteral("empresa"));

    // Done at every opening, not only at creation, so a sub-folder that has gone missing is made
    // again.
    for (const QString &sub : {QStringLiteral("docs"), QStringLiteral("templates")}) {
        if (!MakeOwnerOnlyFolder(m_folder + sub, &error))
            throw Exception(QStringLiteral("Cannot create the folder: ") + error);
    }

    // The connection name carries the company code, for example E001DB for company 001, which
    // tells the connections of different companies apart.
    m_db = std::make_unique<SqlConnection>(QStringLiteral("E") + code + QStringLiteral("DB"), m_folder, kDatabaseFile);
    LogObject(this, QStringLiteral("company ") + code + QStringLiteral(" online @") + m_folder);

    // A schema document given as XML wins; the resource name counts only when the XML is empty.
    std::unique_ptr<TDDLUpdater> updater = schema.xml.isEmpty()
        ? std::make_unique<TDDLUpdater>(*m_db, m_folder, schema.resourceName)
        : TDDLUpdater::FromXml(*m_db, m_folder, schema.xml);
    updater->SetSecret(TablePassword());
    updater->Update();
    updater.reset();

    // Must come after the schema update, because the pass writes audit columns that an older
    // database may lack. If it throws, the opening fails and no marker is left, so the next
    // opening tries again.
    if (!QFileInfo::exists(m_folder + QStringLiteral("fix2013c.ini")))
        Fix2013Audit();
}

TEmpresa::~TEmpresa()
{
    // The connection closes while the lock is still held. In the other order another program could
    // take the company while this one still had its database open.
    m_db.reset();
    m_lock.Release();
}

// The comparison is exact, so "comercial" is refused. A caller that catches the exception still
// finds the refused text in Profile().
void TEmpresa::SetKind(const QString &profile)
{
    m_profile = profile;
    if (profile != QLatin1String("COMERCIAL") && profile != QLatin1String("RORN"))
        throw Exception(QStringLiteral("Tipo de empresa inválido (") + profile + QLatin1Char(')'));
}

void TEmpresa::SaveConfig()
{
    if (!m_config->SaveToFile(m_folder + QStringLiteral("config.def")))
        throw Exception(QStringLiteral("Cannot write ") + m_folder + QStringLiteral("config.def"));
}

// The table works over this company's connection, so its owner must free it before the TEmpresa
// goes. If Open throws, the table is freed here.
std::unique_ptr<TSqlTable> TEmpresa::OpenTable(const QString &tableName)
{
    auto table = std::make_unique<TSqlTable>(*m_db, tableName);
    table->Open();
    return table;
}

const QImage &TEmpresa::Logo()
{
    if (!m_logo) {
        QImage image;
        const QString path = m_folder + QStringLiteral("logo.bmp");
        if (QFileInfo::exists(path))
            image.load(path);
        // A missing or unreadable bitmap is remembered as a null image, so the disk is tried only
        // once. A logo.bmp replaced later is not seen until the company is opened again.
        m_logo = image;
    }
    return *m_logo;
}

QString TEmpresa::LogoEmfPath()
{
    const QFileInfo bitmap(m_folder + QStringLiteral("logo.bmp"));
    if (!bitmap.exists())
        return QString();
    const QString target = m_folder + QStringLiteral("logo.png");
    const QFileInfo current(target);
    // A missing copy counts as the oldest.
    if (!current.exists() || bitmap.lastModified() > current.lastModified()) {
        // Read from the file and not from Logo(), whose remembered image may be older than the
        // bitmap on disk.
        QImage image(bitmap.filePath());
        if (image.isNull())
            throw Exception(QStringLiteral("Cannot read ") + bitmap.filePath());
        QByteArray png;
        QBuffer buffer(&png);
        QString error;
        // The PNG is completed in memory first, so a failed encoding leaves the existing logo.png
        // untouched. In that case error is empty and the message ends at the path.
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || !ReplaceFileDurably(target, png, &error))
            throw Exception(QStringLiteral("Cannot write ") + target + (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
        LogObject(this, QStringLiteral("logo copy made: ") + target);
    }
    return target;
}

void TEmpresa::SyncClock()
{
    const QString server = Installation::Current().TimeServer();
    // One text serves both failures, no answer from the server and a clock that cannot be set; the
    // actual cause goes only to the log.
    const QString failure = QStringLiteral("Ocorreu um erro ao comunicar com ") + server
        + QStringLiteral(". Certifique-se de que tem acesso à internet e permissões de administrador neste computador, "
                         "sem as quais não pode acertar o relógio.");
    const QString logPrefix = QStringLiteral("NTP updating from ") + server;

    ProgressScope progress(QStringLiteral("A contactar servidor ") + server + QStringLiteral("..."), 1);
    LogObject(this, logPrefix + QStringLiteral("..."));
    const SntpAnswer answer = SntpQuery(server, NtpTimeoutMs, Clock.now);
    if (!answer.ok) {
        LogObject(this, logPrefix + QStringLiteral(": FAIL"));
        LogObject(this, QStringLiteral("NTP: ") + answer.error);
        throw Exception(failure);
    }
    // A clock more than an hour away from the server's is left alone: such a jump is more likely a
    // wrong answer than a wrong clock. The user still sees the clock's time and can judge.
    if (qAbs(answer.offsetMs) <= 3600 * 1000) {
        // The clock is read again so that the time passed since the query is kept: an offset of
        // 90000 ms at 10:00:00 sets 10:01:30. An offset of exactly one hour, either way, is still
        // applied.
        const int error = Clock.set(Clock.now().addMSecs(answer.offsetMs));
        if (error != 0) {
            // Without the privilege to set the clock nothing changed: never reported as done.
            LogObject(this, QStringLiteral("NTP: the clock cannot be set: ") + QString::fromLocal8Bit(std::strerror(error)));
            LogObject(this, logPrefix + QStringLiteral(": FAIL"));
            throw Exception(failure);
        }
    }
    // Also reached when the offset was too large and the clock was left alone. The log records the
    // server's time, whereas the message shows the PC's own.
    LogObject(this, logPrefix + QStringLiteral(": DONE, RESPONSE=") + DateTimeText(answer.serverTime));
    progress.Stop();
    ShowMessage(QStringLiteral("A hora do seu computador agora é: ") + DateTimeText(Clock.now()));
}

// Answers the first matching entry in rowid order, or none. The date comes back as the raw
// database value, which the caller converts.
std::optional<TEmpresa::AuditRow> TEmpresa::FindAudit(const QVariant &document, const QString &text)
{
    // The search is bound; the filter text is written only to the log, in the form it always had.
    const QString filter = QStringLiteral("FAC=") + document.toString() + QStringLiteral(" AND DESCR=") + SQLQuote(text);
    const QString line = QStringLiteral("finding audit \"") + filter + QLatin1Char('"');
    const QList<QVariantList> rows = m_db->Select(
        QStringLiteral("SELECT DESCR, \"USER\", DT FROM FACAUDIT WHERE FAC = ? AND DESCR = ? ORDER BY rowid"),
        {document, text});
    LogObject(this, line + QStringLiteral(" (") + QString::number(rows.size()) + QStringLiteral(" audit entries)..."));
    for (const QVariantList &row : rows) {
        // SQL equality follows the column's collation, which can be looser than this exact
        // comparison; a row that differs in letter case, for instance, is passed over.
        if (row.at(0).toString() == text) {
            LogObject(this, line + QStringLiteral(" Found: ") + row.at(1).toString() + QLatin1Char('@')
                                + DateTimeText(DateTimeFromSql(row.at(2))));
            return AuditRow{row.at(1).toString(), row.at(2)};
        }
        LogObject(this, QStringLiteral("."));
    }
    LogObject(this, line + QStringLiteral(" FAILED - NOT FOUND!"));
    return std::nullopt;
}

// Works out who posted or cancelled each document from FACAUDIT, and when its status last changed.
// A repeat after an interruption derives the same values, since dt_sys and FACAUDIT are only read.
void TEmpresa::Fix2013Audit()
{
    std::unique_ptr<TSqlTable> fac = OpenTable(QStringLiteral("FAC"));
    // The bound is exclusive, so documents dated 1 January 2013 are the first ones taken.
    fac->SetFilter(QStringLiteral("Data > ?"), {QDate(2012, 12, 31)});

    {
        ProgressScope progress(QStringLiteral("A actualizar tabela de faturação..."), fac->RecordCount());
        int position = 0;
        for (fac->First(); !fac->Eof(); fac->Next()) {
            const auto field = [&](const char *name) { return fac->FieldByName(QLatin1String(name)); };
            const QString tipo = field("Tipo")->AsString();
            const QString numero = field("Numero")->AsString();
            ProgressUpdate(progress.id(), tipo + QLatin1Char(' ') + numero + QStringLiteral(", ") + FormatShortDate(field("Data")->AsDate()),
                           ++position);
            // Imported documents and those not yet posted keep their columns as they are.
            if (field("ISIMPORTED")->AsInteger() == 1 || !field("Lancado")->AsBoolean())
                continue;
            const QVariant dtSys = field("dt_sys")->Value();
            const QString processing = QStringLiteral("processing ") + tipo + QLatin1Char(' ') + numero + QStringLiteral(", ")
                + DateTimeText(DateTimeFromSql(dtSys));
            LogObject(this, processing + QStringLiteral(":..."));
            const QVariant document = field("Serie")->Value();

            fac->Edit();
            const std::optional<AuditRow> posted = FindAudit(document, QStringLiteral("Documento lançado"));
            // A posting without an audit entry is credited to admin. The status starts as the
            // posting itself, dated dt_sys, and stands unless the document was cancelled.
            const QString usrLanc = posted ? posted->user : QStringLiteral("admin");
            field("usr_lanc")->SetAsString(usrLanc);
            field("usr_status")->SetAsString(usrLanc);
            field("dt_status")->SetValue(dtSys);
            if (field("ANULADA")->AsBoolean()) {
                if (const std::optional<AuditRow> cancelled = FindAudit(document, QStringLiteral("Documento anulado"))) {
                    // Only the status moves to the cancellation: posted by user A and cancelled by
                    // user B gives usr_lanc A, usr_status B and the date of B's entry.
                    field("usr_status")->SetAsString(cancelled->user);
                    field("dt_status")->SetAsDateTime(DateTimeFromSql(cancelled->dt));
                } else {
                    LogObject(this, QStringLiteral("DATA DE ANULAÇÃO NÃO ENCONTRADA NO FACAUDIT"));
                    // With no cancellation entry, admin replaces the posting user in usr_status,
                    // while usr_lanc keeps that user.
                    field("usr_status")->SetAsString(QStringLiteral("admin"));
                    field("dt_status")->SetValue(dtSys);
                }
            }
            fac->Post();
            LogObject(this, processing + QStringLiteral(": Done"));
        }
    }
    fac.reset();

    const QString marker = m_folder + QStringLiteral("fix2013c.ini");
    // Written last, once every document is done. Opening a company tests only that the file
    // exists, not what it says.
    if (!WriteTextLines(marker, {QStringLiteral("processed=") + DateTimeText(QDateTime::currentDateTime())}))
        throw Exception(QStringLiteral("Cannot write ") + marker);
}

} // namespace tolmar
