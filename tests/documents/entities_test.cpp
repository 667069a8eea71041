// The entity windows over a real company: the editor with its phones, e-mails and roles (and the
// accounts that follow them), the list with its tabs, order, filter, commands and current entity,
// and the role editor.
#include "datasetmodel.h"
#include "dcco.h"
#include "detailgrid.h"
#include "documentwindows.h"
#include "enteditform.h"
#include "entform.h"
#include "entroleditform.h"
#include "ktconfig.h"
#include "ktcore.h"
#include "ktflexdialog.h"
#include "ktflexedit.h"
#include "ktflexfield.h"
#include "gridclick.h"
#include "sessionfixture.h"

#include "../framework/artifacts.h"
#include "../framework/editorharness.h"
#include "../framework/modalwait.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

using namespace tolmar;
using namespace tolmar::test;

namespace {

template <typename Window>
void WhenShown(std::function<void(Window *)> act)
{
    WhenModalShows<Window>(std::move(act));
}

// Base for the tests of the editor and the role editor. It registers the document windows and the
// flex classes first, because the tests open those windows through the session's data module and
// the role form.
class EntitiesTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        RegisterDocumentWindows(*session);
        RegisterStandardFlexClasses();
        RecordApplicationErrors();
    }

    // Fills the columns by SQL, past the editor and the data module. A table that is already open
    // needs a Refresh before it can find the entity, and no ledger accounts follow the roles until
    // they are synchronised.
    int AddEntityWith(const QString &name, const QString &roles, const QString &contact = QString(),
                      const QString &taxNumber = QString())
    {
        const int serie = AddEntity(name);
        Db().Exec("UPDATE ENT SET ROLES = ?, Contacto = ?, Contrib = ? WHERE Serie = ?",
                  {roles, contact, taxNumber, serie});
        return serie;
    }
    QString Roles(int serie) { return Db().SelectValue("SELECT ROLES FROM ENT WHERE Serie = ?", {serie}).toString(); }
    // In the ledger an entity's parent key is ENT followed by its number, for example ENT112.
    QString Accounts(int serie) { return session->Accounts().AccountsOf("ENT" + QString::number(serie)); }
    int LastEntity() { return Db().SelectValue("SELECT MAX(Serie) FROM ENT").toInt(); }
};

} // namespace

// --- the editor -------------------------------------------------------------------------------------

TEST_F(EntitiesTest, ANewEntityIsSavedWithItsRolesPhonesAndEmails)
{
    const int expected = LastEntity() + 1;
    bool detailsHiddenWhileNew = false;
    bool detailsShownAfterSave = false;
    QString numberShown;
    // The actions are registered before the editor is opened, because NewRecordInEditor below
    // returns only once the editor has been closed. What they see is kept in locals and checked
    // afterwards.
    WhenShown<TENTEditForm>([&](TENTEditForm *editor) {
        // isHidden tells whether the group itself was hidden, whatever the state of its parents,
        // which isVisible would mix in.
        detailsHiddenWhileNew = editor->TelefonesGroup()->isHidden() && editor->EmailsGroup()->isHidden();
        numberShown = editor->SerieEdit()->text();
        EXPECT_TRUE(editor->Cliente()->isChecked()); // a new entity is a client
        Retype(editor->NomeEdit(), "Fornecedora do Norte");
        editor->Fornecedor()->click();
        // The record must be saved before phones and e-mails can be entered: both groups stay
        // hidden until then.
        editor->PostButton->click();
        detailsShownAfterSave = !editor->TelefonesGroup()->isHidden() && !editor->EmailsGroup()->isHidden();

        TDetailGrid *phones = editor->Telefones();
        phones->AddRecord();
        TEditableDataSetModel *model = phones->Model();
        ASSERT_EQ(model->rowCount(), 1);
        EXPECT_TRUE(model->setData(model->index(0, model->ColumnOfField("Descr")), "Sede"));
        EXPECT_TRUE(model->setData(model->index(0, model->ColumnOfField("Zona")), 0));
        EXPECT_TRUE(model->setData(model->index(0, model->ColumnOfField("Telefone")), 223456789));
        TDetailGrid *emails = editor->Emails();
        emails->AddRecord();
        // Column 1 is addressed by position here and, as the query at the end shows, holds the
        // address.
        EXPECT_TRUE(emails->Model()->setData(emails->Model()->index(0, 1), "geral@norte.pt"));
        EXPECT_TRUE(editor->grab().save(ArtifactPath("entity-editor.png")));
        editor->CloseButton->click();
    });
    td->NewRecordInEditor("ENT");

    EXPECT_TRUE(detailsHiddenWhileNew);
    EXPECT_TRUE(detailsShownAfterSave);
    EXPECT_EQ(numberShown, QString::number(expected));
    EXPECT_EQ(LastEntity(), expected);
    EXPECT_EQ(Db().SelectValue("SELECT Nome FROM ENT WHERE Serie = ?", {expected}).toString(), "Fornecedora do Norte");
    // CL comes from the box that is ticked by default and FO from the click; each role has brought
    // its own account in EUR.
    EXPECT_EQ(Roles(expected), "[CL][FO]");
    EXPECT_EQ(Accounts(expected), "CL|EUR,FO|EUR");
    // The home country's dialling code is left out of the composed number.
    EXPECT_EQ(Db().Select("SELECT Descr, Pais, Telefone, TelStr FROM entphones WHERE Parent = ?", {expected}),
              (QList<QVariantList>{{"Sede", 351, 223456789, "223456789"}}));
    EXPECT_EQ(Db().Select("SELECT Email FROM entemails WHERE Parent = ?", {expected}),
              (QList<QVariantList>{{"geral@norte.pt"}}));
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n");
}

TEST_F(EntitiesTest, SavingKeepsRolesTheEditorDoesNotShowAndTheirAccounts)
{
    const int serie = AddEntityWith("Colaborador e Cliente", "[CL][EM][XYZ]");
    // The entity was written by SQL, so the open table has to be read again before Locate can find
    // it. Synchronising then creates one account for each of the three roles.
    td->EntTable().Refresh();
    ASSERT_TRUE(td->EntTable().Locate("Serie", serie));
    td->SyncEntityAccounts();
    ASSERT_EQ(Accounts(serie), "CL|EUR,EM|EUR,XYZ|EUR");

    WhenShown<TENTEditForm>([&](TENTEditForm *editor) {
        EXPECT_TRUE(editor->Cliente()->isChecked());
        EXPECT_FALSE(editor->Banco()->isChecked());
        // The box is ticked, so this click takes the client role away, and the next one adds the
        // bank role.
        editor->Cliente()->click(); // starts the edit
        EXPECT_TRUE(editor->IsEditing());
        editor->Banco()->click();
        editor->PostButton->click();
        EXPECT_TRUE(editor->isVisible()); // the editor stays open after saving
        editor->CloseButton->click();
    });
    td->EditRecord("ENT", QString::number(serie));

    // EM and XYZ have no box that could be read back, so saving must carry them over from the
    // stored text instead of rebuilding the roles from the boxes alone.
    EXPECT_EQ(Roles(serie), "[BA][EM][XYZ]");
    // The client account goes with its role and the bank account is new. CL had no movements; the
    // ledger's DeleteIfEmpty keeps accounts that are in use.
    EXPECT_EQ(Accounts(serie), "BA|EUR,EM|EUR,XYZ|EUR");
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n");
}

TEST_F(EntitiesTest, CancelGivesTheCheckBoxesTheStoredRolesBack)
{
    const int serie = AddEntityWith("Banco Exemplo", "[BA]");
    WhenShown<TENTEditForm>([&](TENTEditForm *editor) {
        editor->Fornecedor()->click();
        editor->CancelButton->click();
        // Both boxes are checked after the cancel: the one clicked must be cleared and the stored
        // one must still be ticked.
        EXPECT_FALSE(editor->Fornecedor()->isChecked());
        EXPECT_TRUE(editor->Banco()->isChecked());
        editor->CloseButton->click();
    });
    td->EditRecord("ENT", QString::number(serie));
    EXPECT_EQ(Roles(serie), "[BA]");
}

// --- the list -----------------------------------------------------------------------------------------

namespace {

// Base for the tests of the list, with exactly twelve entities: three with names of their own,
// eight called Reserva and one renumbered to 112. Tests rely on that total and on the order of
// creation.
class EntityListTest : public EntitiesTest
{
protected:
    void SetUp() override
    {
        EntitiesTest::SetUp();
        logs = std::make_unique<ScopedLogs>();
        InitKTCore();
        core = std::make_unique<TC>();
        // The entities that come with the company are removed so that the counts and listings are
        // exact.
        Db().Exec("DELETE FROM ENT");
        td->EntTable().Refresh();
        zulmira = AddEntityWith("Zulmira Costa", "[CL]", "Ana", "501 964 843");
        armazem = AddEntityWith("Armazém Central", "[FO]", "Rui 12");
        clx = AddEntityWith("Loja Especial", "[CLX]");
        for (int i = 0; i < 8; ++i)
            AddEntityWith("Reserva " + QString::number(i), "[EM]");
        cento = AddEntityWith("Banco 112", "[BA]");
        // The number is fixed at 112 so that a search for 12 finds a match in the number column.
        Db().Exec("UPDATE ENT SET Serie = 112 WHERE Serie = ?", {cento});
        cento = 112;
        page = std::make_unique<Tentform>(*td, &store);
        page->Activate();
    }
    void TearDown() override
    {
        // Taken down in the reverse of the set-up order: the page goes before the core object, and
        // that goes before DoneKTCore.
        page.reset();
        core.reset();
        DoneKTCore();
        logs.reset();
        EntitiesTest::TearDown();
    }

    QList<int> Listed() const
    {
        QList<int> series;
        TDataSetModel *model = page->GridModel();
        // The model loads its rows in portions and rowCount covers only those already loaded, so
        // everything is fetched before reading.
        while (model->canFetchMore({}))
            model->fetchMore({});
        for (int row = 0; row < model->rowCount(); ++row)
            series << model->Value(row, "Serie").toInt();
        return series;
    }
    void ChooseTab(const QString &name)
    {
        // Entries have the form code=caption. The name goes into a regular expression unescaped,
        // which is why the tab for everything is requested as \\*.
        const int index = page->TabList().indexOf(QRegularExpression("^" + name + "=.*"));
        ASSERT_GE(index, 0) << name;
        page->TabControl1()->setCurrentIndex(index);
    }
    void Search(const QString &text)
    {
        // Setting the text only starts the timer; the filter is then applied directly, so tests
        // need not wait for it.
        page->FilterEdit()->setText(text);
        page->ApplySearchNow();
    }
    void Click(int row, bool twice = false) { ClickGridRow(page->grid2(), row, twice); }
    // The row depends on the current tab, filter and order, so it has to be looked up again after
    // any of them changes. An entity that is not listed gives -1.
    int RowOf(int serie) const { return Listed().indexOf(serie); }

    std::unique_ptr<ScopedLogs> logs;
    std::unique_ptr<TC> core;
    TKTConfig store;
    std::unique_ptr<Tentform> page;
    int zulmira = 0, armazem = 0, clx = 0, cento = 0;
};

} // namespace

TEST_F(EntityListTest, RoleTabsFilterByTheRoleCodeAsASubstring)
{
    EXPECT_EQ(page->TabList().mid(0, 5),
              (QStringList{"*=Tudo", "BA=Banco", "CL=Cliente", "EM=Colaborador", "FO=Fornecedor"}));
    EXPECT_EQ(page->TabControl1()->tabText(2), "Cliente");
    ChooseTab("CL");
    // The code is searched as plain text in the roles, so CL also finds the entity whose only role
    // is [CLX].
    EXPECT_EQ(Listed(), (QList<int>{zulmira, clx}));
    ChooseTab("FO");
    EXPECT_EQ(Listed(), QList<int>{armazem});
    ChooseTab("\\*");
    EXPECT_EQ(Listed().size(), 12);
}

TEST_F(EntityListTest, SearchWaitsForTheTimerAndThenFiltersTheTab)
{
    page->FilterEdit()->setText("12");
    EXPECT_TRUE(page->FilterTimer()->isActive());
    EXPECT_EQ(page->FilterTimer()->interval(), 750);
    // The tinted background marks a search that has been typed but not applied yet; it must be
    // gone once the filter runs.
    EXPECT_EQ(page->FilterEdit()->palette().color(QPalette::Base), QColor(220, 255, 255));
    EXPECT_EQ(Listed().size(), 12); // nothing filtered before the timer fires
    page->ApplySearchNow();
    EXPECT_NE(page->FilterEdit()->palette().color(QPalette::Base), QColor(220, 255, 255));
    EXPECT_EQ(Listed(), (QList<int>{armazem, cento})); // the contact person and the number

    // The tax number was stored with spaces as 501 964 843 and is still found when typed without
    // them.
    Search("501964843");
    EXPECT_EQ(Listed(), QList<int>{zulmira});
    // Blanks alone count as no search, so the whole list returns.
    Search("   ");
    EXPECT_EQ(Listed().size(), 12);
    Search("zulmira");
    // The search stays in force when the tab changes. Zulmira is only a client, so nothing passes
    // both conditions.
    ChooseTab("FO");
    EXPECT_TRUE(Listed().isEmpty());
}

TEST_F(EntityListTest, TheOrderByNameIsKeptForTheNextRun)
{
    EXPECT_TRUE(page->Numero()->isChecked());
    EXPECT_EQ(Listed().first(), zulmira);
    page->Nome()->setChecked(true);
    EXPECT_TRUE(store.ReadBool("forms\\entform\\indexbyname"));
    EXPECT_EQ(Listed().first(), armazem);

    // The new page is built before the assignment destroys the old one, so the order must have
    // been stored when it was chosen and not when the page closed.
    page = std::make_unique<Tentform>(*td, &store);
    page->Activate();
    EXPECT_TRUE(page->Nome()->isChecked());
    EXPECT_EQ(Listed().first(), armazem);
    EXPECT_EQ(Listed().last(), zulmira);
}

TEST_F(EntityListTest, AClickMakesTheEntityCurrent)
{
    // The current entity is global state. It is cleared before the click, so that an old value
    // cannot satisfy the check, and again at the end for the tests that follow.
    Globals().CurrentEntity = 0;
    Click(RowOf(armazem));
    EXPECT_EQ(Globals().CurrentEntity, armazem);
    EXPECT_EQ(page->SelectedEntity(), armazem);
    Globals().CurrentEntity = 0;
}

TEST_F(EntityListTest, LinksGoOutOnlyToWindowsThatExist)
{
    // No handler for the CCO command is registered yet, so the menu entry must be disabled and a
    // double click must send nothing.
    EXPECT_FALSE(page->contascorrentes()->isEnabled());
    Click(RowOf(armazem), true);
    EXPECT_EQ(core->PendingLink(), ""); // no overview yet

    QStringList sent;
    for (const char *command : {"CCO", "FAC", "oview", "FFO"})
        registerCommandHandler(command, [&sent](const QString &link) { sent << link; });
    // The page looks for the available commands when it is activated; the handlers registered
    // above take effect only after leaving it and coming back.
    page->Deactivate();
    page->Activate();
    ASSERT_TRUE(page->contascorrentes()->isEnabled());
    ASSERT_TRUE(page->VerFaturas()->isEnabled());
    Click(RowOf(armazem));
    page->contascorrentes()->trigger();
    EXPECT_EQ(core->PendingLink(), "\"!=CCO\",\"dobj=ENT" + QString::number(armazem) + "\"");
    page->VerFaturas()->trigger();
    EXPECT_EQ(core->PendingLink(), "\"!=FAC\",\"ENT=" + QString::number(armazem) + "\"");
    // The item is present but not shown (a hidden action cannot be triggered).
    EXPECT_FALSE(page->DocumentosFornecedores()->isVisible());
    page->DocumentosFornecedoresExecute();
    EXPECT_EQ(core->PendingLink(), "\"!=FFO\",\"ent=" + QString::number(armazem) + "\"");
    Click(RowOf(armazem), true);
    EXPECT_EQ(core->PendingLink(), "!=oview,id=ENT" + QString::number(armazem));
    QCoreApplication::processEvents();
    // Only the last link arrives. Each new one replaced the one still pending, and delivery waits
    // for the event loop.
    EXPECT_EQ(sent, QStringList{"!=oview,id=ENT" + QString::number(armazem)});

    // Supplier documents only for a supplier.
    Click(RowOf(zulmira));
    // Zulmira has only the client role, so the command must answer with a message instead of a
    // link.
    page->DocumentosFornecedoresExecute();
    EXPECT_EQ(messages.value(0), "A entidade seleccionada não é um fornecedor.");
}

TEST_F(EntityListTest, ADocumentCreatedFromTheListOpensInTheEditor)
{
    // Stands in for the question window: it records the text asked and accepts at once, so no
    // modal window opens.
    struct Chooser : TDNewDocChooser
    {
        QStringList *asked;
        explicit Chooser(QStringList *a) : asked(a) {}
        void SetOfferPriceMethod(bool) override {}
        void SetQuestion(const QString &text) override { *asked << text; }
        bool Run() override { return true; }
        bool PriceWithVat() const override { return false; }
        int Template() const override { return 0; }
    };
    // Stands in for the document editor and records only the key it was asked to open.
    struct Editor : TDRecordEditor
    {
        QStringList *opened;
        explicit Editor(QStringList *o) : opened(o) {}
        void SetModuleCode(const QString &) override {}
        void SetGoBackCaption(const QString &) override {}
        void EditRecord(const QString &key) override { *opened << key; }
        void NewRecord() override {}
        bool WentBack() const override { return false; }
        QString ResultLink() const override { return QString(); }
    };
    QStringList asked;
    QStringList opened;
    session->Editors().SetNewDocChooser([&asked] { return std::make_unique<Chooser>(&asked); });
    session->Editors().Register("FAC", [&opened] { return std::make_unique<Editor>(&opened); });

    Click(RowOf(armazem));
    page->DocumentAction("GR")->trigger();
    EXPECT_EQ(asked, QStringList{"Confirma criar novo documento do tipo \"GUIA DE REMESSA\"?"});
    const QList<QVariantList> created = Db().Select("SELECT Serie, Tipo, Entidade FROM FAC");
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().mid(1), (QVariantList{"GR", armazem}));
    // The editor must receive the number of the document just stored, which links the row in FAC
    // to the window that opens.
    EXPECT_EQ(opened, QStringList{created.first().value(0).toString()});
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n");
}

TEST_F(EntityListTest, AUserWithoutValuesOnlyCreatesTransportNotes)
{
    LogInRestrictedUser();
    // The page made in SetUp was built for the earlier user, so it is built anew for the menu to
    // follow the restricted rights.
    page = std::make_unique<Tentform>(*td, &store);
    QStringList visible;
    for (QAction *action : page->NovoDocMenu()->actions())
        if (action->isVisible() && !action->isSeparator())
            visible << action->text();
    EXPECT_EQ(visible, QStringList{"GT - Guia de Transporte"});
    EXPECT_FALSE(page->contascorrentes()->isVisible());
}

TEST_F(EntityListTest, TypingOnTheGridFindsTheName)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, "l");
    // The key goes straight to the grid, without needing the keyboard focus. A small l must find
    // Loja Especial, so case does not matter.
    QCoreApplication::sendEvent(page->grid2(), &press);
    EXPECT_EQ(page->SelectedEntity(), clx);
}

TEST_F(EntityListTest, RendersTheList)
{
    Db().Exec("UPDATE ENT SET IVAISE = 2 WHERE Serie = ?", {armazem});
    page->Nome()->setChecked(true);
    page->Entities().First();
    page->resize(1000, 420);
    // The picture is taken of the content panel, so the panel gets its size explicitly as well as
    // the page.
    page->ContentPanel()->resize(1000, 420);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->ContentPanel()->grab().save(ArtifactPath("entity-list.png")));
    page->hide();
}

// --- the role editor -------------------------------------------------------------------------------------

namespace {

QLineEdit *RowEdit(TKTFlexDialogForm *dialog, const QString &name)
{
    // The cast is unchecked: the name must be that of a row in the dialog whose control really is
    // a line edit.
    return static_cast<QLineEdit *>(dialog->Builder().FieldByName(name)->Editor()->GetControl());
}

} // namespace

TEST_F(EntitiesTest, ANewRoleIsStoredInUpperCaseAndTheLedgerKnowsIt)
{
    TENTRolEditForm form(*td, &session->Accounts());
    bool stayedOpen = false;
    QString codeError;
    WhenShown<TKTFlexDialogForm>([&](TKTFlexDialogForm *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Novo tipo");
        // Too short and with a character that is neither letter nor digit. The dialog must stay
        // open, so the same run can correct the code and press OK again.
        RowEdit(dialog, "SERIE")->setText("x-");
        dialog->OKButton()->click();
        stayedOpen = dialog->isVisible();
        codeError = dialog->Builder().FieldByName("SERIE")->ErrorText();
        RowEdit(dialog, "SERIE")->setText("xyz");
        RowEdit(dialog, "NOME")->setText("Parceiro");
        dialog->OKButton()->click();
    });
    form.InserirNovo()->click();

    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(codeError, "O Código tem de ter 3 caracteres e têm de ser letras ou números");
    EXPECT_EQ(messages, QStringList{"Tem erros nos campos, corrija-os para poder continuar."});
    EXPECT_EQ(Db().Select("SELECT NOME, UDEF FROM ENTROL WHERE SERIE = 'XYZ'"), (QList<QVariantList>{{"Parceiro", 1}}));
    // The ledger keeps type names in memory, so this holds only if the form had them loaded again
    // after storing the role.
    EXPECT_EQ(session->Accounts().AccountTypeName("XYZ"), "Parceiro");
}

TEST_F(EntitiesTest, ADuplicateRoleIsReportedAndCancelled)
{
    Db().Exec("INSERT INTO ENTROL (SERIE, NOME, UDEF) VALUES ('XYZ', 'Parceiro', 1)");
    // The row was inserted by SQL, so the open table is refreshed before the form uses it.
    td->ENTROL().Refresh();
    TENTRolEditForm form(*td, &session->Accounts());
    WhenShown<TKTFlexDialogForm>([&](TKTFlexDialogForm *dialog) {
        RowEdit(dialog, "SERIE")->setText("XYZ");
        RowEdit(dialog, "NOME")->setText("Outro");
        dialog->OKButton()->click();
    });
    form.InsertExecute();
    ASSERT_EQ(messages.size(), 1);
    // Only the fixed beginning is compared; what follows the carriage return is left open.
    EXPECT_TRUE(messages.first().startsWith(
        "Ocorreu um erro ao gravar. Certifique-se que o código não está duplicado.\r"))
        << messages.first();
    // The refused insertion must not stay pending: the table is back to browsing and the stored
    // name is still Parceiro, not Outro.
    EXPECT_EQ(td->ENTROL().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Db().SelectValue("SELECT NOME FROM ENTROL WHERE SERIE = 'XYZ'").toString(), "Parceiro");
}

TEST_F(EntitiesTest, OnlyUserRolesCanBeRenamed)
{
    Db().Exec("INSERT INTO ENTROL (SERIE, NOME, UDEF) VALUES ('XYZ', 'Parceiro', 1)");
    td->ENTROL().Refresh();
    TENTRolEditForm form(*td, &session->Accounts());
    // CL is not marked as a user's own role, unlike XYZ, which is inserted with UDEF 1. The
    // attempt ends in a message and no dialog is expected.
    ASSERT_TRUE(td->ENTROL().Locate("SERIE", "CL"));
    form.Editar()->click();
    EXPECT_EQ(messages, QStringList{"Não pode alterar o tipo escolhido."});
    EXPECT_TRUE(handled.isEmpty());

    ASSERT_TRUE(td->ENTROL().Locate("SERIE", "XYZ"));
    bool codeReadOnly = false;
    WhenShown<TKTFlexDialogForm>([&](TKTFlexDialogForm *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Editar tipo");
        // The code must be locked when editing: entities store it in their roles, as in [XYZ], and
        // ledger accounts are keyed by it. Only the name may change.
        codeReadOnly = dialog->Builder().FieldByName("SERIE")->ReadOnly();
        EXPECT_EQ(RowEdit(dialog, "SERIE")->text(), "XYZ");
        RowEdit(dialog, "NOME")->setText("Parceiro de negócio");
        dialog->OKButton()->click();
    });
    form.Editar()->click();
    EXPECT_TRUE(codeReadOnly);
    EXPECT_EQ(Db().SelectValue("SELECT NOME FROM ENTROL WHERE SERIE = 'XYZ'").toString(), "Parceiro de negócio");
    EXPECT_EQ(session->Accounts().AccountTypeName("XYZ"), "Parceiro de negócio");
}
