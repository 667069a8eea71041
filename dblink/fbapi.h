#pragma once

// A thin layer over the Firebird client's C API: status checks, the connection's text code page,
// and one prepared statement with its input and output descriptors.

#include "field.h"
#include "ktexception.h"

#include <QList>
#include <QStringConverter>
#include <QVariant>

#include <ibase.h>

#include <array>
#include <memory>

namespace tolmar {

// An error reported by the database (refused connection, failed statement, ...).
TOLMAR_DECLARE_EXCEPTION(EKTDBLinkIBError, Exception)

// The messages of a status vector, joined by "; ".
QString FbStatusText(const ISC_STATUS *status);
// Raises EKTDBLinkIBError with the status vector's messages when it reports an error.
void FbCheck(const ISC_STATUS *status);

// Texts go to and come from the database in the connection's character set (lc_ctype).
class FbCodec
{
public:
    explicit FbCodec(const QString &charset = QStringLiteral("WIN1252"));
    QByteArray Encode(const QString &text) const;
    QString Decode(const char *bytes, int length) const;

private:
    QString m_encoding;
    // For a code page of one byte per character: the character of every byte, so rows are decoded
    // without a converter per value. Shared between copies of the codec.
    std::shared_ptr<const std::array<char16_t, 256>> m_singleByte;
};

// The client library takes SIGINT and SIGTERM over when it first reaches a database: it answers
// them by closing its connections and leaves the process running, and a signal that comes while
// its shutdown thread is still starting is lost without a trace. A program that once reached a
// Firebird database could then no longer be ended by a logout or `kill`. Called after every
// attach: SIGTERM ends the process again as it ends any program (the database keeps what was
// committed and rolls back what was not, as after any lost connection).
void FbKeepSigtermFatal();

// Creates an empty database file (dialect 3) with the given default character set.
void FbCreateDatabase(const QString &path, const QString &user, const QString &charset);

// One statement prepared on a connection and a transaction, freed with the object.
class FbStatement
{
public:
    FbStatement(isc_db_handle *db, isc_tr_handle *tr, const FbCodec &codec);
    ~FbStatement();
    FbStatement(const FbStatement &) = delete;
    FbStatement &operator=(const FbStatement &) = delete;

    void Prepare(const QString &sql);
    // Values for the "?" markers, in order; a null QVariant is SQL NULL.
    void Bind(const QVariantList &params);
    // Runs the statement; a query opens its cursor.
    void Execute();
    // The next row of an open cursor (or the one row a procedure or RETURNING answered); false at the end.
    bool Fetch(QVariantList *row);

    bool IsQuery() const;
    bool IsDdl() const;
    QList<TFieldDef> Columns() const;
    QString Plan();
    qint64 RowsAffected();

private:
    struct Descriptor;
    QByteArray Info(char item, int capacity);
    QVariant ReadColumn(int index);
    QByteArray ReadBlob(ISC_QUAD id);

    isc_db_handle *m_db;
    isc_tr_handle *m_tr;
    const FbCodec &m_codec;
    isc_stmt_handle m_stmt = 0;
    int m_type = 0;
    bool m_singletonRow = false; // a procedure's or RETURNING row, not yet fetched
    std::unique_ptr<Descriptor> m_in;
    std::unique_ptr<Descriptor> m_out;
};

} // namespace tolmar
