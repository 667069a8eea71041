// The current-account window and its new-movement dialog: the rules as tables, then the window
// and the dialog offscreen over a company session, movements posted and deleted for real.
#include "ccoform.h"
#include "ccologic.h"
#include "cconewform.h"
#include "datasetmodel.h"
#include "dcco.h"
#include "field.h"
#include "kthistory.h"
#include "ktcore.h"
#include "sessionfixture.h"
#include "sqltable.h"

#include "../framework/artifacts.h"
#include "../framework/modalwait.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Builds an amount from a literal with a decimal point, such as "12.5", unlike the decimal comma
// that the windows show and accept.
Currency M(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

// --- The rules -----------------------------------------------------------------------------------

TEST(ManualMovementRules, RefusalsComeInTheirOrder)
{
    const QDate day(2025, 3, 10);
    struct Case
    {
        const char *what;
        QDate date;
        QDate valueDate;
        const char *description;
        const char *value;
        const char *refusal;
    };
    // Rows with several faults pin the order of the checks: with no date, a blank description and
    // a zero value, the date message wins. The two 1902 rows sit on either side of the earliest
    // accepted date, and the description of three spaces shows that blanks count as empty.
    const Case cases[] = {
        {"fine", day, day, "Acerto", "0.01", ""},
        {"value date later", day, day.addDays(40), "Acerto", "5", ""},
        {"first valid date", QDate(1902, 9, 26), QDate(1902, 9, 26), "Acerto", "5", ""},
        {"no date", QDate(), day, "Acerto", "5", "Data inválida."},
        {"empty old date", QDate(1902, 9, 25), day, "Acerto", "5", "Data inválida."},
        {"date checked before the rest", QDate(), day, "", "0", "Data inválida."},
        {"value date before date", day, day.addDays(-1), "Acerto", "5", "A Data valor não pode ser inferior á data."},
        {"value date checked before the description", day, day.addDays(-1), "", "5",
         "A Data valor não pode ser inferior á data."},
        {"blank description", day, day, "   ", "5", "A descrição não pode estar vazia."},
        {"zero value", day, day, "Acerto", "0", "Valor inválido."},
        {"negative value", day, day, "Acerto", "-3", "Valor inválido."},
    };
    for (const Case &c : cases) {
        // A new movement for each row keeps values from leaking between cases. Currency and side
        // stay at their defaults because the refusals tested here do not depend on them.
        ManualMovement m;
        m.date = c.date;
        m.valueDate = c.valueDate;
        m.description = QString::fromUtf8(c.description);
        m.value = M(c.value);
        EXPECT_EQ(ManualMovementRefusal(m), QString::fromUtf8(c.refusal)) << c.what;
    }
}

TEST(ManualMovementRules, QuestionsNameTheAmountCurrencyAndSide)
{
    ManualMovement m;
    m.value = M("1234.5");
    m.currency = "EUR";
    // The side was not set, so this also pins debit as the default. The amount is written with a
    // point for thousands and a comma before two decimals.
    EXPECT_EQ(PostQuestion(m), "Confirma lançar 1.234,50 EUR a débito?");
    m.debit = false;
    m.value = M("50");
    m.currency = "USD";
    EXPECT_EQ(PostQuestion(m), "Confirma lançar 50,00 USD a crédito?");
    EXPECT_EQ(CurrencyChangeQuestion("EUR", "USD"), "Confirma mudar moeda de EUR para USD?");
}

TEST(ManualMovementRules, ValueDateDaysAndBalloons)
{
    const QDate day(2025, 3, 10);
    EXPECT_EQ(ValueDateDaysText(ValueDateDays(day, day)), "(0 dias)");
    // The count is value date minus date, so a value date two days earlier gives -2.
    EXPECT_EQ(ValueDateDaysText(ValueDateDays(day, day.addDays(-2))), "(-2 dias)");
    struct Case
    {
        qint64 days;
        const char *title;
        bool beep;
    };
    // The cases sit on the limits: -1 is an error with a beep, 0 and 30 are silent, and 31 is the
    // first count that warns. An empty title stands for no balloon.
    for (const Case &c : {Case{-1, "DATA VALOR INVÁLIDA", true}, Case{0, "", false}, Case{30, "", false},
                          Case{31, "Aviso", false}}) {
        const Balloon b = ValueDateBalloon(c.days);
        EXPECT_EQ(b.title, QString::fromUtf8(c.title)) << c.days;
        EXPECT_EQ(b.beep, c.beep) << c.days;
    }
    EXPECT_EQ(ValueDateBalloon(-1).text, "A data valor não pode ser anterior á data do movimento.");
    EXPECT_EQ(ValueDateBalloon(31).text, "A data valor é posterior á data de movimento em mais de 30 dias. Verifique se "
                                         "as datas estão correctas.");
}

TEST(AccountWindowRules, AccountsLinksAndEntityNumbers)
{
    // The wanted account is kept if the entity has it. Otherwise the first in the list is taken,
    // and an empty list gives an empty account.
    EXPECT_EQ(ChooseAccount({"CL|EUR", "FO|EUR"}, "FO|EUR"), "FO|EUR");
    EXPECT_EQ(ChooseAccount({"CL|EUR", "FO|EUR"}, "CL|USD"), "CL|EUR");
    EXPECT_EQ(ChooseAccount({"CL|EUR"}, ""), "CL|EUR");
    EXPECT_EQ(ChooseAccount({}, "CL|EUR"), "");

    EXPECT_EQ(StatementEntity("ENT12"), 12);
    // A missing or non-numeric number gives 0 rather than an error.
    EXPECT_EQ(StatementEntity("ENT"), 0);
    EXPECT_EQ(StatementEntity("ENTabc"), 0);
    EXPECT_EQ(StatementEntity("BAN3"), 3); // only the first three characters are skipped

    EXPECT_EQ(MovementKindOf("FAC12"), MovementKind::Document);
    EXPECT_EQ(MovementKindOf("FFO3"), MovementKind::SupplierDocument);
    EXPECT_EQ(MovementKindOf(""), MovementKind::Other);
    EXPECT_EQ(MovementKindOf("STK1"), MovementKind::Other);

    const LinkTarget target = MovementLinkTarget("FAC12345678901234");
    EXPECT_EQ(target.object, "FAC");
    // The id is cut to ten characters, so the fourteen digits 12345678901234 become 1234567890.
    EXPECT_EQ(target.id, "1234567890");
    EXPECT_EQ(AccountTabCaption("Cliente", "EUR"), "Cliente/EUR");
}

// --- The window and the dialog over a company ----------------------------------------------------

class AccountsWindowTest : public SessionTest
{
protected:
    // The base class must set up the session first, because the entities are added to it.
    // InitKTCore comes before the TC is created, and TearDown undoes the two in the opposite
    // order. The page is not built here: Open makes it on first use.
    void SetUp() override
    {
        SessionTest::SetUp();
        RecordApplicationErrors();
        // Questions are answered from the script.
        Prompter p = CurrentPrompter();
        // Only the yes/no question is replaced, in a copy of the current prompter, so its other
        // prompts keep working as before. Each question is recorded before it is answered.
        p.askYesNo = [this](const QString &t) {
            questions << t;
            // Running out of answers means No, so a question the test did not foresee cannot
            // delete or post anything.
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        SetPrompter(p);
        InitKTCore();
        tc = std::make_unique<TC>();
        RegisterEntityClassHandler();
        // The handler does nothing because the tests build and activate the page themselves in
        // Open.
        registerCommandHandler("CCO", [](const QString &) {});
        loja = AddEntity("Loja do Bairro");
        other = AddEntity("Oficina Rápida");
    }
    void TearDown() override
    {
        // The page was built on the session's data and accounts, so it has to go before the base
        // class tears the session down.
        page.reset();
        tc.reset();
        DoneKTCore();
        SessionTest::TearDown();
    }

    static QString Ent(int id) { return "ENT" + QString::number(id); }
    qint64 Move(int entity, const QString &type, const QString &currency, const char *debit, const char *credit,
                const QString &link = QString(), const QString &description = "mov")
    {
        TDCCO &accounts = session->Accounts();
        accounts.Select(Ent(entity), type, currency);
        accounts.AddMovement(description, link, now.date(), now.date(), M(debit), M(credit));
        // The key is read straight after posting, while the dataset still stands on the new
        // movement. Tests keep it to select that row later.
        return accounts.CCO().FieldByName("_key")->AsLargeInt();
    }
    // What the main window does on a link to the page.
    TCCOForm &Open(const QString &link)
    {
        // Navigation comes before Activate, since the page takes its entity and account from the
        // current link.
        History().Navigate(link);
        // The page is created once per test and then reused, so a second Open checks how a live
        // window switches to another link.
        if (!page)
            page = std::make_unique<TCCOForm>(*td, session->Accounts(), fac);
        page->Activate();
        return *page;
    }
    QStringList TabCaptions() const
    {
        QStringList out;
        for (int i = 0; i < page->Tabs()->count(); ++i)
            out << page->Tabs()->tabText(i);
        return out;
    }
    // The shown account's movements: description and running balance, in the grid's order.
    QStringList Shown() const
    {
        QStringList out;
        auto *model = qobject_cast<TDataSetModel *>(page->grid()->model());
        // The model hands out rows in portions and rowCount covers only those fetched, so
        // everything is fetched before the rows are read.
        while (model->canFetchMore({}))
            model->fetchMore({});
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 2).data().toString() + " " + model->index(row, 5).data().toString();
        return out;
    }
    Currency Balance(int entity, const QString &type, const QString &currency)
    {
        return AccountBalance(Db(), Ent(entity), type, currency);
    }
    bool AccountExists(int entity, const QString &type, const QString &currency)
    {
        // Looks for the row itself rather than its balance, so an account with a zero balance
        // still counts as existing.
        return Db()
            .SelectValue("SELECT 1 FROM CCOSAL WHERE PARENT = ? AND TIPO = ? AND MOE = ?", {Ent(entity), type, currency})
            .isValid();
    }
    // Moves the page's current record, which is the one the delete action works on.
    void SelectMovement(qint64 key) { ASSERT_TRUE(page->Movements().Locate("_key", key)); }

    std::unique_ptr<TC> tc;
    std::unique_ptr<TCCOForm> page;
    QList<bool> answers; // No once they run out
    int loja = 0;
    int other = 0;
};

TEST_F(AccountsWindowTest, TabsFollowTheEntityAndTheAskedAccount)
{
    Move(loja, "CL", "EUR", "100", "0", {}, "venda");
    Move(loja, "CL", "EUR", "0", "30", {}, "pagamento");
    Move(loja, "FO", "EUR", "0", "12.5", {}, "compra");
    Move(other, "CL", "USD", "7", "0");

    TCCOForm &f = Open("!=CCO,dobj=" + Ent(loja) + ",account=FO|EUR");
    EXPECT_EQ(TabCaptions(), (QStringList{"Cliente/EUR", "Fornecedor/EUR"}));
    EXPECT_EQ(f.Tabs()->currentIndex(), 1);
    // A lone credit of 12.5 gives a running balance of 0 - 12.5 = -12.50.
    EXPECT_EQ(Shown(), (QStringList{"compra -12,50"}));
    EXPECT_TRUE(f.GetCaption().startsWith("Contas: Loja do Bairro")) << f.GetCaption().toStdString();
    // The last movement is the current one.
    f.Tabs()->setCurrentIndex(0);
    EXPECT_EQ(f.Account(), "CL|EUR");
    // Changing tab also writes the account into the current history entry, so the link keeps
    // pointing at what is shown.
    EXPECT_EQ(History().GetParam("account"), "CL|EUR");
    EXPECT_EQ(Shown(), (QStringList{"venda 100,00", "pagamento 70,00"}));
    EXPECT_EQ(f.Movements().FieldByName("DESCR")->AsString(), "pagamento");

    // An account of another entity: this one's first account is shown.
    Open("!=CCO,dobj=" + Ent(loja) + ",account=CL|USD");
    EXPECT_EQ(f.Account(), "CL|EUR");
    EXPECT_EQ(f.Tabs()->currentIndex(), 0);
    EXPECT_TRUE(f.acNewMovement()->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(handled.isEmpty()) << handled.join('|').toStdString();
}

TEST_F(AccountsWindowTest, AnEntityWithoutAccountsGetsAnEmptyDisabledWindow)
{
    Move(loja, "CL", "EUR", "100", "0");
    // The window first shows an entity that has an account, so the checks below prove that its tab
    // and actions are cleared and not merely absent from the start.
    TCCOForm &f = Open("!=CCO,dobj=" + Ent(loja));
    ASSERT_EQ(f.Tabs()->count(), 1);
    Open("!=CCO,dobj=" + Ent(other));
    EXPECT_EQ(messages, (QStringList{"A entidade escolhida não tem contas correntes definidas."}));
    EXPECT_EQ(f.Tabs()->count(), 0);
    // The page itself is never shown, so isVisible would be false in any case. isHidden tells
    // whether the grid was hidden explicitly.
    EXPECT_TRUE(f.cxGrid1()->isHidden());
    EXPECT_FALSE(f.acNewMovement()->isEnabled());
    EXPECT_FALSE(f.acDeleteMovement()->isEnabled());
    EXPECT_FALSE(f.acStatement()->isEnabled());
}

TEST_F(AccountsWindowTest, DeletingAManualMovementRecomputesTheAccount)
{
    Move(loja, "CL", "EUR", "100", "0", {}, "venda");
    const qint64 payment = Move(loja, "CL", "EUR", "0", "30", {}, "pagamento");
    Move(loja, "CL", "EUR", "20", "0", {}, "nota");
    TCCOForm &f = Open("!=CCO,dobj=" + Ent(loja));
    SelectMovement(payment);

    f.acDeleteMovement()->trigger(); // answered No
    EXPECT_EQ(questions, (QStringList{"Confirma apagar movimento seleccionado?"}));
    // The No answer left all three movements in place.
    EXPECT_EQ(Shown().size(), 3);

    SelectMovement(payment);
    answers = {true};
    f.acDeleteMovement()->trigger();
    EXPECT_EQ(questions.size(), 2); // no second question for the recalculation
    // The balances ran 100, 70, 90. Without the payment of 30 the last row becomes 100 + 20 = 120,
    // so the rows after a deleted one are recalculated.
    EXPECT_EQ(Shown(), (QStringList{"venda 100,00", "nota 120,00"}));
    EXPECT_EQ(Balance(loja, "CL", "EUR"), M("120"));
    EXPECT_TRUE(handled.isEmpty()) << handled.join('|').toStdString();
}

TEST_F(AccountsWindowTest, DocumentMovementsStayWhereTheyAre)
{
    // A real document is needed for the first link, because a link to a missing one gets a
    // different message, as the FAC999999 movement shows.
    const int doc = AddDoc({.numero = 1, .entidade = loja});
    const qint64 invoice = Move(loja, "CL", "EUR", "50", "0", "FAC" + QString::number(doc), "factura");
    const qint64 orphan = Move(loja, "CL", "EUR", "5", "0", "FAC999999", "perdido");
    const qint64 supplier = Move(loja, "CL", "EUR", "0", "8", "FFO4", "fornecedor");
    TCCOForm &f = Open("!=CCO,dobj=" + Ent(loja));

    // A document's movement is refused with the reason, without asking first.
    answers = {true, true, true};
    SelectMovement(invoice);
    f.acDeleteMovement()->trigger();
    SelectMovement(supplier);
    f.acDeleteMovement()->trigger();
    EXPECT_TRUE(questions.isEmpty()) << questions.join('|').toStdString();
    EXPECT_EQ(messages, (QStringList{MovementDeleteRefusal(MovementKind::Document),
                                     MovementDeleteRefusal(MovementKind::SupplierDocument)}));
    EXPECT_TRUE(messages.first().contains("anule o documento")) << messages.first().toStdString();
    messages.clear();
    SelectMovement(orphan);
    f.acDeleteMovement()->trigger();
    EXPECT_EQ(messages, (QStringList{"Erro interno: Documento \"FAC999999\" não encontrado."}));

    // All three rows remain, with running balances 50, 50 + 5 = 55 and 55 - 8 = 47.
    EXPECT_EQ(Shown(), (QStringList{"factura 50,00", "perdido 55,00", "fornecedor 47,00"}));
    EXPECT_EQ(Balance(loja, "CL", "EUR"), M("47"));
    EXPECT_TRUE(handled.isEmpty()) << handled.join('|').toStdString();
}

TEST_F(AccountsWindowTest, NothingToDeleteInAnAccountWithoutMovements)
{
    // Selecting an account is enough to open it without a movement. Otherwise Open would report an
    // entity with no accounts, and the message list below would not match.
    session->Accounts().Select(Ent(loja), "CL", "EUR");
    TCCOForm &f = Open("!=CCO,dobj=" + Ent(loja));
    f.acDeleteMovement()->trigger();
    EXPECT_EQ(messages, (QStringList{"Não há movimentos para apagar."}));
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(AccountsWindowTest, RecalculationRebuildsBalancesAfterTheQuestion)
{
    Move(loja, "CL", "EUR", "100", "0", {}, "venda");
    Move(loja, "CL", "EUR", "0", "30", {}, "pagamento");
    // Both places that hold a balance are spoiled, the running one on each movement and the total
    // in CCOSAL, so the recalculation has to repair both.
    Db().Exec("UPDATE CCO SET SALDO = 1 WHERE PARENT = ?", {Ent(loja)});
    Db().Exec("UPDATE CCOSAL SET SALDO = 999 WHERE PARENT = ?", {Ent(loja)});
    TCCOForm &f = Open("!=CCO,dobj=" + Ent(loja));

    f.acRecalc()->trigger(); // answered No
    EXPECT_EQ(questions, (QStringList{"Confirma recalcular saldos da conta actual?"}));
    EXPECT_EQ(Balance(loja, "CL", "EUR"), M("999"));

    answers = {true};
    f.acRecalc()->trigger();
    // Rebuilt from the movements, 100 - 30 = 70, and not from the stored 999.
    EXPECT_EQ(Balance(loja, "CL", "EUR"), M("70"));
    EXPECT_EQ(Shown(), (QStringList{"venda 100,00", "pagamento 70,00"}));
    EXPECT_EQ(f.Account(), "CL|EUR"); // shown again
    EXPECT_TRUE(handled.isEmpty()) << handled.join('|').toStdString();
}

TEST_F(AccountsWindowTest, DoubleClickOpensTheLinkedDocumentOnly)
{
    const int doc = AddDoc({.numero = 1, .entidade = loja});
    Move(loja, "CL", "EUR", "50", "0", "FAC" + QString::number(doc), "factura");
    Move(loja, "CL", "EUR", "0", "10", {}, "manual");
    TCCOForm &f = Open("!=CCO,dobj=" + Ent(loja));
    // The movement without a link is tried first, while no link is pending, so an empty
    // PendingLink proves that the double click did nothing.
    f.GridDoubleClicked(1);
    EXPECT_EQ(tc->PendingLink(), QString());
    f.GridDoubleClicked(0);
    // The three-letter prefix of the movement's link becomes obj and the rest becomes id.
    EXPECT_EQ(tc->PendingLink(), "!=edit,obj=FAC,id=" + QString::number(doc));
}

TEST_F(AccountsWindowTest, StatementIsOfferedOnceItsWindowIsGiven)
{
    Move(loja, "FO", "EUR", "1", "0");
    TCCOForm &f = Open("!=CCO,dobj=" + Ent(loja));
    // The entity has an account, so the action is disabled only because no opener has been set.
    EXPECT_FALSE(f.acStatement()->isEnabled());
    QStringList opened;
    f.SetStatementOpener([&](int entity, const QString &type) { opened << QString::number(entity) + " " + type; });
    // Setting the opener enables the action at once, without activating the page again.
    ASSERT_TRUE(f.acStatement()->isEnabled());
    f.acStatement()->trigger();
    // The opener receives the entity's number and the account type, but not the currency.
    EXPECT_EQ(opened, (QStringList{QString::number(loja) + " FO"}));
}

TEST_F(AccountsWindowTest, ACreditInAnotherCurrencyOpensThatAccountAndShowsInTheWindow)
{
    Move(loja, "CL", "EUR", "90", "0", {}, "venda");
    TCCOForm &f = Open("!=CCO,dobj=" + Ent(loja));
    f.resize(900, 500);

    QStringList balloons;
    QStringList posted;
    QString conta, initialSaldo, creditSaldo;
    // Posting in another currency asks twice, first about the currency and then about the
    // movement, and each Yes is used up in that order.
    answers = {true, true};
    // The modal dialog runs inside the trigger call further down, so its script has to be
    // registered beforehand. What it reads is copied into locals, to be checked once the dialog
    // has closed.
    WhenModalShows<TCCONewForm>([&](TCCONewForm *d) {
        // Balloons are recorded with the name of the widget they point at instead of being shown.
        d->showBalloon = [&](QWidget *near, const Balloon &b) { balloons << near->objectName() + ": " + b.title; };
        conta = d->Conta()->text();
        initialSaldo = d->Saldo()->text();
        d->rxMOE()->setCurrentText("USD");
        d->Descricao()->setText("Acerto de câmbio");
        d->Credito()->setChecked(true);
        d->Valor()->setText("50");
        // Read before posting: the shown balance already counts the typed amount on the chosen
        // side, here 0 - 50 in USD.
        creditSaldo = d->Saldo()->text();
        // Both questions are asked from this click, not when the currency is picked.
        d->Lancar()->click();
        for (int row = 0; row < d->MovimentosLancados()->rowCount(); ++row)
            posted << d->MovimentosLancados()->item(row, 2)->text() + " " + d->MovimentosLancados()->item(row, 4)->text();
        // The fields are ready for the next movement.
        EXPECT_TRUE(d->Descricao()->text().isEmpty());
        EXPECT_TRUE(d->Valor()->text().isEmpty());
        d->grab().save(ArtifactPath("cco-new-movement.png"));
        d->Sair()->click();
    });
    f.acNewMovement()->trigger();

    EXPECT_EQ(conta, "Cliente / Loja do Bairro");
    EXPECT_EQ(initialSaldo, "90,00 EUR");
    EXPECT_EQ(creditSaldo, "-50,00 USD"); // the USD account does not exist yet
    EXPECT_EQ(questions, (QStringList{"Confirma mudar moeda de EUR para USD?", "Confirma lançar 50,00 USD a crédito?"}));
    EXPECT_EQ(posted, (QStringList{"Acerto de câmbio 50,00"}));
    EXPECT_EQ(balloons, (QStringList{"Sair: Movimento lançado."}));
    EXPECT_EQ(Balance(loja, "CL", "USD"), M("-50"));
    // The EUR account the dialog was opened from keeps its balance, because the movement went to
    // the new USD account.
    EXPECT_EQ(Balance(loja, "CL", "EUR"), M("90"));

    // The window lists the new account; its tab shows the movement.
    EXPECT_EQ(TabCaptions(), (QStringList{"Cliente/EUR", "Cliente/USD"}));
    f.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(Shown(), (QStringList{"Acerto de câmbio -50,00"}));
    f.grab().save(ArtifactPath("cco-window.png"));
    EXPECT_TRUE(handled.isEmpty()) << handled.join('|').toStdString();
}

TEST_F(AccountsWindowTest, ACurrencyChosenAndAbandonedCreatesNoAccount)
{
    Move(loja, "CL", "EUR", "90", "0");
    TCCOForm &f = Open("!=CCO,dobj=" + Ent(loja));
    answers = {false}; // the currency change refused
    WhenModalShows<TCCONewForm>([&](TCCONewForm *d) {
        d->rxMOE()->setCurrentText("USD");
        d->Descricao()->setText("Acerto");
        d->Valor()->setText("5");
        // Refusing the currency change ends the attempt, so the question about posting is not
        // reached.
        d->Lancar()->click();
        // Picking a currency and leaving without posting asks nothing and opens no account.
        d->rxMOE()->setCurrentText("GBP");
        d->Sair()->click();
    });
    f.acNewMovement()->trigger();
    EXPECT_EQ(questions, (QStringList{"Confirma mudar moeda de EUR para USD?"}));
    EXPECT_FALSE(AccountExists(loja, "CL", "USD"));
    EXPECT_FALSE(AccountExists(loja, "CL", "GBP"));
    EXPECT_EQ(TabCaptions(), (QStringList{"Cliente/EUR"}));
}

TEST_F(AccountsWindowTest, DialogChecksLeaveTheValuesAndWarnAboutValueDates)
{
    Move(loja, "CL", "EUR", "10", "0");
    QStringList balloons;
    // One Yes is enough, because the two refused attempts below stop before any question.
    answers = {true};
    WhenModalShows<TCCONewForm>([&](TCCONewForm *d) {
        d->showBalloon = [&](QWidget *, const Balloon &b) { balloons << b.title; };
        // Nothing described: refused, the value stays.
        d->Valor()->setText("12,5");
        // The typed amount is taken with a decimal comma and as a debit by default: 10 + 12.50 =
        // 22.50.
        EXPECT_EQ(d->Saldo()->text(), "22,50 EUR");
        d->Lancar()->click();
        // A refusal must leave the fields alone, so that the user can correct the entry without
        // typing it again.
        EXPECT_EQ(d->Valor()->text(), "12,5");

        // A value date before the date: red days, a balloon with a beep, and no posting.
        d->Descricao()->setText("Juros");
        d->DT_VALOR()->setDate(now.date().addDays(-1));
        EXPECT_EQ(d->Dias()->text(), "(-1 dias)");
        // Setting the date updates the day count, but the balloon comes from leaving the field,
        // which the test has to call itself.
        d->LeaveValueDate();
        d->Lancar()->click();

        // Changing the date copies it into the value date.
        d->DT()->setDate(now.date().addDays(-2));
        // Copying the date replaces the invalid value date left by the previous step, which brings
        // the count back to 0.
        EXPECT_EQ(d->DT_VALOR()->date(), now.date().addDays(-2));
        EXPECT_EQ(d->Dias()->text(), "(0 dias)");

        // 31 days later: a warning, and the movement posts.
        d->DT_VALOR()->setDate(now.date().addDays(29));
        d->LeaveValueDate();
        d->Lancar()->click();
        d->Sair()->click();
    });
    // The dialog is opened directly, with no account window behind it, and the call returns once
    // the script above has closed it.
    ShowNewAccountMovement(nullptr, *td, session->Accounts(), Ent(loja), "CL", "EUR");

    EXPECT_EQ(messages, (QStringList{"A descrição não pode estar vazia.", "A Data valor não pode ser inferior á data."}));
    // Only the invalid value date beeps. The 31-day warning is silent.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(balloons, (QStringList{"DATA VALOR INVÁLIDA", "Aviso", "Movimento lançado."}));
    EXPECT_EQ(questions, (QStringList{"Confirma lançar 12,50 EUR a débito?"}));
    // The description singles out the new row from the one posted at the start, which is called
    // "mov".
    const QList<QVariantList> rows =
        Db().Select("SELECT DT, DT_VALOR, DEBITO FROM CCO WHERE PARENT = ? AND DESCR = 'Juros'", {Ent(loja)});
    // Exactly one row shows that the refused attempts wrote nothing. ASSERT stops the test here,
    // since the lines below index the first row.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(DateFromSql(rows[0][0]), now.date().addDays(-2));
    EXPECT_EQ(DateFromSql(rows[0][1]), now.date().addDays(29));
    EXPECT_EQ(CurrencyFromSql(rows[0][2]), M("12.5"));
}

} // namespace
