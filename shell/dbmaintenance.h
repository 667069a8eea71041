#pragma once

#include "companylock.h"
#include "ktexception.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tolmar {

class SqlConnection;

TOLMAR_DECLARE_EXCEPTION(EDBMaintenanceError, Exception)

// Checks one company's database file, and repairs it on request, while no program has the company
// open. The company object is not built: its schema upgrades and start-up fixes must not run on a
// file that may be damaged. Each table is checked on its own, in name order, then the whole file
// (damage to free pages belongs to no table). The repair first copies the file, as found, into the
// data folder's "localbak" folder (outside the company folder, so it never travels in a backup)
// and keeps it, rebuilds the indexes, and rebuilds a table whose own pages stay damaged from the
// rows that can still be read, in one transaction. Whatever stays damaged stays counted.
class DBMaintenance
{
public:
    // Moments of a repair where a test stops it, as a kill would.
    enum class FaultPoint {
        TableRemoved, // the damaged table's schema rows are gone, inside the rebuild's transaction
        RowsCopied,   // the new table holds the rows read, not committed yet
        Rebuilt,      // the rebuild is committed; the file is not compacted yet
    };
    using FaultHook = std::function<void(FaultPoint point)>;
    // Test-only: called at each point; may end the process. Returns the previous hook.
    static FaultHook SetFaultHook(FaultHook hook);

    // Where the copies made before repairing a company are kept: <data folder>/localbak.
    static QString CopyFolder(const QString &companyFolder);

    // The file the report is kept in: <program folder>/logs/dbmanut<YYYYMMDDHHNN>.txt.
    static QString ReportFilePath(const QDateTime &when);
    // The message of a failed run: "Erro na manuteção: " + message + " (" + class + ")".
    static QString FailureText(const std::exception &e);

    DBMaintenance(const QString &companyFolder, bool repair);
    ~DBMaintenance();

    DBMaintenance(const DBMaintenance &) = delete;
    DBMaintenance &operator=(const DBMaintenance &) = delete;

    // What "Iniciar verificação" does: Run(), then "A verificação terminou, não foram encontrados
    // erros" when nothing was found. A failure is written as an error report with the comment
    // "TDBManutForm" and raised again as EDBMaintenanceError with FailureText.
    void Start();

    // Checks every table, then the file; the report is saved and sent as an error report also
    // when the run fails (the company open elsewhere, an unreadable file).
    void Run();

    int Errors() const { return m_errors; }
    const QStringList &Report() const { return m_report; }
    QString ReportPath() const { return m_reportPath; }
    // The copy the repair made before changing the file (in CopyFolder); empty when none was needed.
    QString BackupPath() const { return m_backupPath; }

    // The clock of the report's and the copy's names.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Each report line as it is added, and the error count when it changes (the window shows them).
    std::function<void(const QString &line)> onLine;
    std::function<void(int errors)> onErrors;

private:
    void OpenExclusive();
    void Close();
    void Finish();
    void AddLine(const QString &line);
    void AddEngineLines(const QStringList &lines);
    // The engine's complaints about the table (every table when empty); none when it is sound. A
    // check the engine cannot even finish is a complaint too.
    QStringList Problems(const QString &table);
    void CheckEntry(const QString &table);
    // Repairs the table (the file when empty) and answers what is still wrong.
    QStringList Repair(const QString &table);
    void CopyAside();
    void RebuildTable(const QString &table);
    void Compact();

    QString m_folder;
    QString m_dbPath;
    bool m_repair = false;
    int m_errors = 0;
    QStringList m_report;
    QString m_reportPath;
    QString m_backupPath;
    CompanyLock m_lock;
    std::unique_ptr<SqlConnection> m_db;
};

} // namespace tolmar
