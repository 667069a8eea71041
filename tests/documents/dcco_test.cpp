/*
 * Drives the current-account module TDCCO against a database and checks its results mostly by
 * reading the tables with SQL instead of asking the module. An account is a parent, a type and a
 * currency; Select must come before AddMovement, which writes to whatever account was selected
 * last. Movements live in CCO with a running SALDO, the account's balance and held total in
 * CCOSAL, and amounts whose value date is still ahead in CCOCAT. Which amounts count as held
 * depends on the fixture's clock, so tests move `now` to make value dates fall due. Later tests
 * use SQLite triggers to make one chosen write fail and check that nothing is half done.
 */
#include "dcco.h"

#include "ledgerfixture.h"
#include "sqltable.h"

#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Amounts are given as text, so a value such as 12.345 reaches the rounding under test as exact
// decimal digits and not as a binary double.
Currency M(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

QDate D(int y, int m, int d)
{
    return QDate(y, m, d);
}

// Dates are kept as strings and compared with ISO text such as 2024-03-05; only the amount is
// converted.
struct Row
{
    qint64 key;
    QString date;
    QString valueDate;
    Currency saldo;
};

class LedgerTest : public CompanyLedgerTest
{
protected:
    // The base fixture is set up before the module, which is built on Db() and Clock(), and
    // TearDown runs the other way round, so the module never outlives what the base takes down.
    void SetUp() override
    {
        CompanyLedgerTest::SetUp();
        cco = std::make_unique<TDCCO>(Db(), Clock());
    }
    void TearDown() override
    {
        cco.reset();
        CompanyLedgerTest::TearDown();
    }

    // The account's movements in key order.
    QList<Row> Movements(const QString &parent = "ENT1", const QString &type = "CL", const QString &moe = "EUR")
    {
        QList<Row> out;
        // Rows come back by date and, within one day, by key. That is the order the running
        // balances are expected to follow, so a back-dated movement shows up among the rows of its
        // own day.
        for (const QVariantList &r : Db().Select("SELECT _key, DT, DT_VALOR, SALDO FROM CCO WHERE PARENT=? AND TIPO=? "
                                                 "AND MOE=? ORDER BY DT, _key",
                                                 {parent, type, moe}))
            out << Row{r.at(0).toLongLong(), r.at(1).toString(), r.at(2).toString(), CurrencyFromSql(r.at(3))};
        return out;
    }
    QList<Currency> Saldos(const QString &parent = "ENT1", const QString &type = "CL")
    {
        QList<Currency> out;
        for (const Row &r : Movements(parent, type))
            out << r.saldo;
        return out;
    }
    // The column name is spliced into the text because a placeholder can bind only a value. Pass
    // literals such as SALDO or CATIVO, nothing built at run time.
    Currency Balance(const char *column, const QString &parent = "ENT1", const QString &type = "CL")
    {
        return CurrencyFromSql(Db().SelectValue(QStringLiteral("SELECT %1 FROM CCOSAL WHERE PARENT=? AND TIPO=? AND MOE='EUR'")
                                                    .arg(QLatin1String(column)),
                                                {parent, type}));
    }
    // Recomputes the balance from debits minus credits, without using any stored SALDO, so it can
    // contradict the module's own arithmetic.
    Currency MovementSum(const QString &parent = "ENT1", const QString &type = "CL")
    {
        Currency sum;
        for (const QVariantList &r :
             Db().Select("SELECT DEBITO, CREDITO FROM CCO WHERE PARENT=? AND TIPO=? AND MOE='EUR'", {parent, type}))
            sum += CurrencyFromSql(r.at(0)) - CurrencyFromSql(r.at(1));
        return sum;
    }
    // Reads the held rows of all accounts together, with no filter by parent or type. Callers
    // index the columns as 0 key, 1 value date, 2 amount.
    QList<QVariantList> HeldRows()
    {
        return Db().Select("SELECT _key, DT_VALOR, CATIVO FROM CCOCAT ORDER BY _key");
    }
    int Count(const char *table)
    {
        return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
    }
    // Writes to the account selected last. An invalid QDate, the default, means that no value date
    // was given.
    void Add(const QDate &date, const char *debit, const char *credit, const QDate &valueDate = QDate())
    {
        cco->AddMovement("mov", QString(), date, valueDate, M(debit), M(credit));
    }

    std::unique_ptr<TDCCO> cco;
};

// --- Movements and running balances ------------------------------------------------------------

TEST_F(LedgerTest, MovementsCarryTheRunningBalanceAndTheAccountHoldsTheirSum)
{
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 3, 1), "100", "0");
    Add(D(2024, 3, 2), "0", "30.5");
    Add(D(2024, 3, 5), "12.345", "0");  // stored as 12.35
    cco->AddMovement("Factura FT 1", "FAC17", D(2024, 3, 6), QDate(), M("-0.004"), M("0.005"));  // 0.00, 0.01

    // Trace: 100; 100 - 30.5 = 69.5; 69.5 + 12.35 = 81.85; 81.85 + 0.00 - 0.01 = 81.84. Each side
    // is rounded to cents before it enters the balance.
    EXPECT_EQ(Saldos(), (QList<Currency>{M("100"), M("69.5"), M("81.85"), M("81.84")}));
    EXPECT_EQ(Balance("SALDO"), M("81.84"));
    // Holds only if the balance is moved by the same rounded amounts that are stored in the rows:
    // 100 - 30.5 + 12.35 - 0.01 = 81.84.
    EXPECT_EQ(Balance("SALDO"), MovementSum());
    EXPECT_EQ(Balance("CATIVO"), Currency());
    EXPECT_EQ(Count("CCOCAT"), 0);

    const QVariantList last = Db().Select("SELECT LINK, DESCR, DEBITO, CREDITO, DT_VALOR, DT_INSERT FROM CCO "
                                          "ORDER BY _key DESC LIMIT 1").first();
    EXPECT_EQ(last.at(0).toString(), "FAC17");
    EXPECT_EQ(last.at(1).toString(), "Factura FT 1");
    EXPECT_EQ(CurrencyFromSql(last.at(2)), Currency());
    EXPECT_EQ(CurrencyFromSql(last.at(3)), M("0.01"));
    EXPECT_EQ(last.at(4).toString(), "2024-03-06");
    // A fixed time can match only if the insertion stamp comes from the clock handed to the module
    // and not from the system.
    EXPECT_EQ(last.at(5).toString(), "2024-03-10 09:30:00");

    // The module's table shows the selected account and stands on the new movement.
    EXPECT_EQ(cco->CCO().RecordCount(), 4);
    EXPECT_EQ(cco->CCO().FieldByName("DESCR")->AsString(), "Factura FT 1");
}

TEST_F(LedgerTest, AccountsKeepTheirOwnBalances)
{
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 3, 1), "100", "0");
    cco->Select("ENT1", "FO", "EUR");
    Add(D(2024, 3, 1), "0", "40");
    cco->Select("ENT2", "CL", "EUR");
    Add(D(2024, 2, 1), "7", "0");
    // Coming back to the first account must pick up its own 100, giving 105, and not the 7 of the
    // account selected just before.
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 3, 2), "5", "0");

    EXPECT_EQ(Saldos("ENT1", "CL"), (QList<Currency>{M("100"), M("105")}));
    EXPECT_EQ(Saldos("ENT1", "FO"), (QList<Currency>{M("-40")}));
    EXPECT_EQ(Saldos("ENT2", "CL"), (QList<Currency>{M("7")}));
    EXPECT_EQ(Balance("SALDO", "ENT1", "FO"), M("-40"));
    // The module's tables follow the last selection: two movements and one balance row, although
    // four movements and three accounts exist.
    EXPECT_EQ(cco->CCO().RecordCount(), 2);
    EXPECT_EQ(cco->CCOSAL().RecordCount(), 1);
    EXPECT_EQ(cco->CCOSAL().FieldByName("SALDO")->AsCurrency(), M("105"));
}

TEST_F(LedgerTest, BackDatedMovementGoesInDateOrderAndTheFollowingBalancesAreRecomputed)
{
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 3, 1), "100", "0");
    Add(D(2024, 3, 20), "0", "10");
    Add(D(2024, 3, 25), "50", "0");
    Add(D(2024, 3, 15), "0", "40");  // back-dated
    Add(D(2024, 3, 1), "1", "0");    // back-dated onto the first day: after the first movement
    Add(D(2024, 3, 25), "2", "0");   // same day as the last: appended after it

    QStringList dates;
    for (const Row &r : Movements())
        dates << r.date.right(2);
    EXPECT_EQ(dates, (QStringList{"01", "01", "15", "20", "25", "25"}));
    // Trace in date order: 100, +1 = 101, -40 = 61, -10 = 51, +50 = 101, +2 = 103. Before the
    // back-dated entries the rows of the 20th and 25th stood at 90 and 140, so both had to be
    // rewritten.
    EXPECT_EQ(Saldos(), (QList<Currency>{M("100"), M("101"), M("61"), M("51"), M("101"), M("103")}));
    EXPECT_EQ(Balance("SALDO"), M("103"));
    EXPECT_EQ(Balance("SALDO"), MovementSum());
}

TEST_F(LedgerTest, AValueDateBeforeTheDateBecomesTheDate)
{
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 3, 5), "10", "0", D(2024, 3, 1));
    Add(D(2024, 3, 6), "10", "0");  // none given
    // The value date given, 1 March, lies before the movement's date of 5 March and is raised to
    // it; a missing one is filled with the movement's date.
    EXPECT_EQ(Movements().at(0).valueDate, "2024-03-05");
    EXPECT_EQ(Movements().at(1).valueDate, "2024-03-06");
}

// --- Held amounts ------------------------------------------------------------------------------

TEST_F(LedgerTest, AmountsWithAFutureValueDateAreHeldUntilThatDay)
{
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 3, 10), "100", "0", D(2024, 3, 11));  // tomorrow
    Add(D(2024, 3, 10), "0", "30", D(2024, 3, 12));   // a credit holds a negative amount
    Add(D(2024, 3, 10), "5", "0", D(2024, 3, 10));    // today: not held
    // The keys are taken now so that the held rows can be matched to their movements later.
    const QList<Row> moves = Movements();

    // The balance counts held amounts at once: 100 - 30 + 5 = 75. The held total covers only the
    // two future value dates: 100 - 30 = 70.
    EXPECT_EQ(Balance("SALDO"), M("75"));
    EXPECT_EQ(Balance("CATIVO"), M("70"));
    ASSERT_EQ(HeldRows().size(), 2);
    EXPECT_EQ(HeldRows().at(0).at(0).toLongLong(), moves.at(0).key);
    EXPECT_EQ(HeldRows().at(0).at(1).toString(), "2024-03-11");
    EXPECT_EQ(CurrencyFromSql(HeldRows().at(0).at(2)), M("100"));
    EXPECT_EQ(HeldRows().at(1).at(0).toLongLong(), moves.at(1).key);
    EXPECT_EQ(CurrencyFromSql(HeldRows().at(1).at(2)), M("-30"));

    cco->CheckCativos();  // still the 10th: nothing is due
    EXPECT_EQ(Balance("CATIVO"), M("70"));
    EXPECT_EQ(HeldRows().size(), 2);

    // The release has to work with no account selected, since it goes through the held rows and
    // not through the selection.
    cco->ClearSelection();
    now = now.addDays(1);
    cco->CheckCativos();
    // On the 11th the 100 is due, a value date equal to today being enough: 70 - 100 leaves -30,
    // the credit held until the 12th.
    EXPECT_EQ(Balance("CATIVO"), M("-30"));
    EXPECT_EQ(Balance("SALDO"), M("75"));  // the balance already held it
    ASSERT_EQ(HeldRows().size(), 1);
    EXPECT_EQ(HeldRows().at(0).at(0).toLongLong(), moves.at(1).key);

    now = now.addDays(5);  // a late start releases whatever has come due
    cco->CheckCativos();
    EXPECT_EQ(Balance("CATIVO"), Currency());
    EXPECT_TRUE(HeldRows().isEmpty());
    // Releasing touches only the held side; the running balances are the same as before.
    EXPECT_EQ(Saldos(), (QList<Currency>{M("100"), M("70"), M("75")}));

    const QStringList log = LogMessages();
    EXPECT_EQ(log.count("DCCO: CheckCativos:..."), 3);
    EXPECT_EQ(log.count("DCCO: CheckCativos: OK"), 3);
    // One line per run: the first run found nothing due, the second released the debit and the
    // third the credit.
    EXPECT_EQ(log.count("  0 cativo(s) a considerar."), 1);
    EXPECT_EQ(log.count("  1 cativo(s) a considerar."), 2);
}

TEST_F(LedgerTest, ReleaseCoversEveryAccount)
{
    for (const char *type : {"CL", "FO"}) {
        cco->Select("ENT1", type, "EUR");
        Add(D(2024, 3, 10), "20", "0", D(2024, 3, 15));
    }
    // At 08:00 on the value date itself both amounts are due, so the day decides and not the hour.
    // FO is the account still selected, yet CL has to be released as well.
    now = QDateTime(D(2024, 3, 15), QTime(8, 0));
    cco->CheckCativos();
    EXPECT_EQ(Balance("CATIVO", "ENT1", "CL"), Currency());
    EXPECT_EQ(Balance("CATIVO", "ENT1", "FO"), Currency());
    EXPECT_EQ(Count("CCOCAT"), 0);
}

// --- Account selection and removal ------------------------------------------------------------

TEST_F(LedgerTest, SelectingAMissingAccountCreatesIt)
{
    cco->Select("ENT9", "CL", "EUR");
    // The repeated call must find the row made by the first one: one row and one log line in
    // total.
    cco->Select("ENT9", "CL", "EUR");
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM CCOSAL WHERE PARENT='ENT9' AND TIPO='CL' AND MOE='EUR' "
                               "AND SALDO=0 AND CATIVO=0").toInt(), 1);
    EXPECT_EQ(LogMessages().count("Select(ENT9,CL,EUR) - conta criada."), 1);
    EXPECT_EQ(cco->CCOSAL().RecordCount(), 1);
}

TEST_F(LedgerTest, WrongCallsAreRefused)
{
    // A try block is used instead of EXPECT_THROW because the message text is checked too. FAIL()
    // is reached only if nothing was thrown, and it ends the test.
    try {
        cco->Select("ENT1", "", "EUR");
        FAIL() << "an empty type was accepted";
    } catch (const EDCCOError &e) {
        EXPECT_EQ(e.message(), "Tipo de conta corrente inválido");
    }
    EXPECT_EQ(Count("CCOSAL"), 0);
    try {
        // The refused Select above left no account selected, so this movement has nowhere to go
        // and must be rejected before anything is written.
        Add(D(2024, 3, 1), "1", "0");
        FAIL() << "a movement without an account was accepted";
    } catch (const EDCCOError &e) {
        EXPECT_EQ(e.message(), "<DCCO> Não está seleccionada nenhuma conta.");
    }
    EXPECT_EQ(Count("CCO"), 0);
}

TEST_F(LedgerTest, DeleteIfEmptyRemovesOnlyUnusedAccounts)
{
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 3, 1), "1", "0");
    EXPECT_FALSE(cco->DeleteIfEmpty());

    cco->Select("ENT1", "FO", "EUR");  // a held row with no movement left beside it still counts
    // Written by SQL because key 900 belongs to no movement, a state that AddMovement does not
    // produce. The account must still count as in use.
    Db().Exec("INSERT INTO CCOCAT (PARENT, TIPO, MOE, _key, DT_VALOR, CATIVO) VALUES ('ENT1','FO','EUR',900,'2024-04-01',5)");
    EXPECT_FALSE(cco->DeleteIfEmpty());

    cco->Select("ENT1", "BA", "EUR");
    // Select has just created this account, so it has neither movements nor held rows. Removing it
    // also drops the selection, which is why the second call below returns false.
    EXPECT_TRUE(cco->DeleteIfEmpty());
    EXPECT_FALSE(cco->HasSelection());
    EXPECT_FALSE(cco->DeleteIfEmpty());
    EXPECT_EQ(cco->AccountsOf("ENT1"), "CL|EUR,FO|EUR");
}

TEST_F(LedgerTest, AccountsOfListsTheParentsAccountKeys)
{
    EXPECT_EQ(cco->AccountsOf("ENT1"), "");
    cco->Select("ENT1", "FO", "EUR");
    cco->Select("ENT1", "CL", "USD");
    cco->Select("ENT1", "CL", "EUR");
    cco->Select("ENT2", "BA", "EUR");
    // Select refuses an empty type, so the row has to be inserted directly. The list must leave it
    // out, and it comes sorted by type and then currency, whatever the order of creation.
    Db().Exec("INSERT INTO CCOSAL (PARENT, TIPO, MOE, SALDO, CATIVO) VALUES ('ENT1', '', 'EUR', 0, 0)");
    EXPECT_EQ(cco->AccountsOf("ENT1"), "CL|EUR,CL|USD,FO|EUR");
}

TEST_F(LedgerTest, AccountKeysAndTypeNames)
{
    EXPECT_EQ(TDCCO::AccountType("CL|EUR"), "CL");
    EXPECT_EQ(TDCCO::AccountCurrency("CL|EUR"), "EUR");
    EXPECT_EQ(TDCCO::AccountType("XYZ|USDX"), "XYZ");
    // The currency is cut to three characters after the bar, so USDX gives USD.
    EXPECT_EQ(TDCCO::AccountCurrency("XYZ|USDX"), "USD");

    EXPECT_EQ(cco->AccountTypeName("CL"), "Cliente");
    EXPECT_EQ(cco->AccountTypeName("FO"), "Fornecedor");
    EXPECT_EQ(cco->AccountTypeName("ZZ"), "");
    Db().Exec("INSERT INTO ENTROL (NOME, SERIE, UDEF) VALUES ('Sócio', 'SO', 1)");
    // The type names are held in memory: a row added to ENTROL behind the module's back stays
    // unknown until LoadAccountTypes reads the table again.
    EXPECT_EQ(cco->AccountTypeName("SO"), "");
    cco->LoadAccountTypes();
    EXPECT_EQ(cco->AccountTypeName("SO"), "Sócio");
}

TEST_F(LedgerTest, TheModulesQueryRunsStatementsWithAndWithoutRows)
{
    cco->ExecSQL("INSERT INTO CCOSAL (PARENT, TIPO, MOE, SALDO, CATIVO) VALUES (?, 'CL', 'EUR', 12.5, 0)", {"ENT3"});
    TSqlQuery &q = cco->OpenSQL("SELECT PARENT, SALDO FROM CCOSAL WHERE PARENT=?", {"ENT3"});
    // An ASSERT, because the field reads below need a row to stand on.
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("PARENT")->AsString(), "ENT3");
    EXPECT_EQ(CurrencyFromSql(q.FieldByName("SALDO")->AsString()), M("12.5"));
}

// --- Recalculation -----------------------------------------------------------------------------

TEST_F(LedgerTest, RecalcRebuildsBalancesAndHeldRowsFromTheMovements)
{
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 3, 1), "100", "0", D(2024, 3, 5));   // held, value date passes below
    Add(D(2024, 3, 2), "0", "25", D(2024, 3, 20));   // held, still future
    Add(D(2024, 3, 3), "10", "0");
    const QList<Row> moves = Movements();
    // A damaged account: wrong running balances, balance and held rows.
    Db().Exec("UPDATE CCO SET SALDO=999");
    Db().Exec("UPDATE CCOSAL SET SALDO=1, CATIVO=2");
    Db().Exec("DELETE FROM CCOCAT");
    // Key 777 matches no movement, so a rebuild that only added missing held rows would leave it
    // behind and keep its 3 in the total.
    Db().Exec("INSERT INTO CCOCAT (PARENT, TIPO, MOE, _key, DT_VALOR, CATIVO) VALUES ('ENT1','CL','EUR',777,'2024-05-01',3)");

    // Recalc judges value dates by the clock at the time of the call. On 6 March the first
    // movement's 5 March has passed, while the second one's 20 March has not.
    now = QDateTime(D(2024, 3, 6), QTime(12, 0));
    cco->Recalc();
    // Rebuilt from debits and credits alone: 100, 100 - 25 = 75, 75 + 10 = 85. None of the damaged
    // figures may serve as a starting point.
    EXPECT_EQ(Saldos(), (QList<Currency>{M("100"), M("75"), M("85")}));
    EXPECT_EQ(Balance("SALDO"), M("85"));
    EXPECT_EQ(Balance("CATIVO"), M("-25"));
    ASSERT_EQ(HeldRows().size(), 1);
    EXPECT_EQ(HeldRows().at(0).at(0).toLongLong(), moves.at(1).key);
    EXPECT_EQ(CurrencyFromSql(HeldRows().at(0).at(2)), M("-25"));
    EXPECT_FALSE(Db().InTransaction());

    now = QDateTime(D(2024, 4, 1), QTime(12, 0));  // every value date passed: nothing held
    cco->Recalc();
    EXPECT_EQ(Balance("CATIVO"), Currency());
    EXPECT_EQ(Count("CCOCAT"), 0);
}

TEST_F(LedgerTest, RecalcAllRebuildsEveryAccountOfTheParent)
{
    for (const char *type : {"CL", "FO"}) {
        cco->Select("ENT1", type, "EUR");
        Add(D(2024, 3, 1), "10", "0");
        Add(D(2024, 3, 2), "5", "0");
    }
    cco->Select("ENT2", "CL", "EUR");
    Add(D(2024, 3, 1), "10", "0");
    Db().Exec("UPDATE CCO SET SALDO=0");
    Db().Exec("UPDATE CCOSAL SET SALDO=0");

    // ENT2 is the selected account here, so the parent passed in must decide which accounts are
    // rebuilt.
    cco->RecalcAll("ENT1");
    EXPECT_EQ(Saldos("ENT1", "CL"), (QList<Currency>{M("10"), M("15")}));
    EXPECT_EQ(Saldos("ENT1", "FO"), (QList<Currency>{M("10"), M("15")}));
    EXPECT_EQ(Balance("SALDO", "ENT1", "FO"), M("15"));
    // ENT2 was zeroed like the others; staying at zero shows that its damaged balance was not
    // recomputed.
    EXPECT_EQ(Balance("SALDO", "ENT2", "CL"), Currency());  // another parent is left alone
    EXPECT_TRUE(LogMessages().contains("recalc ENT1,FO,EUR"));
}

// --- Transactions ------------------------------------------------------------------------------

// A write that fails half-way through a movement leaves no part of it behind.
TEST_F(LedgerTest, AMovementIsUndoneWholeWhenALaterWriteFails)
{
    // One way of failing: a trigger that refuses a certain write, and the dates that make
    // AddMovement reach that write.
    struct Case
    {
        const char *trigger;
        QDate date;
        QDate valueDate;
    };
    // The triggers refuse in turn the update of the account balance, the insertion of a held row
    // and the rewriting of a running balance. The second needs a future value date, the third a
    // date before the existing 5 March row, so that this row must be recomputed.
    const Case cases[] = {
        {"CREATE TRIGGER refuse BEFORE UPDATE ON CCOSAL BEGIN SELECT RAISE(ABORT, 'refused'); END", D(2024, 3, 9), QDate()},
        {"CREATE TRIGGER refuse BEFORE INSERT ON CCOCAT BEGIN SELECT RAISE(ABORT, 'refused'); END", D(2024, 3, 9), D(2024, 4, 1)},
        {"CREATE TRIGGER refuse BEFORE UPDATE OF SALDO ON CCO BEGIN SELECT RAISE(ABORT, 'refused'); END", D(2024, 3, 1), QDate()},
    };
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 3, 5), "10", "0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger);
        Db().Exec(c.trigger);
        EXPECT_THROW(cco->AddMovement("x", QString(), c.date, c.valueDate, M("7"), Currency()), EDatabaseError);
        // The trigger goes before the next case, which creates another one under the same name.
        Db().Exec("DROP TRIGGER refuse");
        EXPECT_FALSE(Db().InTransaction());
        EXPECT_EQ(Count("CCO"), 1);
        EXPECT_EQ(Count("CCOCAT"), 0);
        EXPECT_EQ(Balance("SALDO"), M("10"));
        EXPECT_EQ(cco->CCO().RecordCount(), 1);
    }
}

TEST_F(LedgerTest, WritesInsideTheCallersTransactionFollowItsOutcome)
{
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 3, 1), "10", "0");

    Db().StartTransaction();
    cco->Select("ENT1", "FO", "EUR");  // a new account, created inside
    Add(D(2024, 3, 2), "20", "0", D(2024, 4, 1));
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 2, 1), "5", "0");  // back-dated
    EXPECT_TRUE(Db().InTransaction());  // the movements opened nothing that outlives them
    Db().Rollback();

    // The caller's rollback takes everything back: both movements, the held 20 and the FO account
    // created on selection.
    EXPECT_EQ(Count("CCO"), 1);
    EXPECT_EQ(Count("CCOCAT"), 0);
    EXPECT_EQ(cco->AccountsOf("ENT1"), "CL|EUR");
    EXPECT_EQ(Saldos(), (QList<Currency>{M("10")}));
    EXPECT_EQ(Balance("SALDO"), M("10"));
    // The rollback was made on the database and not through the module, yet the module's table
    // must show the stored state again.
    EXPECT_EQ(cco->CCO().RecordCount(), 1);

    // A movement that fails inside the caller's transaction leaves the caller's own work in place.
    Db().StartTransaction();
    Add(D(2024, 3, 2), "1", "0");
    Db().Exec("CREATE TRIGGER refuse BEFORE UPDATE ON CCOSAL WHEN NEW.SALDO > 100 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The new balance would be 11 + 500 = 511, above the trigger's limit of 100, whereas the
    // earlier 10 + 1 = 11 passed.
    EXPECT_THROW(Add(D(2024, 3, 3), "500", "0"), EDatabaseError);
    // The failed movement has unwound only its own level; the caller's transaction is still open
    // and can be committed with the 1 in it.
    EXPECT_EQ(Db().TransactionDepth(), 1);
    Db().Commit();
    EXPECT_EQ(Saldos(), (QList<Currency>{M("10"), M("11")}));
    EXPECT_EQ(Balance("SALDO"), M("11"));
}

// The balance row read on selection is reused inside the transaction only while nothing wrote it.
TEST_F(LedgerTest, AMovementStartsFromTheBalanceRowAsStoredNow)
{
    Db().StartTransaction();
    cco->Select("ENT1", "CL", "EUR");
    // Changes the balance after the module has read it. The movements must start from the new 100:
    // 100 + 10 + 5 = 115, where a remembered zero would end at 15.
    Db().Run("UPDATE CCOSAL SET SALDO=? WHERE PARENT='ENT1' AND TIPO='CL'", {QVariant::fromValue(M("100"))});
    Add(D(2024, 3, 1), "10", "0");
    Add(D(2024, 3, 2), "5", "0");
    Db().Commit();
    EXPECT_EQ(Balance("SALDO"), M("115"));

    Db().StartTransaction();
    cco->Select("ENT1", "CL", "EUR");
    Db().Run("DELETE FROM CCOSAL WHERE PARENT='ENT1' AND TIPO='CL'");
    // With the balance row gone there is nothing to start from. The module raises its own error,
    // not a database error, and the caller's transaction can still be committed.
    EXPECT_THROW(Add(D(2024, 3, 3), "1", "0"), EDCCOError);
    Db().Commit();
    EXPECT_EQ(Count("CCO"), 2) << "a refused movement writes nothing";
}

TEST_F(LedgerTest, AFailedReleaseReleasesNothing)
{
    for (const char *type : {"CL", "FO"}) {
        cco->Select("ENT1", type, "EUR");
        Add(D(2024, 3, 10), "20", "0", D(2024, 3, 12));
    }
    // Only the held row with the highest key is refused, so the other account's release may
    // already have gone through and then has to be undone.
    Db().Exec("CREATE TRIGGER refuse BEFORE DELETE ON CCOCAT WHEN OLD.PARENT='ENT1' AND OLD._key = "
              "(SELECT MAX(_key) FROM CCOCAT) BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // 12 March, the value date of both amounts, so both are due in the same run.
    now = now.addDays(2);
    EXPECT_THROW(cco->CheckCativos(), EDatabaseError);
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(Count("CCOCAT"), 2);
    EXPECT_EQ(Balance("CATIVO", "ENT1", "CL"), M("20"));
    EXPECT_EQ(Balance("CATIVO", "ENT1", "FO"), M("20"));
}

TEST_F(LedgerTest, AFailedRecalcChangesNothing)
{
    cco->Select("ENT1", "CL", "EUR");
    Add(D(2024, 3, 1), "10", "0");
    Add(D(2024, 3, 2), "10", "0");
    Db().Exec("UPDATE CCO SET SALDO=0");
    Db().Exec("CREATE TRIGGER refuse BEFORE UPDATE ON CCOSAL WHEN NEW.SALDO <> 0 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(cco->Recalc(), EDatabaseError);
    EXPECT_FALSE(Db().InTransaction());
    // The recalculation would have written 10 and 20 here. Finding the damaged zeros again shows
    // that the rows were rolled back together with the refused balance.
    EXPECT_EQ(Saldos(), (QList<Currency>{Currency(), Currency()}));
    EXPECT_EQ(Balance("SALDO"), M("20"));
}

} // namespace
