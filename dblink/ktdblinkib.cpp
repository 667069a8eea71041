/*
 * Carries out the link's hooks with the Firebird client library. Statements pass through Run,
 * which checks the attachment, starts a transaction if none is open, then prepares, binds and
 * executes; Fetch then copies a query's rows into memory. An own link holds the attachment handle
 * itself, while a shared link points at its source's handle, and each has its own transaction
 * handle. Work stays uncommitted until Commit, except that a script commits after each DDL
 * statement. Disconnecting rolls back first and then detaches an own attachment.
 */
#include "ktdblinkib.h"

#include "commatext.h"
#include "ktlog2.h"
#include "sqlscript.h"

#include <QDate>
#include <QTime>

namespace tolmar {

namespace {

QByteArray Tpb(std::initializer_list<char> items)
{
    QByteArray tpb(1, char(isc_tpb_version3));
    for (char item : items)
        tpb.append(item);
    return tpb;
}

// Appends one entry: the item code, a length byte and the value. A user name "ann" gives the item,
// 3, and the three letters. The length has to fit in one byte, hence the cut at 255.
void AddDpb(QByteArray &dpb, char item, const QByteArray &value)
{
    const QByteArray v = value.left(255);
    dpb.append(item);
    dpb.append(char(v.size()));
    dpb.append(v);
}

QString Literal(const TKTDBLink &link, const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    // Currency is tested apart because its type id is assigned at run time and cannot be a case
    // label.
    if (value.metaType() == QMetaType::fromType<Currency>())
        return value.value<Currency>().toString();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::Double:
    case QMetaType::Float:
        return value.toString();
    case QMetaType::QDate:
        return link.QuoteStr(value.toDate().toString(QStringLiteral("yyyy/MM/dd")));
    case QMetaType::QTime:
        return link.QuoteStr(value.toTime().toString(QStringLiteral("HH:mm:ss")));
    case QMetaType::QDateTime:
        return link.QuoteStr(value.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    default:
        return link.QuoteStr(value.toString());
    }
}

} // namespace

// Copies the SQL character by character and replaces a "?" only outside quotes: with the value 5,
// A = '?' AND B = ? becomes A = '?' AND B = 5. A doubled quote closes and reopens the literal, so
// the state stays right. Markers beyond the last value stay as "?".
QString SqlWithValues(const TKTDBLink &link, const QString &sql, const QVariantList &params)
{
    QString out;
    int next = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('?') && next < params.size()) {
            out += Literal(link, params[next++]);
        } else {
            out += c;
        }
    }
    return out;
}

void FinalizeKTDBLinkIBUnit()
{
    LogMain(QStringLiteral("KTDBLinkIB Finalized"));
}

// The base constructor has already read the parameters when the codec is built, so Params can be
// used in the initializer.
TKTDBLinkIB::TKTDBLinkIB(const QString &params)
    : TKTDBLink(params), m_codec(Params.ReadString(QStringLiteral("lc_ctype")).isEmpty()
                                     ? QStringLiteral("WIN1252") : Params.ReadString(QStringLiteral("lc_ctype")))
{
}

TKTDBLinkIB::TKTDBLinkIB(TKTDBLinkIB &source)
    : TKTDBLink(source), m_codec(source.m_codec)
{
}

// Calls DoDisconnect while this class's overrides are still in force; the base destructor then
// finds Connected false and does nothing more with the connection.
TKTDBLinkIB::~TKTDBLinkIB()
{
    SetConnected(false);
}

// Tests the pointer and the handle behind it. A shared link points at its source's handle, so it
// also notices when the source has detached and set that handle to 0.
void TKTDBLinkIB::CheckDatabase() const
{
    if (!m_database || !*m_database)
        throw EKTDBLink(className() + QStringLiteral(".IBDB not assigned"));
}

void TKTDBLinkIB::DoConnect()
{
    TKTDBLink::DoConnect();
    if (!Shared) {
        // The connection text goes only into the parameter block, never into a message.
        QByteArray dpb(1, char(isc_dpb_version1));
        AddDpb(dpb, isc_dpb_user_name, Params.ReadString(QStringLiteral("username")).toUtf8());
        AddDpb(dpb, isc_dpb_password, Params.ReadString(QStringLiteral("password")).toUtf8());
        const QString charset = Params.ReadString(QStringLiteral("lc_ctype"));
        AddDpb(dpb, isc_dpb_lc_ctype, (charset.isEmpty() ? QStringLiteral("WIN1252") : charset).toUtf8());
        const QByteArray name = Params.ReadString(QStringLiteral("dbname")).toUtf8();
        ISC_STATUS_ARRAY status;
        // The client library expects a zero handle on attach and fills it in on success.
        m_ownDatabase = 0;
        isc_attach_database(status, 0, name.constData(), &m_ownDatabase, static_cast<short>(dpb.size()), dpb.constData());
        FbKeepSigtermFatal();
        // Overwrites the parameter block, which holds the password, before the status check can
        // throw.
        dpb.fill('\0');
        if (status[0] == 1 && status[1] != 0) {
            m_ownDatabase = 0;
            throw EKTDBLinkIBError(FbStatusText(status));
        }
        m_database = &m_ownDatabase;
    } else {
        // The cast holds because the sharing constructor accepts only a TKTDBLinkIB. If the source
        // is not connected, no exception is raised here: Connected stays false and the first
        // statement fails in CheckDatabase.
        m_database = static_cast<TKTDBLinkIB *>(Source)->Database();
    }
    m_transaction = 0;
    Connected = m_database && *m_database;
    if (!Connected && !Shared)
        m_database = nullptr;
}

void TKTDBLinkIB::DoDisconnect()
{
    TKTDBLink::DoDisconnect();
    if (!Connected)
        return;
    Rollback();
    // The transaction has to be finished before this point, because Firebird refuses to detach
    // while one is active. A shared link leaves the attachment to its source.
    if (!Shared && m_ownDatabase) {
        ISC_STATUS_ARRAY status;
        isc_detach_database(status, &m_ownDatabase);
        m_ownDatabase = 0;
        m_database = nullptr;
    }
    Connected = false;
}

// The transaction handle must be 0 on entry, so callers roll back or test it first. An empty
// parameter block is passed as null, which selects the server's defaults.
void TKTDBLinkIB::StartTransaction(const QByteArray &tpb)
{
    CheckDatabase();
    ISC_STATUS_ARRAY status;
    isc_start_transaction(status, &m_transaction, 1, m_database, static_cast<unsigned short>(tpb.size()),
                          tpb.isEmpty() ? nullptr : tpb.constData());
    FbCheck(status);
}

void TKTDBLinkIB::EnsureTransaction()
{
    // Like the engine's components, a statement outside a transaction starts one with the
    // server's defaults; it stays open until committed or rolled back.
    if (!m_transaction)
        StartTransaction(QByteArray());
}

void TKTDBLinkIB::DoStartReader()
{
    Rollback();
    // Reads the latest committed version of a record even while another transaction has a newer
    // one pending, and nowait makes a lock conflict fail at once instead of waiting.
    StartTransaction(Tpb({isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait}));
}

void TKTDBLinkIB::DoStartWriter()
{
    Rollback();
    // Consistency is table-level isolation: other transactions cannot write to the tables this one
    // uses until it ends.
    StartTransaction(Tpb({isc_tpb_write, isc_tpb_consistency}));
}

// Without a transaction this does nothing. If the commit fails, the handle is kept and the
// exception goes out, so the caller can still roll back.
void TKTDBLinkIB::DoCommit()
{
    if (!m_transaction)
        return;
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &m_transaction);
    FbCheck(status);
}

void TKTDBLinkIB::DoRollback()
{
    if (!m_transaction)
        return;
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &m_transaction);
    m_transaction = 0; // whatever the outcome, the transaction is no longer ours to use
}

// The statement keeps pointers to this link's handles and codec, so it must be gone before the
// link is. The transaction that EnsureTransaction may open stays open afterwards.
std::unique_ptr<FbStatement> TKTDBLinkIB::Run(const QString &sql, const QVariantList *params)
{
    CheckDatabase();
    EnsureTransaction();
    auto statement = std::make_unique<FbStatement>(m_database, &m_transaction, m_codec);
    statement->Prepare(sql);
    if (params)
        statement->Bind(*params);
    // Follows the global default, not this link's own Logging. NATURAL is Firebird's word for
    // reading a table in storage order, without an index; the plan is logged before execution, so
    // it is there even if the statement then fails.
    if (KTDBLinkDefaultLogging()) {
        const QString plan = statement->Plan();
        if (plan.contains(QLatin1String("NATURAL")))
            LogNamed(className() + QStringLiteral(".plan"), sql + QLatin1Char('\r') + plan);
    }
    statement->Execute();
    return statement;
}

// Reads the cursor to its end, so the result no longer needs the statement, which the callers free
// on return.
std::unique_ptr<TKTDBLinkDataSet> TKTDBLinkIB::Fetch(FbStatement &statement)
{
    QList<QVariantList> rows;
    QVariantList row;
    while (statement.Fetch(&row))
        rows.append(std::move(row));
    auto result = std::make_unique<TKTDBLinkDataSet>();
    result->LoadRows(statement.Columns(), std::move(rows));
    result->Open();
    return result;
}

std::unique_ptr<TKTDBLinkDataSet> TKTDBLinkIB::DoOpenQuery(const QString &sql)
{
    try {
        auto statement = Run(sql, nullptr);
        return Fetch(*statement);
    } catch (const std::exception &e) {
        LogException(e, sql);
        throw;
    }
}

// Callers reach this directly and not through Query, so it stamps the activity and writes the log
// lines itself. The text with literals is for the log; the database gets the markers and bound
// values.
std::unique_ptr<TKTDBLinkDataSet> TKTDBLinkIB::OpenQueryParams(const QString &sql, const QVariantList &params)
{
    Touch();
    const QString logged = SqlWithValues(*this, sql, params);
    try {
        auto statement = Run(sql, &params);
        auto result = Fetch(*statement);
        LogOp(QStringLiteral("Query"), logged);
        return result;
    } catch (const std::exception &e) {
        LogException(e, logged);
        LogOp(QStringLiteral("ERROR"), logged);
        throw;
    }
}

qint64 TKTDBLinkIB::DoExec(const QString &sql)
{
    auto statement = Run(sql, nullptr);
    return statement->RowsAffected();
}

qint64 TKTDBLinkIB::ExecParams(const QString &sql, const QVariantList &params)
{
    Touch();
    const QString logged = SqlWithValues(*this, sql, params);
    try {
        const qint64 rows = DoExecParams(sql, params);
        LogOp(QStringLiteral("Exec"), logged);
        return rows;
    } catch (const std::exception &e) {
        LogException(e, logged);
        LogOp(QStringLiteral("ERROR"), logged);
        throw;
    }
}

// Does not log, because both callers, ExecParams and InsertDataSet, write their own line.
qint64 TKTDBLinkIB::DoExecParams(const QString &sql, const QVariantList &params)
{
    return Run(sql, &params)->RowsAffected();
}

qint64 TKTDBLinkIB::QueryInteger(const QString &sql)
{
    const QVariant v = FirstValue(sql);
    // Drops the fraction of a Currency instead of rounding: 12.75 gives 12.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().raw() / Currency::kScale;
    return v.toLongLong(); // no row gives 0
}

// GEN_ID with step 1 raises the generator and answers the new value, so 41 gives 42. RDB$DATABASE
// has exactly one row, so this happens once per call. Generators stand outside transactions, and a
// rollback does not take the number back.
qint64 TKTDBLinkIB::DoGenID(const QString &generator)
{
    return QueryInteger(QStringLiteral("SELECT GEN_ID(") + generator + QStringLiteral(",1) FROM RDB$DATABASE"));
}

// Step 0 reads the current value without changing it.
qint64 TKTDBLinkIB::DoCurrentGenID(const QString &generator)
{
    return QueryInteger(QStringLiteral("SELECT GEN_ID(") + generator + QStringLiteral(",0) FROM RDB$DATABASE"));
}

void TKTDBLinkIB::ExecScript(const QString &script)
{
    Touch();
    QList<SqlScriptStatement> statements;
    SqlScriptStatement bad;
    QString message;
    // Logs the error and the statement as two lines, then always throws: the parse flag picks the
    // exception type.
    const auto raise = [this](const QString &kind, const QString &why, const SqlScriptStatement &at, bool parse) {
        LogObject(this, kind + why + QStringLiteral(", line ") + QString::number(at.line) + QLatin1Char(':'));
        LogObject(this, QStringLiteral("   ") + at.text);
        const QString text = why + QStringLiteral(", sline ") + QString::number(at.line) + QStringLiteral(": ") + at.text;
        if (parse)
            throw EKTDBLinkIBSQLParse(text);
        throw EKTDBLinkIBSQLExec(text);
    };
    // The whole script is split before its first statement runs, so a parse error leaves the
    // database untouched.
    if (!SplitSqlScript(script, &statements, &bad, &message))
        raise(QStringLiteral("SQLParseError: "), message, bad, true);
    for (const SqlScriptStatement &statement : statements) {
        try {
            auto prepared = Run(statement.text, nullptr);
            if (prepared->IsDdl()) {
                // Later statements of the script use what this one defined.
                ISC_STATUS_ARRAY status;
                // Commits but keeps the handle usable for the next statement. Earlier uncommitted
                // work in this transaction is committed too, so a later error cannot undo it; data
                // changes after the last DDL statement wait for the caller's Commit.
                isc_commit_retaining(status, &m_transaction);
                FbCheck(status);
            }
        } catch (const EKTDBLinkIBError &e) {
            raise(QStringLiteral("SQLExecError: "), e.message(), statement, false);
        }
    }
}

// Opens a separate attachment from the same parameters, even when this link is shared. The copy
// has its own transaction and does not see this link's uncommitted changes.
std::unique_ptr<TKTDBLink> TKTDBLinkIB::Duplicate()
{
    auto copy = std::make_unique<TKTDBLinkIB>(ToCommaText(Params.Items()));
    copy->SetConnected(true);
    return copy;
}

QStringList TKTDBLinkIB::Names(const QString &sql, const QVariantList &params)
{
    QStringList names;
    const auto rows = OpenQueryParams(sql, params);
    // System tables pad names with blanks to a fixed width, hence the trimming.
    for (rows->First(); !rows->Eof(); rows->Next())
        names << rows->Fields(0)->Value().toString().trimmed();
    return names;
}

QStringList TKTDBLinkIB::GetTableNames()
{
    // Leaves out system tables, and views through RDB$VIEW_BLR; COALESCE counts a null system flag
    // as a user table.
    return Names(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS"
                                " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"
                                " ORDER BY RDB$RELATION_NAME"), {});
}

// The name must match as stored: Firebird keeps unquoted names in upper case, so a table created
// as customer is found as CUSTOMER. An unknown table gives an empty list.
QStringList TKTDBLinkIB::GetFieldNames(const QString &table)
{
    return Names(QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ?"
                                " ORDER BY RDB$FIELD_POSITION"), {table});
}

QStringList TKTDBLinkIB::GetPrimaryKeyFields(const QString &table)
{
    // Goes from the constraint to its index and lists the segments in key order, so PRIMARY KEY
    // (B, A) answers B, then A. A table without a primary key gives an empty list.
    return Names(QStringLiteral("SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C"
                                " JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME"
                                " WHERE C.RDB$RELATION_NAME = ? AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"
                                " ORDER BY S.RDB$FIELD_POSITION"), {table});
}

} // namespace tolmar
