/*
 * Checks the form that builds and manages rows: where it places them, how changes, errors and
 * clicks reach their handlers, and how rows follow a data set. Each test gets an empty form on a
 * container 400 pixels wide, and the expected positions follow from that width. A change travels
 * from the editor to its row and on to the form's handler, which may change other rows in turn.
 * The error handler and the prompter are global, so tests that replace them put them back before
 * they end.
 */
#include "ktflexform.h"

#include "datasource.h"
#include "ktconfig.h"
#include "ktexception.h"
#include "ktflexedit.h"
#include "ktflexfield.h"
#include "ktlog2.h"
#include "prompter.h"
#include "sandbox.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxDir;
using tolmar::test::SandboxProgramDir;

namespace {

// Only for rows of class EDIT, as the cast is not checked.
QLineEdit *Box(TKTFlexField *row)
{
    return static_cast<QLineEdit *>(row->Editor()->GetControl());
}

class FlexFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetupLogPaths(SandboxProgramDir(), "tolmar");
        RegisterStandardFlexClasses();
        container.resize(400, 300);
        form = std::make_unique<TKTFlexForm>("test", &container);
        form->SetRowWidth(400);
    }
    void TearDown() override
    {
        // The form goes first, while the logs are open and its container still exists; the
        // container is destroyed with the fixture after TearDown.
        form.reset();
        ShutdownLogs();
    }
    QString Log() const { return QString::fromUtf8(ReadFile(MainLogPath())); }

    QWidget container;
    std::unique_ptr<TKTFlexForm> form;
};

using Calls = std::vector<std::pair<QString, int>>;

} // namespace

TEST_F(FlexFormTest, AddFieldStacksRowsAndSectionsAndAppliesTheDefaults)
{
    TKTFlexField *a = form->AddField("emp_id", "EDIT", "NIF", "O número de contribuinte");
    EXPECT_EQ(a->geometry(), QRect(0, 0, 400, 25));
    EXPECT_EQ(a->CaptionWidth(), 75);
    EXPECT_EQ(a->CaptionLabel()->text(), "NIF");
    // With a caption column of 75 the editor runs from 89 to 395, five short of the row's right
    // edge. One pixel stays free above and below, hence 23 of 25.
    EXPECT_EQ(a->Editor()->GetControl()->geometry(), QRect(89, 1, 306, 23));
    ASSERT_NE(a->HelpButton(), nullptr);
    EXPECT_EQ(a->HelpButton()->toolTip(), "O número de contribuinte");
    EXPECT_FALSE(a->HelpButton()->isHidden());
    EXPECT_EQ(a->ErrorButton(), nullptr); // made on first need
    EXPECT_TRUE(Log().contains("] AddField emp_id:EDIT \"NIF\"\r\n"));

    // "-" makes a section with a line but no caption. It takes 10 pixels: the first row ends at
    // 25, the line sits at 32 and the next row starts at 35.
    form->BeginSection("-");
    TKTFlexField *b = form->AddField("nome", "EDIT", "Nome", "", 40);
    EXPECT_EQ(b->geometry(), QRect(0, 35, 400, 40));
    // A section with a caption takes 27: the row before ends at 35 + 40 = 75, the caption sits at
    // 84, the line at 99 and the next row at 102. Its 25 pixels bring Top() to 127.
    form->BeginSection("Morada");
    TKTFlexField *c = form->AddField("rua", "EDIT", "Rua");
    EXPECT_EQ(c->geometry(), QRect(0, 75 + 27, 400, 25));
    EXPECT_EQ(form->Top(), 127);

    const auto captions = container.findChildren<QLabel *>("sectionCaption");
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(captions.front()->text(), "Morada");
    EXPECT_EQ(captions.front()->pos(), QPoint(4, 84));
    EXPECT_TRUE(captions.front()->font().bold());
    EXPECT_EQ(captions.front()->font().pointSize(), 9);
    const auto lines = container.findChildren<QFrame *>("sectionLine");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0)->geometry(), QRect(0, 32, 400, 2));
    EXPECT_EQ(lines.at(1)->geometry(), QRect(0, 99, 400, 2));

    EXPECT_EQ(form->FieldByName("nome"), b);
    EXPECT_EQ(form->FieldByName("nada"), nullptr);
    EXPECT_EQ(form->Fields(), (QList<TKTFlexField *>{a, b, c}));
}

TEST_F(FlexFormTest, DuplicateNameRaisesAndKeepsTheFirstRow)
{
    TKTFlexField *first = form->AddField("emp_id", "EDIT", "NIF");
    try {
        form->AddField("emp_id", "EDIT", "Outro");
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "TKTFlexForm: duplicate field \"emp_id\"");
    }
    // The refused call leaves the form as it was. Top() stays at 25, so the next row would follow
    // without a gap.
    EXPECT_EQ(form->FieldByName("emp_id"), first);
    EXPECT_EQ(form->Fields().size(), 1);
    EXPECT_EQ(form->Top(), 25);
}

TEST_F(FlexFormTest, ReadOnlyAndLoadSaveUseTheFieldNamesAsKeys)
{
    // A row takes this flag when it is added: a stays read-only after the form is switched back,
    // while b, added later, can be edited.
    form->SetReadOnly(true);
    TKTFlexField *a = form->AddField("a", "EDIT", "A");
    form->SetReadOnly(false);
    TKTFlexField *b = form->AddField("b", "EDIT", "B");
    EXPECT_TRUE(Box(a)->isReadOnly());
    EXPECT_FALSE(Box(b)->isReadOnly());

    TKTConfig settings;
    settings.WriteString("a", "1");
    settings.WriteString("B", "2"); // names are compared without regard to case
    // Loading fills a's box too; read-only holds back typing, not the program.
    form->LoadFromCFG(settings);
    EXPECT_EQ(Box(a)->text(), "1");
    EXPECT_EQ(Box(b)->text(), "2");
    Box(b)->setText("3");
    form->SaveToCFG(settings);
    EXPECT_EQ(settings.ReadString("b"), "3");

    a->SetErrorText("mau");
    b->SetErrorText("pior");
    form->ClearErrors();
    EXPECT_TRUE(a->ErrorButton()->isHidden());
    EXPECT_EQ(b->ErrorText(), "");
}

TEST_F(FlexFormTest, HandlerThatChangesAnotherFieldRunsDeeperAndNeverReentersTheFirst)
{
    TKTFlexField *a = form->AddField("a", "EDIT", "A");
    TKTFlexField *b = form->AddField("b", "EDIT", "B");
    container.show();
    Calls calls;
    QStringList rowChanges;
    a->OnChange = [&](TKTFlexField *row) { rowChanges << row->FieldName(); };
    int token = 7;
    form->SetOnChange(
        [&](void *data, const QString &name, TKTFlexField *row, int depth) {
            EXPECT_EQ(data, &token);
            EXPECT_EQ(row->FieldName(), name);
            calls.emplace_back(name, depth);
            // The two rows change each other, which would never end if a running handler were
            // called again.
            if (name == "a")
                b->Editor()->SetAsString("from a");
            else
                a->Editor()->SetAsString("from b"); // a's handler is running: not called again
        },
        &token);

    // Typing runs a's handler at depth 1, and its change to b runs b's handler inside it at depth
    // 2. The second call for b is at depth 2 as well, so it starts after the first has returned,
    // not within it. What b writes into a adds no entry.
    QTest::keyClicks(Box(a), "x");
    // SetAsString reports the change itself, and the box reports its new text once more.
    EXPECT_EQ(calls, (Calls{{"a", 1}, {"b", 2}, {"b", 2}}));
    EXPECT_EQ(rowChanges.first(), "a");
    EXPECT_EQ(Box(b)->text(), "from a");
    EXPECT_TRUE(form->Modified());
    EXPECT_TRUE(form->RunningChanges().isEmpty());
}

TEST_F(FlexFormTest, LockedFormIgnoresChanges)
{
    TKTFlexField *a = form->AddField("a", "EDIT", "A");
    int calls = 0;
    form->SetOnChange([&](void *, const QString &, TKTFlexField *, int) { ++calls; });
    form->SetLocked(true);
    // Changes made under the lock are dropped, not kept for later. The count of 2 comes from the
    // "typed" call alone, since one SetAsString reports twice.
    a->Editor()->SetAsString("loaded");
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(form->Modified());
    form->SetLocked(false);
    a->Editor()->SetAsString("typed");
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(form->Modified());
}

TEST_F(FlexFormTest, AFailingHandlerReachesTheErrorHandlerNotTheEventLoop)
{
    TKTFlexField *a = form->AddField("a", "EDIT", "A");
    QStringList handled;
    SetApplicationErrorHandler([&](const std::exception &e) { handled << ExceptionMessage(e); });
    // Qt does not support exceptions thrown through its event delivery, so this one has to be
    // caught and handed to the application error handler first.
    form->SetOnChange([](void *, const QString &, TKTFlexField *, int) { throw Exception("recusado"); });
    QTest::keyClicks(Box(a), "x");
    SetApplicationErrorHandler({});
    EXPECT_EQ(handled, QStringList{"recusado"});
    // The row must leave the list of running handlers after a throw too, or its later changes
    // would be ignored. The typed x stays; a failing handler does not undo the input.
    EXPECT_TRUE(form->RunningChanges().isEmpty());
    EXPECT_EQ(Box(a)->text(), "x");
}

TEST_F(FlexFormTest, HelpAndErrorButtonsShowBalloonsWithABuilderAndBoxesWithout)
{
    QStringList boxes;
    Prompter prompter;
    prompter.message = [&](const QString &t) { boxes << "info:" + t; };
    prompter.warning = [&](const QString &t) { boxes << "warning:" + t; };
    // The prompter's functions capture boxes by reference, so Desktop() has to be put back before
    // that list goes out of scope.
    SetPrompter(prompter);

    TKTFlexField *a = form->AddField("a", "EDIT", "A", "Ajuda");
    a->SetErrorText("Erro");
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    // Rows made by the form show both texts as tool tips and leave the prompter alone.
    QTest::mouseClick(a->HelpButton(), Qt::LeftButton);
    EXPECT_EQ(QToolTip::text(), "Ajuda");
    QTest::mouseClick(a->ErrorButton(), Qt::LeftButton);
    EXPECT_EQ(QToolTip::text(), "Erro");
    EXPECT_TRUE(boxes.isEmpty());
    QToolTip::hideText();

    // A row made without a form sends the same kinds of text to the prompter: help as a message,
    // an error as a warning.
    TKTFlexField byHand(&container);
    byHand.SetHelpText("Só ajuda");
    byHand.SetErrorText("Só erro");
    byHand.show();
    QTest::mouseClick(byHand.HelpButton(), Qt::LeftButton);
    QTest::mouseClick(byHand.ErrorButton(), Qt::LeftButton);
    EXPECT_EQ(boxes, (QStringList{"info:Só ajuda", "warning:Só erro"}));
    SetPrompter(Prompter::Desktop());
}

TEST_F(FlexFormTest, CaptionLinksAndRightCaptionClicksReachTheirHandlers)
{
    TKTFlexField *a = form->AddField("a", "EDIT", "A");
    TKTFlexField *b = form->AddField("b", "EDIT", "B");
    a->SetHasURL(true);
    b->SetCaptionRight("€");
    b->SetCaptionRightWidth(20);
    QStringList clicked;
    // The link handler belongs to the form and gets the row's name; the right caption's handler
    // belongs to the row and gets the row itself.
    form->SetOnCaptionLink([&](void *, const QString &name) { clicked << "link:" + name; });
    b->OnCaptionRightClick = [&](TKTFlexField *row) { clicked << "right:" + row->FieldName(); };
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));

    EXPECT_TRUE(a->CaptionLabel()->font().underline());
    EXPECT_EQ(a->CaptionLabel()->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(a->CaptionLabel()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(a->CaptionLabel(), Qt::LeftButton, {}, QPoint(70, 5));
    QTest::mouseClick(b->CaptionLabel(), Qt::LeftButton, {}, QPoint(70, 5)); // not a link
    EXPECT_FALSE(b->CaptionRightLabel()->isHidden());
    // The right caption takes its 20 pixels from the editor, which leaves 286 of 306.
    EXPECT_EQ(b->Editor()->GetControl()->width(), 306 - 20);
    QTest::mouseClick(b->CaptionRightLabel(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked, (QStringList{"link:a", "right:b"}));
}

TEST_F(FlexFormTest, RowFollowsAndWritesItsDataSetField)
{
    SqlConnection db("flex-bound", SandboxDir(), "flex.db");
    db.ExecScript("CREATE TABLE CLI (ID INTEGER PRIMARY KEY, NOME VARCHAR(40), NOME_EN VARCHAR(40));"
                  "INSERT INTO CLI VALUES (1, 'Ana', 'Anne');"
                  "INSERT INTO CLI VALUES (2, 'Rui', 'Roy');");
    TSqlTable table(db, "CLI");
    table.Open();
    // The locals are destroyed in reverse order, so each goes before what it was built on. The
    // form is a fixture member and outlives them all, which is why its data source is set to null
    // at the end.
    TDataSource source(&table);
    form->SetDataSource(&source);
    TKTFlexField *nome = form->AddField("NOME", "EDIT", "Nome");
    // A suffix binds another field of the same name stem (one field per language).
    TKTFlexField english(&container);
    english.SetFieldClass("EDIT");
    english.SetFieldName("NOME");
    // The suffix is added to the field name, so this row works on NOME_EN while its own name stays
    // NOME.
    english.SetDataFieldSuffix("_EN");
    english.SetDataSource(&source);
    container.show();
    container.activateWindow();
    // The last part relies on focus moving between the boxes, and Qt delivers that only in an
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&container));

    EXPECT_EQ(Box(nome)->text(), "Ana");
    EXPECT_EQ(Box(&english)->text(), "Anne");
    table.Next();
    EXPECT_EQ(Box(nome)->text(), "Rui");
    EXPECT_EQ(Box(&english)->text(), "Roy");

    // Typing puts the record into edit and writes the field at once; the box keeps the caret.
    Box(nome)->setFocus();
    // From the start of the box, X and Y land in front of Rui. If writing X reloaded the box and
    // sent the caret to the end, the result would be "XRuiY".
    Box(nome)->setCursorPosition(0);
    QTest::keyClicks(Box(nome), "XY");
    EXPECT_EQ(Box(nome)->text(), "XYRui");
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    EXPECT_EQ(table.FieldByName("NOME")->AsString(), "XYRui");
    table.Post();
    EXPECT_EQ(db.SelectValue("SELECT NOME FROM CLI WHERE ID = 2").toString(), "XYRui");

    // A cancelled edit shows the stored value again.
    QTest::keyClicks(Box(&english), "!");
    EXPECT_EQ(table.FieldByName("NOME_EN")->AsString(), "Roy!");
    table.Cancel();
    EXPECT_EQ(Box(&english)->text(), "Roy");
    EXPECT_EQ(db.SelectValue("SELECT NOME_EN FROM CLI WHERE ID = 2").toString(), "Roy");

    // Leaving the box writes the text into the record being edited.
    table.Edit();
    {
        // Blocks the signal that would write the text at once. The field therefore still holds
        // XYRui, and the write on leaving the box can be seen by itself.
        const QSignalBlocker quiet(Box(nome));
        Box(nome)->setText("Rute");
    }
    EXPECT_EQ(table.FieldByName("NOME")->AsString(), "XYRui");
    Box(&english)->setFocus();
    EXPECT_EQ(table.FieldByName("NOME")->AsString(), "Rute");
    table.Cancel();
    form->SetDataSource(nullptr);
}

// A caption wider than the caption column at the row's font widens the column of every row, so
// it is never cut and the editors stay in line.
TEST_F(FlexFormTest, ACaptionThatDoesNotFitWidensTheColumnOfEveryRow)
{
    TKTFlexField *nif = form->AddField("emp_id", "EDIT", "NIF");
    EXPECT_EQ(nif->CaptionWidth(), 75);
    TKTFlexField *postal = form->AddField("emp_cp", "EDIT", "Código postal da sede");
    // Measured with the label's own font, so the test does not depend on the fonts of the machine.
    const int needed = postal->CaptionLabel()->fontMetrics().horizontalAdvance("Código postal da sede");
    EXPECT_GE(postal->CaptionLabel()->width(), needed);
    // The wider column reaches back to nif, added before the long caption, and also applies to
    // city, added after it.
    EXPECT_EQ(nif->CaptionWidth(), postal->CaptionWidth());
    EXPECT_EQ(nif->Editor()->GetControl()->x(), postal->Editor()->GetControl()->x());
    TKTFlexField *city = form->AddField("emp_loc", "EDIT", "Localidade");
    EXPECT_EQ(city->CaptionWidth(), postal->CaptionWidth());
    EXPECT_EQ(form->CaptionWidth(), 75); // what was asked stays asked
}
