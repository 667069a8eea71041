#pragma once

#include "ktexception.h"
#include "ktobject.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace tolmar {

class SqlConnection;

// The schema resource cannot be found.
TOLMAR_DECLARE_EXCEPTION(EResourceNotFound, Exception)
// The schema resource cannot be read, a step is missing or failed, or the version file cannot be
// written.
TOLMAR_DECLARE_EXCEPTION(EDDLUpdateError, Exception)

// Creates and upgrades a database's schema from a numbered list of SQL steps shipped as a
// resource (":/DDL/<name>.xml"). The folder's "dbver.ini" records the last step applied, so an
// interrupted upgrade resumes at the first step not recorded.
//
// Each step runs whole in one transaction of the connection: a failing step leaves nothing of
// itself behind and the recorded version at the step before it.
class TDDLUpdater : public KTObject
{
public:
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

    // Applies the missing steps in order.
    void Update();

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
    // The root's "maxversion" read leniently.
    int MaxVersion() const;
    const QList<Step> &Steps() const { return m_steps; }

private:
    struct FromBytesTag {};
    TDDLUpdater(SqlConnection &db, const QString &folder, const QByteArray &xml, FromBytesTag);

    void Parse(const QByteArray &xml);

    SqlConnection &m_db;
    QString m_versionFile;
    QString m_maxVersionText;
    QList<Step> m_steps;
    QString m_secret;
};

} // namespace tolmar
