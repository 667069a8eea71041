// An entity's roles decide its current accounts: the main data module asks the ledger.
#include "dcco.h"
#include "sessionfixture.h"

using namespace tolmar;
using namespace tolmar::test;

class AccountSyncTest : public SessionTest
{
};

TEST_F(AccountSyncTest, RolesCreateAccountsAndRemoveEmptyOnes)
{
    TDCCO &accounts = session->Accounts();
    const int entity = AddEntity("Cliente e Fornecedor");
    const QString parent = "ENT" + QString::number(entity);
    TSqlTable &ent = td->EntTable();
    ASSERT_TRUE(ent.Locate("Serie", entity));
    ent.Edit();
    ent.FieldByName("ROLES")->SetAsString("[CL][FO]");
    ent.Post();
    td->SyncEntityAccounts();
    EXPECT_EQ(accounts.AccountsOf(parent), "CL|EUR,FO|EUR");

    // A movement keeps an account whose role is gone; an empty one goes.
    accounts.Select(parent, "CL", "EUR");
    accounts.AddMovement("Abertura", QString(), QDate(2025, 3, 1), QDate(2025, 3, 1), Currency(10), Currency());
    ent.Edit();
    ent.FieldByName("ROLES")->SetAsString("[BA]");
    ent.Post();
    td->SyncEntityAccounts();
    EXPECT_EQ(accounts.AccountsOf(parent), "BA|EUR,CL|EUR");
}
