// The main window's "CCO" command hosts the current-account window of the open company; the
// account links of an entity's overview and the "Contas Correntes" action lead to it.
#include "errorreporter.h"
#include "mainformfixture.h"

#include "ccoform.h"
#include "companysession.h"
#include "dcco.h"
#include "htmlclick.h"
#include "oviewform.h"
#include "sqlconnection.h"
#include "td.h"

#include <QDir>
#include <QAction>
#include <QLabel>
#include <QTabBar>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Runs links through the real page and handler registrations, so each test covers the way from a
// link or action to the hosted page.
class AccountsPageTest : public MainFormTest
{
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // Registered as the start-up registers them: the page before the main window's handlers.
        Openers().RegisterPage("oview", [] { return new TOviewForm; });
        // The session is looked up when the page is opened, not when it is registered, because no
        // main window exists yet during SetUp. Without a window or session the opener yields null.
        Openers().RegisterPage("CCO", [] {
            TMainForm *main = TMainForm::Instance();
            return main && main->Session() ? MakeAccountsPage(*main->Session()) : nullptr;
        });
        RegisterMainFormHandlers();
        RegisterEntityClassHandler();
    }

    // Creates an entity with a CL and an FO account in euros, one movement in each, and returns
    // its key.
    int AddClientWithAccounts(TMainForm &f)
    {
        SqlConnection &db = f.Session()->Company().Database();
        db.Exec("INSERT INTO ENT (Nome, Moeda, CodPais) VALUES ('Casa Lusa', 'EUR', '054400')");
        // Read straight after the insert: a later insert on this connection, such as a movement,
        // would replace the value.
        const int id = db.SelectValue("SELECT last_insert_rowid()").toInt();
        TDCCO &accounts = f.Session()->Accounts();
        const QDate today = QDate::currentDate();
        for (const char *type : {"CL", "FO"}) {
            // Select comes first because AddMovement names no account and works on the selected
            // one.
            accounts.Select("ENT" + QString::number(id), type, "EUR");
            accounts.AddMovement(QString("abertura ") + type, QString(), today, today, Currency(10), Currency());
        }
        return id;
    }

    // Link only queues its work as a posted event. This delivers the pending link events at once,
    // so the hosted module can be checked on return without running an event loop.
    void Dispatch() { QCoreApplication::sendPostedEvents(TC::Instance(), QEvent::User + TC::kLinkEvent); }
};

TEST_F(AccountsPageTest, AnAccountLinkOfTheOverviewOpensThatAccount)
{
    TMainForm &f = ShownForm();
    const int id = AddClientWithAccounts(f);
    tc->Link("!=oview,id=ENT" + QString::number(id));
    Dispatch();
    auto *overview = qobject_cast<TOviewForm *>(f.HostedModule());
    ASSERT_NE(overview, nullptr);

    const QString href = "!=CCO,dobj=ENT" + QString::number(id) + ",account=FO|EUR";
    EXPECT_EQ(ClickLinkText(*overview->View(), "Fornecedor"), QStringList{href});
    // The click has only queued the link; the overview stays hosted until the next Dispatch.
    EXPECT_EQ(tc->PendingLink(), href);
    Dispatch();

    auto *page = qobject_cast<TCCOForm *>(f.HostedModule());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Account(), "FO|EUR");
    EXPECT_EQ(page->Tabs()->count(), 2);
    // The tabs follow CL then FO, so index 1 shows that the link's account was chosen rather than
    // the first tab.
    EXPECT_EQ(page->Tabs()->currentIndex(), 1);
    EXPECT_EQ(f.TitleLabel()->text(), "Contas: Casa Lusa");
    // Each account got one movement, so a count of 2 would mean that CL's was mixed in.
    EXPECT_EQ(page->Movements().RecordCount(), 1);
    f.grab().save(ArtifactPath("cco-main-window.png"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(AccountsPageTest, TheContasCorrentesActionOpensTheCurrentEntitysAccounts)
{
    TMainForm &f = ShownForm();
    const int id = AddClientWithAccounts(f);
    Globals().CurrentEntity = id;
    QAction *action = f.Action("CCorr");
    // Triggering a disabled action does nothing, so this stops the test here instead of at a
    // missing page later.
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    Dispatch();
    auto *page = qobject_cast<TCCOForm *>(f.HostedModule());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Parent(), "ENT" + QString::number(id));
    // Nothing here picks an account, and the page comes up on CL.
    EXPECT_EQ(page->Account(), "CL|EUR");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(AccountsPageTest, AUserWhoMayNotSeeValuesReachesTheAccountsByNoRoad)
{
    // The login precedes ShownForm so that the window is first shown with the restricted user's
    // rights.
    LogInRestrictedUser();
    TMainForm &f = ShownForm();
    const int id = AddClientWithAccounts(f);
    const QString entity = "ENT" + QString::number(id);
    // The overview names no way to the accounts...
    EXPECT_FALSE(RenderOverview(entity).html.contains("!=CCO"));
    tc->Link("!=oview,id=" + entity);
    Dispatch();
    ASSERT_NE(qobject_cast<TOviewForm *>(f.HostedModule()), nullptr);
    // Kept to prove below that the refused link leaves the very same page hosted, not a new one of
    // the same type.
    QWidget *shown = f.HostedModule();
    // ...and a link typed by hand is refused before any account is shown.
    tc->Link("!=CCO,dobj=" + entity + ",account=CL|EUR");
    Dispatch();
    // A refusal, not a fault: a message box, no error dialog and no error report.
    EXPECT_EQ(messages, QStringList{"Acesso negado"});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_TRUE(QDir(ErrorReportsFolder()).entryList({"*.kterror"}, QDir::Files).isEmpty());
    EXPECT_EQ(f.HostedModule(), shown);
    // findChild searches the whole tree below the window, so an accounts page that was created but
    // never hosted would also be found.
    EXPECT_EQ(f.findChild<TCCOForm *>(), nullptr);
    EXPECT_FALSE(f.Action("Moedas")->isVisible());
}

} // namespace
