#pragma once

// TKTDBLink: a logged SQL connection that callers use without knowing the database product.
// Every operation is written to the daily log named after the link's class; links are counted so
// that those left open at exit are reported.

#include "currency.h"
#include "ktconfig.h"
#include "ktexception.h"
#include "ktmemtable.h"
#include "ktobject.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace tolmar {

TOLMAR_DECLARE_EXCEPTION(EKTDBLink, Exception)

// The rows of a query, held in memory once fetched; the caller owns it.
class TKTDBLinkDataSet : public TKTMemTable
{
    Q_OBJECT
public:
    using TKTMemTable::TKTMemTable;
    QString className() const override { return QStringLiteral("TKTDBLinkDataSet"); }
    using TKTMemTable::LoadRows;
};

using TKTDBLinkLogCallback = std::function<void(const QString &name, const QString &message)>;

class TKTDBLink : public KTObject
{
public:
    // Params from a comma text of name=value items ("dbname=...,username=...,password=...").
    explicit TKTDBLink(const QString &params);
    // A shared link: the other link's parameters and connection.
    explicit TKTDBLink(TKTDBLink &source);
    // Disconnects (rolling back), then passes "Destroyed" to the log callback.
    ~TKTDBLink() override;
    TKTDBLink(const TKTDBLink &) = delete;
    TKTDBLink &operator=(const TKTDBLink &) = delete;

    QString className() const override { return QStringLiteral("TKTDBLink"); }

    TKTConfig Params{QStringLiteral("dblink")};
    bool Logging = false;
    bool Shared = false;
    TKTDBLink *Source = nullptr;
    bool Connected = false;
    qint64 LastActivity = 0;
    QString LinkName;
    TKTDBLinkLogCallback LogCallback;

    void SetConnected(bool connected);
    std::unique_ptr<TKTDBLinkDataSet> Query(const QString &sql);
    qint64 Exec(const QString &sql);
    qint64 GenID(const QString &generator);
    qint64 CurrentGenID(const QString &generator) { return DoCurrentGenID(generator); }
    void StartReader();
    void StartWriter();
    void Commit();
    void Rollback();
    // The query's rows in a memory table: the given one, or a new one with the query's fields, the
    // primary key and an index on indexFields when given.
    std::unique_ptr<TKTMemTable> QueryToMemTable(const QString &sql, const QString &primaryKeyFields,
                                                 const QString &indexFields, bool standalone,
                                                 TKTMemTable *table = nullptr);

    virtual void ExecScript(const QString &script);
    void SetLogCallback(TKTDBLinkLogCallback callback);
    virtual std::unique_ptr<TKTDBLink> Duplicate();
    // Values bind the "?" markers in order.
    virtual std::unique_ptr<TKTDBLinkDataSet> OpenQueryParams(const QString &sql, const QVariantList &params);
    virtual qint64 QueryInteger(const QString &sql);
    virtual QString QueryString(const QString &sql);
    virtual QDateTime QueryDateTime(const QString &sql);
    virtual Currency QueryCurrency(const QString &sql);
    virtual QString QuoteStr(const QString &text) const;
    virtual QStringList GetTableNames();
    virtual QStringList GetFieldNames(const QString &table);
    virtual QStringList GetPrimaryKeyFields(const QString &table);
    virtual QDateTime QueryXResult(const QString &sql);
    // The current record of the dataset as an INSERT into the table.
    virtual void InsertDataSet(const TDataSet &dataSet, const QString &table);
    virtual QString VersionText() const;

    // "<addr>: [-.----s][{<op>}]<sql>" to the class's daily log while Logging is on.
    void LogOp(const QString &op, const QString &sql = QString());

protected:
    virtual std::unique_ptr<TKTDBLinkDataSet> DoOpenQuery(const QString &sql);
    virtual qint64 DoGenID(const QString &generator);
    virtual qint64 DoCurrentGenID(const QString &generator);
    virtual void DoStartReader() {}
    virtual void DoStartWriter() {}
    virtual void DoCommit() {}
    virtual void DoRollback() {}
    virtual qint64 DoExec(const QString &sql);
    // A statement with its values bound to the "?" markers.
    virtual qint64 DoExecParams(const QString &sql, const QVariantList &params);
    virtual void DoConnect();
    virtual void DoDisconnect();
    void Touch();
    // The first field of the first row; null when there is none.
    QVariant FirstValue(const QString &sql, const QString &field = QString());
};

// Unit state: the default Logging of new links (off at start; the program switches it on).
void SetKTDBLinkDefaultLogging(bool on);
bool KTDBLinkDefaultLogging();
int KTDBLinkLiveCount();
// Unit start and end lines in the main log; the end warns of links still alive.
void InitKTDBLinkUnit();
void FinalizeKTDBLinkUnit();

} // namespace tolmar
