#pragma once

#include "currency.h"
#include "ktexception.h"
#include "ktobject.h"
#include "ledgerclock.h"
#include "tdservices.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace tolmar {

class SqlConnection;
class TSqlQuery;
class TSqlTable;

// A wrong call into the current-account ledger (no account selected, an empty account type).
TOLMAR_DECLARE_EXCEPTION(EDCCOError, Exception)

// The current-account ledger: for every account (parent, type, currency) of an entity, its dated
// movements with their running balance (CCO), its balance and held part (CCOSAL) and the amounts
// held until their value date (CCOCAT). Works on the open company's connection, so a caller's
// transaction (posting, cancelling) covers every write.
//
// Transactions: AddMovement and CheckCativos make several dependent writes, so each runs as one
// transaction of its own, a savepoint when the caller has one open (the caller's rollback still
// undoes them). Recalc has its own transaction. Nothing else opens one.
class TDCCO : public QObject, public KTObject
{
    Q_OBJECT
public:
    // Money rounding of movement amounts; cents, half away from zero, unless a caller says otherwise.
    using RoundFn = std::function<Currency(Currency)>;

    explicit TDCCO(SqlConnection &db, LedgerClock clock = {}, RoundFn round = {}, QObject *parent = nullptr);
    ~TDCCO() override;

    QString className() const override { return QStringLiteral("TDCCO"); }

    // --- Account selection -----------------------------------------------------------------
    // Selects the account and creates its balance row when missing.
    void Select(const QString &parent, const QString &type, const QString &currency);
    void ClearSelection();
    bool HasSelection() const { return !m_parent.isEmpty(); }
    QString SelectedParent() const { return m_parent; }
    QString SelectedType() const { return m_type; }
    QString SelectedCurrency() const { return m_currency; }

    // --- Movements and balances of the selected account ------------------------------------
    void AddMovement(const QString &description, const QString &link, const QDate &date, const QDate &valueDate,
                     Currency debit, Currency credit);
    // Rebuilds the balance, the held rows and every running balance from the movements.
    void Recalc();
    void RecalcAll(const QString &parent);
    // Releases every held amount whose value date has come, in all accounts.
    void CheckCativos();
    // Deletes the selected account's balance row when it has neither movements nor held rows
    // (the selection is then cleared); false, and nothing deleted, otherwise.
    bool DeleteIfEmpty();

    // The internal steps of AddMovement and Recalc, on the movement with that row key.
    void ApplyToBalance(qint64 movementKey);
    void RecalcFollowing(qint64 movementKey);

    // --- Accounts and their types ----------------------------------------------------------
    // "CL|EUR,FO|EUR": the account keys of the parent's accounts.
    QString AccountsOf(const QString &parent);
    static QString AccountType(const QString &accountKey);
    static QString AccountCurrency(const QString &accountKey);
    QString AccountTypeName(const QString &type) const;
    void LoadAccountTypes();

    // --- The module's query ----------------------------------------------------------------
    TSqlQuery &OpenSQL(const QString &sql, const QVariantList &params = {});
    void ExecSQL(const QString &sql, const QVariantList &params = {});

    // The selected account's rows, in key order (movements by date and key).
    TSqlTable &CCO() const { return *m_cco; }
    TSqlTable &CCOSAL() const { return *m_ccosal; }
    TSqlTable &CCOCAT() const { return *m_ccocat; }
    TSqlQuery &Query() const { return *m_query; }
    SqlConnection &Connection() const { return m_db; }

private:
    struct Movement
    {
        qint64 key = 0;
        QDate date;
        QDate valueDate;
        Currency debit;
        Currency credit;
        Currency saldo;
    };

    void CheckSelected() const;
    QVariantList AccountParams() const;
    QList<Movement> Movements(const QString &condition = QString(), const QVariantList &extra = {});
    Movement MovementByKey(qint64 key);
    void AddToBalance(Currency saldoDelta, Currency heldDelta);
    // The selected account's balance row; "does not exist" when it is missing.
    struct BalanceRow
    {
        Currency saldo;
        Currency held;
    };
    BalanceRow ReadBalance();
    void RememberBalance(const BalanceRow &row);
    // The balance (and the held amount, for a value date to come) moved by one movement.
    void ApplyMovement(const Movement &m);
    void RefreshTables();
    void RestrictTables();
    // Runs the writes as one transaction (a savepoint inside the caller's).
    void Atomically(const std::function<void()> &writes);

    SqlConnection &m_db;
    LedgerClock m_clock;
    RoundFn m_round;
    QString m_parent;
    QString m_type;
    QString m_currency;
    QList<QPair<QString, QString>> m_accountTypes;  // role code = role name, in ENTROL order
    std::unique_ptr<TSqlTable> m_cco;
    std::unique_ptr<TSqlTable> m_ccosal;
    std::unique_ptr<TSqlTable> m_ccocat;
    std::unique_ptr<TSqlQuery> m_query;
    // The selected account's balance row as last read or written inside a transaction; valid while
    // the transaction and this connection's CCOSAL writes are those it was taken under.
    struct KnownBalance
    {
        bool known = false;
        quint64 transaction = 0;
        quint64 writes = 0;
        BalanceRow row;
    };
    KnownBalance m_knownBalance;
};

// The account operations an entity's roles need (selecting, listing and removing empty
// accounts), as the main data module asks for them, answered by the ledger.
class LedgerAccountServices : public TDAccountServices
{
public:
    explicit LedgerAccountServices(TDCCO &accounts) : m_accounts(accounts) {}
    QList<Account> AccountsOf(const QString &entity) override;
    void DeleteIfEmpty(const QString &entity, const QString &type, const QString &currency) override;
    void Select(const QString &entity, const QString &type, const QString &currency) override;
    Balance SelectedBalance(const QString &entity, const QString &type, const QString &currency) override;
    QString AccountTypeName(const QString &type) override;

private:
    TDCCO &m_accounts;
};

} // namespace tolmar
