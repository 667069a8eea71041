/*
 * Gives data modules a base with neutral answers and a version that works on an SqlConnection. The
 * database version shares one query, m_xQuery, between ExecSQL and OpenXQuery, so each use closes
 * what the previous one left open; OpenQuery makes a separate query instead. Schema versions are
 * kept per id in the _SYSVER table, which OpenSysVer creates and brings up to date before every
 * read or write.
 */
#include "ktskeldatamoduleparent.h"

#include "ktlog2.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QDateTime>
#include <QFileInfo>

namespace tolmar {

// --- TKTDataModuleParent ------------------------------------------------------------------------

TKTDataModuleParent::TKTDataModuleParent(QObject *parent)
    : QObject(parent)
{
}

TKTDataModuleParent::~TKTDataModuleParent()
{
    // A derived destructor may already have called this, as the database module's does, so
    // FreeOwned has to bear a second call.
    FreeOwned();
}

void TKTDataModuleParent::DataModuleCreate()
{
    LogObjectMsg(QStringLiteral("DataModuleParent create:..."), this);
    LogObjectMsg(QStringLiteral("DataModuleParent create: OK"), this);
}

int TKTDataModuleParent::ExecSQL(const QString &)
{
    return 0;
}

void TKTDataModuleParent::ConnectWithSession()
{
    LogObjectMsg(QStringLiteral("[skelparent] Connect with session: <abstract - nothing to do>"), this);
}

int TKTDataModuleParent::GetDDLVersion(const QString &)
{
    return 0;
}

void TKTDataModuleParent::SetDDLVersion(const QString &, int)
{
}

// The base has no database to ask, so a caller that may hold a plain base module has to expect
// null.
std::unique_ptr<TSqlQuery> TKTDataModuleParent::OpenQuery(const QString &)
{
    return nullptr;
}

bool TKTDataModuleParent::CheckSQL(const QString &)
{
    return false;
}

// --- TKTDBISAMDataModuleParent ------------------------------------------------------------------

TKTDBISAMDataModuleParent::TKTDBISAMDataModuleParent(SqlConnection &db, QObject *parent)
    : TKTDataModuleParent(parent)
    , m_db(db)
    , m_xQuery(std::make_unique<TSqlQuery>(db))
    , m_sysver(std::make_unique<TSqlTable>(db, QStringLiteral("_SYSVER")))
{
}

TKTDBISAMDataModuleParent::~TKTDBISAMDataModuleParent()
{
    // Owned objects may still use the query or the table: they go first.
    FreeOwned();
}

void TKTDBISAMDataModuleParent::DataModuleCreate()
{
    TKTDataModuleParent::DataModuleCreate();
    LogObjectMsg(QStringLiteral("DBIsamDatamodule create:..."), this);
    ConnectWithSession();
    LogObjectMsg(QStringLiteral("DBIsamDatamodule create: OK"), this);
}

// The statement runs on the connection itself; the shared query only takes over its text. Rows
// that OpenXQuery had opened are gone after this call.
int TKTDBISAMDataModuleParent::ExecSQL(const QString &sql)
{
    m_xQuery->Close();
    m_xQuery->SetSQL(sql);
    return m_db.Exec(sql).numRowsAffected();
}

void TKTDBISAMDataModuleParent::ConnectWithSession()
{
    LogObjectMsg(QStringLiteral("[skeldbisam] Connect with session:..."), this);
    TKTDataModuleParent::ConnectWithSession();
    // The connection arrives open: there is no session to start nor folder to attach.
    const QString path = m_db.FilePath();
    // This name is not a path: taken as one, it would be logged as the working directory. A file
    // such as /data/shop.db is logged as its folder, /data.
    const bool inMemory = path == QLatin1String(":memory:");
    LogMain(QStringLiteral("  Skeldbisam: connected to ") + (inMemory ? path : QFileInfo(path).absolutePath()));
    LogObjectMsg(QStringLiteral("[skeldbisam] Connect with session: OK"), this);
}

// Leaves _SYSVER open with current records. An existing table is left as it is, so this can run
// before each access.
void TKTDBISAMDataModuleParent::OpenSysVer()
{
    m_db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"_SYSVER\" (ID VARCHAR(50) NOT NULL PRIMARY KEY, "
                             "Version INTEGER, updated TIMESTAMP)"));
    // Re-read when open: another module on the connection may have written a version.
    if (m_sysver->Active())
        m_sysver->Refresh();
    else
        m_sysver->Open();
}

int TKTDBISAMDataModuleParent::GetDDLVersion(const QString &id)
{
    LogObjectMsg(QStringLiteral("GetDDLVersion(") + id + QStringLiteral("):..."), this);
    OpenSysVer();
    // An id without a record counts as version 0, the same answer the base class gives.
    const int version = m_sysver->FindKey({id}) ? m_sysver->FieldByName(QStringLiteral("Version"))->AsInteger() : 0;
    LogObjectMsg(QStringLiteral("GetDDLVersion(") + id + QStringLiteral("): OK"), this);
    return version;
}

void TKTDBISAMDataModuleParent::SetDDLVersion(const QString &id, int version)
{
    const QString call = QStringLiteral("SetDDLVersion(") + id + QLatin1Char(',') + QString::number(version);
    LogObjectMsg(call + QStringLiteral("):..."), this);
    OpenSysVer();
    // Keeps one record per id: the first call for an id appends it, and a later call with a higher
    // or lower number changes that same record. The ID is set only on a new record, as it is the
    // key.
    if (m_sysver->FindKey({id})) {
        m_sysver->Edit();
    } else {
        m_sysver->Append();
        m_sysver->FieldByName(QStringLiteral("ID"))->SetAsString(id);
    }
    try {
        m_sysver->FieldByName(QStringLiteral("Version"))->SetAsInteger(version);
        m_sysver->FieldByName(QStringLiteral("updated"))->SetAsDateTime(QDateTime::currentDateTime());
        m_sysver->Post();
    } catch (...) {
        m_sysver->Cancel(); // the next call starts from a browsing table
        throw;
    }
    LogObjectMsg(call + QStringLiteral("): OK"), this);
}

std::unique_ptr<TSqlQuery> TKTDBISAMDataModuleParent::OpenQuery(const QString &sql)
{
    // A query of its own for each call, owned by the caller, so several can be open together. If
    // opening raises, the query is freed on the way out.
    auto query = std::make_unique<TSqlQuery>(m_db);
    query->SetSQL(sql);
    query->Open();
    return query;
}

// On success the rows are in m_xQuery and last until the next OpenXQuery or ExecSQL. Only a
// failure to open becomes an answer; one raised by the two lines before it goes to the caller.
bool TKTDBISAMDataModuleParent::OpenXQuery(const QString &sql)
{
    m_xQuery->Close();
    m_xQuery->SetSQL(sql);
    try {
        m_xQuery->Open();
    } catch (const std::exception &) {
        return true; // TRUE ON FAILURE: the answer says "it failed", not "it opened"
    }
    return false;
}

} // namespace tolmar
