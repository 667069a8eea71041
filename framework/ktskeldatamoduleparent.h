#pragma once

#include "ktgcobject.h"
#include "ktobject.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tolmar {

class SqlConnection;
class TSqlQuery;
class TSqlTable;

// Base of the non-visual data modules: the operations every module answers (abstract here), and
// a list of objects the module owns and frees, in registration order, when it is destroyed.
//
// Creation runs in two steps, as the modules' creation handlers did: the constructor builds the
// parts, DataModuleCreate() is the base creation handler (log lines, connection). A module with a
// creation handler of its own calls its own instead.
class TKTDataModuleParent : public QObject, public KTObject
{
    Q_OBJECT
public:
    explicit TKTDataModuleParent(QObject *parent = nullptr);
    ~TKTDataModuleParent() override;

    QString className() const override { return QStringLiteral("TKTDataModuleParent"); }

    // The base creation handler.
    virtual void DataModuleCreate();

    // Rows affected; 0 here.
    virtual int ExecSQL(const QString &sql);
    // Connects the module's data; here only a log line.
    virtual void ConnectWithSession();
    // Stored schema version of a named part; 0 here.
    virtual int GetDDLVersion(const QString &id);
    virtual void SetDDLVersion(const QString &id, int version);
    // A new open query that the caller owns; none here.
    virtual std::unique_ptr<TSqlQuery> OpenQuery(const QString &sql);
    // False here.
    virtual bool CheckSQL(const QString &sql);

    // Takes ownership; the object is freed with the module (a failure freeing it is swallowed).
    template <typename T>
    T *AddOwned(std::unique_ptr<T> object)
    {
        return m_owned.Add(std::move(object));
    }
    std::size_t OwnedCount() const { return m_owned.OwnedCount(); }

protected:
    // Frees the owned objects now (derived modules call it before their own parts go).
    void FreeOwned() { m_owned.FreeAll(); }

private:
    TKTGCObject m_owned;
};

// A data module on one database connection: the shared scratch query xQuery, the schema-version
// table _SYSVER and the statement operations. The connection is the company's (or the control
// database's) and outlives the module; sessions, lock settings and remote servers have no
// counterpart on a local database, so there is nothing to configure here.
//
// The class name stays as the program's logs have always shown it.
class TKTDBISAMDataModuleParent : public TKTDataModuleParent
{
    Q_OBJECT
public:
    explicit TKTDBISAMDataModuleParent(SqlConnection &db, QObject *parent = nullptr);
    ~TKTDBISAMDataModuleParent() override;

    QString className() const override { return QStringLiteral("TKTDBISAMDataModuleParent"); }

    SqlConnection &DB() const { return m_db; }
    TSqlQuery &xQuery() const { return *m_xQuery; }
    // The table "_SYSVER" (ID, Version, updated); created when a version is first read or written.
    TSqlTable &SYSVER() const { return *m_sysver; }

    void DataModuleCreate() override;

    // Closes xQuery, gives it the statement and runs it; database errors pass on.
    int ExecSQL(const QString &sql) override;
    void ConnectWithSession() override;
    int GetDDLVersion(const QString &id) override;
    void SetDDLVersion(const QString &id, int version) override;
    std::unique_ptr<TSqlQuery> OpenQuery(const QString &sql) override;
    // Opens the statement on xQuery. Answers FALSE WHEN IT OPENED and TRUE WHEN IT FAILED (the
    // error is swallowed): callers test "if (OpenXQuery(...))" for the failure, so the answer
    // must keep this sense.
    virtual bool OpenXQuery(const QString &sql);

private:
    void OpenSysVer();

    SqlConnection &m_db;
    std::unique_ptr<TSqlQuery> m_xQuery;
    std::unique_ptr<TSqlTable> m_sysver;
};

} // namespace tolmar
