// Converting current accounts between types and recalculating every entity's balances, on a real
// company's ledger.
#include "ccoconversion.h"
#include "ccoconvform.h"
#include "dcco.h"
#include "sessionfixture.h"

#include <QPushButton>

using namespace tolmar;
using namespace tolmar::test;

namespace {

TEST(CcoConversionRules, RefusalsInOrder)
{
    // Each row gives an entity range, the origin and destination types and the expected refusal,
    // where an empty text means the conversion may go ahead.
    struct Case { int first, last; const char *origin, *destination, *refusal; };
    // The row {5, 0} breaks two rules, since 0 is no valid number and is also below 5. It expects
    // the number message, so the number check has to run before the range check.
    const Case cases[] = {
        {0, 5, "CL", "FO", "Número de entidade inválido."},
        {5, 0, "CL", "FO", "Número de entidade inválido."},
        {6, 5, "CL", "FO", "A entidade2 tem de ser maior ou igual á entidade 1."},
        {5, 5, "", "FO", "A conta de origem tem de estar definida."},
        {5, 5, "CL", "", "A conta de destino tem de estar definida."},
        {5, 5, "CL", "CL", "A conta de origem e tem de ser diferente da conta de destino."},
        {5, 9, "CL", "FO", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConversionRefusal(c.first, c.last, c.origin, c.destination), QString::fromUtf8(c.refusal));
}

class CcoConversionTest : public SessionTest
{
protected:
    int Entity(const QString &name, const QString &roles)
    {
        const int entity = AddEntity(name);
        TSqlTable &ent = td->EntTable();
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed Locate is
        // only recorded and the helper carries on.
        EXPECT_TRUE(ent.Locate("Serie", entity));
        ent.Edit();
        ent.FieldByName("ROLES")->SetAsString(roles);
        ent.Post();
        // Called after Post, so that the sync runs with the new roles already stored.
        td->SyncEntityAccounts();
        return entity;
    }
    void Move(int entity, const QString &type, const QString &currency, int debit, int credit)
    {
        TDCCO &ledger = session->Accounts();
        // Select decides which account AddMovement posts to, so it has to come first.
        ledger.Select("ENT" + QString::number(entity), type, currency);
        ledger.AddMovement("Mov", QString(), QDate(2025, 3, 1), QDate(2025, 3, 1), Currency(debit), Currency(credit));
    }
    // "debit/credit" of each movement of the account, in key order.
    QStringList Movements(int entity, const QString &type)
    {
        QStringList out;
        // The query does not filter by currency, so EUR and USD movements of the same type come
        // back in one list.
        for (const QVariantList &r : Db().Select("SELECT DEBITO, CREDITO FROM CCO WHERE PARENT=? AND TIPO=? ORDER BY _key",
                                                 {"ENT" + QString::number(entity), type}))
            out << QString::number(CurrencyFromSql(r.at(0)).toDouble()) + "/" + QString::number(CurrencyFromSql(r.at(1)).toDouble());
        return out;
    }
    // Returns the raw value so that a test can tell a missing account (invalid QVariant) from one
    // whose balance is zero.
    QVariant Balance(int entity, const QString &type, const QString &currency = "EUR")
    {
        return Db().SelectValue("SELECT SALDO FROM CCOSAL WHERE PARENT=? AND TIPO=? AND MOE=?",
                                {"ENT" + QString::number(entity), type, currency});
    }
    QString Roles(int entity) { return Db().SelectValue("SELECT ROLES FROM ENT WHERE Serie=?", {entity}).toString(); }
};

TEST_F(CcoConversionTest, ClientAccountBecomesSupplierAccountWithItsOwnMovementsSwapped)
{
    const int e = Entity("Cliente que fornece", "[CL]");
    Move(e, "CL", "EUR", 100, 0);
    Move(e, "FO", "EUR", 0, 50); // already a supplier movement: left as it is
    Move(e, "CL", "USD", 30, 0);
    QStringList states;
    ConvertAccounts(*td, session->Accounts(), e, e, "CL", "FO", true, [&](const QString &s) { states << s; });

    EXPECT_EQ(Roles(e), "[CL][FO]");
    EXPECT_TRUE(Movements(e, "CL").isEmpty());
    // The EUR 100/0 and USD 30/0 debits have become credits, while the supplier's own 0/50 is
    // untouched. The order is still that of posting, so converted rows keep their place by key.
    EXPECT_EQ(Movements(e, "FO"), (QStringList{"0/100", "0/50", "0/30"}));
    // A balance is debits minus credits: 0 - 100 - 50 = -150.
    EXPECT_EQ(CurrencyFromSql(Balance(e, "FO")), Currency(-150));
    EXPECT_EQ(CurrencyFromSql(Balance(e, "FO", "USD")), Currency(-30)); // the moved currency has its account
    EXPECT_TRUE(Balance(e, "CL").isValid());                            // the emptied account stays
    // value(0) yields an empty string if no state was reported, so a silent run fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(states.value(0), "Cliente que fornece");
    EXPECT_EQ(states.value(1), "Cliente que fornece, a recalcular...");
    EXPECT_EQ(states.last(), "Fim.");
}

TEST_F(CcoConversionTest, WithoutTheSwapDebitsStayDebits)
{
    const int e = Entity("Cliente", "[CL]");
    Move(e, "CL", "EUR", 100, 0);
    Move(e, "CL", "EUR", 0, 40);
    ConvertAccounts(*td, session->Accounts(), e, e, "CL", "FO", false, {});
    EXPECT_EQ(Movements(e, "FO"), (QStringList{"100/0", "0/40"}));
    EXPECT_EQ(CurrencyFromSql(Balance(e, "FO")), Currency(60));
    // The row with the highest key carries the running balance of the whole account, 100 - 40 =
    // 60, so the rows are recalculated as well as the CCOSAL total.
    EXPECT_EQ(Db().SelectValue("SELECT SALDO FROM CCO WHERE PARENT=? ORDER BY _key DESC LIMIT 1",
                               {"ENT" + QString::number(e)}).toDouble(), 60.0);
}

TEST_F(CcoConversionTest, AFailingEntityIsUndoneAloneAndStopsTheRun)
{
    const int a = Entity("Primeiro", "[CL]");
    const int b = Entity("Segundo", "[CL]");
    const int c = Entity("Terceiro", "[CL]");
    for (int e : {a, b, c})
        Move(e, "CL", "EUR", 10, 0);
    // The trigger aborts an update of CCO rows belonging to the second entity only, which makes
    // the run fail in the middle of the range a to c.
    Db().Exec(QString("CREATE TRIGGER falha BEFORE UPDATE ON CCO WHEN NEW.PARENT = 'ENT%1' "
                      "BEGIN SELECT RAISE(ABORT, 'falha simulada'); END").arg(b));
    EXPECT_THROW(ConvertAccounts(*td, session->Accounts(), a, c, "CL", "FO", true, {}), std::exception);
    EXPECT_EQ(Roles(a), "[CL][FO]");
    EXPECT_EQ(Movements(a, "FO"), QStringList{"0/10"});
    // The second entity's role is back to [CL] although the failure came from its movements. Role
    // and movements therefore have to change in one transaction per entity, with the first
    // entity's already committed.
    EXPECT_EQ(Roles(b), "[CL]");
    EXPECT_EQ(Movements(b, "CL"), QStringList{"10/0"});
    EXPECT_EQ(Movements(c, "CL"), QStringList{"10/0"});
    EXPECT_FALSE(td->Company().Database().InTransaction());
}

TEST_F(CcoConversionTest, RecalculationFollowsRolesAndStopsWhenAsked)
{
    const int a = Entity("Um", "[CL]");
    const int b = Entity("Dois", "[CL]");
    Move(a, "CL", "EUR", 10, 0);
    Move(b, "CL", "EUR", 20, 0);
    // 999 matches no real total, so an account that still shows it has not been recalculated.
    Db().Exec("UPDATE CCOSAL SET SALDO = 999");
    Db().Exec("UPDATE ENT SET ROLES = '[CL][FO]'");
    // The roles were changed by direct SQL, behind the dataset's back, so it must be read again
    // before the form uses it.
    td->EntTable().Refresh();

    TRecalcSaldos form(*td, session->Accounts());
    int steps = 0;
    // StartClick returns only when the run is over, so the stop button has to be pressed from
    // inside the run, at its first step.
    form.onStep = [&] {
        if (++steps == 1)
            form.StopButton()->click();
    };
    form.StartClick();
    EXPECT_TRUE(messages.contains("Operação cancelada"));
    EXPECT_TRUE(form.StartButton()->isEnabled());
    EXPECT_FALSE(form.StopButton()->isEnabled());
    EXPECT_EQ(CurrencyFromSql(Balance(b, "CL")), Currency(999)); // never reached

    messages.clear();
    form.onStep = nullptr;
    // The same form runs again, so the earlier stop request must not carry over into this run.
    form.StartClick();
    EXPECT_EQ(messages, QStringList{"Fim de operação"});
    EXPECT_EQ(CurrencyFromSql(Balance(a, "CL")), Currency(10));
    EXPECT_EQ(CurrencyFromSql(Balance(b, "CL")), Currency(20));
    // The second entity has no supplier movements. Its FO account exists because the recalculation
    // follows the [FO] role added above.
    EXPECT_TRUE(Balance(b, "FO").isValid());
}

} // namespace
