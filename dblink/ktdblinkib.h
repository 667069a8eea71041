#pragma once

#include "fbapi.h"
#include "ktdblink.h"

namespace tolmar {

TOLMAR_DECLARE_EXCEPTION(EKTDBLinkIBSQLExec, EKTDBLink)
TOLMAR_DECLARE_EXCEPTION(EKTDBLinkIBSQLParse, EKTDBLink)

// The connection to a Firebird database (the outside system's), through the client library.
// Parameters: "dbname" (a local path or server:path), "username", "password", and "lc_ctype", the
// connection's character set (WIN1252 when absent). Own links attach; shared links use their
// source's attachment, so the source outlives them. Every link has its own transaction, rolled
// back when not committed.
class TKTDBLinkIB : public TKTDBLink
{
public:
    explicit TKTDBLinkIB(const QString &params);
    explicit TKTDBLinkIB(TKTDBLinkIB &source);
    ~TKTDBLinkIB() override;

    QString className() const override { return QStringLiteral("TKTDBLinkIB"); }

    void ExecScript(const QString &script) override;
    std::unique_ptr<TKTDBLink> Duplicate() override;
    std::unique_ptr<TKTDBLinkDataSet> OpenQueryParams(const QString &sql, const QVariantList &params) override;
    // A statement with its values bound to the "?" markers, logged with the values as literals;
    // answers the rows affected.
    qint64 ExecParams(const QString &sql, const QVariantList &params);
    qint64 QueryInteger(const QString &sql) override;
    QStringList GetTableNames() override;
    QStringList GetFieldNames(const QString &table) override;
    QStringList GetPrimaryKeyFields(const QString &table) override;

    // The attachment (the source's for shared links) and this link's transaction; 0 when none.
    isc_db_handle *Database() { return m_database; }
    isc_tr_handle Transaction() const { return m_transaction; }
    bool InTransaction() const { return m_transaction != 0; }

protected:
    std::unique_ptr<TKTDBLinkDataSet> DoOpenQuery(const QString &sql) override;
    qint64 DoGenID(const QString &generator) override;
    qint64 DoCurrentGenID(const QString &generator) override;
    void DoStartReader() override;
    void DoStartWriter() override;
    void DoCommit() override;
    void DoRollback() override;
    qint64 DoExec(const QString &sql) override;
    qint64 DoExecParams(const QString &sql, const QVariantList &params) override;
    void DoConnect() override;
    void DoDisconnect() override;

private:
    void StartTransaction(const QByteArray &tpb);
    void EnsureTransaction();
    void CheckDatabase() const;
    // Runs a prepared statement, logging its plan when it reads a table without an index.
    std::unique_ptr<FbStatement> Run(const QString &sql, const QVariantList *params);
    std::unique_ptr<TKTDBLinkDataSet> Fetch(FbStatement &statement);
    QStringList Names(const QString &sql, const QVariantList &params);

    FbCodec m_codec;
    isc_db_handle m_ownDatabase = 0;
    isc_db_handle *m_database = nullptr;
    isc_tr_handle m_transaction = 0;
};

// Unit end line of the Firebird links, written before the links' own end.
void FinalizeKTDBLinkIBUnit();

// The SQL with each "?" replaced by its value as a literal, for the logs.
QString SqlWithValues(const TKTDBLink &link, const QString &sql, const QVariantList &params);

} // namespace tolmar
