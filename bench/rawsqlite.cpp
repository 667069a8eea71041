/*
 * Runs plain SQL through SQLite's C interface and turns every failing result code that reaches
 * Check into a std::runtime_error. A RawDatabase owns one connection; a RawStatement borrows its
 * handle and owns only the compiled statement. Run binds and makes the first step, Step moves on,
 * and the columns can be read until the next step or reset.
 */
#include "rawsqlite.h"

#include "sqlconnection.h"

#include <stdexcept>
#include <string>

namespace tolmar::bench {

void Check(sqlite3 *db, int rc, const char *what)
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    // Without a handle there is no connection to ask for a message, so the text comes from the
    // code alone.
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

RawStatement::RawStatement(sqlite3 *db, const char *sql) : m_db(db)
{
    Check(db, sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr), sql);
}

RawStatement::~RawStatement()
{
    sqlite3_finalize(m_stmt);
}

bool RawStatement::Run(const QVariantList &params)
{
    // SQLite refuses to bind to a statement that is still on a row, so the reset comes before the
    // loop.
    sqlite3_reset(m_stmt);
    for (int i = 0; i < params.size(); ++i) {
        // The program's own conversions: money, dates, timestamps and booleans are stored alike.
        const QVariant p = ToSqlValue(params.at(i));
        int rc = SQLITE_OK;
        if (p.isNull()) {
            rc = sqlite3_bind_null(m_stmt, i + 1);
        } else if (p.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(m_stmt, i + 1, p.toDouble());
        } else if (p.typeId() == QMetaType::QString) {
            const QByteArray utf8 = p.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone when this branch
            // ends.
            rc = sqlite3_bind_text(m_stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_int64(m_stmt, i + 1, p.toLongLong());
        }
        Check(m_db, rc, sqlite3_sql(m_stmt));
    }
    return Step();
}

bool RawStatement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    Check(m_db, rc, sqlite3_sql(m_stmt));
    // A finished statement is left ready for the next Run; one on a row stays open so that its
    // columns can be read.
    if (rc == SQLITE_DONE) {
        sqlite3_reset(m_stmt);
        return false;
    }
    return true;
}

void RawStatement::Reset()
{
    sqlite3_reset(m_stmt);
}

QString RawStatement::Text(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // The text is fetched before its length, since the conversion to UTF-8 can change the byte
    // count.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
}

RawDatabase::RawDatabase(const QString &path)
{
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before the close. The destructor does
        // not run when a constructor throws, hence the close here.
        const std::string message = "open " + path.toStdString() + ": " + sqlite3_errmsg(m_db);
        sqlite3_close(m_db);
        throw std::runtime_error(message);
    }
    sqlite3_busy_timeout(m_db, 10000);
    Exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"));
}

RawDatabase::~RawDatabase()
{
    sqlite3_close_v2(m_db);
}

void RawDatabase::Exec(const QString &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = sql.left(200).toStdString() + ": " + (error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

QVariant RawDatabase::Value(const QString &sql, const QVariantList &params)
{
    const QByteArray text = sql.toUtf8();
    RawStatement statement(m_db, text.constData());
    if (!statement.Run(params))
        return QVariant();
    // The value comes back as text, so a stored 5 answers "5"; it is copied out before the reset
    // ends the row.
    const QVariant value = statement.IsNull(0) ? QVariant() : QVariant(statement.Text(0));
    statement.Reset();
    return value;
}

} // namespace tolmar::bench
