#pragma once

#include "currency.h"
#include "ktexception.h"
#include "ktobject.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct sqlite3;

namespace tolmar {

// A database statement, script or transaction step failed. The message names what failed
// (the database's own text, the statement, the table when known) and never a bound value:
// bound values may be passwords.
class EDatabaseError : public Exception
{
public:
    EDatabaseError(const QString &databaseText, const QString &statement = QString(), const QString &table = QString());

    QString className() const override { return QStringLiteral("EDatabaseError"); }

    // The database engine's own message ("no such table: FAC"), without the statement.
    const QString &DatabaseText() const { return m_databaseText; }
    const QString &Statement() const { return m_statement; }
    const QString &Table() const { return m_table; }

private:
    static QString Compose(const QString &databaseText, const QString &statement, const QString &table);

    QString m_databaseText;
    QString m_statement;
    QString m_table;
};

// One column of a table as declared: the type is the text written in the table's definition
// ("MONEY", "VARCHAR(40)"), which the data layer reads to choose the field's kind.
struct ColumnInfo
{
    QString name;
    QString type;
    bool notNull = false;
    QVariant defaultValue;  // the default's SQL text as written; null when there is none
    int pkPosition = 0;     // 1-based position in the primary key; 0 when not part of it
};

struct IndexColumn
{
    QString name;       // empty for an expression
    QString collation;  // "BINARY", "NOCASE", ...
    bool descending = false;
};

struct IndexInfo
{
    QString name;
    bool unique = false;
    QString origin;  // "c" (CREATE INDEX), "u" (UNIQUE constraint), "pk" (primary key)
    QList<IndexColumn> columns;

    QStringList ColumnNames() const;
};

// The SQLite connection every database of the program goes through: one named Qt SQL connection
// on one file, with the pragmas the program relies on, bound values in the program's storage
// forms, nested transactions as savepoints and the schema facts the data layer reads.
//
// No QSqlQuery is kept in a member: the named connection can only be removed once every query on
// it is gone, and Select() finishes its statement before returning so no read lock lingers. The
// engine statements that reads and result-less writes keep compiled are finalized before it closes.
class SqlConnection : public QObject, public KTObject
{
    Q_OBJECT

public:
    // How long a statement waits for another program's write lock before it fails.
    static constexpr int kBusyTimeoutMs = 10000;

    // Opens <folder>/<fileName>, creating the folder (0700) and the file (0600) when missing. Errors
    // while opening name the file.
    SqlConnection(const QString &connectionName, const QString &folder, const QString &fileName,
                  int busyTimeoutMs = kBusyTimeoutMs);
    ~SqlConnection() override;

    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    // A private in-memory database (each connection has its own).
    static std::unique_ptr<SqlConnection> OpenInMemory(const QString &connectionName);

    static QString DatabasePath(const QString &folder, const QString &fileName);
    // The message of a statement that waited for another program's lock in vain.
    static QString BusyText(const QString &filePath);

    QString className() const override { return QStringLiteral("SqlConnection"); }

    QString FilePath() const { return m_filePath; }
    QString ConnectionName() const { return m_connectionName; }
    QSqlDatabase Database() const { return m_db; }

    // --- Statements with positional "?" parameters -------------------------------------------

    // Runs one statement; every parameter goes through ToSqlValue. The returned query is
    // positioned before its first row; a caller that reads from it must let it go before the
    // connection is destroyed.
    QSqlQuery Exec(const QString &sql, const QVariantList &params = {});
    // Runs a statement whose result no one reads (a write), on a statement compiled once.
    void Run(const QString &sql, const QVariantList &params = {});
    // The row id the last INSERT of this connection gave its row.
    qint64 LastInsertRowId() const;
    // Every row of a select, read at once; the statement is finished before returning.
    QList<QVariantList> Select(const QString &sql, const QVariantList &params = {});
    // The first column of the first row; an invalid QVariant when there is no row.
    QVariant SelectValue(const QString &sql, const QVariantList &params = {});
    // The result column names of a select, in order.
    QStringList ColumnNames(const QString &sql, const QVariantList &params = {});

    // Several statements in one text (a schema step). The error names `label` as the statement
    // when given, else the script itself: scripts built with secrets pass a label.
    void ExecScript(const QString &script, const QString &label = QString());

    // --- Transactions -------------------------------------------------------------------------

    // The outermost is BEGIN IMMEDIATE (the write lock is taken at once, so a busy database fails
    // here and not half-way through); nested ones are savepoints.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_depth > 0; }
    // Tells one outermost transaction from the next: a value read under the write lock stays
    // true while the serial is the same and this connection has not written its table since.
    quint64 TransactionSerial() const { return m_transactionSerial; }

    // --- What changed since a reader last looked -----------------------------------------------

    // How many statements of this connection have written the table (name without regard to
    // case), rolled-back ones included: equal counts mean the table holds what it held.
    quint64 WriteCount(const QString &table) const { return m_writeCounts.value(table.toLower()); }
    // Changes whenever another connection commits to the database file.
    qint64 DataVersion();

    // Checks that belong to one moment (the refreshes right after a posting) share one reading of
    // the data version while this lives; another program's commit meanwhile is seen at the next
    // check after it, as if those checks had run at once.
    class SameMoment
    {
    public:
        explicit SameMoment(SqlConnection &db);
        ~SameMoment();
        SameMoment(const SameMoment &) = delete;
        SameMoment &operator=(const SameMoment &) = delete;

    private:
        SqlConnection &m_db;
    };
    int TransactionDepth() const { return m_depth; }

    // --- Schema -------------------------------------------------------------------------------

    QStringList TableNames();
    bool TableExists(const QString &name);
    QList<ColumnInfo> Columns(const QString &table);
    QList<IndexInfo> Indexes(const QString &table);
    // The declared type of each result column of a select, as its table declares it ("MONEY");
    // empty for a column that is an expression. The statement is prepared only, never run.
    QStringList DeclaredColumnTypes(const QString &sql);

signals:
    // The tables (names in lower case) that writes changed, once they are durable: after the
    // outermost commit with every table written inside the transaction, or right after a
    // statement that ran outside any transaction.
    void TablesChanged(const QSet<QString> &tables);
    // After every rollback, nested or outermost, with the tables written inside the scope that
    // was undone (names in lower case): only what showed them has to read again.
    void RolledBack(const QSet<QString> &tables);
    // After the outermost commit.
    void Committed();

private:
    struct InMemoryTag {};
    SqlConnection(const QString &connectionName, InMemoryTag);

    void CheckNameFree() const;
    void Open(const QString &path);
    void ApplyPragmas();
    QString OpenFailureText(const QString &databaseText) const;
    EDatabaseError DatabaseError(const QSqlError &error, const QString &statement) const;
    // Runs the statement. A reusable one (a select read whole at once, or a plain write) comes
    // from the statement cache, compiled once per connection; `lease` then marks it busy until
    // the caller is done, so a nested call of the same text compiles a copy of its own.
    struct Lease;
    QSqlQuery Prepare(const QString &sql, const QVariantList &params, bool forwardOnly, Lease *lease = nullptr);
    // Runs a statement whose rows are read at once straight through the engine (the Qt result
    // layer costs more than the engine on the small reads the data layer makes); at most
    // `maxRows` rows are kept, and the statement is reset before returning.
    QList<QVariantList> ReadRows(const QString &sql, const QVariantList &params, int maxRows);
    struct EngineStatement;
    EngineStatement *EngineStatementFor(const QString &sql, std::unique_ptr<EngineStatement> &own);
    void FinalizeEngineStatements();
    sqlite3 *Handle() const;
    bool EngineInTransaction() const;
    static QString SavepointName(int level);
    void InstallWriteWatch();
    void RemoveWriteWatch();
    static void OnRowWritten(void *self, int operation, const char *database, const char *table, qint64 rowid);
    static int OnAuthorize(void *self, int action, const char *name, const char *, const char *database, const char *);
    // After a statement ran: its tables join the open level, or are announced when no
    // transaction holds them back.
    void StatementDone();
    // Closes the engine's statements and the connection and removes it from Qt's registry; once.
    void Close();
    // A program ended by exit() (the windowing library does so when the display goes away)
    // destroys its static objects in reverse order of creation: the connections still open are
    // closed first, while Qt's registry of connections still exists.
    static void CloseOpenConnectionsAtExit();

    QString m_connectionName;
    QString m_filePath;
    QSqlDatabase m_db;
    int m_busyTimeoutMs = kBusyTimeoutMs;
    int m_depth = 0;
    bool m_closed = false;
    // Tables written per transaction level: [0] collects between statements outside a
    // transaction, [n] the writes of level n (the outermost transaction is 1).
    QList<QSet<QString>> m_written{QSet<QString>()};
    QSet<QString> m_rowWrites;       // reported by the engine row by row during the statement
    QByteArray m_lastRowTable;       // the table of the last row reported
    QSet<QString> m_deleteTargets;   // DELETE statements prepared (a whole-table delete reports no rows)

    // Statements compiled once and run again with new values; the tables a DELETE names are known
    // only while compiling, so they are kept beside it.
    struct CachedStatement
    {
        QSqlQuery query;
        QSet<QString> deleteTargets;
        bool busy = false;
    };
    QHash<QString, CachedStatement> m_statements;
    QHash<QString, EngineStatement *> m_engineStatements; // owned; finalized before the connection closes
    QHash<QString, quint64> m_writeCounts;
    // The file's data version as read inside the outermost transaction numbered m_versionTransaction.
    quint64 m_transactionSerial = 0;
    quint64 m_versionTransaction = 0;
    qint64 m_transactionVersion = 0;
    // The notices of the outermost commit are being delivered: they share the transaction's version.
    bool m_commitNotices = false;
    int m_moments = 0;  // SameMoment scopes alive
    void CountWrites(const QSet<QString> &tables);
};

// One transaction on a connection for the length of a scope: BEGIN IMMEDIATE, or a savepoint
// when the connection already has one open. Commit() makes it durable (releases the savepoint);
// leaving the scope without Commit() rolls it back, so no path forgets the rollback. A rollback
// that itself fails while unwinding is logged and swallowed: the first error is the one to report.
class SqlTransaction
{
public:
    explicit SqlTransaction(SqlConnection &db);
    ~SqlTransaction();

    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    void Commit();
    // Rolls back now (raises when the rollback fails); the destructor then does nothing.
    void Rollback();
    bool Active() const { return m_active; }

private:
    SqlConnection &m_db;
    bool m_active = false;
};

// --- Value conversions: the one storage form of every type -----------------------------------

// QDate -> "yyyy-MM-dd"; QDateTime -> "yyyy-MM-dd HH:mm:ss"; QTime -> "HH:mm:ss"; bool -> 0/1;
// Currency -> a number with four decimals; null values (and null dates) -> NULL; anything else
// as it is.
QVariant ToSqlValue(const QVariant &value);

// "yyyy-MM-dd", optionally followed by a time; a null date for NULL or unreadable text.
QDate DateFromSql(const QVariant &value);
// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" with optional ".zzz", and the legacy "T" separator; local
// time. A null QDateTime for NULL or unreadable text.
QDateTime DateTimeFromSql(const QVariant &value);
// NULL reads false; numbers are true when not zero; text "true"/"t" (any case) or a non-zero
// number is true.
bool BoolFromSql(const QVariant &value);
// Numbers and numeric text, rounded to four decimals; NULL and unreadable text give zero.
Currency CurrencyFromSql(const QVariant &value);

} // namespace tolmar
