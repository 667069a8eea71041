#pragma once

#include "ktexception.h"
#include "ktobject.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tolmar {

class SqlConnection;

// The schema resource cannot be found.
TOLMAR_DECLARE_EXCEPTION(EResourceNotFound, Exception)
// The schema resource cannot be read, a step is missing or failed, or the version file cannot be
// written.
TOLMAR_DECLARE_EXCEPTION(EDDLUpdateError, Exception)

// Creates and upgrades a database's schema from a numbered list of SQL steps shipped as a
// resource (":/DDL/<name>.xml").
//
// The last step applied is recorded inside the database (its user_version), in the same
// transaction as the step, so a kill at any moment leaves a step either whole and recorded or
// absent, and an interrupted upgrade resumes at the first step not recorded. The folder's
// "dbver.ini" is written after each commit for whoever reads it; it follows the database and never
// leads it. A database without a version inside (written before versions were kept there) takes
// the file's once.
//
// The whole upgrade runs under an exclusive lock on a file beside the database, so two programs
// starting together never run a step twice: the second waits and then finds the work done.
class TDDLUpdater : public KTObject
{
public:
    // Moments of an upgrade where a test stops it (as a kill would) or holds it (as a slow program).
    enum class FaultPoint {
        WaitingForLock,  // another program holds the upgrade lock; about to wait for it
        StepCommitted,   // a step and its version are committed; the version file is not written yet
    };
    using FaultHook = std::function<void(FaultPoint point, int version)>;
    // Test-only: the hook is called at each point and may throw or block. Returns the previous one.
    static FaultHook SetFaultHook(FaultHook hook);

    // One step of the list, in document order.
    struct Step
    {
        QString id;  // the attribute's text, compared as text with the step number
        QString descr;
        QString dialect;
        QString sql;
    };

    // Loads the resource ":/DDL/<resourceName>.xml"; a missing one throws EResourceNotFound.
    TDDLUpdater(SqlConnection &db, const QString &folder, const QString &resourceName);
    // The same from the document's bytes (tests, lists read from elsewhere).
    static std::unique_ptr<TDDLUpdater> FromXml(SqlConnection &db, const QString &folder, const QByteArray &xml);

    TDDLUpdater(const TDDLUpdater &) = delete;
    TDDLUpdater &operator=(const TDDLUpdater &) = delete;

    QString className() const override { return QStringLiteral("TDDLUpdater"); }

    // The text that replaces "*SECRET*" in the steps; kept in memory only.
    void SetSecret(const QString &secret) { m_secret = secret; }

    // Applies the missing steps in order, under the upgrade lock.
    void Update();

    // The steps the database has received: the version recorded inside it, or the version file's
    // for a database that has none inside yet.
    int CurrentVersion() const;
    // The version recorded inside the database; 0 when none is.
    int DatabaseVersion() const;
    // The "dbver" value of the version file read leniently; 0 when the file is missing.
    int ReadVersion() const;
    // Rewrites the version file, atomically, as the single line "dbver=<version>".
    void WriteVersion(int version);
    // The step's SQL with every "*SECRET*" replaced by the quoted secret; a missing step throws
    // "Cant find version <v> on the DDL spec".
    QString GetStepSQL(int version) const;
    // Runs the text (one or more statements) in one transaction of the connection.
    void ExecSQL(const QString &sql);

    SqlConnection &Database() const { return m_db; }
    const QString &VersionFile() const { return m_versionFile; }
    // The file whose lock is held during the whole upgrade ("dbver.lock" beside the version file).
    const QString &LockFile() const { return m_lockFile; }
    // The root's "maxversion" read leniently.
    int MaxVersion() const;
    const QList<Step> &Steps() const { return m_steps; }

private:
    struct FromBytesTag {};
    TDDLUpdater(SqlConnection &db, const QString &folder, const QByteArray &xml, FromBytesTag);

    void Parse(const QByteArray &xml);
    int AdoptFileVersion();
    void ApplyStep(int version, const QString &sql);
    void RecordStep(int version);
    void RecordDatabaseVersion(int version);

    SqlConnection &m_db;
    QString m_versionFile;
    QString m_lockFile;
    QString m_maxVersionText;
    QList<Step> m_steps;
    QString m_secret;
};

} // namespace tolmar
