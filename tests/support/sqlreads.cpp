#include "sqlreads.h"

#include "sqlconnection.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <cstring>

namespace tolmar::test {

SqlReads::SqlReads(SqlConnection &db)
    : m_engine(*static_cast<sqlite3 *const *>(db.Database().driver()->handle().constData()))
{
    sqlite3_trace_v2(static_cast<sqlite3 *>(m_engine), SQLITE_TRACE_STMT | SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE,
                     &SqlReads::OnTrace, this);
}

SqlReads::~SqlReads()
{
    sqlite3_trace_v2(static_cast<sqlite3 *>(m_engine), 0, nullptr, nullptr);
}

void SqlReads::Reset()
{
    m_statements = m_rows = m_scanSteps = m_sorts = m_transactions = 0;
    m_log.clear();
}

int SqlReads::OnTrace(unsigned type, void *self, void *statement, void *extra)
{
    auto *reads = static_cast<SqlReads *>(self);
    auto *stmt = static_cast<sqlite3_stmt *>(statement);
    switch (type) {
    case SQLITE_TRACE_STMT:
        // A trigger's program reports itself as a comment: it belongs to the statement that fired it.
        if (std::strncmp(static_cast<const char *>(extra), "--", 2) == 0)
            return 0;
        ++reads->m_statements;
        reads->m_rowsOfCurrent = 0;
        if (sqlite3_get_autocommit(sqlite3_db_handle(stmt))) {
            const char *sql = sqlite3_sql(stmt);
            if (sqlite3_strnicmp(sql, "BEGIN", 5) == 0 || !sqlite3_stmt_readonly(stmt))
                ++reads->m_transactions;
        }
        // A prepared statement keeps its figures from earlier runs: only this run's count.
        sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 1);
        break;
    case SQLITE_TRACE_ROW:
        ++reads->m_rows;
        ++reads->m_rowsOfCurrent;
        break;
    case SQLITE_TRACE_PROFILE: {
        const int scans = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        // The engine's own lists (columns, indexes) are small and sorted for the reader: not counted.
        const bool catalogue = std::strstr(sqlite3_sql(stmt), "pragma_") != nullptr;
        const int sorts = catalogue ? 0 : sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 1);
        reads->m_scanSteps += scans;
        reads->m_sorts += sorts;
        reads->m_log << QStringLiteral("%1 rows, %2 scanned, %3 sorts: %4")
                            .arg(reads->m_rowsOfCurrent)
                            .arg(scans)
                            .arg(sorts)
                            .arg(QString::fromUtf8(sqlite3_sql(stmt)));
        break;
    }
    default:
        break;
    }
    return 0;
}

} // namespace tolmar::test
