/*
 * Drives the stock module TDSTK and checks what it stores: one balance row per product in STKSAL
 * and one row per movement in STK. SelectProduct chooses the product and creates its balance row
 * when there is none; AddMovement then writes to that product, so the order of the two calls
 * matters. The sign of the quantity decides the direction, positive for an entry and negative for
 * an exit. The tests also check that writes share the fate of the caller's transaction, and that
 * the balance moves from what is stored at that moment and not from what was read on selection.
 */
#include "dstk.h"

#include "ledgerfixture.h"
#include "sqltable.h"

#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

Currency M(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

class StockLedgerTest : public CompanyLedgerTest
{
protected:
    void SetUp() override
    {
        CompanyLedgerTest::SetUp();
        stk = std::make_unique<TDSTK>(Db(), Clock());
    }
    void TearDown() override
    {
        stk.reset();
        CompanyLedgerTest::TearDown();
    }

    // Returns the raw variant so that a missing row, which gives an invalid value, can be told
    // from a balance of zero.
    QVariant Saldo(qint64 product)
    {
        return Db().SelectValue("SELECT SALDO FROM STKSAL WHERE PRO=?", {product});
    }

    std::unique_ptr<TDSTK> stk;
};

TEST_F(StockLedgerTest, CreationSelectsProductZeroAndSelectingCreatesTheBalanceRow)
{
    EXPECT_EQ(stk->SelectedProduct(), 0);
    // Creating the module in SetUp has already selected product 0 and stored its row; product 42
    // has none until it is selected.
    EXPECT_EQ(CurrencyFromSql(Saldo(0)), Currency());
    EXPECT_FALSE(Saldo(42).isValid());

    stk->SelectProduct(42);
    stk->SelectProduct(42);
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM STKSAL WHERE PRO=42").toInt(), 1);
    EXPECT_EQ(CurrencyFromSql(Saldo(42)), Currency());
    EXPECT_EQ(stk->STKSAL().FieldByName("PRO")->AsLargeInt(), 42);

    TDSTK again(Db(), Clock());  // a second start finds product 0's row
    // The two rows are those of products 0 and 42. A second row for product 0 would make three.
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM STKSAL").toInt(), 2);
}

TEST_F(StockLedgerTest, MovementsStoreQuantitiesValuesAndMoveTheBalance)
{
    struct Case
    {
        const char *quantity;
        const char *value;
        const char *in;
        const char *out;
        const char *unitValue;
        const char *saldoAfter;
    };
    // The cases run in sequence on one product, so each balance builds on the one before: -3, 0,
    // 0, 1.5, 1.4995. The unit value is the value divided by the quantity without its sign, for
    // example 10 / 1.5 = 6.6667 and 1 / 0.0005 = 2000. A zero quantity gives 0 instead of a
    // division.
    const Case cases[] = {
        {"-3", "30", "0", "3", "10", "-3"},            // an exit of a posted document; stock may go below 0
        {"3", "30", "3", "0", "10", "0"},              // its cancellation brings the balance back
        {"0", "15", "0", "0", "0", "0"},               // no quantity: no unit value, no change
        {"1.5", "10", "1.5", "0", "6.6667", "1.5"},    // unit value to four decimals
        {"-0.0005", "1", "0", "0.0005", "2000", "1.4995"},
    };
    stk->SelectProduct(7);
    qint64 entity = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quantity);
        // The entity number grows with each case, so a row left over from an earlier case cannot
        // pass for the new one.
        stk->AddMovement("FAC12", "Venda", "EUR", M(c.value), M(c.quantity), ++entity, QDate(2024, 3, 1));
        const QVariantList row = Db().Select("SELECT PRO, LINK, DESCR, ENT, DATA, DT_INSERT, ENTRADA, SAIDA, PRECO, "
                                             "PRECUNIT, MOE FROM STK ORDER BY _key DESC LIMIT 1").first();
        EXPECT_EQ(row.at(0).toLongLong(), 7);
        EXPECT_EQ(row.at(1).toString(), "FAC12");
        EXPECT_EQ(row.at(2).toString(), "Venda");
        EXPECT_EQ(row.at(3).toLongLong(), entity);
        EXPECT_EQ(row.at(4).toString(), "2024-03-01");
        EXPECT_EQ(row.at(5).toString(), "2024-03-10 09:30:00");
        EXPECT_EQ(CurrencyFromSql(row.at(6)), M(c.in));
        EXPECT_EQ(CurrencyFromSql(row.at(7)), M(c.out));
        EXPECT_EQ(CurrencyFromSql(row.at(8)), M(c.value));
        EXPECT_EQ(CurrencyFromSql(row.at(9)), M(c.unitValue));
        EXPECT_EQ(row.at(10).toString(), "EUR");
        EXPECT_EQ(CurrencyFromSql(Saldo(7)), M(c.saldoAfter));
    }
    // The module's tables show the selected product.
    EXPECT_EQ(stk->STKSAL().FieldByName("SALDO")->AsCurrency(), M("1.4995"));
    EXPECT_EQ(stk->STK().RecordCount(), 5);
    EXPECT_EQ(CurrencyFromSql(Saldo(0)), Currency());
}

TEST_F(StockLedgerTest, ProductsKeepTheirOwnBalances)
{
    stk->SelectProduct(1);
    stk->AddMovement("", "Entrada", "EUR", M("50"), M("5"), 0, QDate(2024, 3, 1));
    stk->SelectProduct(2);
    stk->AddMovement("", "Entrada", "EUR", M("8"), M("2"), 0, QDate(2024, 3, 1));
    stk->SelectProduct(1);
    stk->AddMovement("FAC3", "Venda", "EUR", M("10"), M("-1"), 0, QDate(2024, 3, 2));
    // 5 - 1 = 4 on the first product, although the second was selected and moved in between.
    EXPECT_EQ(CurrencyFromSql(Saldo(1)), M("4"));
    EXPECT_EQ(CurrencyFromSql(Saldo(2)), M("2"));
    EXPECT_EQ(stk->STK().RecordCount(), 2);
}

TEST_F(StockLedgerTest, WritesFollowTheCallersTransaction)
{
    stk->SelectProduct(5);
    stk->AddMovement("", "Entrada", "EUR", M("10"), M("10"), 0, QDate(2024, 3, 1));
    Db().StartTransaction();
    stk->SelectProduct(6);
    stk->AddMovement("FAC1", "Venda", "EUR", M("3"), M("-3"), 0, QDate(2024, 3, 2));
    stk->SelectProduct(5);
    stk->AddMovement("FAC1", "Venda", "EUR", M("3"), M("-3"), 0, QDate(2024, 3, 2));
    EXPECT_EQ(Db().TransactionDepth(), 1);  // it opened none of its own
    Db().Rollback();

    EXPECT_EQ(CurrencyFromSql(Saldo(5)), M("10"));
    // Product 6 was first selected inside the transaction, so even its balance row disappears with
    // the rollback.
    EXPECT_FALSE(Saldo(6).isValid());
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM STK").toInt(), 1);
    EXPECT_EQ(stk->STK().RecordCount(), 1);
}

// The balance is moved from what is stored when the movement is written, whatever another
// statement did to the balance row after the product was selected, in a transaction or not.
TEST_F(StockLedgerTest, TheBalanceMovesFromWhatIsStoredAtTheMovement)
{
    struct Case
    {
        const char *name;
        const char *between;  // run after SelectProduct(9), before the movement
        const char *saldoAfter;
    };
    // The product starts at 10 and one unit leaves: 10 - 1 = 9 untouched, 100 - 1 = 99 after the
    // change. A deleted row is created again from zero and ends at -1, where the current-account
    // module would refuse the movement.
    const Case cases[] = {
        {"untouched", "", "9"},
        {"changed", "UPDATE STKSAL SET SALDO = 100 WHERE PRO = 9", "99"},
        {"deleted", "DELETE FROM STKSAL WHERE PRO = 9", "-1"},
    };
    for (const bool inTransaction : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inTransaction ? " in a transaction" : ""));
            // Each round starts from one known row, whatever the previous case left behind.
            Db().Run("DELETE FROM STKSAL WHERE PRO = 9");
            Db().Run("INSERT INTO STKSAL (PRO, SALDO) VALUES (9, 10)");
            if (inTransaction)
                Db().StartTransaction();
            stk->SelectProduct(9);
            if (*c.between)
                Db().Run(QString::fromLatin1(c.between));
            stk->AddMovement("FAC4", "Venda", "EUR", M("2"), M("-1"), 0, QDate(2024, 3, 2));
            if (inTransaction)
                Db().Commit();
            EXPECT_EQ(CurrencyFromSql(Saldo(9)), M(c.saldoAfter));
            // Guards the deleted case above all: the row must be put back once, not missing and
            // not doubled.
            EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM STKSAL WHERE PRO = 9").toInt(), 1);
        }
    }
}

} // namespace
