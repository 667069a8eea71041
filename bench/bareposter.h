#pragma once

#include "rawsqlite.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace tolmar {
class TKTSigner;
}

namespace tolmar::bench {

// The least a posting can cost with the program's durability: the rows a posted invoice leaves in
// the company (the document itself, its account movement, held amount and balance, a stock movement
// and balance per line, the audit line, the client's role and the series the first time) written
// by statements prepared once, in one BEGIN IMMEDIATE ... COMMIT, with one RSA signature. What the
// program looks up each time (the draft, its client, its lines) is read; the number, the series and
// the previous signature are carried from one document to the next.
class BarePoster
{
public:
    // user and typeName are what the program writes for the logged-in user and for "FT".
    BarePoster(const QString &databasePath, const QString &user, const QString &typeName);
    ~BarePoster();

    sqlite3 *Handle() const { return m_db.Handle(); }
    // Posts the invoice draft `serie` as the program would at `now`.
    void Post(qint64 serie, const QDateTime &now);

private:
    void LoadSeries(int year);

    RawDatabase m_db;
    QString m_user;
    QString m_typeName;
    std::unique_ptr<TKTSigner> m_signer;

    int m_year = 0;
    qint64 m_series = 0;
    bool m_seriesStored = false;
    qint64 m_lastNumber = 0;
    QString m_previousSignature;

    RawStatement m_begin, m_commit, m_rollback;
    RawStatement m_draft, m_client, m_lines;
    RawStatement m_postDocument, m_addRole, m_addSeries;
    RawStatement m_accountBalance, m_accountMovement, m_heldAmount;
    RawStatement m_stockMovement, m_stockBalance, m_audit;
};

} // namespace tolmar::bench
