#include "dbmaintenance.h"

#include "backupfiles.h"
#include "errorreporter.h"
#include "ktlog2.h"
#include "ktprogress.h"
#include "programfolder.h"
#include "prompter.h"
#include "safefiles.h"
#include "sqlconnection.h"
#include "textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace tolmar {

namespace {

const QString kDatabaseFile = QStringLiteral("empresa.db");
const QString kIndent = QStringLiteral("    ");

DBMaintenance::FaultHook &faultHook()
{
    static DBMaintenance::FaultHook hook;
    return hook;
}

void Fault(DBMaintenance::FaultPoint point)
{
    if (faultHook())
        faultHook()(point);
}

QString WithoutTrailingSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}

QString Quoted(const QString &identifier)
{
    QString out = identifier;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString Stamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyyMMddHHmm"));
}

QString EngineText(const EDatabaseError &e)
{
    return e.DatabaseText().isEmpty() ? e.message() : e.DatabaseText();
}

// A row as read back: the row id first, then the columns.
using Row = QVariantList;

// Reads rows of the table in row-id order (or the reverse) until the first one the engine cannot
// read, starting after (before) the given row id. Answers whether the whole range was read.
bool ReadRows(SqlConnection &db, const QString &table, const QStringList &columns, bool ascending, const QVariant &from,
              QList<Row> &rows)
{
    QString sql = QStringLiteral("SELECT rowid, ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + Quoted(table);
    QVariantList params;
    if (!from.isNull()) {
        sql += ascending ? QStringLiteral(" WHERE rowid > ?") : QStringLiteral(" WHERE rowid < ?");
        params << from;
    }
    sql += ascending ? QStringLiteral(" ORDER BY rowid") : QStringLiteral(" ORDER BY rowid DESC");
    try {
        QSqlQuery query = db.Exec(sql, params);
        while (query.next()) {
            Row row;
            row.reserve(columns.size() + 1);
            for (int i = 0; i <= columns.size(); ++i)
                row << query.value(i);
            rows << row;
        }
        return !query.lastError().isValid();
    } catch (const EDatabaseError &) {
        return false;
    }
}

} // namespace

QString DBMaintenance::ReportFilePath(const QDateTime &when)
{
    return ProgramFolder() + QStringLiteral("/logs/dbmanut") + Stamp(when) + QStringLiteral(".txt");
}

DBMaintenance::FaultHook DBMaintenance::SetFaultHook(FaultHook hook)
{
    return std::exchange(faultHook(), std::move(hook));
}

QString DBMaintenance::CopyFolder(const QString &companyFolder)
{
    return QFileInfo(WithoutTrailingSlash(companyFolder)).path() + QStringLiteral("/localbak");
}

QString DBMaintenance::FailureText(const std::exception &e)
{
    return QStringLiteral("Erro na manuteção: ") + ExceptionMessage(e) + QStringLiteral(" (") + ExceptionClassName(e)
        + QLatin1Char(')');
}

DBMaintenance::DBMaintenance(const QString &companyFolder, bool repair)
    : m_folder(companyFolder)
    , m_dbPath(SqlConnection::DatabasePath(companyFolder, kDatabaseFile))
    , m_repair(repair)
{
}

DBMaintenance::~DBMaintenance()
{
    Close();
}

void DBMaintenance::Start()
{
    try {
        Run();
    } catch (const std::exception &e) {
        TKTErrorReporter::Report(&e, QStringLiteral("TDBManutForm"));
        throw EDBMaintenanceError(FailureText(e));
    }
    if (m_errors == 0)
        ShowMessage(QStringLiteral("A verificação terminou, não foram encontrados erros"));
}

void DBMaintenance::Run()
{
    AddLine(QStringLiteral("Pasta: ") + m_folder);
    ProgressScope progress(QStringLiteral("Verificação de base de dados"), 0);
    progress.Update(QStringLiteral("Verificar estruturas..."), 0);
    try {
        OpenExclusive();
        const QList<QVariantList> tables = m_db->Select(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
        int position = 0;
        for (const QVariantList &row : tables) {
            const QString table = row.value(0).toString();
            progress.Update(QStringLiteral("A verificar ") + table, ++position);
            AddLine(table);
            CheckEntry(table);
        }
        progress.Update(QStringLiteral("A verificar ") + kDatabaseFile, ++position);
        AddLine(kDatabaseFile);
        CheckEntry(QString());
        AddLine(QString());
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

void DBMaintenance::OpenExclusive()
{
    if (!QFileInfo::exists(m_dbPath))
        throw EDBMaintenanceError(QStringLiteral("Base de dados não encontrada: ") + m_dbPath);
    if (!m_lock.Acquire(m_folder))
        throw EDBMaintenanceError(QStringLiteral("A base de dados ") + m_dbPath
                                  + QStringLiteral(" não pode ser aberta em modo exclusivo (a empresa está aberta noutro programa)"));
    static int serial = 0;
    m_db = std::make_unique<SqlConnection>(QStringLiteral("dbmanut-%1").arg(++serial), m_folder, kDatabaseFile);
    // No other connection may come in while tables are checked and rebuilt, and a rebuilt table
    // must not be held back by references it cannot yet satisfy.
    m_db->Exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    m_db->Exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
}

void DBMaintenance::Close()
{
    m_db.reset();
    m_lock.Release();
}

void DBMaintenance::Finish()
{
    Close();
    AddLine(QString());
    const QDateTime when = now();
    m_reportPath = ReportFilePath(when);
    const bool saved = MakeOwnerOnlyFolder(QFileInfo(m_reportPath).absolutePath()) && WriteTextLines(m_reportPath, m_report);
    AddLine(saved ? QStringLiteral("Este relatório foi gravado em:") : QStringLiteral("O relatório não pôde ser gravado em:"));
    AddLine(m_reportPath);
    TKTErrorReporter::Report(nullptr, m_report.join(QStringLiteral("\r\n")));
}

void DBMaintenance::AddLine(const QString &line)
{
    m_report << line;
    if (onLine)
        onLine(line);
}

void DBMaintenance::AddEngineLines(const QStringList &lines)
{
    for (const QString &line : lines)
        AddLine(kIndent + line);
}

QStringList DBMaintenance::Problems(const QString &table)
{
    const QString sql = table.isEmpty() ? QStringLiteral("PRAGMA integrity_check")
                                        : QStringLiteral("PRAGMA integrity_check(") + Quoted(table) + QLatin1Char(')');
    QStringList lines;
    try {
        for (const QVariantList &row : m_db->Select(sql))
            lines << row.value(0).toString();
    } catch (const EDatabaseError &e) {
        return {EngineText(e)};
    }
    if (lines == QStringList{QStringLiteral("ok")})
        return {};
    // Never an empty answer for an unsound table: an empty list means sound.
    return lines.isEmpty() ? QStringList{QStringLiteral("integrity_check sem resposta")} : lines;
}

void DBMaintenance::CheckEntry(const QString &table)
{
    const QStringList problems = Problems(table);
    if (problems.isEmpty()) {
        AddLine(kIndent + QStringLiteral("ok"));
        return;
    }
    AddEngineLines(problems);
    ++m_errors;
    if (onErrors)
        onErrors(m_errors);
    if (!m_repair)
        return;
    const QStringList left = Repair(table);
    if (left.isEmpty()) {
        AddLine(kIndent + QStringLiteral("Corrigido: ok"));
    } else {
        AddEngineLines(left);
        AddLine(kIndent + QStringLiteral("Não foi possível corrigir todos os erros"));
    }
}

QStringList DBMaintenance::Repair(const QString &table)
{
    CopyAside();
    const QString target = table.isEmpty() ? QString() : QLatin1Char(' ') + Quoted(table);
    try {
        AddLine(kIndent + QStringLiteral("REINDEX") + target);
        m_db->Exec(QStringLiteral("REINDEX") + target);
    } catch (const EDatabaseError &e) {
        AddLine(kIndent + EngineText(e));
    }
    QStringList left = Problems(table);
    if (left.isEmpty())
        return left;
    try {
        if (table.isEmpty())
            Compact();
        else
            RebuildTable(table);
    } catch (const EDatabaseError &e) {
        AddLine(kIndent + EngineText(e));
    }
    return Problems(table);
}

void DBMaintenance::CopyAside()
{
    if (!m_backupPath.isEmpty())
        return;
    // A copy of the file as it was found, whatever the repair does next, kept outside the company
    // folder: a copy inside it would go into every backup. An earlier copy of the same minute is
    // kept: the new one gets a number.
    const QString folder = CopyFolder(m_folder);
    QString error;
    if (!MakeOwnerOnlyFolder(folder, &error))
        throw EDBMaintenanceError(QStringLiteral("Não foi possível criar a pasta ") + folder + QStringLiteral(": ") + error);
    const QString base = folder + QLatin1Char('/') + QFileInfo(WithoutTrailingSlash(m_folder)).fileName() + QLatin1Char('.')
        + kDatabaseFile + QStringLiteral(".bak-") + Stamp(now());
    QString path = base;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QLatin1Char('-') + QString::number(n);
    try {
        CopyFileDurably(m_dbPath, path);
    } catch (const Exception &e) {
        QFile::remove(path);
        throw EDBMaintenanceError(QStringLiteral("Não foi possível copiar a base de dados para ") + path + QStringLiteral(" (")
                                  + e.message() + QLatin1Char(')'));
    }
    SyncFolder(folder);
    m_backupPath = path;
    AddLine(kIndent + QStringLiteral("Cópia da base de dados antes da correcção: ") + path);
}

void DBMaintenance::RebuildTable(const QString &table)
{
    const QString ddl =
        m_db->SelectValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
            .toString();
    if (ddl.contains(QStringLiteral("WITHOUT ROWID"), Qt::CaseInsensitive)) {
        // Its rows cannot be read around a damaged page by row id: left as it is, still counted.
        AddLine(kIndent + QStringLiteral("Tabela sem rowid: não reconstruída"));
        return;
    }
    QStringList indexes;
    QStringList triggers;
    for (const QVariantList &row : m_db->Select(QStringLiteral("SELECT type, sql FROM sqlite_master"
                                                               " WHERE tbl_name = ? AND type IN ('index', 'trigger')"
                                                               " AND sql IS NOT NULL ORDER BY rowid"),
                                                {table}))
        (row.value(0).toString() == QLatin1String("index") ? indexes : triggers) << row.value(1).toString();
    QStringList columns;
    for (const ColumnInfo &column : m_db->Columns(table))
        columns << Quoted(column.name);

    // The rows before the first damaged page, then those after the last one, read from the end.
    QList<Row> rows;
    if (!ReadRows(*m_db, table, columns, true, QVariant(), rows)) {
        QList<Row> tail;
        const QVariant after = rows.isEmpty() ? QVariant() : rows.last().first();
        ReadRows(*m_db, table, columns, false, QVariant(), tail);
        for (auto it = tail.crbegin(); it != tail.crend(); ++it)
            if (after.isNull() || it->first().toLongLong() > after.toLongLong())
                rows << *it;
    }

    // One transaction takes the table out and puts it back with the rows read: a kill or a full
    // disk before its commit leaves the table as it was. The schema rows are removed rather than
    // the table dropped, since a drop would walk the damaged pages; those pages are left behind
    // unreferenced and go with the compaction. The sequence of an AUTOINCREMENT key stays, so no
    // number is given out twice.
    {
        SqlTransaction transaction(*m_db);
        m_db->Exec(QStringLiteral("PRAGMA writable_schema=ON"));
        try {
            m_db->Run(QStringLiteral("DELETE FROM sqlite_master WHERE tbl_name = ?"), {table});
        } catch (...) {
            m_db->Exec(QStringLiteral("PRAGMA writable_schema=OFF"));
            throw;
        }
        // Schema writes off, and the connection reads the schema again, inside the transaction.
        m_db->Exec(QStringLiteral("PRAGMA writable_schema=RESET"));
        Fault(FaultPoint::TableRemoved);
        m_db->ExecScript(ddl);
        for (const QString &index : std::as_const(indexes))
            m_db->ExecScript(index);
        QStringList marks(columns.size() + 1, QStringLiteral("?"));
        const QString insert = QStringLiteral("INSERT OR IGNORE INTO ") + Quoted(table) + QStringLiteral(" (rowid, ")
            + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
            + QLatin1Char(')');
        for (const Row &row : std::as_const(rows))
            m_db->Run(insert, row);
        for (const QString &trigger : std::as_const(triggers))
            m_db->ExecScript(trigger);
        Fault(FaultPoint::RowsCopied);
        transaction.Commit();
    }
    Fault(FaultPoint::Rebuilt);
    AddLine(kIndent + QStringLiteral("Tabela reconstruída: ") + QString::number(rows.size())
            + QStringLiteral(" registo(s) recuperado(s)"));
    // The pages left behind go when the file is written anew.
    Compact();
}

void DBMaintenance::Compact()
{
    AddLine(kIndent + QStringLiteral("VACUUM"));
    m_db->Exec(QStringLiteral("VACUUM"));
}

} // namespace tolmar
