#pragma once
// Plain SQLite handles for the benchmark's own work (the bare poster, the filler of big companies),
// kept apart from the program's connection layer so they cost only what SQLite itself costs.

#include <QString>
#include <QVariant>

#include <sqlite3.h>

namespace tolmar::bench {

// A statement prepared once and run many times.
class RawStatement
{
public:
    RawStatement(sqlite3 *db, const char *sql);
    ~RawStatement();
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    // Binds the parameters in order, converted as the program stores them, and runs the statement;
    // answers whether it gave a row. Read the row, then call Step again or Reset.
    bool Run(const QVariantList &params = {});
    bool Step();
    void Reset();

    qint64 Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double Double(int column) const { return sqlite3_column_double(m_stmt, column); }
    QString Text(int column) const;
    bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// One connection with the program's pragmas: rollback journal, synchronous=FULL, foreign keys.
class RawDatabase
{
public:
    explicit RawDatabase(const QString &path);
    ~RawDatabase();
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    sqlite3 *Handle() const { return m_db; }
    // Statements without parameters or results (scripts, BEGIN, COMMIT).
    void Exec(const QString &sql);
    // The first column of the first row of a select run once; null when there is no row.
    QVariant Value(const QString &sql, const QVariantList &params = {});

private:
    sqlite3 *m_db = nullptr;
};

// Throws std::runtime_error with SQLite's message when rc is an error.
void Check(sqlite3 *db, int rc, const char *what);

} // namespace tolmar::bench
