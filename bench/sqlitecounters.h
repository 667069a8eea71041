#pragma once
// What SQLite does for a piece of work, counted from outside the program: disk syncs through a
// VFS wrapped around the default one, statements through the connection's trace.

#include <QtGlobal>

#include <sqlite3.h>

namespace tolmar::bench {

// Registers, as the default, a VFS that forwards to the previous default and counts its syncs.
// Must run before any connection opens; once per process.
void InstallSyncCounter();
// The fsyncs asked of the disk so far in this process, every database included. A new rollback
// journal also syncs its folder on its first sync (the unix VFS does it inside that sync): it
// counts as one more.
qint64 SyncCount();

// Counts the statements one connection runs and those it had to compile first. Statements a
// trigger runs are not counted apart.
class StatementCounter
{
public:
    explicit StatementCounter(sqlite3 *db);
    ~StatementCounter();
    StatementCounter(const StatementCounter &) = delete;
    StatementCounter &operator=(const StatementCounter &) = delete;

    qint64 Statements() const { return m_statements; }
    qint64 Compiled() const { return m_compiled; }

private:
    static int OnTrace(unsigned type, void *self, void *statement, void *sql);

    sqlite3 *m_db;
    qint64 m_statements = 0;
    qint64 m_compiled = 0;
};

} // namespace tolmar::bench
