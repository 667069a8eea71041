/*
 * Wraps each database operation in an outer method that stamps the last activity, calls a virtual
 * hook and writes a log line, while derived links do the real work in the hooks. The base versions
 * of the statement and transaction hooks do nothing or answer null or zero. The typed single-value
 * queries go through FirstValue and so through Query, which gives them the same logging and error
 * path. Links share two atomic globals: the count of live objects and the Logging value that new
 * ones start with.
 */
#include "ktdblink.h"

#include "commatext.h"
#include "ktlog2.h"

#include <QElapsedTimer>

#include <atomic>

namespace tolmar {

namespace {

std::atomic<int> g_liveLinks{0};
std::atomic<bool> g_defaultLogging{false};

// Milliseconds since the first call in this process, not a time of day, so LastActivity values
// mean something only when compared with one another.
qint64 TickCount()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

// A link copies this value when it is constructed, so a change here leaves the Logging of existing
// links as it was.
void SetKTDBLinkDefaultLogging(bool on) { g_defaultLogging = on; }
bool KTDBLinkDefaultLogging() { return g_defaultLogging; }
int KTDBLinkLiveCount() { return g_liveLinks; }

void InitKTDBLinkUnit()
{
    LogMain(QStringLiteral("KTDBLink: initialized."));
}

void FinalizeKTDBLinkUnit()
{
    if (const int live = g_liveLinks; live > 0)
        LogMain(QStringLiteral("KTDBLink: WARNING, %1 were still active.").arg(live));
    LogMain(QStringLiteral("KTDBLink: Finalized."));
}

TKTDBLink::TKTDBLink(const QString &params) : Logging(g_defaultLogging), LastActivity(TickCount())
{
    Params.SetItems(FromCommaText(params));
    ++g_liveLinks;
}

// Copies the parameters but keeps only a plain pointer to the source, which it does not own. The
// new link starts unconnected and counts as live in its own right.
TKTDBLink::TKTDBLink(TKTDBLink &source)
    : Logging(g_defaultLogging), Shared(true), Source(&source), LastActivity(TickCount())
{
    Params.SetItems(source.Params.Items());
    ++g_liveLinks;
}

TKTDBLink::~TKTDBLink()
{
    // Derived links disconnect in their own destructor, while their overrides still exist.
    SetConnected(false);
    --g_liveLinks;
    if (LogCallback)
        LogCallback(LinkName, QStringLiteral("Destroyed"));
}

void TKTDBLink::Touch()
{
    LastActivity = TickCount();
}

void TKTDBLink::LogOp(const QString &op, const QString &sql)
{
    if (!Logging)
        return;
    // The two-argument arg() fills in op and sql in one pass, so a "%1" inside the SQL, as in LIKE
    // '%1', is logged as it stands and not taken for a marker.
    LogNamed(className(), QStringLiteral("%1: [-.----s][{%2}]%3")
                              .arg(reinterpret_cast<quintptr>(this)).arg(op, sql));
}

void TKTDBLink::SetConnected(bool connected)
{
    if (connected == Connected)
        return;
    // The hooks, not this method, change Connected: an override of DoConnect has to set it and one
    // of DoDisconnect has to clear it, or the test above misjudges the next call.
    if (connected)
        DoConnect();
    else
        DoDisconnect();
}

void TKTDBLink::DoConnect()
{
    LinkName = className() + QLatin1Char('[') + QString::number(reinterpret_cast<quintptr>(this)) + QLatin1Char(']');
}

void TKTDBLink::DoDisconnect()
{
    // Reaches the override's DoRollback through the logged method, so a derived link calls this
    // before it gives up its connection.
    Rollback();
}

// The log line follows the hook, so a statement is logged as Query or as ERROR according to its
// outcome, and the caller gets the original exception.
std::unique_ptr<TKTDBLinkDataSet> TKTDBLink::Query(const QString &sql)
{
    Touch();
    try {
        auto result = DoOpenQuery(sql);
        LogOp(QStringLiteral("Query"), sql);
        return result;
    } catch (...) {
        LogOp(QStringLiteral("ERROR"), sql);
        throw;
    }
}

qint64 TKTDBLink::Exec(const QString &sql)
{
    Touch();
    const qint64 rows = DoExec(sql);
    LogOp(QStringLiteral("Exec"), sql);
    return rows;
}

qint64 TKTDBLink::GenID(const QString &generator)
{
    Touch();
    const qint64 id = DoGenID(generator);
    LogOp(QStringLiteral("GENID"), generator);
    return id;
}

// Turns a failure into EKTDBLink with the original class name and message in its text. StartWriter
// instead logs the failure and lets the original exception through.
void TKTDBLink::StartReader()
{
    Touch();
    LogOp(QStringLiteral("StartReader..."));
    try {
        DoStartReader();
    } catch (const Exception &e) {
        throw EKTDBLink(QStringLiteral("Exception in KTDBLink:StartReader : ") + e.className() + QStringLiteral(", ")
                        + e.message());
    }
    LogOp(QStringLiteral("StartReader: OK"));
}

void TKTDBLink::StartWriter()
{
    Touch();
    LogOp(QStringLiteral("StartWriter..."));
    try {
        DoStartWriter();
    } catch (...) {
        LogOp(QStringLiteral("StartWriter FAILED"));
        throw;
    }
    LogOp(QStringLiteral("StartWriter OK"));
}

void TKTDBLink::Commit()
{
    Touch();
    LogOp(QStringLiteral("Commit..."));
    DoCommit();
    LogOp(QStringLiteral("Commit OK"));
}

void TKTDBLink::Rollback()
{
    Touch();
    LogOp(QStringLiteral("Rollback..."));
    DoRollback();
    LogOp(QStringLiteral("Rollback OK"));
}

// Returns the new table, or null when the caller passed one, since that table is filled in place
// and stays the caller's. Keys and indexes are added only to a new table, after its structure is
// copied and before it is opened.
std::unique_ptr<TKTMemTable> TKTDBLink::QueryToMemTable(const QString &sql, const QString &primaryKeyFields,
                                                        const QString &indexFields, bool standalone,
                                                        TKTMemTable *table)
{
    const auto query = Query(sql);
    std::unique_ptr<TKTMemTable> created;
    if (!table) {
        created = NewMemTable(standalone);
        table = created.get();
        CopyStructure(*query, *table);
        if (!primaryKeyFields.isEmpty())
            AddPrimaryKey(*table, primaryKeyFields);
        if (!indexFields.isEmpty())
            AddIndex(*table, indexFields, indexFields, false, false);
    }
    table->Open();
    CopyAllRecords(*query, *table);
    return created;
}

void TKTDBLink::ExecScript(const QString &) {}

void TKTDBLink::SetLogCallback(TKTDBLinkLogCallback callback)
{
    LogCallback = std::move(callback);
}

std::unique_ptr<TKTDBLink> TKTDBLink::Duplicate()
{
    throw EKTDBLink(className() + QStringLiteral(":Duplicate not implemented."));
}

std::unique_ptr<TKTDBLinkDataSet> TKTDBLink::DoOpenQuery(const QString &)
{
    return nullptr;
}

std::unique_ptr<TKTDBLinkDataSet> TKTDBLink::OpenQueryParams(const QString &, const QVariantList &)
{
    return nullptr;
}

qint64 TKTDBLink::DoGenID(const QString &) { return 0; }
qint64 TKTDBLink::DoCurrentGenID(const QString &) { return 0; }
qint64 TKTDBLink::DoExec(const QString &) { return 0; }
qint64 TKTDBLink::DoExecParams(const QString &, const QVariantList &) { return 0; }

// An empty field name means the first column. With no row the result is a null QVariant, which the
// typed queries turn into 0, an empty string, an invalid date or a default Currency.
QVariant TKTDBLink::FirstValue(const QString &sql, const QString &field)
{
    const auto query = Query(sql);
    if (!query || query->IsEmpty())
        return QVariant();
    query->First();
    return field.isEmpty() ? query->Fields(0)->Value() : query->FieldByName(field)->Value();
}

qint64 TKTDBLink::QueryInteger(const QString &sql)
{
    return FirstValue(sql).toLongLong();
}

QString TKTDBLink::QueryString(const QString &sql)
{
    return FirstValue(sql).toString();
}

QDateTime TKTDBLink::QueryDateTime(const QString &sql)
{
    const QVariant v = FirstValue(sql);
    return v.metaType().id() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

Currency TKTDBLink::QueryCurrency(const QString &sql)
{
    const QVariant v = FirstValue(sql);
    // A Currency value is taken as it is, because a detour through double could round it.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>();
    return v.isNull() ? Currency() : Currency(v.toDouble());
}

// Doubles each apostrophe and adds the outer ones: O'Neil becomes 'O''Neil'.
QString TKTDBLink::QuoteStr(const QString &text) const
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

QStringList TKTDBLink::GetTableNames()
{
    throw EKTDBLink(QStringLiteral("Not implemented"));
}

QStringList TKTDBLink::GetFieldNames(const QString &) { return {}; }
QStringList TKTDBLink::GetPrimaryKeyFields(const QString &) { return {}; }

QDateTime TKTDBLink::QueryXResult(const QString &sql)
{
    const QVariant v = FirstValue(sql, QStringLiteral("XRESULT"));
    return v.metaType().id() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

void TKTDBLink::InsertDataSet(const TDataSet &dataSet, const QString &table)
{
    // The values are bound; the log shows the statement with them written as literals.
    QStringList list;
    GenInsertSQL(dataSet, list, table, false);
    if (list.isEmpty())
        return;
    QStringList names;
    QVariantList values;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField *field = dataSet.Fields(i);
        // Null fields are left out of the column list, so the database applies its column defaults
        // to them. With A=1, B null and C=2 the statement is INSERT INTO T (A,C) VALUES (?,?).
        if (field->FieldKind() == TFieldKind::Data && !field->IsNull()) {
            names << field->FieldName();
            values << field->Value();
        }
    }
    QStringList markers;
    markers.fill(QStringLiteral("?"), names.size());
    // DoExecParams is a bare hook, so the activity stamp and the log line are written here.
    Touch();
    DoExecParams(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QLatin1Char(','))
                     + QStringLiteral(") VALUES (") + markers.join(QLatin1Char(',')) + QLatin1Char(')'),
                 values);
    QString logged = list.last();
    logged.chop(1); // the list's ";"
    LogOp(QStringLiteral("Exec"), logged);
}

QString TKTDBLink::VersionText() const
{
    return QStringLiteral("KTDBLink framework\r$Version: 0 $ $Revision$ $Label:  $)\r");
}

} // namespace tolmar
