// The documents window over a real company: its entity and type tabs, calculated columns, the view
// of a user who is not an administrator, the create menu through the new-document dialog, and the
// rules behind them.
#include "datasetmodel.h"
#include "documentwindows.h"
#include "facform.h"
#include "facformlogic.h"
#include "faclistlogic.h"
#include "facnewdocform.h"
#include "ktconfig.h"
#include "ktcore.h"
#include "kthistory.h"
#include "gridclick.h"
#include "sessionfixture.h"

#include "../framework/artifacts.h"
#include "../framework/modalwait.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

using namespace tolmar;
using namespace tolmar::test;

// --- the rules ------------------------------------------------------------------------------------

TEST(FacFormLogic, OverdueTextOnlyForPostedInvoicesWithABalance)
{
    // A fixed date, not the clock, so the day counts below hold whenever the test runs: a due date
    // of today.addDays(-31) is 2025-02-07 and must give "31 dias".
    const QDate today(2025, 3, 10);
    // One row for each rule of OverdueText. The balance counts as rounded to whole units, halves
    // to the even neighbour: 0.40 and 0.50 become 0 and give no text, while 0.51 becomes 1 and
    // 1.50 becomes 2 and so count as owed. A negative balance, a draft, a type other than FT and a
    // null due date also give the empty text, and so does a due date of tomorrow.
    struct Case
    {
        bool posted;
        const char *type;
        const char *saldo;
        QDate expira;
        const char *text;
    } cases[] = {
        {true, "FT", "100", today.addDays(-1), "1 dia"},
        {true, "FT", "100", today, "Exp.hoje"},
        {true, "FT", "100", today.addDays(-31), "31 dias"},
        {true, "FT", "100", today.addDays(1), ""},
        {true, "FT", "0.40", today.addDays(-5), ""},
        {true, "FT", "0.50", today.addDays(-5), ""}, // a half goes to the even 0
        {true, "FT", "0.51", today.addDays(-5), "5 dias"},
        {true, "FT", "1.50", today.addDays(-5), "5 dias"},
        {true, "FT", "-20", today.addDays(-5), ""},
        {false, "FT", "100", today.addDays(-5), ""},
        {true, "RC", "100", today.addDays(-5), ""},
        {true, "VD", "100", today.addDays(-5), ""},
        {true, "FT", "100", QDate(), ""},
    };
    // The message carries type, balance and due date because the rows differ in little else. A
    // null date prints as nothing, which marks the last row.
    for (const Case &c : cases)
        EXPECT_EQ(OverdueText(c.posted, c.type, Currency::fromString(c.saldo), c.expira, today), c.text)
            << c.type << " " << c.saldo << " " << c.expira.toString(Qt::ISODate).toStdString();
}

TEST(FacFormLogic, TypeFilterTitleAndRestrictedUsers)
{
    // docfilter is the index of a type tab. Two functions are chained here: EffectiveDocFilter
    // first replaces the index for a user who is not an administrator, then DocFilterType turns it
    // into a type code. So 0 and 1 without admin both end as "GT", the code that index 9 gives an
    // administrator. Index 10 gives an empty type, as index 0 does, which means no filter.
    struct Case
    {
        int docfilter;
        bool admin;
        const char *type;
    } cases[] = {{0, true, ""}, {1, true, "FT"}, {3, true, "VD"}, {8, true, "PL"}, {9, true, "GT"},
                 {10, true, ""},  {0, false, "GT"}, {1, false, "GT"}};
    for (const Case &c : cases)
        EXPECT_EQ(DocFilterType(EffectiveDocFilter(c.docfilter, c.admin)), c.type) << c.docfilter << c.admin;

    // An empty type must give an empty condition, not "Tipo = ''", or the tab for all types would
    // list no typed document. A real type travels as a bound parameter, so the SQL text is the
    // same for every type.
    EXPECT_EQ(FacTypeCondition("").where, "");
    EXPECT_EQ(FacTypeCondition("FT").where, "Tipo = ?");
    EXPECT_EQ(FacTypeCondition("FT").params, QVariantList{"FT"});

    // The first argument tells whether an entity is chosen. When it is false the name is ignored,
    // so "Tudo" never reaches the title. The type keeps its leading space even when it stands
    // alone, as in " (GT)".
    EXPECT_EQ(FacFilterText(false, "Tudo", ""), "");
    EXPECT_EQ(FacFilterText(false, "Tudo", "GT"), " (GT)");
    EXPECT_EQ(FacFilterText(true, "Loja", ""), "- Loja");
    EXPECT_EQ(FacFilterText(true, "Loja", "FT"), "- Loja (FT)");
    EXPECT_EQ(FacNumberText("12", "A"), "12 A");
}

TEST(FacFormLogic, EntityTabsGrowAtTheFrontAndOnlyOnce)
{
    // Tabs are texts of the form key=name, and "*" stands where there is no entity.
    // ChooseEntityTab changes the list it is given and returns the index to select. Traced: 7
    // makes *,7; 12 goes in before it, *,12,7; asking for 7 again finds it at 2 and inserts
    // nothing; 1 makes *,1,12,7. "Tudo" keeps index 0 throughout.
    QStringList tabs{"*=Tudo"};
    EXPECT_EQ(ChooseEntityTab(tabs, 7, "Sete"), 1);
    EXPECT_EQ(ChooseEntityTab(tabs, 12, "Doze"), 1);
    EXPECT_EQ(ChooseEntityTab(tabs, 7, "Sete"), 2);
    EXPECT_EQ(ChooseEntityTab(tabs, 1, "Um"), 1); // "1=" is not "12=" nor "*="
    EXPECT_EQ(tabs, (QStringList{"*=Tudo", "1=Um", "12=Doze", "7=Sete"}));
    // The way back from a tab to its entity reads the part before the equals sign. "*" gives 0,
    // the value used for no entity.
    EXPECT_EQ(EntityOfTab(tabs.at(2)), 12);
    EXPECT_EQ(EntityOfTab(tabs.at(0)), 0);
}

TEST(FacFormLogic, NewDocChoicesAndAnswers)
{
    // The list starts with an added "Normal" choice, then takes the selectable templates in their
    // order. Series 4 is not selectable and drops out, so three templates give 1 + 2 choices. A
    // template without a suffix shows its bare name instead of empty brackets.
    const QList<NewDocChoice> choices = NewDocChoices(
        {{3, "Exportação", "EX", true}, {4, "Oculto", "OC", false}, {6, "Loja", "", true}});
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices.at(0).caption, "Normal");
    EXPECT_EQ(choices.at(1).caption, "Exportação (EX)");
    EXPECT_EQ(choices.at(2).caption, "Loja");
    EXPECT_TRUE(NewDocChoiceVisible(choices));

    // An index of -1 means that nothing was picked. It is an error while there is a real choice to
    // make, and the caller gets the text to show in the answer's error field.
    EXPECT_EQ(AnswerNewDoc(choices, -1, 0, true).error, "Seleccione o tipo");
    const NewDocAnswer normal = AnswerNewDoc(choices, 0, 1, false);
    EXPECT_EQ(normal.error, "");
    EXPECT_FALSE(normal.templateChosen);
    EXPECT_EQ(normal.templateSerie, 0);
    EXPECT_FALSE(normal.pvpChosen); // the method counts only where it is allowed
    // The index counts the visible choices, not the templates passed in: with series 4 dropped,
    // index 2 is "Loja", series 6. Mapping the index straight to the template rows would give the
    // wrong series.
    const NewDocAnswer loja = AnswerNewDoc(choices, 2, 1, true);
    EXPECT_TRUE(loja.templateChosen);
    EXPECT_EQ(loja.templateSerie, 6);
    EXPECT_TRUE(loja.pvpChosen);

    // With no selectable template "Normal" is the sole entry and the choice is not shown. The user
    // then has nothing to pick, so -1 must be accepted here and mean the normal series.
    const QList<NewDocChoice> none = NewDocChoices({{4, "Oculto", "OC", false}});
    EXPECT_FALSE(NewDocChoiceVisible(none));
    const NewDocAnswer plain = AnswerNewDoc(none, -1, 0, false);
    EXPECT_EQ(plain.error, "");
    EXPECT_EQ(plain.templateSerie, 0);
}

// --- the window -----------------------------------------------------------------------------------

namespace {

// Six documents of two entities, chosen so that each filter leaves a different set. The page
// itself is not built in SetUp but on the first Open, which lets a test change the user, the
// templates or the rows beforehand.
class FacPageTest : public ListPageSessionTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: the database, the entities and the clock used below belong
        // to the session it prepares. Dates are relative to that clock, so the "days late" texts
        // stay the same on any day.
        ListPageSessionTest::SetUp();
        loja = AddEntity("Loja do Bairro");
        oficina = AddEntity("Oficina Rápida");
        const QDate today = now.date();
        ftOld = AddDoc(loja, "FT", 1, true, today.addDays(-40), today.addDays(-10), "123.45");
        gt = AddDoc(loja, "GT", 1, true, today.addDays(-3), today, "0");
        ftSmall = AddDoc(loja, "FT", 2, true, today.addDays(-2), today.addDays(-1), "0.40");
        ftToday = AddDoc(loja, "FT", 3, true, today.addDays(-1), today, "10");
        rc = AddDoc(oficina, "RC", 1, true, today.addDays(-1), today.addDays(-1), "0");
        draft = AddDoc(oficina, "FT", 0, false, today, today.addDays(-3), "50");
    }
    void TearDown() override
    {
        // The page goes before the session, because it was built on *td and must not outlive it.
        page.reset();
        ListPageSessionTest::TearDown();
    }

    int AddDoc(int entity, const QString &type, int number, bool posted, const QDate &date, const QDate &expira,
               const QString &saldo)
    {
        // Total is stored as twice the balance, so that a mix-up of the two columns shows: a
        // balance of 123.45 goes with a total of 246.90.
        Db().Exec("INSERT INTO FAC (Entidade, Tipo, Numero, SUFIXO, Data, Expira, Lancado, Total, Saldo, Moeda, "
                  "MOESALDO) VALUES (?, ?, ?, 'A', ?, ?, ?, ?, ?, 'EUR', 'EUR')",
                  {entity, type, number, date.toString(Qt::ISODate), expira.toString(Qt::ISODate), posted ? 1 : 0,
                   saldo.toDouble() * 2, saldo.toDouble()});
        // The new row is taken to have the highest key. Tests rely on the same growth when they
        // find documents created later with "Serie > draft", since draft is the last row that
        // SetUp adds.
        return Db().SelectValue("SELECT MAX(Serie) FROM FAC").toInt();
    }
    // What the main window does on a link to the page.
    void Open(const QString &link)
    {
        // The link is put in the history before the page is activated, because the page is handed
        // no link itself and picks it up from there. A second Open reuses the page and goes
        // through Deactivate and Activate, so tabs gathered earlier are still there.
        History().Navigate(link);
        if (!page)
            page = std::make_unique<TFACForm>(*td, &store);
        else
            page->Deactivate();
        page->Activate();
    }
    // The model loads rows in portions, and rowCount counts the loaded ones. Fetching until
    // canFetchMore is false is what makes the result the whole list and not its first portion.
    QList<int> Listed() const
    {
        TDataSetModel *model = page->GridModel();
        while (model->canFetchMore({}))
            model->fetchMore({});
        QList<int> series;
        for (int row = 0; row < model->rowCount(); ++row)
            series << model->Value(row, "Serie").toInt();
        return series;
    }
    // Listed runs first, so the row is loaded before its value is read, and its position in the
    // list is the model's row number. A document not listed gives "<absent>", which a test cannot
    // mistake for a calculated column that is rightly empty.
    QString Shown(int serie, const char *field) const
    {
        const int row = Listed().indexOf(serie);
        return row < 0 ? "<absent>" : page->GridModel()->Value(row, field).toString();
    }
    // The link has two quoted parts joined by a comma. For entity 5 the text is "!=FAC","ENT=5"
    // with the quotes included.
    QString EntLink(int entity) const { return "\"!=FAC\",\"ENT=" + QString::number(entity) + "\""; }

    // Declared before the page, which keeps a pointer to it: members are destroyed in reverse
    // order, so the settings outlive the page. The tests also read it to see what a page or dialog
    // has saved.
    TKTConfig store;
    std::unique_ptr<TFACForm> page;
    int loja = 0, oficina = 0;
    int ftOld = 0, gt = 0, ftSmall = 0, ftToday = 0, rc = 0, draft = 0;
};

// An editor that opens no window and notes what it was asked to edit. The class prefix and the key
// are joined, so document 12 is recorded as "FAC12" and entity 12 as "ENT12", and one list can
// hold both kinds in order.
struct RecordingEditor : TDRecordEditor
{
    // The list belongs to the test, not to the editor, so the entries can still be read once the
    // editor is gone.
    QStringList *opened;
    QString cls;
    explicit RecordingEditor(QStringList *o, QString c) : opened(o), cls(std::move(c)) {}
    void SetModuleCode(const QString &) override {}
    void SetGoBackCaption(const QString &) override {}
    void EditRecord(const QString &key) override { *opened << cls + key; }
    void NewRecord() override {}
    bool WentBack() const override { return false; }
    QString ResultLink() const override { return QString(); }
};

} // namespace

TEST_F(FacPageTest, EntityAndTypeTabsFilterTheDocuments)
{
    // A link without an entity: one tab, documents of both entities, and no new document, since
    // there would be nobody to create it for.
    Open("!=FAC");
    EXPECT_EQ(page->TabList(), QStringList{"*=Tudo"});
    EXPECT_EQ(Listed().size(), 6);
    EXPECT_FALSE(page->NovoDocButton()->isEnabled());

    Open(EntLink(loja));
    EXPECT_EQ(page->TabList(), (QStringList{"*=Tudo", QString::number(loja) + "=Loja do Bairro"}));
    EXPECT_EQ(page->TabControl1()->currentIndex(), 1);
    EXPECT_EQ(Listed(), (QList<int>{ftOld, gt, ftSmall, ftToday})); // by entity, then date
    EXPECT_EQ(page->Documents().FieldByName("Serie")->AsInteger(), ftToday); // on the last row
    EXPECT_TRUE(page->NovoDocButton()->isEnabled());
    EXPECT_EQ(page->FacFilterTitle(), "- Loja do Bairro");

    // Index 1 is the FT tab, as in the rules above. Setting it from code emits the same change
    // signal as a click, so the list, the title and the saved setting follow without a mouse
    // event. The transport note gt leaves the list.
    page->TypeTabs()->setCurrentIndex(1);
    EXPECT_EQ(Listed(), (QList<int>{ftOld, ftSmall, ftToday}));
    EXPECT_EQ(page->FacFilterTitle(), "- Loja do Bairro (FT)");
    EXPECT_EQ(page->FormConfig().ReadInteger("docfilter"), 1);

    // The same entity again keeps one tab; another is put first.
    Open(EntLink(loja));
    Open(EntLink(oficina));
    EXPECT_EQ(page->TabList().size(), 3);
    EXPECT_EQ(page->TabList().at(1), QString::number(oficina) + "=Oficina Rápida");
    // rc is listed although the FT tab was selected earlier, so following an entity link has
    // dropped the type filter. The order is by date: rc is from yesterday, the draft from today.
    EXPECT_EQ(Listed(), (QList<int>{rc, draft}));

    page->TabControl1()->setCurrentIndex(0);
    EXPECT_EQ(Listed().size(), 6);
    EXPECT_FALSE(page->NovoDocButton()->isEnabled());
    EXPECT_EQ(page->FacFilterTitle(), "");
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n").toStdString();
}

TEST_F(FacPageTest, CalculatedColumns)
{
    // The overdue rules applied to stored rows. ftOld fell due 10 days ago with 123.45 open.
    // ftSmall is one day late, but its 0.40 rounds to 0. gt is neither an invoice nor owed.
    Open(EntLink(loja));
    EXPECT_EQ(Shown(ftOld, "_Numero"), "1 A");
    EXPECT_EQ(Shown(ftOld, "_Atraso"), "10 dias");
    EXPECT_EQ(Shown(ftToday, "_Atraso"), "Exp.hoje");
    EXPECT_EQ(Shown(ftSmall, "_Atraso"), "");
    EXPECT_EQ(Shown(gt, "_Atraso"), "");
    EXPECT_EQ(Shown(gt, "_Total"), ""); // nothing for a zero total
    EXPECT_EQ(Shown(ftOld, "_Total"), td->FormatAmountWithCode("EUR", Currency::fromString("246.90")));
    EXPECT_EQ(Shown(ftOld, "_Saldo"), td->FormatAmountWithCode("EUR", Currency::fromString("123.45")));
    EXPECT_EQ(Shown(ftOld, "_Entidade"), "Loja do Bairro");
    // The other entity's documents are not in the list so far, and Shown would answer "<absent>".
    // The draft is three days past its date with 50 open, so its not being posted is all that
    // keeps the column empty.
    Open(EntLink(oficina));
    EXPECT_EQ(Shown(draft, "_Atraso"), ""); // not posted
    EXPECT_EQ(Shown(rc, "_Atraso"), "");
}

TEST_F(FacPageTest, AUserWhoIsNotAnAdministratorSeesOnlyTransportNotes)
{
    // The user changes before the first Open, so the page is both built and activated under the
    // restricted rights.
    LogInRestrictedUser();
    Open(EntLink(loja));
    EXPECT_EQ(page->TypeTabs()->currentIndex(), 9);
    EXPECT_EQ(Listed(), QList<int>{gt});
    // The attempt to pick FT must be undone in three places: the tab goes back to 9, the saved
    // docfilter is 9, and the list still shows the one transport note. Checking the tab alone
    // would miss a list that had already been filtered by FT.
    page->TypeTabs()->setCurrentIndex(1);
    EXPECT_EQ(page->TypeTabs()->currentIndex(), 9);
    EXPECT_EQ(page->FormConfig().ReadInteger("docfilter"), 9);
    EXPECT_EQ(Listed(), QList<int>{gt});
    page->TabControl1()->setCurrentIndex(0);
    EXPECT_EQ(Listed(), QList<int>{gt});
    EXPECT_EQ(page->FacFilterTitle(), " (GT)");
    EXPECT_FALSE(page->VerFicha()->isVisible());
    EXPECT_FALSE(page->VerEmDivida()->isVisible());
}

TEST_F(FacPageTest, ClicksChooseTheEntityAndOpenTheDocument)
{
    QStringList opened;
    session->Editors().Register("FAC", [&opened] { return std::make_unique<RecordingEditor>(&opened, "FAC"); });
    session->Editors().Register("ENT", [&opened] { return std::make_unique<RecordingEditor>(&opened, "ENT"); });
    Open(EntLink(oficina));
    // Cleared so that the value checked after the click can only come from the click.
    Globals().CurrentEntity = 0;
    ClickGridRow(page->grid2(), Listed().indexOf(rc), true);
    EXPECT_EQ(Globals().CurrentEntity, oficina);
    EXPECT_EQ(opened, QStringList{"FAC" + QString::number(rc)});
    page->VerFicha()->trigger();
    EXPECT_EQ(opened.value(1), "ENT" + QString::number(oficina));

    // Answers the unpaid-invoice picker with a fixed key and notes which entity it was asked
    // about. The session takes ownership through unique_ptr, so the list of questions asked lives
    // in the test and survives the exchange of services below.
    struct Unpaid : TDBalanceServices
    {
        int picked;
        QList<int> *asked;
        Unpaid(int p, QList<int> *a) : picked(p), asked(a) {}
        void RecalcBalances(const QString &) override {}
        int PickUnpaid(int entity) override
        {
            *asked << entity;
            return picked;
        }
    };
    QList<int> asked;
    session->SetBalanceServices(std::make_unique<Unpaid>(draft, &asked));
    page->VerEmDivida()->trigger();
    EXPECT_EQ(asked, QList<int>{oficina});
    EXPECT_EQ(opened.value(2), "FAC" + QString::number(draft));
    // -1 is the answer when the user picks nothing. The count stays at three: the document, the
    // entity's record and the unpaid draft opened before.
    session->SetBalanceServices(std::make_unique<Unpaid>(-1, &asked));
    page->VerEmDivida()->trigger();
    EXPECT_EQ(opened.size(), 3); // nothing chosen, nothing opened
    Globals().CurrentEntity = 0;
}

TEST_F(FacPageTest, TheLinesPanelFollowsTheDocumentAndItsToggleIsKept)
{
    Db().Exec("INSERT INTO faclines (Parent, Descricao, Valor) VALUES (?, 'Parafusos', 12.5)", {ftOld});
    Open(EntLink(loja));
    // After Open the page stands on the last row, ftToday, which has no lines. The click moves it
    // to the document that has one.
    ClickGridRow(page->grid2(), Listed().indexOf(ftOld));
    ASSERT_TRUE(page->Lines().Active());
    EXPECT_EQ(page->Lines().FieldByName("Descricao")->AsString(), "Parafusos");

    page->ResumoToggle()->setChecked(false);
    EXPECT_TRUE(store.ReadBool("fac\\hideresumo"));
    EXPECT_FALSE(page->Lines().Active());
    // A second page on the same settings must come up with the panel closed. It is not activated,
    // so the state checked is what the constructor read from the store.
    page = std::make_unique<TFACForm>(*td, &store);
    EXPECT_FALSE(page->ResumoToggle()->isChecked());
    EXPECT_FALSE(page->Lines().Active());
}

TEST_F(FacPageTest, TheDialogsChoicesReachTheNewDocument)
{
    // Template 5 can be selected and 6 cannot. The dialog must therefore offer "Normal" and one
    // template, and the new row must carry 5 and the suffix EX.
    Db().Exec("INSERT INTO FACTEMPL (SERIE, NOME, SERIEFAC, SELECCIONAVEL) VALUES (5, 'Exportação', 'EX', 1), "
              "(6, 'Antigo', 'AN', 0)");
    RegisterDocumentWindows(*session);
    QStringList opened;
    session->Editors().Register("FAC", [&opened] { return std::make_unique<RecordingEditor>(&opened, "FAC"); });
    Open(EntLink(oficina));
    const int before = Db().SelectValue("SELECT COUNT(*) FROM FAC").toInt();

    // "Não" creates nothing.
    WhenModalShows<TFACNewDocForm>([](TFACNewDocForm *dialog) { dialog->Nao()->click(); });
    // Triggering the action runs the modal dialog and returns after it closes, so the handler has
    // to be armed on the line before. Armed later, it would come too late to press a button.
    page->DocumentAction("GR")->trigger();
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM FAC").toInt(), before);

    QStringList items;
    QString question;
    // -2 is no value a combo box returns, so the check for -1 further down also proves that the
    // handler ran.
    int chosenBeforeClick = -2;
    bool stayedOpen = false;
    // The handler presses "Sim" twice. The first time nothing is selected, so the dialog must show
    // the message and stay open. Then index 1, "Exportação (EX)", is chosen and the second press
    // is accepted.
    WhenModalShows<TFACNewDocForm>([&](TFACNewDocForm *dialog) {
        question = dialog->QuestionLabel()->text();
        for (int i = 0; i < dialog->TipoSerie()->count(); ++i)
            items << dialog->TipoSerie()->itemText(i);
        chosenBeforeClick = dialog->TipoSerie()->currentIndex();
        dialog->Sim()->click();
        stayedOpen = dialog->isVisible();
        dialog->TipoSerie()->setCurrentIndex(1);
        dialog->Sim()->click();
    });
    page->DocumentAction("FT")->trigger();
    EXPECT_EQ(question, "Confirma criar novo documento do tipo \"FATURA\"?");
    EXPECT_EQ(items, (QStringList{"Normal", "Exportação (EX)"}));
    EXPECT_EQ(chosenBeforeClick, -1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messages, QStringList{"Seleccione o tipo"});
    // draft was the highest key before the dialog, so larger keys are documents created here. The
    // comparison below skips the key itself, which is generated, and uses it to check that the
    // editor was opened on that very row.
    const QList<QVariantList> created =
        Db().Select("SELECT Serie, Tipo, Entidade, template, SUFIXO FROM FAC WHERE Serie > ?", {draft});
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().mid(1), (QVariantList{"FT", oficina, 5, "EX"}));
    EXPECT_EQ(opened, QStringList{"FAC" + created.first().value(0).toString()});
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n").toStdString();
}

TEST_F(FacPageTest, IntroduzirAsksTheTypeForTheTabsEntityAndIsNotOfferedWithoutOne)
{
    RegisterDocumentWindows(*session);
    QStringList opened;
    session->Editors().Register("FAC", [&opened] { return std::make_unique<RecordingEditor>(&opened, "FAC"); });
    const int before = Db().SelectValue("SELECT COUNT(*) FROM FAC").toInt();

    // "Tudo" names no client: nothing to create a document for.
    Open("!=FAC");
    EXPECT_FALSE(page->Introduzir()->isEnabled());
    // Triggering a disabled action does nothing. The menu, the editor list and the row count are
    // checked all the same, because a document without an entity would be the damage.
    page->Introduzir()->trigger();
    EXPECT_FALSE(page->NovoDocMenu()->isVisible());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM FAC").toInt(), before);

    // With a client's tab it offers the types; the one chosen is created for that client.
    Open(EntLink(oficina));
    ASSERT_TRUE(page->Introduzir()->isEnabled());
    page->Introduzir()->trigger();
    EXPECT_TRUE(page->NovoDocMenu()->isVisible());
    // There are no templates in this test, so the dialog takes "Sim" at once without a type being
    // picked.
    WhenModalShows<TFACNewDocForm>([](TFACNewDocForm *dialog) { dialog->Sim()->click(); });
    page->DocumentAction("GR")->trigger();
    page->NovoDocMenu()->hide();
    const QList<QVariantList> created =
        Db().Select("SELECT Serie, Tipo, Entidade, Data IS NOT NULL FROM FAC WHERE Serie > ?", {draft});
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().mid(1), (QVariantList{"GR", oficina, 1}));
    EXPECT_EQ(opened, QStringList{"FAC" + created.first().value(0).toString()});
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM FAC WHERE Tipo IS NULL OR Entidade IS NULL").toInt(), 0);

    page->TabControl1()->setCurrentIndex(0);
    EXPECT_FALSE(page->Introduzir()->isEnabled());
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n").toStdString();
}

TEST_F(FacPageTest, ApagarDeletesADraftAfterAQuestionAndSaysWhyAPostedOneStays)
{
    // A line and a payment hang on the draft, so that deleting the document can be seen to remove
    // its dependent rows in both tables and not just the FAC row.
    Db().Exec("INSERT INTO faclines (Parent, Descricao, Valor) VALUES (?, 'Rascunho', 5)", {draft});
    Db().Exec("INSERT INTO FACPAY (PARENT, METODO, VALOR) VALUES (?, 'NU', 5)", {draft});
    Open(EntLink(oficina));

    // A posted document is refused before any question, with the reason.
    ClickGridRow(page->grid2(), Listed().indexOf(rc));
    page->Apagar()->trigger();
    EXPECT_TRUE(questions.isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Não pode apagar um documento lançado.")) << messages.first().toStdString();
    EXPECT_TRUE(Listed().contains(rc));

    // A draft: "Não" keeps it, "Sim" deletes it with its lines and payments, and the list follows.
    ClickGridRow(page->grid2(), Listed().indexOf(draft));
    // The same draft is asked about twice, first answered with no and then with yes. The check in
    // between shows that a refusal leaves the row in the list.
    answerYes = false;
    page->Apagar()->trigger();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().startsWith("Confirma apagar o rascunho seleccionado")) << questions.first().toStdString();
    EXPECT_TRUE(Listed().contains(draft));
    answerYes = true;
    page->Apagar()->trigger();
    EXPECT_EQ(Listed(), QList<int>{rc});
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM FAC WHERE Serie = ?", {draft}).toInt(), 0);
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM faclines WHERE Parent = ?", {draft}).toInt(), 0);
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM FACPAY WHERE PARENT = ?", {draft}).toInt(), 0);
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n").toStdString();
}

TEST_F(FacPageTest, ApagarRemovesARowWithoutTypeOrEntityAndKeepsADraftOthersReferTo)
{
    // What the old editor without a type left behind: a row of NULLs and a line without parent.
    Db().Exec("INSERT INTO FAC DEFAULT VALUES");
    // The row of defaults has neither type nor entity, so it cannot be found by its content. Its
    // key is taken as the highest one right after the insert.
    const int blank = Db().SelectValue("SELECT MAX(Serie) FROM FAC").toInt();
    const int referred = AddDoc(loja, "FT", 0, false, now.date(), now.date(), "10");
    // The credit note points at the draft through DocLink. That reference alone is what makes the
    // draft undeletable, since it is not posted.
    Db().Exec("INSERT INTO FAC (Entidade, Tipo, Lancado, DocLink) VALUES (?, 'NC', 0, ?)", {loja, referred});
    Open("!=FAC");
    ClickGridRow(page->grid2(), Listed().indexOf(blank));
    page->Apagar()->trigger();
    EXPECT_FALSE(Listed().contains(blank));

    ClickGridRow(page->grid2(), Listed().indexOf(referred));
    page->Apagar()->trigger();
    EXPECT_TRUE(Listed().contains(referred));
    // The first message of the test is this refusal, so deleting the blank row before it raised
    // none.
    EXPECT_EQ(messages.value(0), "Não pode apagar este documento: outros documentos estão ligados a ele.");
}

TEST_F(FacPageTest, WithoutSelectableTemplatesTheDialogAcceptsTheNormalSeries)
{
    RegisterDocumentWindows(*session);
    TFACNewDocForm dialog(Db(), &store);
    // isHidden tells whether a widget was hidden on purpose. isVisible would be false for
    // everything here, because the dialog has not been shown yet. Either the box or the panel
    // around it may be the one hidden.
    EXPECT_TRUE(dialog.TipoSerie()->isHidden() || dialog.TipoSerie()->parentWidget()->isHidden());
    EXPECT_EQ(dialog.TipoSerie()->count(), 1);
    // The price method counts only after the caller allows it. With index 1 the accepted dialog
    // answers that prices include VAT and saves the index for later.
    dialog.SetOfferPriceMethod(true);
    dialog.Metodo()->setCurrentIndex(1);
    WhenModalShows<TFACNewDocForm>([](TFACNewDocForm *shown) { shown->Sim()->click(); });
    EXPECT_TRUE(dialog.Run());
    EXPECT_EQ(dialog.Template(), 0);
    EXPECT_FALSE(dialog.TemplateChosen);
    EXPECT_TRUE(dialog.PriceWithVat());
    // The method chosen is where the next dialog starts.
    EXPECT_EQ(store.ReadInteger("fac\\pvpselected"), 1);
    TFACNewDocForm next(Db(), &store);
    EXPECT_EQ(next.Metodo()->currentIndex(), 1);
    EXPECT_TRUE(next.Metodo()->parentWidget()->isHidden()); // not offered until the caller allows it
}

TEST_F(FacPageTest, RendersThePage)
{
    Db().Exec("INSERT INTO faclines (Parent, Descricao, Valor) VALUES (?, 'Parafusos', 12.5)", {ftOld});
    // Opening the entity first and going back to index 0 leaves two tabs on the page, so the
    // picture shows the tab row as well as the documents of both entities.
    Open(EntLink(loja));
    page->TabControl1()->setCurrentIndex(0);
    page->resize(1200, 460);
    page->ContentPanel()->resize(1200, 460);
    page->show();
    // The pending resize and layout events have to run before the click and again before the grab,
    // or the picture would show the page half laid out. The test checks that the picture could be
    // saved, not what it looks like.
    QCoreApplication::processEvents();
    ClickGridRow(page->grid2(), Listed().indexOf(ftOld));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->ContentPanel()->grab().save(ArtifactPath("documents-page.png")));
    page->hide();
}

// --- the listing's query --------------------------------------------------------------------------

TEST(FacListLogic, NothingToListWithoutATypeAndTheTitlesFollowTheState)
{
    // Without types there is no query at all: the SQL is empty, and the caller has to test for
    // that before running it.
    FacListOptions options;
    options.today = QDate(2025, 3, 10);
    EXPECT_TRUE(BuildListingQuery(options).sql.isEmpty());
    options.types = QStringList{"FT", "NC"};
    const FacListQuery normal = BuildListingQuery(options);
    EXPECT_EQ(normal.title, "Listagem de Documentos");
    EXPECT_EQ(normal.typeNames, "Facturas, Notas de Crédito");
    // With just today set, the period defaults to that one day, passed as both its start and its
    // end. The type codes follow in the order they were given, one parameter each.
    EXPECT_EQ(normal.params, (QVariantList{"2025-03-10", "2025-03-10", "FT", "NC"}));
    options.onlyCancelled = true;
    EXPECT_EQ(BuildListingQuery(options).title, "Listagem de Documentos Anulados");

    QStringList ticked;
    for (const FacListTypeItem &item : FacListTypeItems())
        if (item.tickedByDefault)
            ticked << item.caption.left(2);
    EXPECT_EQ(ticked, (QStringList{"FT", "RC", "VD", "NC", "ND"}));
    // The second date is pulled up when the first passes it and left alone otherwise: moving the
    // first to the 12th drags 10 to 12, while moving it to the 9th leaves 10. The period can so
    // never end before it starts.
    EXPECT_EQ(SecondDateAfterFirstMoved(QDate(2025, 3, 12), QDate(2025, 3, 10)), QDate(2025, 3, 12));
    EXPECT_EQ(SecondDateAfterFirstMoved(QDate(2025, 3, 9), QDate(2025, 3, 10)), QDate(2025, 3, 10));
}

TEST_F(FacPageTest, TheListingQuerySelectsByPeriodStateTypeAndEntity)
{
    Db().Exec("UPDATE FAC SET ANULADA = 1 WHERE Serie = ?", {ftSmall});
    const QDate today = now.date();
    // Expected keys follow from the rows of SetUp. Nothing posted is dated today, so the first
    // case is empty even though the draft is. Yesterday holds ftToday and rc. Between the outer
    // dates ftSmall is left out as cancelled, and it is the single row once onlyCancelled is set.
    // With oficina as the entity rc remains, its draft being unposted.
    struct Case
    {
        const char *what;
        FacListPeriod period;
        QDate day, from, to;
        QStringList types;
        bool onlyCancelled;
        int entity;
        QList<int> listed;
    } cases[] = {
        {"today", FacListPeriod::Today, {}, {}, {}, {"FT", "RC", "GT"}, false, 0, {}},
        {"one day", FacListPeriod::Day, today.addDays(-1), {}, {}, {"FT", "RC"}, false, 0, {ftToday, rc}},
        {"between, drafts out", FacListPeriod::Between, {}, today.addDays(-40), today, {"FT"}, false, 0, {ftOld, ftToday}},
        {"only cancelled", FacListPeriod::Between, {}, today.addDays(-40), today, {"FT", "GT"}, true, 0, {ftSmall}},
        {"one entity", FacListPeriod::Between, {}, today.addDays(-40), today, {"FT", "RC", "GT"}, false, oficina, {rc}},
    };
    Db().Exec("UPDATE FAC SET Data = ? WHERE Serie = ?", {today.toString(Qt::ISODate), draft}); // a draft of today
    for (const Case &c : cases) {
        FacListOptions options;
        options.today = today;
        options.period = c.period;
        options.day = c.day;
        options.from = c.from;
        options.to = c.to;
        options.types = c.types;
        options.onlyCancelled = c.onlyCancelled;
        options.entity = c.entity;
        // The query carries no order of its own here, so the test appends one to compare lists of
        // keys. The first column of the result is the document's key.
        const FacListQuery query = BuildListingQuery(options);
        QList<int> listed;
        for (const QVariantList &row : Db().Select(query.sql + " ORDER BY D.Serie", query.params))
            listed << row.value(0).toInt();
        EXPECT_EQ(listed, c.listed) << c.what;
    }
    // Today's posted documents are listed for "Hoje".
    const int fresh = AddDoc(loja, "FT", 9, true, today, today, "1");
    FacListOptions options;
    options.today = today;
    options.types = QStringList{"FT"};
    const FacListQuery query = BuildListingQuery(options);
    // Value(0) on an empty result gives a default value, so a query that finds nothing fails as 0
    // instead of reading past the end. The draft is also an FT of today and must not take the
    // first place.
    EXPECT_EQ(Db().Select(query.sql, query.params).value(0).value(0).toInt(), fresh);
}
