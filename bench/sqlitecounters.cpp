/*
 * Counts disk syncs with a VFS placed before SQLite's default one, and statements with a trace
 * callback on a single connection. Files opened through the VFS get a copy of their methods table
 * that passes xSync and xClose through here, while folder syncs asked for by a delete are counted
 * in the VFS itself. The sync total is one atomic for the process; the tables and the set of new
 * journals share a mutex. A file opened before the VFS is registered stays uncounted.
 */
#include "sqlitecounters.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

namespace tolmar::bench {

namespace {

// Also tells InstallSyncCounter that it has already run.
sqlite3_vfs *g_real = nullptr;
sqlite3_vfs g_counting;
std::atomic<qint64> g_syncs{0};

// The wrapper keeps the real file structure as it is and only swaps its methods table for a copy
// whose xSync and xClose count first: no other call pays for the counting.
struct CountingMethods
{
    // Must stay the first member: Wrapper casts the pointer SQLite holds to this table back to the
    // whole CountingMethods.
    sqlite3_io_methods methods;
    const sqlite3_io_methods *real;
};

std::mutex g_mutex;
// Open files point into these entries, so the container must keep them in place as others are
// added, which std::map does.
std::map<const sqlite3_io_methods *, CountingMethods> g_tables;  // by the real table
std::unordered_set<const sqlite3_file *> g_newJournals;           // folder sync still to come

const CountingMethods &Wrapper(const sqlite3_file *file)
{
    return *reinterpret_cast<const CountingMethods *>(file->pMethods);
}

int CountingSync(sqlite3_file *file, int flags)
{
    // The first sync of a new journal adds 2, its own and the folder's; later syncs of the same
    // file add 1.
    int syncs = 1;
    {
        std::lock_guard lock(g_mutex);
        if (g_newJournals.erase(file) != 0)
            ++syncs;
    }
    g_syncs += syncs;
    return Wrapper(file).real->xSync(file, flags);
}

int CountingClose(sqlite3_file *file)
{
    // Read first, because Wrapper finds it through pMethods, which is replaced below.
    const sqlite3_io_methods *real = Wrapper(file).real;
    {
        // A journal closed without a sync must leave the set, or another file opened later at the
        // same address would count one sync too many.
        std::lock_guard lock(g_mutex);
        g_newJournals.erase(file);
    }
    // The real close may look at pMethods: it gets its own table back first.
    file->pMethods = real;
    return real->xClose(file);
}

int CountingOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    const int rc = g_real->xOpen(g_real, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !file->pMethods)
        return rc;
    std::lock_guard lock(g_mutex);
    // xOpen has just set pMethods to the real table, which serves as the key; files sharing a real
    // table share one counting copy.
    auto [it, added] = g_tables.try_emplace(file->pMethods);
    if (added) {
        it->second.real = file->pMethods;
        it->second.methods = *file->pMethods;
        it->second.methods.xSync = CountingSync;
        it->second.methods.xClose = CountingClose;
    }
    file->pMethods = &it->second.methods;
    const bool newJournal = (flags & SQLITE_OPEN_CREATE) && (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL));
    if (newJournal)
        g_newJournals.insert(file);
    return rc;
}

// The rest goes straight to the real VFS.
int Delete(sqlite3_vfs *, const char *name, int syncDir)
{
    if (syncDir)
        ++g_syncs;
    return g_real->xDelete(g_real, name, syncDir);
}
// The forwarders pass g_real instead of the pointer they receive, so the real VFS works on its own
// structure.
int Access(sqlite3_vfs *, const char *name, int flags, int *out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs *, const char *name, int n, char *out) { return g_real->xFullPathname(g_real, name, n, out); }
void *DlOpen(sqlite3_vfs *, const char *name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs *, int n, char *out) { g_real->xDlError(g_real, n, out); }
void (*DlSym(sqlite3_vfs *, void *h, const char *name))(void) { return g_real->xDlSym(g_real, h, name); }
void DlClose(sqlite3_vfs *, void *h) { g_real->xDlClose(g_real, h); }
int Randomness(sqlite3_vfs *, int n, char *out) { return g_real->xRandomness(g_real, n, out); }
int Sleep(sqlite3_vfs *, int us) { return g_real->xSleep(g_real, us); }
int CurrentTime(sqlite3_vfs *, double *out) { return g_real->xCurrentTime(g_real, out); }
int GetLastError(sqlite3_vfs *, int n, char *out) { return g_real->xGetLastError(g_real, n, out); }
int CurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out) { return g_real->xCurrentTimeInt64(g_real, out); }
int SetSystemCall(sqlite3_vfs *, const char *name, sqlite3_syscall_ptr p) { return g_real->xSetSystemCall(g_real, name, p); }
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs *, const char *name) { return g_real->xGetSystemCall(g_real, name); }
const char *NextSystemCall(sqlite3_vfs *, const char *name) { return g_real->xNextSystemCall(g_real, name); }

} // namespace

void InstallSyncCounter()
{
    // Wrapping twice would make g_real point at g_counting, and each forwarder would then call
    // itself without end.
    if (g_real)
        return;
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    // The system call hooks forwarded below exist only from version 3 of the structure.
    if (!g_real || g_real->iVersion < 3)
        throw std::runtime_error("no default SQLite VFS of version 3");
    // Starting from a copy keeps the real file size and path limit, which SQLite uses to allocate
    // the files that the real xOpen fills in.
    g_counting = *g_real;
    g_counting.zName = "tolmar-bench-counting";
    g_counting.pNext = nullptr;
    g_counting.xOpen = CountingOpen;
    g_counting.xDelete = Delete;
    g_counting.xAccess = Access;
    g_counting.xFullPathname = FullPathname;
    g_counting.xDlOpen = DlOpen;
    g_counting.xDlError = DlError;
    g_counting.xDlSym = DlSym;
    g_counting.xDlClose = DlClose;
    g_counting.xRandomness = Randomness;
    g_counting.xSleep = Sleep;
    g_counting.xCurrentTime = CurrentTime;
    g_counting.xGetLastError = GetLastError;
    g_counting.xCurrentTimeInt64 = CurrentTimeInt64;
    g_counting.xSetSystemCall = SetSystemCall;
    g_counting.xGetSystemCall = GetSystemCall;
    g_counting.xNextSystemCall = NextSystemCall;
    // The 1 makes it the default, so connections that name no VFS go through it.
    if (sqlite3_vfs_register(&g_counting, 1) != SQLITE_OK)
        throw std::runtime_error("could not register the counting VFS");
}

qint64 SyncCount()
{
    return g_syncs.load();
}

StatementCounter::StatementCounter(sqlite3 *db) : m_db(db)
{
    // SQLite keeps this pointer for the callback, so the object must stay where it is. A
    // connection has one trace callback: setting another replaces this one.
    sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementCounter::OnTrace, this);
}

StatementCounter::~StatementCounter()
{
    // Removes the callback before the object it points to goes away; the connection must still be
    // open here.
    sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
}

int StatementCounter::OnTrace(unsigned type, void *self, void *statement, void *sql)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    // A trigger's program reports itself as a comment: it is part of the statement that fired it.
    if (std::strncmp(static_cast<const char *>(sql), "--", 2) == 0)
        return 0;
    auto *counter = static_cast<StatementCounter *>(self);
    ++counter->m_statements;
    // A statement that was never reset before has just been compiled for this run.
    if (sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_RUN, 0) == 0)
        ++counter->m_compiled;
    return 0;
}

} // namespace tolmar::bench
