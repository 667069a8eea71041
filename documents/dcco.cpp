/*
 * Keeps account balances in step with their movements. Select fixes one account in m_parent,
 * m_type and m_currency, and the later steps address it through AccountParams. AddMovement inserts
 * a row, applies it to the balance and, when it is back-dated, lets RecalcFollowing correct the
 * running balances after it; Recalc rebuilds everything from the movements instead. AddToBalance
 * starts from a remembered balance row as long as that is still current. The table objects are
 * narrowed to the selection and need a refresh after writes made by SQL. LedgerAccountServices
 * forwards requests to the same ledger and so moves the same selection.
 */
#include "dcco.h"

#include "td.h"

#include "ktlog2.h"
#include "ktnumbers.h"
#include "sqlconnection.h"
#include "sqltable.h"

namespace tolmar {

namespace {

// Callers read these columns by position, so their order must not change. The text ends inside the
// WHERE clause so that a further condition or an ORDER BY can be appended.
const char *const kSelectMovements =
    "SELECT _key, DT, DT_VALOR, DEBITO, CREDITO, SALDO FROM CCO WHERE PARENT=? AND TIPO=? AND MOE=?";

} // namespace

TDCCO::TDCCO(SqlConnection &db, LedgerClock clock, RoundFn round, QObject *parent)
    : QObject(parent),
      m_db(db),
      m_clock(std::move(clock)),
      m_round(round ? std::move(round) : RoundFn([](Currency c) { return RoundMoney(c); })),
      m_cco(std::make_unique<TSqlTable>(db, QStringLiteral("CCO"))),
      m_ccosal(std::make_unique<TSqlTable>(db, QStringLiteral("CCOSAL"))),
      m_ccocat(std::make_unique<TSqlTable>(db, QStringLiteral("CCOCAT"))),
      m_query(std::make_unique<TSqlQuery>(db))
{
    // Each table's default order is its key (CCO: PARENT, TIPO, MOE, DT, _key), so the key range
    // below holds the selected account's rows in key order.
    RestrictTables();
    m_cco->Open();
    m_ccosal->Open();
    m_ccocat->Open();
    LoadAccountTypes();
}

TDCCO::~TDCCO() = default;

// --- Selection ---------------------------------------------------------------------------------

void TDCCO::Select(const QString &parent, const QString &type, const QString &currency)
{
    // Checked before any member changes, so a refused call leaves the earlier selection in place.
    if (type.isEmpty())
        throw EDCCOError(QStringLiteral("Tipo de conta corrente inválido"));
    m_parent = parent;
    m_type = type;
    m_currency = currency;
    // The remembered balance does not record which account it belongs to, so it must be dropped
    // whenever the selection changes.
    m_knownBalance.known = false;
    // The balance itself is read here, not only its presence: a movement posted next needs it.
    const QList<QVariantList> rows = m_db.Select(
        QStringLiteral("SELECT SALDO, CATIVO FROM CCOSAL WHERE PARENT=? AND TIPO=? AND MOE=?"), AccountParams());
    if (rows.isEmpty()) {
        m_db.Run(QStringLiteral("INSERT INTO CCOSAL (PARENT, TIPO, MOE, SALDO, CATIVO) VALUES (?, ?, ?, ?, ?)"),
                  AccountParams() << QVariant::fromValue(Currency()) << QVariant::fromValue(Currency()));
        LogObject(this, QStringLiteral("Select(") + parent + QLatin1Char(',') + type + QLatin1Char(',') + currency
                            + QStringLiteral(") - conta criada."));
        // Called after the insert, so that the CCOSAL write count it stores already includes that
        // write.
        RememberBalance({});
    } else {
        RememberBalance({CurrencyFromSql(rows.first().at(0)), CurrencyFromSql(rows.first().at(1))});
    }
    RestrictTables();
}

void TDCCO::ClearSelection()
{
    m_parent.clear();
    m_type.clear();
    m_currency.clear();
    m_knownBalance.known = false;
    RestrictTables();
}

void TDCCO::CheckSelected() const
{
    if (m_parent.isEmpty())
        throw EDCCOError(QStringLiteral("<DCCO> Não está seleccionada nenhuma conta."));
}

QVariantList TDCCO::AccountParams() const
{
    // The order matches the PARENT, TIPO, MOE placeholders of the statements; those with more
    // parameters add them before or after these three.
    return {m_parent, m_type, m_currency};
}

void TDCCO::RestrictTables()
{
    // With no account selected the tables show nothing: no account has a NULL parent.
    const QVariantList key = HasSelection() ? AccountParams() : QVariantList{QVariant(), QVariant(), QVariant()};
    // The same key at both ends keeps exactly one account. For CCO the three values are only the
    // start of its key, so all the account's movements fall within the range.
    m_cco->SetRange(key, key);
    m_ccosal->SetRange(key, key);
    m_ccocat->SetRange(key, key);
}

void TDCCO::RefreshTables()
{
    m_cco->Refresh();
    m_ccosal->Refresh();
    m_ccocat->Refresh();
}

void TDCCO::Atomically(const std::function<void()> &writes)
{
    SqlTransaction transaction(m_db);
    writes();
    // Reached only if the writes did not throw; a failure leaves the transaction uncommitted.
    transaction.Commit();
}

// --- Movements ---------------------------------------------------------------------------------

QList<TDCCO::Movement> TDCCO::Movements(const QString &condition, const QVariantList &extra)
{
    QList<Movement> out;
    // Extra parameters are bound after the account's three, matching a condition appended at the
    // end. The order by date and then key is the order in which running balances accumulate.
    const QString sql = QLatin1String(kSelectMovements) + condition + QStringLiteral(" ORDER BY DT, _key");
    for (const QVariantList &row : m_db.Select(sql, AccountParams() + extra)) {
        Movement m;
        m.key = row.at(0).toLongLong();
        m.date = DateFromSql(row.at(1));
        m.valueDate = DateFromSql(row.at(2));
        m.debit = CurrencyFromSql(row.at(3));
        m.credit = CurrencyFromSql(row.at(4));
        m.saldo = CurrencyFromSql(row.at(5));
        out << m;
    }
    return out;
}

TDCCO::Movement TDCCO::MovementByKey(qint64 key)
{
    // The search stays within the selected account, so the key of another account's movement
    // counts as missing.
    const QList<Movement> found = Movements(QStringLiteral(" AND _key=?"), {key});
    if (found.isEmpty())
        throw EDCCOError(QStringLiteral("<DCCO> Movimento inexistente: ") + QString::number(key));
    return found.first();
}

void TDCCO::AddMovement(const QString &description, const QString &link, const QDate &date,
                        const QDate &valueDate, Currency debit, Currency credit)
{
    CheckSelected();
    // A value date that is invalid or earlier than the movement falls back to the movement's date:
    // for a movement of 10 March, 5 March becomes 10 March, while 20 March is kept.
    const QDate dtValor = (valueDate.isValid() && valueDate > date) ? valueDate : date;
    // Rounded before anything is computed, so that the stored amounts, the running balance and the
    // account balance all add up from the same figures.
    debit = m_round(debit);
    credit = m_round(credit);

    qint64 key = 0;
    const auto writes = [&] {
        // Read before any write: a missing balance row refuses the movement with nothing written.
        ReadBalance();
        Currency previous;
        bool backDated = false;
        const QList<QVariantList> last = m_db.Select(
            QLatin1String(kSelectMovements) + QStringLiteral(" ORDER BY DT DESC, _key DESC LIMIT 1"), AccountParams());
        if (!last.isEmpty()) {
            previous = CurrencyFromSql(last.first().at(5));
            // Only a strictly earlier date counts as back-dated. A movement on the same day as the
            // last one sorts after it by its higher key, so its running balance is already right.
            backDated = date < DateFromSql(last.first().at(1));
        }
        Movement m;
        m.date = date;
        m.valueDate = dtValor;
        m.debit = debit;
        m.credit = credit;
        // Right when the movement is the latest; for a back-dated one it is provisional and
        // RecalcFollowing replaces it below.
        m.saldo = previous + debit - credit;
        m_db.Run(
            QStringLiteral("INSERT INTO CCO (PARENT, TIPO, MOE, LINK, DT, DT_VALOR, DESCR, DEBITO, CREDITO, SALDO, "
                           "DT_INSERT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            AccountParams() << link << date << dtValor << description << QVariant::fromValue(debit)
                            << QVariant::fromValue(credit) << QVariant::fromValue(m.saldo) << m_clock.now());
        // Must be read straight after the insert, because ApplyMovement may insert a CCOCAT row
        // and change the last row id.
        key = m.key = m_db.LastInsertRowId();
        // The movement just written, as bound: reading it back would give the same values.
        ApplyMovement(m);
        if (backDated)
            RecalcFollowing(key);
    };
    Atomically(writes);
    // Outside the transaction, so the tables show committed rows, or the caller's pending ones
    // when it has a transaction open.
    RefreshTables();
    m_cco->Locate(QStringLiteral("_key"), key);  // the new movement is the current row
}

void TDCCO::RememberBalance(const BalanceRow &row)
{
    // Outside a transaction another program may change the row at any moment.
    m_knownBalance.known = m_db.InTransaction();
    // These two stamps let ReadBalance detect a later transaction, or a CCOSAL write made since,
    // and read the row again.
    m_knownBalance.transaction = m_db.TransactionSerial();
    m_knownBalance.writes = m_db.WriteCount(QStringLiteral("CCOSAL"));
    m_knownBalance.row = row;
}

TDCCO::BalanceRow TDCCO::ReadBalance()
{
    const KnownBalance &k = m_knownBalance;
    if (k.known && m_db.InTransaction() && k.transaction == m_db.TransactionSerial()
        && k.writes == m_db.WriteCount(QStringLiteral("CCOSAL")))
        return k.row;
    const QList<QVariantList> rows = m_db.Select(
        QStringLiteral("SELECT SALDO, CATIVO FROM CCOSAL WHERE PARENT=? AND TIPO=? AND MOE=?"), AccountParams());
    if (rows.isEmpty())
        throw EDCCOError(QStringLiteral("<DCCO> A conta ") + m_type + QLatin1Char('|') + m_currency + QStringLiteral(" de ")
                         + m_parent + QStringLiteral(" não existe."));
    const BalanceRow row{CurrencyFromSql(rows.first().at(0)), CurrencyFromSql(rows.first().at(1))};
    RememberBalance(row);
    return row;
}

void TDCCO::AddToBalance(Currency saldoDelta, Currency heldDelta)
{
    // The update stores absolute totals and not increments, so it must start from the current row;
    // a stale one would wipe out another change.
    const BalanceRow current = ReadBalance();
    const BalanceRow next{current.saldo + saldoDelta, current.held + heldDelta};
    m_db.Run(QStringLiteral("UPDATE CCOSAL SET SALDO=?, CATIVO=? WHERE PARENT=? AND TIPO=? AND MOE=?"),
              QVariantList{QVariant::fromValue(next.saldo), QVariant::fromValue(next.held)} + AccountParams());
    // After the update, since this write itself raises the CCOSAL count and would make an earlier
    // stamp stale.
    RememberBalance(next);
}

void TDCCO::ApplyToBalance(qint64 movementKey)
{
    CheckSelected();
    // Adds the amounts again on every call, so it must not be used for a movement that AddMovement
    // has already applied.
    ApplyMovement(MovementByKey(movementKey));
}

void TDCCO::ApplyMovement(const Movement &m)
{
    const Currency amount = m.debit - m.credit;
    Currency held;
    // A value date of today is not held. A debit of 200.00 valued tomorrow raises both SALDO and
    // CATIVO by 200.00 and leaves a CCOCAT row; CheckCativos later takes the 200.00 off CATIVO
    // alone.
    if (m.valueDate > m_clock.today()) {
        held = amount;
        m_db.Run(QStringLiteral("INSERT INTO CCOCAT (PARENT, TIPO, MOE, _key, DT_VALOR, CATIVO) VALUES (?, ?, ?, ?, ?, ?)"),
                  AccountParams() << m.key << m.valueDate << QVariant::fromValue(held));
    }
    AddToBalance(amount, held);
}

void TDCCO::RecalcFollowing(qint64 movementKey)
{
    CheckSelected();
    const Movement from = MovementByKey(movementKey);
    // The movement just before it in (DT, _key) order gives the starting balance.
    const QList<QVariantList> before = m_db.Select(
        QStringLiteral("SELECT SALDO FROM CCO WHERE PARENT=? AND TIPO=? AND MOE=? AND (DT<? OR (DT=? AND _key<?)) "
                       "ORDER BY DT DESC, _key DESC LIMIT 1"),
        AccountParams() << from.date << from.date << from.key);
    // With nothing before it, the movement starts from zero.
    Currency previous = before.isEmpty() ? Currency() : CurrencyFromSql(before.first().at(0));
    const QList<Movement> following =
        Movements(QStringLiteral(" AND (DT>? OR (DT=? AND _key>=?))"), {from.date, from.date, from.key});
    // Say 1 March has debit 100 (balance 100) and 10 March credit 40 (balance 60). A debit of 20
    // dated 5 March is first stored with 60 + 20 = 80. This loop starts from 100, sets the new row
    // to 120 and the one of 10 March to 80. The query's _key>=? includes the new movement itself,
    // so its provisional balance is corrected too.
    for (const Movement &m : following) {
        previous = previous + m.debit - m.credit;
        // Rows whose balance is already right are not written.
        if (previous != m.saldo)
            m_db.Run(QStringLiteral("UPDATE CCO SET SALDO=? WHERE _key=?"), {QVariant::fromValue(previous), m.key});
    }
}

void TDCCO::Recalc()
{
    CheckSelected();
    {
        SqlTransaction transaction(m_db);
        // Zeroed first because AddToBalance at the end adds to what is stored; without this the
        // old balance would be counted twice.
        m_db.Run(QStringLiteral("UPDATE CCOSAL SET SALDO=?, CATIVO=? WHERE PARENT=? AND TIPO=? AND MOE=?"),
                  QVariantList{QVariant::fromValue(Currency()), QVariant::fromValue(Currency())} + AccountParams());
        m_db.Run(QStringLiteral("DELETE FROM CCOCAT WHERE PARENT=? AND TIPO=? AND MOE=?"), AccountParams());
        Currency saldo;
        Currency held;
        // Taken once, so that a change of day during the loop cannot split the movements between
        // two dates.
        const QDate today = m_clock.today();
        for (const Movement &m : Movements()) {
            const Currency amount = m.debit - m.credit;
            saldo += amount;
            if (m.valueDate > today) {
                held += amount;
                m_db.Run(QStringLiteral("INSERT INTO CCOCAT (PARENT, TIPO, MOE, _key, DT_VALOR, CATIVO) "
                                         "VALUES (?, ?, ?, ?, ?, ?)"),
                          AccountParams() << m.key << m.valueDate << QVariant::fromValue(amount));
            }
            if (saldo != m.saldo)
                m_db.Run(QStringLiteral("UPDATE CCO SET SALDO=? WHERE _key=?"), {QVariant::fromValue(saldo), m.key});
        }
        // The zeroing update raised the CCOSAL write count, so this reads the zeros back instead
        // of using a remembered balance. If the account has no balance row it throws before the
        // commit.
        AddToBalance(saldo, held);
        transaction.Commit();
    }
    RefreshTables();
}

void TDCCO::RecalcAll(const QString &parent)
{
    // Each account is recalculated in its own transaction, so a failure leaves the earlier ones
    // done unless the caller has one open. The last account stays selected afterwards, not the one
    // selected before.
    const QString accounts = AccountsOf(parent);
    for (const QString &key : accounts.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString type = AccountType(key);
        const QString currency = AccountCurrency(key);
        LogObject(this, QStringLiteral("recalc ") + parent + QLatin1Char(',') + type + QLatin1Char(',') + currency);
        Select(parent, type, currency);
        Recalc();
    }
}

void TDCCO::CheckCativos()
{
    LogMain(QStringLiteral("DCCO: CheckCativos:..."));
    // The due rows are read in full before the loop deletes them. The test includes today, the
    // exact opposite of the later-than-today test that holds an amount.
    const QList<QVariantList> due = m_db.Select(
        QStringLiteral("SELECT PARENT, TIPO, MOE, _key, CATIVO FROM CCOCAT WHERE DT_VALOR<=? ORDER BY _key"),
        {m_clock.today()});
    LogMain(QStringLiteral("  ") + QString::number(due.size()) + QStringLiteral(" cativo(s) a considerar."));
    Atomically([&] {
        for (const QVariantList &row : due) {
            // AddToBalance works on the selected account, so the selection follows each row and
            // ends on the last one handled.
            Select(row.at(0).toString(), row.at(1).toString(), row.at(2).toString());
            // Only the held part falls; SALDO has included the amount since the movement was
            // posted.
            AddToBalance(Currency(), -CurrencyFromSql(row.at(4)));
            // The key alone is enough, as it is the row key of the movement in CCO, which is
            // unique across accounts.
            m_db.Run(QStringLiteral("DELETE FROM CCOCAT WHERE _key=?"), {row.at(3)});
        }
    });
    RefreshTables();
    LogMain(QStringLiteral("DCCO: CheckCativos: OK"));
}

bool TDCCO::DeleteIfEmpty()
{
    if (!HasSelection())
        return false;
    // One row from either table is enough to keep the account. The parameters are given twice
    // because each half of the union has its own placeholders.
    const QVariant used = m_db.SelectValue(
        QStringLiteral("SELECT 1 FROM CCO WHERE PARENT=? AND TIPO=? AND MOE=? "
                       "UNION ALL SELECT 1 FROM CCOCAT WHERE PARENT=? AND TIPO=? AND MOE=? LIMIT 1"),
        AccountParams() + AccountParams());
    if (used.isValid())
        return false;
    // Must run before ClearSelection, which empties the values that AccountParams binds here.
    m_db.Run(QStringLiteral("DELETE FROM CCOSAL WHERE PARENT=? AND TIPO=? AND MOE=?"), AccountParams());
    // The account is gone: a movement must not be posted on it before it is selected (and created) again.
    ClearSelection();
    return true;
}

// --- Accounts ----------------------------------------------------------------------------------

QString TDCCO::AccountsOf(const QString &parent)
{
    QStringList keys;
    for (const QVariantList &row :
         m_db.Select(QStringLiteral("SELECT TIPO, MOE FROM CCOSAL WHERE PARENT=? ORDER BY TIPO, MOE"), {parent})) {
        const QString type = row.at(0).toString();
        // Accounts with an empty type are left out; Select would refuse them and stop RecalcAll.
        if (!type.isEmpty())
            keys << type + QLatin1Char('|') + row.at(1).toString();
    }
    return keys.join(QLatin1Char(','));
}

QString TDCCO::AccountType(const QString &accountKey)
{
    const qsizetype bar = accountKey.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : accountKey.left(bar);
}

QString TDCCO::AccountCurrency(const QString &accountKey)
{
    // In "CL|EUR" the bar is at 2, so three characters are taken from position 3. Without a bar
    // indexOf gives -1 and the first three characters come back, whereas AccountType gives an
    // empty string.
    return accountKey.mid(accountKey.indexOf(QLatin1Char('|')) + 1, 3);
}

QString TDCCO::AccountTypeName(const QString &type) const
{
    // The comparison is exact and the first match wins; an unknown code gives an empty name.
    for (const auto &[code, name] : m_accountTypes)
        if (code == type)
            return name;
    return QString();
}

void TDCCO::LoadAccountTypes()
{
    // The names are a copy taken at construction, so changes to ENTROL show only after another
    // call.
    m_accountTypes.clear();
    for (const QVariantList &row : m_db.Select(QStringLiteral("SELECT SERIE, NOME FROM ENTROL")))
        m_accountTypes << qMakePair(row.at(0).toString(), row.at(1).toString().trimmed());
}

// --- The module's query ------------------------------------------------------------------------

TSqlQuery &TDCCO::OpenSQL(const QString &sql, const QVariantList &params)
{
    // The module has a single query, so the reference returned by an earlier call shows the new
    // result from here on.
    m_query->Close();
    m_query->SetSQL(sql, params);
    m_query->Open();
    return *m_query;
}

void TDCCO::ExecSQL(const QString &sql, const QVariantList &params)
{
    m_query->Close();
    m_query->SetSQL(sql, params);
    m_query->ExecSQL();
}

QList<TDAccountServices::Account> LedgerAccountServices::AccountsOf(const QString &entity)
{
    QList<Account> list;
    const QString keys = m_accounts.AccountsOf(entity);
    // Splits the ledger's joined string back into accounts; a parent without accounts gives an
    // empty list.
    for (const QString &key : keys.split(QLatin1Char(','), Qt::SkipEmptyParts))
        list << Account{TDCCO::AccountType(key), TDCCO::AccountCurrency(key)};
    return list;
}

void LedgerAccountServices::DeleteIfEmpty(const QString &entity, const QString &type, const QString &currency)
{
    // Select creates a missing balance row, which the next call then removes if nothing uses the
    // account. If the account is in use, it stays selected.
    m_accounts.Select(entity, type, currency);
    m_accounts.DeleteIfEmpty();
}

void LedgerAccountServices::Select(const QString &entity, const QString &type, const QString &currency)
{
    m_accounts.Select(entity, type, currency);
}

TDAccountServices::Balance LedgerAccountServices::SelectedBalance(const QString &entity, const QString &type,
                                                                  const QString &currency)
{
    // Changes the ledger's selection as well as reading it. Select also ensures that the row
    // exists, so a new account reads as zero.
    m_accounts.Select(entity, type, currency);
    TSqlTable &row = m_accounts.CCOSAL();
    return {row.FieldByName(QStringLiteral("SALDO"))->AsCurrency(), row.FieldByName(QStringLiteral("CATIVO"))->AsCurrency()};
}

QString LedgerAccountServices::AccountTypeName(const QString &type)
{
    return m_accounts.AccountTypeName(type);
}

} // namespace tolmar
