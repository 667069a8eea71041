#include "sqlconnection.h"

#include "ktlog2.h"
#include "ktnumbers.h"
#include "ktstrings.h"
#include "safefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

#include <QScopeGuard>

#include <cstdlib>
#include <limits>

namespace tolmar {

namespace {

const QString kDriver = QStringLiteral("QSQLITE");
const QString kInMemory = QStringLiteral(":memory:");

QString ErrorText(const QSqlError &error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.driverText() : text;
}

// SQLite's own code for "another connection holds the lock" (the busy timeout has run out).
bool IsBusy(const QSqlError &error)
{
    return (error.nativeErrorCode().toInt() & 0xff) == SQLITE_BUSY;
}

} // namespace

// --- EDatabaseError -------------------------------------------------------------------------

EDatabaseError::EDatabaseError(const QString &databaseText, const QString &statement, const QString &table)
    : Exception(Compose(databaseText, statement, table))
    , m_databaseText(databaseText)
    , m_statement(statement)
    , m_table(table)
{
}

QString EDatabaseError::Compose(const QString &databaseText, const QString &statement, const QString &table)
{
    QString text = databaseText;
    if (!statement.isEmpty())
        text += QStringLiteral("\rStatement: ") + statement;
    if (!table.isEmpty())
        text += QStringLiteral("\rTable: ") + table;
    return text;
}

QStringList IndexInfo::ColumnNames() const
{
    QStringList names;
    for (const IndexColumn &column : columns)
        names << column.name;
    return names;
}

// --- Opening and closing ----------------------------------------------------------------------

namespace {

// The connections open in the process (database work stays on the user-interface thread).
QSet<SqlConnection *> &OpenConnections()
{
    static QSet<SqlConnection *> open;
    return open;
}

} // namespace

void SqlConnection::CloseOpenConnectionsAtExit()
{
    const QSet<SqlConnection *> open = OpenConnections();
    for (SqlConnection *connection : open)
        connection->Close();
}

SqlConnection::SqlConnection(const QString &connectionName, const QString &folder, const QString &fileName,
                             int busyTimeoutMs)
    : m_connectionName(connectionName)
    , m_filePath(DatabasePath(folder, fileName))
    , m_busyTimeoutMs(busyTimeoutMs)
{
    CheckNameFree();
    const QString dbFolder = QFileInfo(m_filePath).absolutePath();
    QString error;
    if (!MakeOwnerOnlyFolder(dbFolder, &error))
        throw EDatabaseError(QStringLiteral("Cannot create the database folder: ") + error);
    // An empty file is a valid empty database; creating it ourselves fixes its permissions (the
    // engine gives its journal the same ones).
    if (!CreateOwnerOnlyFile(m_filePath, &error))
        throw EDatabaseError(QStringLiteral("Cannot create the database file: ") + error);
    Open(m_filePath);
}

SqlConnection::SqlConnection(const QString &connectionName, InMemoryTag)
    : m_connectionName(connectionName)
    , m_filePath(kInMemory)
{
    CheckNameFree();
    Open(m_filePath);
}

std::unique_ptr<SqlConnection> SqlConnection::OpenInMemory(const QString &connectionName)
{
    return std::unique_ptr<SqlConnection>(new SqlConnection(connectionName, InMemoryTag{}));
}

void SqlConnection::CheckNameFree() const
{
    // Replacing a live connection of the same name would pull it from under its owner.
    if (QSqlDatabase::contains(m_connectionName))
        throw EDatabaseError(QStringLiteral("The database connection name is already in use: ") + m_connectionName);
}

void SqlConnection::Open(const QString &path)
{
    m_db = QSqlDatabase::addDatabase(kDriver, m_connectionName);
    try {
        if (!m_db.isValid())
            throw EDatabaseError(QStringLiteral("The SQLite driver is not available"));
        m_db.setDatabaseName(path);
        // Long enough for another program's posting to finish; past it the user is told who waits.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(m_busyTimeoutMs));
        if (!m_db.open())
            throw DatabaseError(m_db.lastError(), QString());
        if (!Handle())
            throw EDatabaseError(QStringLiteral("The SQLite driver gives no engine handle"));
        InstallWriteWatch();
        OpenConnections().insert(this);
        // Registered after Qt's registry of connections and the set above came to be, so at exit
        // it runs before either goes.
        static const bool closesAtExit = std::atexit(&SqlConnection::CloseOpenConnectionsAtExit) == 0;
        Q_UNUSED(closesAtExit);
        try {
            ApplyPragmas();
        } catch (const EDatabaseError &e) {
            // The engine reads the file only at the first statement: "file is not a database"
            // shows here, and the user must learn which file it is.
            if (e.DatabaseText().contains(path))
                throw;
            throw EDatabaseError(OpenFailureText(e.DatabaseText()));
        }
    } catch (...) {
        Close();
        throw;
    }
    LogObjectMsg(QStringLiteral("Open ") + path, this);
}

void SqlConnection::ApplyPragmas()
{
    // A rollback journal (no WAL): a company folder stays one file that backups copy as it is.
    Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    Exec(QStringLiteral("PRAGMA synchronous=FULL"));
    Exec(QStringLiteral("PRAGMA foreign_keys=ON"));
}

SqlConnection::~SqlConnection()
{
    if (m_depth > 0 && !m_closed)
        LogObjectMsg(QStringLiteral("Closing with an open transaction: it is rolled back"), this);
    Close();
}

void SqlConnection::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    OpenConnections().remove(this);
    RemoveWriteWatch();
    FinalizeEngineStatements();
    m_statements.clear(); // every query must be gone before the connection is removed
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString SqlConnection::OpenFailureText(const QString &databaseText) const
{
    return QStringLiteral("Não foi possível abrir a base de dados ") + m_filePath + QStringLiteral(": ") + databaseText;
}

EDatabaseError SqlConnection::DatabaseError(const QSqlError &error, const QString &statement) const
{
    if (IsBusy(error))
        return EDatabaseError(BusyText(m_filePath), statement);
    if (!m_db.isOpen())
        return EDatabaseError(OpenFailureText(ErrorText(error)), statement);
    return EDatabaseError(ErrorText(error), statement);
}

QString SqlConnection::BusyText(const QString &filePath)
{
    return QStringLiteral("A base de dados está a ser usada por outro programa.\r") + filePath;
}

QString SqlConnection::DatabasePath(const QString &folder, const QString &fileName)
{
    return NormalizeFolderNative(folder) + fileName;
}

sqlite3 *SqlConnection::Handle() const
{
    if (!m_db.isValid() || !m_db.driver())
        return nullptr;
    const QVariant handle = m_db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

bool SqlConnection::EngineInTransaction() const
{
    sqlite3 *handle = Handle();
    return handle && sqlite3_get_autocommit(handle) == 0;
}

// --- Which tables writes touch ----------------------------------------------------------------

namespace {

bool IsInternalTable(const char *table)
{
    return !table || qstrnicmp(table, "sqlite_", 7) == 0;
}

} // namespace

void SqlConnection::InstallWriteWatch()
{
    sqlite3 *handle = Handle();
    sqlite3_update_hook(handle, &SqlConnection::OnRowWritten, this);
    sqlite3_set_authorizer(handle, &SqlConnection::OnAuthorize, this);
}

void SqlConnection::RemoveWriteWatch()
{
    if (sqlite3 *handle = Handle()) {
        sqlite3_update_hook(handle, nullptr, nullptr);
        sqlite3_set_authorizer(handle, nullptr, nullptr);
    }
}

void SqlConnection::OnRowWritten(void *self, int, const char *, const char *table, qint64)
{
    // Called inside the engine's step for every row: only note the name, no statement may run
    // here, and a run of rows of one table costs one comparison each.
    auto *connection = static_cast<SqlConnection *>(self);
    if (IsInternalTable(table) || connection->m_lastRowTable == table)
        return;
    connection->m_lastRowTable = table;
    connection->m_rowWrites.insert(QString::fromUtf8(table).toLower());
}

int SqlConnection::OnAuthorize(void *self, int action, const char *name, const char *, const char *, const char *)
{
    // A DELETE without WHERE empties the table in one go and reports no row; its target is known
    // when the statement is prepared.
    if (action == SQLITE_DELETE && !IsInternalTable(name))
        static_cast<SqlConnection *>(self)->m_deleteTargets.insert(QString::fromUtf8(name).toLower());
    return SQLITE_OK;
}

void SqlConnection::CountWrites(const QSet<QString> &tables)
{
    for (const QString &table : tables)
        ++m_writeCounts[table];
}

qint64 SqlConnection::DataVersion()
{
    // Inside a transaction this connection holds the write lock (BEGIN IMMEDIATE): no other
    // program can commit until it ends, so one reading serves the whole transaction. The notices
    // of its commit are the same moment: a dataset that re-reads them meanwhile and keeps the older
    // number only reads once more at its next check.
    const bool oneMoment = m_depth > 0 || m_commitNotices || m_moments > 0;
    if (oneMoment && m_versionTransaction == m_transactionSerial)
        return m_transactionVersion;
    const qint64 version = SelectValue(QStringLiteral("PRAGMA data_version")).toLongLong();
    if (oneMoment) {
        m_versionTransaction = m_transactionSerial;
        m_transactionVersion = version;
    }
    return version;
}

SqlConnection::SameMoment::SameMoment(SqlConnection &db)
    : m_db(db)
{
    // A new moment outside any other: its first check reads the version afresh.
    if (m_db.m_depth == 0 && !m_db.m_commitNotices && m_db.m_moments == 0)
        ++m_db.m_transactionSerial;
    ++m_db.m_moments;
}

SqlConnection::SameMoment::~SameMoment()
{
    --m_db.m_moments;
}

void SqlConnection::StatementDone()
{
    CountWrites(m_rowWrites);
    CountWrites(m_deleteTargets);
    QSet<QString> &level = m_written[qMin(m_depth, static_cast<int>(m_written.size()) - 1)];
    level.unite(m_rowWrites);
    level.unite(m_deleteTargets);
    m_rowWrites.clear();
    m_lastRowTable.clear();
    m_deleteTargets.clear();
    // Outside a transaction a statement is durable once done; one begun by hand (a raw BEGIN)
    // holds its tables until its own COMMIT.
    if (m_depth > 0 || m_written.first().isEmpty() || EngineInTransaction())
        return;
    QSet<QString> done;
    done.swap(m_written.first());
    emit TablesChanged(done);
}

// --- Statements -----------------------------------------------------------------------------

// A statement in use by a caller that reads it after Prepare returned: the cache hands it to no
// one else meanwhile, and it is reset when the caller is done.
struct SqlConnection::Lease
{
    SqlConnection *connection = nullptr;
    QString key;
    ~Lease()
    {
        if (!connection)
            return;
        const auto it = connection->m_statements.find(key);
        if (it != connection->m_statements.end()) {
            it->query.finish();
            it->busy = false;
        }
    }
};

namespace {

// Past this many distinct texts the cache starts again: texts built with a varying number of
// values would otherwise grow it without end.
constexpr int kStatementCacheLimit = 512;

bool IsPlainWrite(const QString &sql)
{
    const QStringView text = QStringView(sql).trimmed();
    for (const char *verb : {"INSERT", "UPDATE", "DELETE"}) {
        if (text.startsWith(QLatin1String(verb), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QSqlQuery SqlConnection::Prepare(const QString &sql, const QVariantList &params, bool forwardOnly, Lease *lease)
{
    // Compiling costs more than running most of the program's statements: the reusable ones are
    // compiled once. A select is reusable only when its caller reads it whole before anything
    // else runs (a lease); a write is done when it returns.
    const bool reusable = lease || IsPlainWrite(sql);
    const QString key = (forwardOnly ? QStringLiteral("F:") : QStringLiteral("S:")) + sql;
    CachedStatement *cached = nullptr;
    if (reusable) {
        const auto it = m_statements.find(key);
        if (it != m_statements.end() && !it->busy)
            cached = &it.value();
    }
    QSqlQuery query;
    if (cached) {
        query = cached->query;
        m_deleteTargets = cached->deleteTargets;
    } else {
        query = QSqlQuery(m_db);
        query.setForwardOnly(forwardOnly);
        m_deleteTargets.clear(); // only this statement's own
        if (!query.prepare(sql))
            throw DatabaseError(query.lastError(), sql);
        if (reusable && !m_statements.contains(key)) {
            if (m_statements.size() >= kStatementCacheLimit) {
                // Keep the ones a caller is reading.
                for (auto it = m_statements.begin(); it != m_statements.end();)
                    it = it->busy ? std::next(it) : m_statements.erase(it);
            }
            cached = &m_statements.insert(key, CachedStatement{query, m_deleteTargets, false}).value();
        }
    }
    for (int i = 0; i < params.size(); ++i)
        query.bindValue(i, ToSqlValue(params.at(i)));
    if (!query.exec()) {
        m_deleteTargets.clear();
        m_rowWrites.clear(); // a failed statement changed nothing
        m_lastRowTable.clear();
        const EDatabaseError error = DatabaseError(query.lastError(), sql);
        if (cached)
            m_statements.remove(key);
        throw error;
    }
    if (cached && lease) {
        cached->busy = true;
        lease->connection = this;
        lease->key = key;
    }
    StatementDone();
    return query;
}

QSqlQuery SqlConnection::Exec(const QString &sql, const QVariantList &params)
{
    return Prepare(sql, params, false);
}

// A compiled statement kept for the connection's life; `busy` while a caller reads it.
struct SqlConnection::EngineStatement
{
    sqlite3_stmt *statement = nullptr;
    QSet<QString> deleteTargets;
    bool busy = false;
    ~EngineStatement() { sqlite3_finalize(statement); }
};

void SqlConnection::FinalizeEngineStatements()
{
    qDeleteAll(m_engineStatements);
    m_engineStatements.clear();
}

SqlConnection::EngineStatement *SqlConnection::EngineStatementFor(const QString &sql, std::unique_ptr<EngineStatement> &own)
{
    const auto it = m_engineStatements.constFind(sql);
    if (it != m_engineStatements.cend() && !it.value()->busy) {
        m_deleteTargets = it.value()->deleteTargets;
        return it.value();
    }
    sqlite3 *handle = Handle();
    if (!handle)
        throw EDatabaseError(QStringLiteral("The database is not open"), sql);
    auto compiled = std::make_unique<EngineStatement>();
    m_deleteTargets.clear(); // only this statement's own
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(handle, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                      &compiled->statement, nullptr);
    if (rc != SQLITE_OK) {
        m_deleteTargets.clear();
        throw EDatabaseError((rc & 0xff) == SQLITE_BUSY ? BusyText(m_filePath) : QString::fromUtf8(sqlite3_errmsg(handle)), sql);
    }
    if (!compiled->statement) // only a comment or spaces
        throw EDatabaseError(QStringLiteral("No statement to run"), sql);
    compiled->deleteTargets = m_deleteTargets;
    if (it != m_engineStatements.cend()) {
        own = std::move(compiled); // a nested reader of the same text: a copy of its own
        return own.get();
    }
    if (m_engineStatements.size() >= kStatementCacheLimit) {
        for (auto at = m_engineStatements.begin(); at != m_engineStatements.end();) {
            if (at.value()->busy) {
                ++at;
            } else {
                delete at.value();
                at = m_engineStatements.erase(at);
            }
        }
    }
    EngineStatement *kept = compiled.release();
    m_engineStatements.insert(sql, kept);
    return kept;
}

namespace {

// Binds a value as the Qt SQLite driver would, after ToSqlValue.
int BindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob(statement, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Bool:
    case QMetaType::Int:
        return sqlite3_bind_int(statement, index, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    default: {
        const QString text = value.toString();
        return sqlite3_bind_text16(statement, index, text.utf16(), static_cast<int>(text.size() * sizeof(QChar)),
                                   SQLITE_TRANSIENT);
    }
    }
}

// A column in the forms the Qt SQLite driver hands over: whole numbers as qint64, reals as
// double, text as QString, blobs as QByteArray, NULL as a null QString.
QVariant ColumnValue(sqlite3_stmt *statement, int i)
{
    switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(statement, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, i));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const void *blob = sqlite3_column_blob(statement, i);
        return QVariant(QByteArray(static_cast<const char *>(blob), sqlite3_column_bytes(statement, i)));
    }
    default: {
        const void *text = sqlite3_column_text16(statement, i);
        return QVariant(QString(static_cast<const QChar *>(text), sqlite3_column_bytes16(statement, i) / int(sizeof(QChar))));
    }
    }
}

} // namespace

QList<QVariantList> SqlConnection::ReadRows(const QString &sql, const QVariantList &params, int maxRows)
{
    std::unique_ptr<EngineStatement> own;
    EngineStatement *compiled = EngineStatementFor(sql, own);
    sqlite3_stmt *statement = compiled->statement;
    compiled->busy = true;
    const auto done = qScopeGuard([compiled, statement] {
        sqlite3_reset(statement); // no read lock lingers
        compiled->busy = false;
    });
    const auto fail = [this, &sql](int rc) {
        m_deleteTargets.clear();
        m_rowWrites.clear(); // a failed statement changed nothing
        m_lastRowTable.clear();
        return EDatabaseError((rc & 0xff) == SQLITE_BUSY ? BusyText(m_filePath) : QString::fromUtf8(sqlite3_errmsg(Handle())), sql);
    };
    if (sqlite3_bind_parameter_count(statement) != params.size()) {
        m_deleteTargets.clear();
        throw EDatabaseError(QStringLiteral("Parameter count mismatch"), sql);
    }
    for (int i = 0; i < params.size(); ++i) {
        const int rc = BindValue(statement, i + 1, ToSqlValue(params.at(i)));
        if (rc != SQLITE_OK)
            throw fail(rc);
    }
    QList<QVariantList> rows;
    int count = -1; // known after the first step: a statement recompiled for a new schema may have other columns
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw fail(sqlite3_reset(statement));
        if (rows.size() >= maxRows)
            break; // a write with RETURNING did all its work at the first step
        if (count < 0)
            count = sqlite3_column_count(statement);
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row << ColumnValue(statement, i);
        rows << row;
    }
    StatementDone();
    return rows;
}

void SqlConnection::Run(const QString &sql, const QVariantList &params)
{
    ReadRows(sql, params, 0);
}

qint64 SqlConnection::LastInsertRowId() const
{
    sqlite3 *handle = Handle();
    return handle ? sqlite3_last_insert_rowid(handle) : 0;
}

QList<QVariantList> SqlConnection::Select(const QString &sql, const QVariantList &params)
{
    return ReadRows(sql, params, std::numeric_limits<int>::max());
}

QVariant SqlConnection::SelectValue(const QString &sql, const QVariantList &params)
{
    const QList<QVariantList> rows = ReadRows(sql, params, 1);
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

QStringList SqlConnection::ColumnNames(const QString &sql, const QVariantList &params)
{
    QSqlQuery query = Prepare(sql, params, true);
    const QSqlRecord record = query.record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    query.finish();
    return names;
}

void SqlConnection::ExecScript(const QString &script, const QString &label)
{
    const QString shown = label.isEmpty() ? script : label;
    sqlite3 *handle = Handle();
    if (!handle)
        throw EDatabaseError(QStringLiteral("The database is not open"), shown);
    const QByteArray utf8 = script.toUtf8();
    char *message = nullptr;
    m_deleteTargets.clear();
    const int rc = sqlite3_exec(handle, utf8.constData(), nullptr, nullptr, &message);
    // The statements before a failing one stay done: their tables count either way.
    StatementDone();
    if (rc != SQLITE_OK) {
        const QString text = (rc & 0xff) == SQLITE_BUSY ? BusyText(m_filePath)
                                                         : QString::fromUtf8(message ? message : sqlite3_errmsg(handle));
        sqlite3_free(message);
        throw EDatabaseError(text, shown);
    }
}

// --- Transactions ---------------------------------------------------------------------------

QString SqlConnection::SavepointName(int level)
{
    return QStringLiteral("tolmar_sp") + QString::number(level);
}

void SqlConnection::StartTransaction()
{
    if (m_depth == 0) {
        Exec(QStringLiteral("BEGIN IMMEDIATE"));
        ++m_transactionSerial;
    } else {
        // Nested levels come and go with every ledger movement: compiled once, like the writes.
        Run(QStringLiteral("SAVEPOINT ") + SavepointName(m_depth));
    }
    ++m_depth;
    m_written.append(QSet<QString>());
}

void SqlConnection::Commit()
{
    if (m_depth == 0)
        throw EDatabaseError(QStringLiteral("No transaction is active"), QStringLiteral("COMMIT"));
    if (m_depth == 1) {
        // A failed COMMIT leaves the transaction open: the depth stays for the caller's rollback.
        Exec(QStringLiteral("COMMIT"));
        m_depth = 0;
        const QSet<QString> written = m_written.takeLast();
        const QScopedValueRollback<bool> notices(m_commitNotices, true);
        if (!written.isEmpty())
            emit TablesChanged(written);
        emit Committed();
    } else {
        Run(QStringLiteral("RELEASE ") + SavepointName(m_depth - 1));
        --m_depth;
        // What a released savepoint wrote now belongs to the level around it.
        const QSet<QString> written = m_written.takeLast();
        m_written.last().unite(written);
    }
}

void SqlConnection::Rollback()
{
    if (m_depth == 0)
        throw EDatabaseError(QStringLiteral("No transaction is active"), QStringLiteral("ROLLBACK"));
    // Some failures (a full disk, an I/O error) make the engine roll the whole transaction back
    // by itself; then there is nothing left to undo, and each level only unwinds its count.
    const bool engineActive = EngineInTransaction();
    if (m_depth == 1) {
        if (engineActive)
            Exec(QStringLiteral("ROLLBACK"));
    } else if (engineActive) {
        const QString name = SavepointName(m_depth - 1);
        Exec(QStringLiteral("ROLLBACK TO ") + name);
        Exec(QStringLiteral("RELEASE ") + name);
    }
    --m_depth;
    const QSet<QString> undone = m_written.takeLast();
    CountWrites(undone);
    emit RolledBack(undone);
}

// --- SqlTransaction ---------------------------------------------------------------------------

SqlTransaction::SqlTransaction(SqlConnection &db)
    : m_db(db)
{
    m_db.StartTransaction();
    m_active = true;
}

SqlTransaction::~SqlTransaction()
{
    if (!m_active)
        return;
    m_active = false;
    try {
        m_db.Rollback();
    } catch (const std::exception &e) {
        LogException(e, QStringLiteral("SqlTransaction rollback"));
    } catch (...) {
        LogMain(QStringLiteral("SqlTransaction rollback: unknown error"));
    }
}

void SqlTransaction::Commit()
{
    if (!m_active)
        throw EDatabaseError(QStringLiteral("No transaction is active"), QStringLiteral("COMMIT"));
    m_db.Commit();  // a failed commit leaves the transaction open for the destructor's rollback
    m_active = false;
}

void SqlTransaction::Rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_db.Rollback();
}

// --- Schema ---------------------------------------------------------------------------------

QStringList SqlConnection::TableNames()
{
    QStringList names;
    const auto rows = Select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"
                                            " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    for (const QVariantList &row : rows)
        names << row.value(0).toString();
    return names;
}

bool SqlConnection::TableExists(const QString &name)
{
    return SelectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"
                                      " AND name = ? COLLATE NOCASE"),
                       {name})
               .toInt()
           > 0;
}

QList<ColumnInfo> SqlConnection::Columns(const QString &table)
{
    QList<ColumnInfo> columns;
    QList<QVariantList> rows;
    try {
        rows = Select(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid"),
                      {table});
    } catch (const EDatabaseError &e) {
        throw EDatabaseError(e.DatabaseText(), e.Statement(), table);
    }
    for (const QVariantList &row : std::as_const(rows)) {
        ColumnInfo column;
        column.name = row.value(0).toString();
        column.type = row.value(1).toString();
        column.notNull = row.value(2).toInt() != 0;
        if (!row.value(3).isNull())
            column.defaultValue = row.value(3).toString();
        column.pkPosition = row.value(4).toInt();
        columns << column;
    }
    return columns;
}

QList<IndexInfo> SqlConnection::Indexes(const QString &table)
{
    QList<IndexInfo> indexes;
    try {
        const auto list = Select(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY name"),
                                 {table});
        for (const QVariantList &row : list) {
            IndexInfo index;
            index.name = row.value(0).toString();
            index.unique = row.value(1).toInt() != 0;
            index.origin = row.value(2).toString();
            // xinfo also lists the row id behind every key; key = 1 keeps the indexed columns.
            const auto keys = Select(QStringLiteral("SELECT name, coll, \"desc\" FROM pragma_index_xinfo(?)"
                                                    " WHERE key = 1 ORDER BY seqno"),
                                     {index.name});
            for (const QVariantList &key : keys)
                index.columns << IndexColumn{key.value(0).toString(), key.value(1).toString(), key.value(2).toInt() != 0};
            indexes << index;
        }
    } catch (const EDatabaseError &e) {
        throw EDatabaseError(e.DatabaseText(), e.Statement(), table);
    }
    return indexes;
}

QStringList SqlConnection::DeclaredColumnTypes(const QString &sql)
{
    sqlite3 *handle = Handle();
    if (!handle)
        throw EDatabaseError(QStringLiteral("The database is not open"), sql);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(handle, utf8.constData(), static_cast<int>(utf8.size()), &statement, nullptr) != SQLITE_OK) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(statement);
        throw EDatabaseError(text, sql);
    }
    QStringList types;
    const int count = statement ? sqlite3_column_count(statement) : 0;
    for (int i = 0; i < count; ++i) {
        const char *declared = sqlite3_column_decltype(statement, i);
        types << (declared ? QString::fromUtf8(declared) : QString());
    }
    sqlite3_finalize(statement);
    return types;
}

// --- Value conversions ----------------------------------------------------------------------

namespace {

// The storage texts of dates and times, written by hand: posting binds a dozen dates per document
// and the general formatter costs far more than the digits. Years outside 0..9999 keep Qt's text.
void PutDigits(char16_t *&out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
    out += width;
}

bool PutSqlDate(char16_t *&out, QDate date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (year < 0 || year > 9999)
        return false;
    PutDigits(out, year, 4);
    *out++ = u'-';
    PutDigits(out, month, 2);
    *out++ = u'-';
    PutDigits(out, day, 2);
    return true;
}

void PutSqlTime(char16_t *&out, QTime time)
{
    PutDigits(out, time.hour(), 2);
    *out++ = u':';
    PutDigits(out, time.minute(), 2);
    *out++ = u':';
    PutDigits(out, time.second(), 2);
}

QString SqlDateText(QDate date)
{
    char16_t text[10];
    char16_t *out = text;
    if (!PutSqlDate(out, date))
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    return QString(reinterpret_cast<const QChar *>(text), out - text);
}

QString SqlDateTimeText(const QDateTime &stamp)
{
    char16_t text[19];
    char16_t *out = text;
    if (!PutSqlDate(out, stamp.date()))
        return stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    *out++ = u' ';
    PutSqlTime(out, stamp.time());
    return QString(reinterpret_cast<const QChar *>(text), out - text);
}

QString SqlTimeText(QTime time)
{
    char16_t text[8];
    char16_t *out = text;
    PutSqlTime(out, time);
    return QString(reinterpret_cast<const QChar *>(text), out - text);
}

} // namespace

QVariant ToSqlValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (value.metaType() == QMetaType::fromType<Currency>())
        return static_cast<double>(value.value<Currency>().raw()) / static_cast<double>(Currency::kScale);
    switch (value.typeId()) {
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? QVariant(SqlDateText(date)) : QVariant();
    }
    case QMetaType::QDateTime: {
        const QDateTime stamp = value.toDateTime();
        return stamp.isValid() ? QVariant(SqlDateTimeText(stamp)) : QVariant();
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        return time.isValid() ? QVariant(SqlTimeText(time)) : QVariant();
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

namespace {

bool IsSqlNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

} // namespace

QDateTime DateTimeFromSql(const QVariant &value)
{
    if (IsSqlNull(value))
        return QDateTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(value.toString().trimmed());
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return QDateTime();
    QTime time(0, 0);
    if (m.hasCaptured(4)) {
        QString millis = m.captured(7);
        while (!millis.isEmpty() && millis.size() < 3)
            millis += QLatin1Char('0');
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millis.toInt());
        if (!time.isValid())
            return QDateTime();
    }
    return QDateTime(date, time);
}

QDate DateFromSql(const QVariant &value)
{
    if (IsSqlNull(value))
        return QDate();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    // The stored form, 'YYYY-MM-DD', read without the general pattern: lists read thousands.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        const auto digit = [&text](qsizetype i) { return text.at(i).isDigit() && text.at(i).unicode() < 128; };
        if (text.size() == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-') && digit(0) && digit(1)
            && digit(2) && digit(3) && digit(5) && digit(6) && digit(8) && digit(9)) {
            const auto number = [&text](qsizetype from, qsizetype length) {
                int n = 0;
                for (qsizetype i = from; i < from + length; ++i)
                    n = n * 10 + (text.at(i).unicode() - '0');
                return n;
            };
            const QDate date(number(0, 4), number(5, 2), number(8, 2));
            return date.isValid() ? date : QDate();
        }
    }
    const QDateTime stamp = DateTimeFromSql(value);
    return stamp.isValid() ? stamp.date() : QDate();
}

bool BoolFromSql(const QVariant &value)
{
    if (IsSqlNull(value))
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (IsPlainNumber(value))
        return value.toDouble() != 0.0;
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && number != 0.0;
}

Currency CurrencyFromSql(const QVariant &value)
{
    if (IsSqlNull(value))
        return Currency();
    if (value.metaType() == QMetaType::fromType<Currency>())
        return value.value<Currency>();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Currency(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return Currency(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return Currency(value.toULongLong());
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    bool ok = false;
    const Currency money = Currency::fromString(text, &ok);
    if (ok)
        return money;
    // Text the engine wrote for a real number may use an exponent ("1.5e-05").
    const double number = text.toDouble(&ok);
    return ok ? Currency(number) : Currency();
}

} // namespace tolmar
