/*
 * Exercises the main window from its composed texts to its first show. Most tests build the window
 * through the fixture, trigger an entry or show a page, then read the menus, the history, the
 * hosted page and the lists in which the fixture records boxes, errors and update checks. Links
 * are posted rather than followed at once, so a test delivers them before it looks at their
 * effect. Handlers, openers and the logged-in user are shared process state, and their order
 * relative to building the window matters.
 */
#include "mainformfixture.h"

#include "companysession.h"
#include "dffo.h"
#include "installation.h"
#include "ktappdata.h"
#include "ktglyphs.h"
#include "kthistory.h"
#include "ktparent.h"
#include "mainformlogic.h"
#include "parentform.h"
#include "sqlconnection.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Gives object names in menu-bar order, so comparing with a list checks the order as well as the
// visibility.
QStringList VisibleMenus(TMainForm &form)
{
    QStringList out;
    for (QAction *a : form.menuBar()->actions())
        if (a->isVisible())
            out << a->objectName();
    return out;
}

// Looks at visibility only: a disabled entry is still listed. The menu is found by object name and
// must exist, since the result is used without a check.
QStringList VisibleEntries(TMainForm &form, const QString &menu)
{
    QStringList out;
    for (QAction *a : form.findChild<QMenu *>(menu)->actions())
        if (a->isVisible() && !a->isSeparator())
            out << a->objectName();
    return out;
}

QStringList VisibleToolbarEntries(TMainForm &form)
{
    QStringList out;
    for (QAction *a : form.findChild<QToolBar *>("ToolBar1")->actions())
        if (a->isVisible() && !a->isSeparator())
            out << a->objectName();
    return out;
}

// Delivers the link the core holds, as the event loop would.
void DeliverLink()
{
    // Restricted to one receiver and one event type, so other queued events stay pending.
    QCoreApplication::sendPostedEvents(TC::Instance(), QEvent::User + TC::kLinkEvent);
}

// The newest entry is the last of the stack; an empty history gives a null text instead of reading
// past its end.
QString HistoryTop()
{
    return History().Stack().isEmpty() ? QString() : History().Stack().last();
}

// Module pages of both families that count what the host asks of them.
class CountingPage : public TParentForm
{
public:
    explicit CountingPage(const QString &caption) { SetCaption(caption); }
    void Activate() override { ++activations; }
    void Deactivate() override { ++deactivations; }
    int activations = 0;
    int deactivations = 0;
};

// Unlike the page type above, this one passes the activation on to its base after counting,
// because the hosting test expects such a page to announce its own title.
class CountingSkelPage : public TKTParent
{
public:
    explicit CountingSkelPage(const QString &caption) { SetCaption(caption); }
    void Activate() override
    {
        ++activations;
        TKTParent::Activate();
    }
    void Deactivate() override { ++deactivations; }
    int activations = 0;
    int deactivations = 0;
};

} // namespace

// --- Texts the window composes -----------------------------------------------------------------

TEST(MainFormLogic, UpdateResultTexts)
{
    struct Case
    {
        const char *answer;
        const char *expected;
    };
    // Only UNKNOWN and the running version have texts of their own here. An empty answer falls
    // into the new-version case and leaves nothing after the colon.
    const Case cases[] = {
        {"UNKNOWN", "TOLMAR 1.2.3.4 (?)"},
        {"1.2.3.4", "TOLMAR 1.2.3.4"},
        {"1.2.3.5", "Nova versão disponível: 1.2.3.5"},
        {"", "Nova versão disponível: "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateResultText(c.answer, "1.2.3.4"), QString(c.expected)) << c.answer;
}

TEST(MainFormLogic, LinksOfTheCurrentEntity)
{
    // Entity 0 stands for no current entity. The invoice link then drops its entity part, while
    // the account link keeps it and names ENT0.
    EXPECT_EQ(FacturacaoLink(0), "FAC");
    EXPECT_EQ(FacturacaoLink(12), "\"!=FAC\",\"ENT=12\"");
    EXPECT_EQ(CCorrLink(0), "\"!=CCO\",\"dobj=ENT0\"");
    EXPECT_EQ(CCorrLink(7), "\"!=CCO\",\"dobj=ENT7\"");
}

TEST(MainFormLogic, HotfixIdIsTrimmedAndInCapitals)
{
    // Tabs are trimmed like spaces, and an id of blanks becomes empty, which the hotfix test below
    // relies on to see nothing run.
    EXPECT_EQ(NormaliseHotfixId("  hf2013a \t"), "HF2013A");
    EXPECT_EQ(NormaliseHotfixId("   "), "");
}

TEST(MainFormLogic, IntegrationEntries)
{
    struct Case
    {
        int type;
        const char *caption;
        const char *opener;
    };
    // Types 0 and 4 lie on either side of the known 1 to 3 and give empty texts. Type 1 has a
    // caption but no opener; a later test shows that its entry raises when triggered.
    const Case cases[] = {
        {0, "", ""},
        {1, "Criar documentos a partir de Excel", ""},
        {2, "Criar documentos de sistema externo (Qor)", "QorIntegration"},
        {3, "Criar documentos de sistema externo (xnet)", "XnetIntegration"},
        {4, "", ""},
    };
    for (const Case &c : cases) {
        const IntegrationEntry entry = IntegrationEntryFor(c.type);
        EXPECT_EQ(entry.caption, QString(c.caption)) << c.type;
        EXPECT_EQ(entry.opener, QString(c.opener)) << c.type;
    }
}

TEST(MainFormLogic, ClockQuestionNamesTheServer)
{
    EXPECT_EQ(ClockQuestion("ntp.example.pt"),
              "Confirma acertar a hora do relógio deste computador?\r"
              "Necessita de estar ligado à Internet para executar esta operação.\r"
              "Servidor de tempo: ntp.example.pt.");
}

TEST(MainFormLogic, CollectionsMapCoversTheMonthOfTheDay)
{
    // February of a leap year: the 15th must give the 1st to the 29th, and the title writes the
    // month with two digits.
    const CollectionsMapPeriod p = CollectionsMapFor(QDate(2024, 2, 15));
    EXPECT_EQ(p.first, QDate(2024, 2, 1));
    EXPECT_EQ(p.last, QDate(2024, 2, 29));
    EXPECT_EQ(p.title, "Mapa de cobranças, 2024/02");
}

TEST(MainFormLogic, EveryMenuEntryHasItsOwnName)
{
    QStringList names;
    for (const MenuSpec &menu : MainMenus())
        for (const MenuItemSpec &item : menu.items) {
            // Entries are looked up by object name, so a name must be unique across all menus, not
            // just within its own.
            EXPECT_FALSE(names.contains(item.objectName)) << item.objectName.toStdString();
            names << item.objectName;
            // An entry may have no action; one that names an action must name one that can be
            // found.
            if (!item.action.isEmpty()) {
                EXPECT_NE(FindMainAction(item.action), nullptr) << item.action.toStdString();
            }
        }
}

TEST_F(MainFormTest, InvoiceBalanceKeysAreTheInvoicesAndDebitNotesInTableOrder)
{
    EnterCompany();
    SqlConnection &db = Globals().Company->Database();
    for (const char *type : {"FT", "NC", "ND", "RC", "FT"})
        db.Exec("INSERT INTO FAC (Tipo, Numero) VALUES (?, 1)", {QString(type)});
    // The rows get keys 1 to 5 in the order inserted. FT, ND and FT are 1, 3 and 5; the NC at 2
    // and the RC at 4 drop out.
    EXPECT_EQ(InvoiceBalanceKeys(db), "1,3,5");
}

// --- Menus, toolbar and restrictions ------------------------------------------------------------

TEST_F(MainFormTest, AnAdministratorSeesEveryMenuAndEntry)
{
    TMainForm &f = MakeForm();
    EXPECT_EQ(VisibleMenus(f), QStringList({"mnuFicheiros", "mnuIrPara", "mnuStocks", "mnuListagens", "mnuTransporte",
                                            "mnuTabelas", "mnuUtil"}));
    EXPECT_EQ(VisibleEntries(f, "mnuFicheiros"),
              QStringList({"mnuConfigurarPrograma", "mnuCabecalhos", "mnuAdesaoIVACaixa", "Sair"}));
    EXPECT_EQ(VisibleEntries(f, "mnuIrPara"), QStringList({"Inicio", "Entidades", "Facturacao", "mnuContasCorrentes"}));
    EXPECT_EQ(VisibleEntries(f, "mnuUtil"),
              QStringList({"mnuRecalculaSaldos", "mnuRecalcFac", "mnuAplicarHotfix", "mnuGerarPDFs"}));
    EXPECT_EQ(VisibleEntries(f, "mnuListagens").size(), 11);
    EXPECT_EQ(VisibleEntries(f, "mnuTabelas").size(), 7);
    EXPECT_EQ(VisibleToolbarEntries(f),
              QStringList({"Inicio", "GoBack", "Moedas", "ToolButton7", "ToolButton11", "Sair"}));

    const QAction *a = f.Action("Facturacao");
    EXPECT_EQ(a->text(), "Facturação");
    EXPECT_EQ(a->statusTip(), "Facturas, Recibos, Notas de Lançamento, Guias, Etc.");
    EXPECT_EQ(a->shortcut(), QKeySequence("Ctrl+F"));
    EXPECT_EQ(f.Action("GoBack")->shortcut(), QKeySequence("Alt+Backspace"));
    EXPECT_EQ(f.findChild<QToolButton *>("btnCCorr")->text(), "C/Correntes");
    EXPECT_EQ(f.StatusPanel(0)->text(), "TOLMAR 2011");
    // MakeForm neither enters a company nor shows the window, so the title is still the
    // placeholder. The first-show test sees the company name replace it.
    EXPECT_EQ(f.windowTitle(), "[empresa]");

    // The hint of what the mouse is over goes to the last panel.
    QStatusTipEvent tip("Voltar atrás");
    // sendEvent handles the event before it returns, so the panel can be read on the next line
    // without a real mouse or an event loop.
    QCoreApplication::sendEvent(&f, &tip);
    EXPECT_EQ(f.StatusPanel(2)->text(), "Voltar atrás");
}

TEST_F(MainFormTest, ARestrictedUserKeepsOnlyWhatShowsNoValues)
{
    // The user changes before the window is built, so the window is made for the restricted user
    // from the start.
    LogInRestrictedUser();
    TMainForm &f = MakeForm();
    EXPECT_EQ(VisibleMenus(f), QStringList({"mnuFicheiros", "mnuIrPara", "mnuStocks", "mnuTransporte"}));
    EXPECT_EQ(VisibleEntries(f, "mnuFicheiros"), QStringList({"Sair"}));
    EXPECT_EQ(VisibleEntries(f, "mnuIrPara"), QStringList({"Inicio", "Entidades", "Facturacao"}));
    EXPECT_EQ(VisibleEntries(f, "mnuStocks"), QStringList({"acSPR", "mnuEditorMarcas"}));
    EXPECT_EQ(VisibleEntries(f, "mnuTransporte"),
              QStringList({"mnuMultiSaft", "mnuMOGResult", "mnuAcertarRelogio"}));
    // The currencies window is refused to such a user: its button is not offered either.
    EXPECT_EQ(VisibleToolbarEntries(f), QStringList({"Inicio", "GoBack", "Sair"}));
    // Being hidden would not be enough: Qt ignores the shortcut of a disabled action, and the
    // Ctrl+C test below depends on that.
    EXPECT_FALSE(f.Action("SetupProgram")->isEnabled());
    EXPECT_FALSE(f.Action("CCorr")->isEnabled());
    EXPECT_FALSE(f.findChild<QToolButton *>("btnCCorr")->isEnabled());
}

TEST_F(MainFormTest, CtrlCOpensTheAccountOnlyForAUserWhoSeesValues)
{
    // Entries stay disabled while nothing handles what they open. With this empty handler in
    // place, only the user's restriction can make the two rounds differ.
    registerCommandHandler("CCO", [](const QString &) {});
    // The administrator must come first: the fixture has already logged him in, and the restricted
    // login replaces him for the rest of the test.
    for (const bool restricted : {false, true}) {
        SCOPED_TRACE(restricted ? "restricted" : "administrator");
        if (restricted)
            LogInRestrictedUser();
        // Closes the company of the previous round before ShownForm opens it again; in the first
        // round there is none and this does nothing.
        Globals().Company.reset();
        TMainForm &f = ShownForm();
        f.activateWindow();
        // Qt matches shortcuts against the active window, so a key sent earlier could be lost and
        // the restricted round would pass for the wrong reason.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        // Clears any link left over from the first show, so that the pending link read below can
        // only come from the key press.
        DeliverLink();
        Globals().CurrentEntity = 3;
        QTest::keyClick(&f, Qt::Key_C, Qt::ControlModifier);
        // Read before delivery, while the link is still held: entity 3 gives "!=CCO","dobj=ENT3"
        // for the administrator and nothing for the restricted user.
        EXPECT_EQ(tc->PendingLink(), restricted ? QString() : CCorrLink(3));
        DeliverLink();
        form.reset();
    }
}

namespace {

// Counts the presses of F8 that reach the object it watches.
struct F8Counter : QObject
{
    int presses = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The type is checked before the cast, as only a key event may be cast. Modifiers are
        // ignored, so Shift+F8 counts too.
        presses += event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F8;
        // False lets the event go on to the box; this object only watches.
        return false;
    }
};

} // namespace

TEST_F(MainFormTest, F8AnywhereOpensTheSupportRequestOnceAndIsConsumed)
{
    TMainForm &f = ShownForm();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_F8);
    EXPECT_EQ(supportRequests, 1);

    // In a modal window too; the key never reaches the window's own text box.
    QDialog dialog(&f);
    auto *box = new QLineEdit(&dialog);
    F8Counter seenByBox;
    box->installEventFilter(&seenByBox);
    // exec does not return until the dialog closes, so the key presses are queued to run inside
    // its loop, and accept is what ends that loop.
    QTimer::singleShot(0, &dialog, [&] {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_F8);
        QTest::keyClick(box, Qt::Key_F8, Qt::ShiftModifier); // Shift+F8 is not the key: the box has it
        dialog.accept();
    });
    dialog.exec();
    // One request came from the main window and one from the plain F8 in the dialog. Shift+F8 adds
    // none, and it is the single press the box saw.
    EXPECT_EQ(supportRequests, 2);
    EXPECT_EQ(seenByBox.presses, 1);
}

// --- Entries that wait for their window ------------------------------------------------------------

TEST_F(MainFormTest, AnEntryIsDisabledUntilWhatItOpensIsRegistered)
{
    // The core keeps handlers for the process: earlier tests that started the real program left
    // theirs, so this one starts from a fresh core with only the main window's own.
    tc.reset();
    InitKTCore();
    // The window's own handlers go back in before the command object is rebuilt, the same order as
    // in the fixture's SetUp.
    RegisterMainFormHandlers();
    tc = std::make_unique<TC>();
    int opened = 0;
    struct Case
    {
        const char *entry;
        std::function<void()> registration;
    };
    // Four kinds of registration are covered: window opener, command handler, edit handler and
    // hosted page. Moedas and mnuMoedas wait for the same opener, so one registration is tried on
    // two entries.
    const Case cases[] = {
        {"Moedas", [&] { Openers().RegisterOpener("TMOEForm", [&] { ++opened; }); }},
        {"mnuMoedas", [&] { Openers().RegisterOpener("TMOEForm", [&] { ++opened; }); }},
        {"mnuSaft", [&] { Openers().RegisterOpener("Tsaft2013Form", [&] { ++opened; }); }},
        {"mnuMapaCobrancas", [&] { Openers().RegisterOpener("TMapaCobrancas", [&] { ++opened; }); }},
        {"ToolButton7", [&] { Openers().RegisterOpener("TSetupProgramForm", [&] { ++opened; }); }},
        {"acSPR", [&] { registerCommandHandler("SPR", [&](const QString &) { ++opened; }); }},
        {"mnuEditorMarcas", [&] { RegisterEditHandler("PROMAR", [&](const QString &) { ++opened; }); }},
        {"Entidades", [&] { Openers().RegisterPage("ENT", [&] { ++opened; return new CountingPage("Entidades"); }); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        TMainForm &f = MakeForm();
        QAction *entry = f.Action(c.entry);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->isEnabled());
        c.registration();
        // The window is built before the registration, so it has to be asked to look at what is
        // registered again.
        f.RefreshAvailability();
        EXPECT_TRUE(entry->isEnabled());
        // Zeroed after registering, so the count below belongs to the trigger alone.
        opened = 0;
        entry->trigger();
        // Some entries open their window directly, others post a link that opens it on delivery.
        // Delivering in every round lets one check serve both.
        DeliverLink();
        EXPECT_EQ(opened, 1);
        form.reset();
        // Without this the next case would start with its entry enabled, as mnuMoedas waits for
        // the opener that Moedas has just registered. The home page goes back in, as SetUp had it.
        Openers().Clear();
        Openers().RegisterPage("HOM", [] { return new THomForm; });
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    // The core keeps its handlers for the process: none may point at this test's counter.
    registerCommandHandler("SPR", [](const QString &) {});
    // The handlers above capture a local counter by reference and would outlive it, so empty ones
    // take their place.
    RegisterEditHandler("PROMAR", [](const QString &) {});
}

TEST_F(MainFormTest, HotfixTakesTheTypedIdInCapitals)
{
    QStringList ran;
    Openers().SetHotfixRunner([&](const QString &id) { ran << id; });
    TMainForm &f = MakeForm();
    // Three answers follow in turn: an id with blanks around it, blanks only, and a null text,
    // which the fixture's input box reports as cancelled. Only the first may reach the runner, as
    // HF77B.
    typed = "  hf77b ";
    f.Action("mnuAplicarHotfix")->trigger();
    typed = "   ";
    f.Action("mnuAplicarHotfix")->trigger();
    typed = QString();
    f.Action("mnuAplicarHotfix")->trigger();
    EXPECT_EQ(ran, QStringList({"HF77B"}));
    EXPECT_EQ(inputs.first(), "HOTFIX|Introduza o ID");
}

TEST_F(MainFormTest, TheClockIsSetOnlyAfterTheQuestion)
{
    // The server line must be in the installation file before the window is made. The scripted
    // user answers No, so the test ends at the question and the computer's clock is left alone.
    WriteInstallation("TimeServer=127.0.0.1:9\r\n");
    TMainForm &f = ShownForm();
    f.Action("mnuAcertarRelogio")->trigger(); // answered No
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first(), ClockQuestion("127.0.0.1:9"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainFormTest, ErrorsOfEntriesReachTheSinkAndTheProgramGoesOn)
{
    // An opener that throws stands for a failing window. It is registered before the trigger and
    // followed by a second entry, which shows that the window still responds after the error.
    Openers().RegisterOpener("TMOEForm", [] { throw Exception("Moedas falhou"); });
    TMainForm &f = MakeForm();
    f.RefreshAvailability();
    f.Action("Moedas")->trigger();
    f.Action("mnuGerarPDFs")->trigger();
    // The fault reaches the error dialog; the refusal is a message.
    EXPECT_EQ(errors, QStringList({"Moedas falhou"}));
    EXPECT_EQ(messages, QStringList({"Não há integração configurada."}));
    const QStringList log = ScopedLogs::Messages();
    // Exactly one such line: the fault is logged as uncontrolled, while the refusal from the
    // second entry leaves no line of that kind.
    EXPECT_EQ(log.filter("Erro não controlado durante a execução do programa").size(), 1) << log.join('\n').toStdString();
}

// --- Links and hosting --------------------------------------------------------------------------

TEST_F(MainFormTest, FacturacaoAndCCorrLinkToTheCurrentEntity)
{
    Openers().RegisterPage("FAC", [] { return new CountingPage("Facturação"); });
    registerCommandHandler("CCO", [](const QString &) {});
    TMainForm &f = MakeForm();
    struct Case
    {
        const char *action;
        int entity;
        const char *top;
    };
    // The history holds links without their quotes: for entity 12 the composed "!=FAC","ENT=12" is
    // kept as !=FAC,ENT=12.
    const Case cases[] = {
        {"Facturacao", 0, "!=FAC"},
        {"Facturacao", 12, "!=FAC,ENT=12"},
        {"CCorr", 0, "!=CCO,dobj=ENT0"},
        {"CCorr", 12, "!=CCO,dobj=ENT12"},
    };
    for (const Case &c : cases) {
        Globals().CurrentEntity = c.entity;
        f.Action(c.action)->trigger();
        DeliverLink();
        EXPECT_EQ(HistoryTop(), QString(c.top)) << c.action << " " << c.entity;
    }
    // The empty CCO handler hosts nothing, so the invoice page shown by the first two cases is
    // still in place after the last two.
    EXPECT_EQ(f.HostedModule(), f.Page("FAC"));
    EXPECT_EQ(f.TitleLabel()->text(), "Facturação");
}

TEST_F(MainFormTest, HostingDeactivatesThePageLeftAndActivatesThePageShownEvenWhenTheSame)
{
    TMainForm &f = MakeForm();
    CountingPage old("Antiga");
    CountingSkelPage skel("Nova");
    f.ShowModule(&old);
    f.ShowModule(&old);
    // The first call activates the page; the second deactivates it and activates it again, which
    // makes two activations against one deactivation.
    EXPECT_EQ(old.activations, 2);
    EXPECT_EQ(old.deactivations, 1);
    EXPECT_EQ(f.TitleLabel()->text(), "Antiga");

    f.ShowModule(&skel);
    EXPECT_EQ(old.deactivations, 2);
    EXPECT_EQ(skel.activations, 1);
    EXPECT_EQ(f.TitleLabel()->text(), "Nova"); // announced by the page itself
    // Hosting nests the widgets: the page's toolbar sits in its content panel, and that panel sits
    // in the window's XPanel.
    EXPECT_EQ(skel.formToolbar()->parentWidget(), skel.ContentPanel());
    EXPECT_EQ(skel.ContentPanel()->parentWidget(), f.findChild<QWidget *>("XPanel"));
    // The page left is hidden, not destroyed, so it can be shown again.
    EXPECT_TRUE(old.ContentPanel()->isHidden());
    EXPECT_FALSE(skel.ContentPanel()->isHidden());

    f.ShowModule(&skel);
    EXPECT_EQ(skel.deactivations, 1);
    EXPECT_EQ(skel.activations, 2);
    // The pages belong to the test: give their panels back before they go.
    f.CloseModulesAndCompany();
    // A Qt parent deletes its children. Left under XPanel, the panels would belong to the window,
    // which lives on until TearDown, after these two local pages are gone.
    old.ContentPanel()->setParent(&old);
    skel.ContentPanel()->setParent(&skel);
}

TEST_F(MainFormTest, RecordLinksOfEntitiesAndDocumentsOpenTheirEditor)
{
    ShownForm();
    // Both editors are the program's: each looks its record up and reports one that does not exist.
    for (const char *cls : {"ENT", "FAC"}) {
        // Emptied for each class, so that a message from the first editor cannot satisfy the check
        // on the second.
        messages.clear();
        // EditLink only posts the request; the editor looks for record 5 when the link is
        // delivered on the next line.
        tc->EditLink(cls, "5");
        DeliverLink();
        EXPECT_EQ(messages, QStringList({"O registo \"5\" não foi encontrado na base de dados."})) << cls;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(MainFormTest, RecalcFacRecalculatesTheInvoiceBalancesAndSaysSo)
{
    TMainForm &f = ShownForm();
    SqlConnection &db = Globals().Company->Database();
    // The invoice has a total of 100 and no payment, so its balance must go from 0 to 100. The
    // credit note's 7 is neither its total of 40 nor 0, so any recalculation of it would show.
    db.Exec("INSERT INTO FAC (Tipo, Numero, Moeda, Total, Saldo) VALUES ('FT', 1, 'EUR', 100, 0)");
    db.Exec("INSERT INTO FAC (Tipo, Numero, Moeda, Total, Saldo) VALUES ('NC', 1, 'EUR', 40, 7)");
    // Drops whatever the first show may have said, leaving only the message of the entry.
    messages.clear();
    f.Action("RecalcFac")->trigger();
    EXPECT_EQ(messages, QStringList({"Saldos de facturas recalculados."}));
    EXPECT_EQ(db.SelectValue("SELECT Saldo FROM FAC WHERE Tipo = 'FT'").toDouble(), 100.0);
    EXPECT_EQ(db.SelectValue("SELECT Saldo FROM FAC WHERE Tipo = 'NC'").toDouble(), 7.0); // not an invoice
    // The busy level must be back at 0 once the work is done, or the program would go on counting
    // as busy.
    EXPECT_EQ(Globals().BusyLevel, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

// --- First show ----------------------------------------------------------------------------------

TEST_F(MainFormTest, FirstShowOpensTheCompanyAndHostsTheRenderedHomePage)
{
    TMainForm &f = ShownForm();
    ASSERT_TRUE(f.FirstShowDone());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    ASSERT_NE(f.Session(), nullptr);
    EXPECT_EQ(Globals().MainData, &f.Session()->Data());
    EXPECT_TRUE(f.Session()->SupplierDocuments().FFOTYPES().Active());

    // The cast gives null when another kind of page is hosted, so the assertion checks the page's
    // type as well as its presence.
    auto *home = qobject_cast<THomForm *>(f.HostedModule());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(f.TitleLabel()->text(), "Início");
    EXPECT_TRUE(home->Html().contains("Dividas de terceiros")) << home->Html().toStdString();
    EXPECT_EQ(HistoryTop(), "!=HOM");
    EXPECT_EQ(f.windowTitle(), "Loja Teste");
    EXPECT_EQ(f.findChild<QLabel *>("datePanel")->text(), QDate::currentDate().toString("yyyy/MM/dd"));
    EXPECT_EQ(Globals().BusyLevel, 0);
    EXPECT_TRUE(f.wuTimer()->isActive());
    // The interval is in milliseconds: 3600000 is one hour.
    EXPECT_EQ(f.wuTimer()->interval(), 3600000);
    // The fixture's check only records its text and never calls back, which is why the answer is
    // handed to UpdateResult directly at the end of this test.
    EXPECT_EQ(updateChecks, QStringList({"admin/" + Code()}));
    EXPECT_FALSE(f.Action("xInteg")->isVisible());

    const QStringList log = ScopedLogs::Messages();
    const QStringList wanted = {"Mainform.Formshow:...", "Opening company (" + Code() + "):...",
                                "Opening company (" + Code() + "): OK", "Opening DCCO:...", "Opening DCCO: OK",
                                "Opening DSTK:...", "Opening DSTK: OK", "Opening DFFO:...", "Opening DFFO: OK",
                                "Mainform.Formshow: OK"};
    qsizetype at = 0;
    for (const QString &w : wanted) {
        // Each search starts where the previous text was found, so other lines may stand between
        // the wanted ones but their order must hold.
        at = log.indexOf(w, at);
        ASSERT_GE(at, 0) << "missing or out of order: " << w.toStdString() << "\n" << log.join('\n').toStdString();
    }

    f.UpdateResult("UNKNOWN");
    EXPECT_EQ(f.StatusPanel(0)->text(), "TOLMAR " + AppInfo().version + " (?)");
}

TEST_F(MainFormTest, IntegrationTypeOneShowsItsEntryWhichRaises)
{
    // The setting has to be written between entering the company and showing the window. ShownForm
    // does both in one go, so its steps are taken separately here.
    EnterCompany();
    Globals().Company->Config().WriteInteger("integ\\type", 1);
    MakeForm();
    form->show();
    QAction *integ = form->Action("xInteg");
    ASSERT_TRUE(integ->isVisible());
    EXPECT_EQ(integ->text(), "Criar documentos a partir de Excel");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    integ->trigger();
    EXPECT_EQ(errors, QStringList({"classe de integrador não instanciada"}));
}

TEST_F(MainFormTest, AFailingFirstShowStepStopsTheStepsAfterItButNotTheRestrictions)
{
    LogInRestrictedUser();
    EnterCompany();
    // The supplier documents cannot be opened.
    Globals().Company->Database().Exec("DROP TABLE FFOTYPES");
    MakeForm();
    form->show();
    ASSERT_EQ(errors.size(), 1);
    // The session, the home page, the timer and the update check all come after the failing step,
    // so none of them may have happened.
    EXPECT_EQ(form->Session(), nullptr);
    EXPECT_EQ(form->HostedModule(), nullptr);
    EXPECT_FALSE(form->wuTimer()->isActive());
    EXPECT_TRUE(updateChecks.isEmpty());
    const QStringList log = ScopedLogs::Messages();
    EXPECT_TRUE(log.contains("Opening DFFO:..."));
    EXPECT_FALSE(log.contains("Opening DFFO: OK"));
    EXPECT_FALSE(log.contains("Mainform.Formshow: OK"));
    // The failed show must not leave the restricted user with more than usual: the menus equal
    // those of the restricted-user test.
    EXPECT_EQ(VisibleMenus(*form), QStringList({"mnuFicheiros", "mnuIrPara", "mnuStocks", "mnuTransporte"}));
    EXPECT_FALSE(form->Action("SetupProgram")->isEnabled());
    // Without its company the window closes, which ends the program.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, ScreenshotOfAFreshCompany)
{
    TKTGlyphs glyphs;
    TMainForm &f = ShownForm();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    // grab renders the window into a picture. No pixels are compared; the test asks only that
    // there is a picture and that it can be saved.
    const QImage shot = f.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QString path = ArtifactPath("mainform-fresh-company.png");
    EXPECT_TRUE(shot.save(path));
    EXPECT_TRUE(QFile::exists(path));
}
