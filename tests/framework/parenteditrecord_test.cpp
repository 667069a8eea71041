// The older record editor: opening a record or a new one, its status and buttons, saving,
// cancelling, closing and the flags the editor chain reads, on a table of an in-memory database.
#include "editorharness.h"
#include "fieldbindings.h"
#include "parenteditrecord.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// A minimal concrete editor with one line edit bound to NOME. Its InitNewRecord leaves a visible
// trace, the text (novo) and a count, so tests can tell a record filled with defaults from a plain
// append.
class EntEditor : public TParentEditRecord
{
public:
    explicit EntEditor(TDataSet *ds)
    {
        // This name turns up in the message about a missing data set.
        setObjectName("ENTEditForm");
        Source->SetDataSet(ds);
        name = new QLineEdit(ContentArea);
        BindLineEdit(name, Source, "NOME");
    }
    void InitNewRecord() override
    {
        ++inits;
        Source->DataSet()->FieldByName("NOME")->SetAsString("(novo)");
    }
    QLineEdit *name;
    int inits = 0;
};

class ParentEditRecordTest : public ::testing::Test
{
protected:
    // Destruction runs in reverse order: the editor goes before the table it shows, and the table
    // before its connection.
    ScriptedUser user;
    std::unique_ptr<SqlConnection> db = SqlConnection::OpenInMemory("editrecord-test");
    std::unique_ptr<TSqlTable> table;
    std::unique_ptr<EntEditor> editor;

    void SetUp() override
    {
        // NOME may not be null, so a new record needs its default or typed text to be saved.
        db->ExecScript("CREATE TABLE ENT (SERIE INTEGER PRIMARY KEY, NOME VARCHAR(40) NOT NULL);"
                       "INSERT INTO ENT VALUES (1, 'Ana'), (2, 'Bruno');");
        table = std::make_unique<TSqlTable>(*db, "ENT");
        editor = std::make_unique<EntEditor>(table.get());
    }

    // Asks the database itself, not the table's current record, so an unsaved change does not
    // show.
    QString StoredName(int serie) { return db->SelectValue("SELECT NOME FROM ENT WHERE SERIE = ?", {serie}).toString(); }
    int Rows() { return db->SelectValue("SELECT COUNT(*) FROM ENT").toInt(); }
    QString Status() const { return editor->StatusText->text(); }
    void Type(const QString &text) { Retype(editor->name, text); }
    // Opens the record modally and runs the steps while it is up. In the result, shown tells
    // whether the window appeared and leftOpen whether it was still open after the last step.
    ModalRun Edit(const QString &key, const std::vector<std::function<void()>> &steps)
    {
        return RunModal(*editor, [&] { editor->EditRecord(key); }, steps);
    }
};

TEST_F(ParentEditRecordTest, ChangingARecordShowsModifiedUntilSavedOrCancelled)
{
    QStringList seen;
    // Each look adds one line: status, text and background colour, then what is usable or visible.
    // The four are taken on opening, after typing, after cancelling and after saving. Save and
    // Cancel are usable while there is a change, Close while there is none.
    const auto look = [&] {
        const QPalette p = editor->StatusText->palette();
        seen << Status() + " " + p.color(QPalette::WindowText).name() + "/" + p.color(QPalette::Window).name()
                    + (editor->PostButton->isEnabled() ? " post" : "") + (editor->CancelButton->isEnabled() ? " cancel" : "")
                    + (editor->CloseButton->isEnabled() ? " close" : "") + (editor->OptionsPanel->isVisible() ? " options" : "");
    };
    const ModalRun run = Edit("2", {
        look,
        [&] { Type("Bruna"); },
        look,
        [&] { editor->CancelButton->click(); },
        look,
        [&] { Type("Beatriz"); },
        [&] { editor->PostButton->click(); },
        look,
        [&] { editor->CloseButton->click(); },
    });
    EXPECT_TRUE(run.shown);
    EXPECT_FALSE(run.leftOpen);
    // The resting background follows the palette, so the expected colour is read from the editor
    // instead of being written out.
    const QString face = editor->palette().color(QPalette::Button).name();
    EXPECT_EQ(seen, QStringList({"Consulta #000000/" + face + " close options",
                                 "Modificado #ffffff/#000080 post cancel",
                                 "Consulta #000000/" + face + " close options",
                                 "Consulta #000000/" + face + " close options"}));
    EXPECT_EQ(StoredName(2), "Beatriz");
    EXPECT_TRUE(user.questions.isEmpty()); // only new records ask to go on
}

TEST_F(ParentEditRecordTest, SavingANewRecordAsksWhetherToEnterAnother)
{
    // Answers are used in order, one a question. After Yes the editor appends a record without
    // calling InitNewRecord, so its name starts blank and inits stays 1. After No it closes.
    user.answers = {true, false};
    QStringList seen;
    const ModalRun run = RunModal(*editor, [&] { editor->NewRecord(); }, {
        [&] { seen << Status() + ":" + editor->name->text(); },
        [&] { Type("Carla"); },
        [&] { editor->PostButton->click(); }, // Yes: another one
        [&] { seen << Status() + ":" + editor->name->text(); },
        [&] { Type("Duarte"); },
        [&] { editor->PostButton->click(); }, // No: the editor closes
    });
    EXPECT_FALSE(run.leftOpen);
    EXPECT_EQ(editor->inits, 1);
    // The second record is a plain append: the defaults are filled once, by NewRecord.
    EXPECT_EQ(seen, QStringList({"Novo:(novo)", "Novo:"}));
    EXPECT_EQ(user.questions, QStringList({"Continua a introduzir?", "Continua a introduzir?"}));
    // The test types no number. SQLite numbers an INTEGER PRIMARY KEY left null, so ordering by
    // SERIE gives the order of entry.
    EXPECT_EQ(db->SelectValue("SELECT group_concat(NOME, ',') FROM (SELECT NOME FROM ENT ORDER BY SERIE)").toString(),
              "Ana,Bruno,Carla,Duarte");
}

TEST_F(ParentEditRecordTest, WithoutContinueInsertASavedNewRecordStaysOpen)
{
    // The default (novo) satisfies NOT NULL, so the record can be posted without typing, and 2
    // rows become 3. With no question asked, the editor goes on to show the saved record.
    editor->SetContinueInsert(false);
    QString status;
    const ModalRun run = RunModal(*editor, [&] { editor->NewRecord(); }, {
        [&] { editor->PostButton->click(); },
        [&] { status = Status(); },
    });
    EXPECT_TRUE(run.leftOpen);
    EXPECT_EQ(status, "Consulta");
    EXPECT_TRUE(user.questions.isEmpty());
    EXPECT_EQ(Rows(), 3);
}

TEST_F(ParentEditRecordTest, CancellingANewRecordClosesWithoutStoringIt)
{
    const ModalRun run = RunModal(*editor, [&] { editor->NewRecord(); }, {
        [&] { Type("Nunca"); },
        [&] { editor->CancelButton->click(); },
    });
    EXPECT_FALSE(run.leftOpen);
    EXPECT_EQ(Rows(), 2);
    // The table must have left its insert state too, not just the window closed.
    EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
}

TEST_F(ParentEditRecordTest, ARecordThatIsNotThereOrNoDataSetIsReportedAndNotShown)
{
    // No steps are given because the window must not open; the failure comes as a message instead.
    EXPECT_FALSE(Edit("9", {}).shown);
    EXPECT_EQ(user.messages, QStringList("O registo \"9\" não foi encontrado na base de dados."));

    user.messages.clear();
    editor->Source->SetDataSet(nullptr);
    EXPECT_FALSE(Edit("1", {}).shown);
    EXPECT_FALSE(RunModal(*editor, [&] { editor->NewRecord(); }).shown);
    const QString noDataSet = "A propriedade DATASET não pode ser NIL!\rForm:ENTEditForm";
    EXPECT_EQ(user.messages, QStringList({noDataSet, noDataSet}));
}

TEST_F(ParentEditRecordTest, AFailedSaveIsReportedAndTheEditorStaysChanging)
{
    // Throwing here makes the save fail before anything is stored. The exception has to stop at
    // the editor: its text goes to user.errors, and Alice stays pending until Cancel.
    table->BeforePost = [](TDataSet &) { throw Exception("Recusado"); };
    QString status;
    const ModalRun run = Edit("1", {
        [&] { Type("Alice"); },
        [&] { editor->PostButton->click(); },
        [&] { status = Status(); },
        [&] { editor->CancelButton->click(); },
    });
    EXPECT_TRUE(run.leftOpen); // cancelling an existing record does not close
    EXPECT_EQ(user.errors, QStringList("Recusado"));
    EXPECT_EQ(status, "Modificado");
    EXPECT_EQ(StoredName(1), "Ana");
}

// Escape closes the window only when nothing is pending: the first press, with Alice typed, leaves
// it up, and the second, after Cancel, closes it.
TEST_F(ParentEditRecordTest, EscapeDoesNotLeaveAChangeBehind)
{
    bool openWhileEditing = false;
    const ModalRun run = Edit("1", {
        [&] { Type("Alice"); },
        [&] { PressKey(editor.get(), Qt::Key_Escape); },
        [&] { openWhileEditing = editor->isVisible(); },
        [&] { editor->CancelButton->click(); },
        [&] { PressKey(editor.get(), Qt::Key_Escape); },
    });
    EXPECT_TRUE(openWhileEditing);
    EXPECT_FALSE(run.leftOpen);
    EXPECT_EQ(StoredName(1), "Ana");
}

TEST_F(ParentEditRecordTest, ReadOnlyCancelsAnyEditAtOnce)
{
    editor->SetReadOnly(true);
    QStringList seen;
    Edit("1", {
        [&] { seen << Status(); },
        [&] {
            // The edit starts on the table itself, past the editor's controls, so the editor has
            // to notice the table's state and cancel it before Edit returns.
            table->Edit();
            seen << Status() + (IsEditing(*table) ? " editing" : "");
        },
    });
    EXPECT_EQ(seen, QStringList({"Só leitura", "Só leitura"}));
}

TEST_F(ParentEditRecordTest, GoingBackIsOfferedOnlyWithACaptionAndSetsTheFlag)
{
    // Starts true so that the false below must come from the button.
    bool enabled = true;
    Edit("1", {[&] { enabled = editor->goBackButton->isEnabled(); }});
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(editor->WentBack());

    editor->SetGoBackCaption("Regressar a Bruno");
    QString hint;
    const ModalRun run = Edit("1", {
        [&] {
            enabled = editor->goBackButton->isEnabled();
            hint = editor->goBackButton->toolTip();
        },
        [&] { editor->goBackButton->click(); },
    });
    EXPECT_FALSE(run.leftOpen);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(hint, "Regressar a Bruno");
    // Going back sets the flag and leaves the link empty, while a jump sets the link and not the
    // flag, so a caller can tell the two apart.
    EXPECT_TRUE(editor->WentBack());
    EXPECT_TRUE(editor->ResultLink().isEmpty());
}

TEST_F(ParentEditRecordTest, JumpingToARecordOfTheSameClassClosesWithItsLink)
{
    // A link is a class code followed by a key. FAC12 is of another class, so the editor stays
    // open with no result; ENT2 matches the code set here and closes it.
    editor->SetModuleCode("ENT");
    const ModalRun run = Edit("1", {
        [&] { editor->JumpToRecord("FAC12"); },
        [&] { EXPECT_TRUE(editor->ResultLink().isEmpty()); },
        [&] { editor->JumpToRecord("ENT2"); },
    });
    EXPECT_FALSE(run.leftOpen);
    EXPECT_EQ(editor->ResultLink(), "ENT2");
    EXPECT_FALSE(editor->WentBack());
}

TEST_F(ParentEditRecordTest, OptionsButtonIsUsableOnlyWithMenuItems)
{
    bool enabled = true;
    Edit("1", {[&] { enabled = editor->OpcoesButton->isEnabled(); }});
    EXPECT_FALSE(enabled);
    // The item is in place before the second run opens the editor.
    editor->OptMenu->addAction("Imprimir");
    Edit("1", {[&] { enabled = editor->OpcoesButton->isEnabled(); }});
    EXPECT_TRUE(enabled);
}

} // namespace
