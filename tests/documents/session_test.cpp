// The company session: what it opens and wires, what it removes when closed, the services it
// injects (headless by default, scripted or windows when given), and the shared cursors that an
// operation must give back where it found them.
#include "companysession.h"
#include "documentwindows.h"
#include "sessionfixture.h"

#include <QSqlDatabase>

using namespace tolmar;
using namespace tolmar::test;

namespace {

class SessionServicesTest : public PostingSessionTest
{
protected:
    void SetUp() override
    {
        PostingSessionTest::SetUp();
        other = AddEntity("Outro Cliente");
        RecordApplicationErrors();
    }

    // A draft invoice of the client.
    int Draft(const QString &total = "123.00")
    {
        Db().Exec("INSERT INTO FAC (Tipo, Tipo2, Data, Entidade, Moeda, Total, IvaPerc, TIPOIVA, Dias, AFSTOCKS, "
                  "Lancado, Numero, template) VALUES ('FT', 'nac', '2025-03-10', ?, 'EUR', ?, 23, 'NOR', 30, 1, 0, 0, 0)",
                  {client, total});
        const int serie = Db().SelectValue("SELECT last_insert_rowid()").toInt();
        Db().Exec("INSERT INTO faclines (Parent, Quant, Prod, Precunit, Valor, PRO) VALUES (?, 1, 'P', 100, 100, 0)",
                  {serie});
        return serie;
    }
    int Numero(int serie) { return Db().SelectValue("SELECT IFNULL(Numero, 0) FROM FAC WHERE Serie = ?", {serie}).toInt(); }
    int EntityShown() { return td->EntTable().FieldByName("Serie")->AsInteger(); }

    int other = 0;
};

} // namespace

TEST_F(SessionServicesTest, OpensTheModulesWiredTogetherAndRemovesEveryHookWhenClosed)
{
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Globals().MainData, td);
        EXPECT_EQ(Globals().CompanyConfig, &company->Config());
        EXPECT_NE(td->LineValuation(), nullptr);
        EXPECT_NE(td->AccountServices(), nullptr);
        EXPECT_NE(td->BalanceServices(), nullptr);
        EXPECT_TRUE(td->FACTable().Active());
        EXPECT_TRUE(fac->FACbancos().Active());

        // The ledgers are the invoicing module's: a posting writes its movement.
        const int doc = Draft();
        ASSERT_TRUE(fac->PostDocument(doc, true));
        EXPECT_EQ(Numero(doc), round + 1);
        EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM CCO WHERE LINK = ?", {"FAC" + QString::number(doc)}).toInt(), 1);
        // An entity's roles reach the ledger through the account services.
        ASSERT_TRUE(td->EntTable().Locate("Serie", other));
        td->EntTable().Edit();
        td->EntTable().FieldByName("ROLES")->SetAsString("[FO]");
        td->EntTable().Post();
        td->SyncEntityAccounts();
        EXPECT_EQ(session->Accounts().AccountsOf("ENT" + QString::number(other)), "FO|EUR");
        // A line is valued by the invoicing module before it is stored.
        TSqlTable &lines = td->FacLinesTable();
        ASSERT_TRUE(td->FACTable().Locate("Serie", Draft()));
        lines.Append();
        lines.FieldByName("Quant")->SetAsFloat(3);
        lines.FieldByName("Precunit")->SetAsCurrency(Currency::fromString("2.5"));
        lines.Post();
        EXPECT_EQ(lines.FieldByName("Valor")->AsCurrency(), Currency::fromString("7.5"));

        // Closed: nothing of it stays in the process, and the company can be opened again.
        const QString connection = Db().ConnectionName();
        CloseCompany();
        EXPECT_EQ(Globals().MainData, nullptr);
        EXPECT_EQ(Globals().CompanyConfig, nullptr);
        EXPECT_FALSE(QSqlDatabase::connectionNames().contains(connection));
        EXPECT_TRUE(Globals().ControlDB->CheckCompanyFilesFree(Code()));
        OpenCompany();
        ASSERT_NE(td, nullptr);
        EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore);
    }
}

TEST_F(SessionServicesTest, InjectedDialogsAreAskedAndTheClosedSessionsAreNot)
{
    const int doc = Draft();
    dialogs->confirm = false;
    EXPECT_FALSE(fac->PostDocument(doc, true));
    EXPECT_EQ(dialogs->modes, QStringList{"lancar"});
    EXPECT_EQ(dialogs->confirmations, QList<int>{1});
    EXPECT_EQ(Numero(doc), 0);

    // The next session has its own dialogs; the closed one's are never asked again.
    ScriptedPostingDialogs *first = dialogs;
    const QStringList firstModes = first->modes;
    OpenTD();
    ASSERT_NE(dialogs, first);
    EXPECT_TRUE(fac->PostDocument(doc, true));
    EXPECT_EQ(dialogs->modes, QStringList{"lancar"});
    EXPECT_EQ(dialogs->confirmations, QList<int>{1});
    EXPECT_EQ(Numero(doc), 1);
    EXPECT_TRUE(fac->CancelDocument(doc, "Erro"));
    EXPECT_EQ(dialogs->modes, (QStringList{"lancar", "anular"}));
}

TEST_F(SessionServicesTest, TheNewDocumentChooserAndEditorsAreTheSessions)
{
    struct Chooser : TDNewDocChooser
    {
        QStringList *asked;
        explicit Chooser(QStringList *a) : asked(a) {}
        void SetOfferPriceMethod(bool offer) override { *asked << (offer ? "offer" : "no offer"); }
        void SetQuestion(const QString &text) override { *asked << text; }
        bool Run() override { return true; }
        bool PriceWithVat() const override { return false; }
        int Template() const override { return 0; }
    };
    QStringList asked;
    session->Editors().SetNewDocChooser([&asked] { return std::make_unique<Chooser>(&asked); });
    td->CreateDocument("GT", client);
    EXPECT_EQ(asked, (QStringList{"no offer", "Confirma criar novo documento do tipo \"GUIA DE TRANSPORTE\"?"}));
    // No editor registered: the program's message, not a crash.
    EXPECT_EQ(messages.value(0), "Falha Edit FAC" + td->FACTable().FieldByName("Serie")->AsString()
                                     + "\rForm não encontrado");

    // Closing the session forgets them.
    OpenTD();
    EXPECT_TRUE(session->Editors().IsEmpty());
}

TEST_F(SessionServicesTest, HeadlessValidationReportsItsFailureAndHeadlessConfirmationAsksThePrompter)
{
    session->SetPostingDialogs(nullptr);  // the default: no window
    const int doc = Draft();
    Db().Exec("UPDATE FAC SET Tipo = 'VD' WHERE Serie = ?", {doc});  // a sale for cash without payments
    td->FACTable().Refresh();
    EXPECT_FALSE(fac->PostDocument(doc, true));
    EXPECT_EQ(messages, QStringList{"Especifique o(s) meio(s) de pagamento no separador \"Pagamento(s)\"."});
    EXPECT_TRUE(handled.isEmpty());
    EXPECT_TRUE(questions.isEmpty());

    Db().Exec("UPDATE FAC SET Tipo = 'FT' WHERE Serie = ?", {doc});
    answerYes = false;
    EXPECT_FALSE(fac->PostDocument(doc, true));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("Confirma lançar FATURA Nº1 ?\rCliente\rCliente Exemplar Lda\r")) << questions[0];
    EXPECT_TRUE(questions[0].contains("Total: 123,00 EUR")) << questions[0];
    EXPECT_EQ(Numero(doc), 0);
    answerYes = true;
    EXPECT_TRUE(fac->PostDocument(doc, true));
    EXPECT_EQ(Numero(doc), 1);
}

TEST_F(SessionServicesTest, UnattendedDialogsRaiseAFailedCheckAndConfirmEverything)
{
    session->SetPostingDialogs(std::make_unique<UnattendedPostingDialogs>());
    const int doc = Draft();
    Db().Exec("UPDATE FAC SET Tipo = 'VD' WHERE Serie = ?", {doc});
    EXPECT_THROW(fac->PostDocument(doc, true), EFACValidation);
    Db().Exec("UPDATE FAC SET Tipo = 'FT' WHERE Serie = ?", {doc});
    EXPECT_TRUE(fac->PostDocument(doc, true));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(handled.isEmpty());
}

TEST_F(SessionServicesTest, TheProgramsWindowsReplaceTheHeadlessServices)
{
    TDBalanceServices *headless = td->BalanceServices();
    RegisterDocumentWindows(*session);
    EXPECT_NE(td->BalanceServices(), headless);
    EXPECT_NE(&fac->PostingDialogs(), dialogs);
    session->SetBalanceServices(nullptr);
    EXPECT_EQ(td->BalanceServices(), headless);
}

// Posting locates the client in the shared entity table; whoever showed another entity finds it
// again, whether the posting went through, was declined or failed.
TEST_F(SessionServicesTest, PostingGivesTheEntityTableBackOnItsRecord)
{
    TSqlTable &ent = td->EntTable();
    ASSERT_TRUE(ent.Locate("Serie", other));

    const int posted = Draft();
    ASSERT_TRUE(fac->PostDocument(posted, true));
    EXPECT_EQ(Numero(posted), 1);
    EXPECT_EQ(EntityShown(), other);
    // The client's new role is in the table all the same.
    EXPECT_EQ(Db().SelectValue("SELECT ROLES FROM ENT WHERE Serie = ?", {client}).toString(), "[CL]");

    const int declined = Draft();
    dialogs->confirm = false;
    EXPECT_FALSE(fac->PostDocument(declined, true));
    EXPECT_EQ(EntityShown(), other);

    const int failing = Draft();
    InstallSigningKey(SandboxDir() + "/missing.pem", "x");  // signing fails inside the transaction
    dialogs->confirm = true;
    EXPECT_THROW(fac->PostDocument(failing, true), Exception);
    EXPECT_EQ(EntityShown(), other);
    EXPECT_EQ(Numero(declined) + Numero(failing), 0);
    EXPECT_EQ(td->FACTable().State(), TDataSetState::dsBrowse);
}
