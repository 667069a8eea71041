// The newer record editors: the mode over their registered sources, saving and cancelling them
// together, the controls hidden on new records, the id label, and the table editor that opens the
// record of its "id" parameter, on tables of an in-memory database.
#include "editorharness.h"
#include "fieldbindings.h"
#include "ktconfig.h"
#include "ktdbisameditparent.h"
#include "ktlang.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// A product card: the product, its prices as a detail source, a prices page and a history label
// that only make sense once the product exists.
class ProEditor : public TktDBISAMEditParent
{
public:
    // Builds the card the way a real editor does: the id goes in as a parameter before anything is
    // opened, and the detail source is registered so that mode, save and cancel cover it too. The
    // datasets and sources it creates have the editor as parent, which deletes them.
    ProEditor(SqlConnection &db, const QString &id)
        : TktDBISAMEditParent(db, "PRO", "Ficha de produto")
    {
        setObjectName("PROEditForm");
        SetObjectName("PRO");
        Params().WriteString("id", id);
        prices = new TSqlTable(db, "PROPRECO", this);
        pricesSource = new TDataSource(prices, this);
        RegisterSource(pricesSource);
        auto *general = new QWidget;
        _PageControl->addTab(general, "Geral");
        name = new QLineEdit(general);
        BindLineEdit(name, Source, "NOME");
        pricesPage = new QWidget;
        _PageControl->addTab(pricesPage, "Preços");
        AddHiddenOnNew(pricesPage);
        history = new QLabel("Histórico", _TopPanel);
        AddHiddenOnNew(history);
    }
    // The base class opens the product first, and the prices follow.
    void OpenData() override
    {
        TktDBISAMEditParent::OpenData();
        prices->Open();
    }
    // Called by the base class when the mode changes. It records the change before it may throw,
    // so a test can make the hook fail on purpose.
    void EditingChanged(bool editing) override
    {
        told << editing;
        if (failEditingChanged)
            throw Exception("hook");
    }

    TSqlTable *prices;
    TDataSource *pricesSource;
    QLineEdit *name;
    QWidget *pricesPage;
    QLabel *history;
    QList<bool> told;
    bool failEditingChanged = false;
};

// Each test gets its own fixture object, and with it a fresh in-memory database holding two
// products and one price. The next free product id is therefore 3. The scripted user answers
// questions from a list and keeps what was asked and shown.
class KTCustomEditParentTest : public ::testing::Test
{
protected:
    ScriptedUser user;
    std::unique_ptr<SqlConnection> db = SqlConnection::OpenInMemory("customedit-test");

    void SetUp() override
    {
        db->ExecScript("CREATE TABLE PRO (SERIE INTEGER PRIMARY KEY, NOME VARCHAR(40) NOT NULL, DESCRPO VARCHAR(40), DESCRUK VARCHAR(40));"
                       "CREATE TABLE PROPRECO (ID INTEGER PRIMARY KEY, PRO INTEGER NOT NULL, PRECO MONEY);"
                       "INSERT INTO PRO (SERIE, NOME, DESCRPO, DESCRUK) VALUES (1, 'Parafuso', 'Parafuso M6', 'M6 bolt'), (2, 'Porca', NULL, NULL);"
                       "INSERT INTO PROPRECO VALUES (1, 1, 0.25);");
    }

    QVariant Stored(const QString &sql) { return db->SelectValue(sql); }
    int Rows(const QString &table) { return Stored("SELECT COUNT(*) FROM " + table).toInt(); }

    // What the bottom bar and the hidden-on-new controls show now.
    static QString Shown(ProEditor &e)
    {
        QString s = e._StatusPanel->text() + " [" + e.ObjIDLabel->text() + "]";
        s += e._btnPost->isEnabled() ? " post" : "";
        s += e._btnCancel->isEnabled() ? " cancel" : "";
        s += e._btnExit->isEnabled() ? " exit" : "";
        s += e._btnOptions->isEnabled() ? " options" : "";
        // The prices page was added second, so its tab index is 1.
        s += e._PageControl->isTabVisible(1) ? " +prices" : " -prices";
        s += e.history->isVisible() ? " +history" : " -history";
        return s;
    }
    static void Type(QLineEdit *edit, const QString &text) { Retype(edit, text); }
};

// Id -1 stands for a new record. It starts as "Novo" with an empty id in the label, and the prices
// page and history are hidden because no product exists yet for them to refer to. Saving inserts
// the row, shows its new id 3 and brings them back in the same open editor.
TEST_F(KTCustomEditParentTest, ANewRecordHidesWhatNeedsAnExistingOneUntilSaved)
{
    ProEditor e(*db, "-1");
    QStringList seen;
    // The steps run one after another inside the modal loop that exec starts, as a user's actions
    // would. The result tells whether the dialog was still open after the last one.
    const ModalRun run = RunModal(e, [&] { e.exec(); }, {
        [&] { seen << Shown(e); },
        [&] { Type(e.name, "Anilha"); },
        [&] { e._btnPost->click(); },
        [&] { seen << Shown(e); },
        [&] { e._btnExit->click(); },
    });
    EXPECT_FALSE(run.leftOpen);
    EXPECT_EQ(seen, QStringList({"Novo [pro:] post cancel -prices -history",
                                 "Consulta [pro:3] exit options +prices +history"}));
    EXPECT_EQ(Stored("SELECT NOME FROM PRO WHERE SERIE = 3").toString(), "Anilha");
    // The last call must report false, since saving ends the change, and an earlier one must have
    // reported true.
    EXPECT_EQ(e.told.last(), false);
    EXPECT_TRUE(e.told.contains(true));
}

// The first change touches just the price, yet the editor leaves "Consulta" for "Alterado",
// because the mode is worked out over its registered sources together. One press of the save
// button then stores both the name and the price.
TEST_F(KTCustomEditParentTest, ADetailChangeMakesAnExistingRecordChangedAndIsSavedWithIt)
{
    ProEditor e(*db, "1");
    QStringList seen;
    const ModalRun run = RunModal(e, [&] { e.exec(); }, {
        [&] { seen << Shown(e); },
        [&] {
            e.prices->Edit();
            e.prices->FieldByName("PRECO")->SetAsCurrency(Currency::fromString("0.30"));
        },
        [&] { seen << Shown(e); },
        [&] { Type(e.name, "Parafuso M6"); },
        [&] { e._btnPost->click(); },
        [&] { seen << Shown(e); },
    });
    EXPECT_TRUE(run.leftOpen); // saving keeps the editor open
    EXPECT_EQ(seen, QStringList({"Consulta [pro:1] exit options +prices +history",
                                 "Alterado [pro:1] post cancel +prices +history",
                                 "Consulta [pro:1] exit options +prices +history"}));
    EXPECT_EQ(Stored("SELECT NOME FROM PRO WHERE SERIE = 1").toString(), "Parafuso M6");
    EXPECT_EQ(Stored("SELECT PRECO FROM PROPRECO WHERE ID = 1").toDouble(), 0.30);
}

// The same question is asked in all four cases, and the answer and the kind of record decide the
// outcome. Yes closes a new record, since there is nothing to go back to, but returns an existing
// one to "Consulta". No changes nothing, so the status stays "Novo" or "Alterado".
TEST_F(KTCustomEditParentTest, CancellingAsksAndClosesOnlyANewRecord)
{
    const QString question = TranslateCaption(":KTSKEL:cancel_record_confirm");
    struct Case
    {
        const char *id;
        bool answer;
        bool leftOpen;
        const char *shownAfter; // status while still open
    } cases[] = {
        {"-1", true, false, ""},
        {"-1", false, true, "Novo"},
        {"1", true, true, "Consulta"},
        {"1", false, true, "Alterado"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " answer " << c.answer);
        // The user object is shared by the four rows, so its questions are cleared and its one
        // answer set anew for each.
        user.questions.clear();
        user.answers = {c.answer};
        ProEditor e(*db, c.id);
        QString after;
        const ModalRun run = RunModal(e, [&] { e.exec(); }, {
            [&] { Type(e.name, "Mudado"); },
            [&] { e._btnCancel->click(); },
            [&] { after = e._StatusPanel->text(); },
        });
        EXPECT_EQ(run.leftOpen, c.leftOpen);
        EXPECT_EQ(after, c.shownAfter);
        EXPECT_EQ(user.questions, QStringList(question));
        // Whatever was answered, the forced close after the steps left nothing stored.
    }
    EXPECT_EQ(Rows("PRO"), 2);
    EXPECT_EQ(Stored("SELECT NOME FROM PRO WHERE SERIE = 1").toString(), "Parafuso");
}

TEST_F(KTCustomEditParentTest, AnIdThatIsNotThereIsReportedAndTheEditorClosesItself)
{
    ProEditor e(*db, "9");
    const ModalRun run = RunModal(e, [&] { e.exec(); });
    // The editor does appear before it finds the record missing, so both flags are needed: it was
    // shown, and it closed without any step doing so.
    EXPECT_TRUE(run.shown);
    EXPECT_FALSE(run.leftOpen);
    EXPECT_EQ(user.messages, QStringList("Registo com ID \"9\" não encontrado."));
}

// The sources are saved in turn and not as one transaction. The product comes first and is stored,
// then the price is refused, so the editor stays in "Alterado" with the price still being edited.
TEST_F(KTCustomEditParentTest, AFailingDetailLeavesTheSourcesBeforeItSavedAndTheEditorChanging)
{
    ProEditor e(*db, "1");
    e.prices->BeforePost = [](TDataSet &) { throw Exception("Preço recusado"); };
    QString after;
    RunModal(e, [&] { e.exec(); }, {
        [&] {
            Type(e.name, "Parafuso inox");
            e.prices->Edit();
            e.prices->FieldByName("PRECO")->SetAsCurrency(Currency::fromString("9"));
        },
        [&] { e._btnPost->click(); },
        [&] { after = e._StatusPanel->text(); },
        [&] { user.answers = {true}; e._btnCancel->click(); },
    });
    EXPECT_EQ(user.errors, QStringList("Preço recusado"));
    EXPECT_EQ(after, "Alterado");
    EXPECT_EQ(Stored("SELECT NOME FROM PRO WHERE SERIE = 1").toString(), "Parafuso inox");
    EXPECT_EQ(Stored("SELECT PRECO FROM PROPRECO WHERE ID = 1").toDouble(), 0.25);
}

// With an unsaved change neither Escape nor closing the window ends the editor, so it is still
// visible after both. Once saved, the same Escape closes it.
TEST_F(KTCustomEditParentTest, LeavingWhileChangingGoesThroughSaveOrCancel)
{
    ProEditor e(*db, "1");
    bool open = false;
    const ModalRun run = RunModal(e, [&] { e.exec(); }, {
        [&] { Type(e.name, "Outro"); },
        [&] { PressKey(&e, Qt::Key_Escape); },
        [&] { e.close(); },
        [&] { open = e.isVisible(); },
        [&] { e._btnPost->click(); },
        [&] { PressKey(&e, Qt::Key_Escape); },
    });
    EXPECT_TRUE(open);
    EXPECT_FALSE(run.leftOpen);
}

TEST_F(KTCustomEditParentTest, IdLabelIsEmptyWhenTheKeyCannotBeRead)
{
    ProEditor e(*db, "2");
    // The label reads the record's id from the key field. A field name the table lacks must give
    // an empty label, not an error that stops the form from opening.
    e.SetKeyField("NAOEXISTE");
    QString label = "?";
    RunModal(e, [&] { e.exec(); }, {[&] { label = e.ObjIDLabel->text(); }});
    EXPECT_EQ(label, "");
}

// Edit on the dataset triggers the mode change, which calls the failing hook. The exception must
// not come back out of Edit, and the new mode has to stand even though the hook failed.
TEST_F(KTCustomEditParentTest, ErrorsOfTheModeHookStayInside)
{
    ProEditor e(*db, "1");
    e.failEditingChanged = true;
    e.Query->Open();
    EXPECT_NO_THROW(e.Query->Edit());
    EXPECT_EQ(e.Mode(), EditMode::Alterado);
    e.Query->Cancel();
}

TEST_F(KTCustomEditParentTest, LanguageEditorsFollowTheSuffix)
{
    ProEditor e(*db, "1");
    auto *descr = new QLineEdit(e._TopPanel);
    // The table has no DESCR column. The name is a stem to which SetLanguage adds the language
    // code, so "PO" binds the edit to DESCRPO and "UK" to DESCRUK.
    e.AddLanguageEditor(BindLineEdit(descr, e.Source, "DESCR"), "DESCR");
    e.Query->Open();
    e.Query->FindKey({1});
    e.SetLanguage("PO");
    EXPECT_EQ(descr->text(), "Parafuso M6");
    e.SetLanguage("UK");
    EXPECT_EQ(descr->text(), "M6 bolt");
}

TEST(KTCustomEditParentCaptions, ButtonsAndTitleAreTranslatedAndOptionsShowOnlyWithItems)
{
    TKTCustomEditParent plain(":KTSKEL:options");
    EXPECT_EQ(plain.windowTitle(), TranslateCaption(":KTSKEL:options"));
    EXPECT_EQ(plain._btnCancel->text(), TranslateCaption(":KTSKEL:cancel"));
    EXPECT_EQ(plain._btnExit->text(), TranslateCaption(":KTSKEL:exit"));
    EXPECT_EQ(plain._btnPost->text(), TranslateCaption(":KTSKEL:save"));
    EXPECT_EQ(plain._btnOptions->text(), TranslateCaption(":KTSKEL:options"));
    // Without a table editor on top, the base form has a source with no dataset, and it must still
    // open and close in that state below.
    EXPECT_EQ(plain.Source->DataSet(), nullptr);

    bool visible = true;
    RunModal(plain, [&] { plain.exec(); }, {[&] { visible = plain._btnOptions->isVisible(); }});
    EXPECT_FALSE(visible);
    // The options button is decided each time the form is shown, so an item added between two runs
    // makes it appear in the second.
    plain._OptionsPopup->addAction("Duplicar");
    RunModal(plain, [&] { plain.exec(); }, {[&] { visible = plain._btnOptions->isVisible(); }});
    EXPECT_TRUE(visible);

    auto db = SqlConnection::OpenInMemory("customedit-captions");
    TktDBISAMEditParent table(*db, "PRO");
    // The editor over a table has these Portuguese captions, which are compared as fixed text and
    // not through TranslateCaption.
    EXPECT_EQ(QStringList({table._btnCancel->text(), table._btnExit->text(), table._btnPost->text(), table._btnOptions->text()}),
              QStringList({"Cancelar", "Sair", "Gravar", "Opções"}));
}

} // namespace
