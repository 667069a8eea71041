#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

namespace tolmar {

class KTObject;
class SqlConnection;
class TKTConfig;

// The numbers and series of posted documents: the next number of a document's series (refusing a
// date that would break the series' order) and the series number a type and key map to, with the
// series already found remembered for the program's life. Writes FACSERIE by bound statements on
// the company connection, so the caller's transaction covers the new rows.
class DocumentNumbering
{
public:
    // logAs: the module whose log lines these are; companyFolder holds docnum.ini.
    DocumentNumbering(SqlConnection &db, TKTConfig &settings, QString companyFolder, std::function<QDateTime()> now,
                      const KTObject *logAs);

    // The number for a document being posted, or -1 (after a message) when its date would break
    // the series' order; suffix receives the series suffix.
    int NextNumber(const QString &type, const QString &origin, QString &suffix, const QDate &date, bool cashVat,
                   int templateId);
    // The series number of the type and key, created when missing (created then tells so).
    int Series(const QString &type, const QString &suffix, int templateId, bool cashVat, int year,
               bool *created = nullptr);
    // The suffix setting of an origin ("0" means none).
    QString SuffixFor(const QString &origin) const;

    // "type-key-year" -> series number, as found or made.
    const QMap<QString, int> &Cache() const { return m_cache; }
    // A rollback of these tables may have taken new FACSERIE rows with it: the cache must not keep
    // numbers that no row holds any more. A rollback that wrote nothing leaves it as it is.
    void RolledBack(const QSet<QString> &tables);

private:
    SqlConnection &m_db;
    TKTConfig &m_settings;
    QString m_folder;
    std::function<QDateTime()> m_now;
    const KTObject *m_logAs;
    QMap<QString, int> m_cache;
};

} // namespace tolmar
