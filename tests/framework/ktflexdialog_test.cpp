/*
 * Drives the modal flex dialog through mouse clicks and checks what is loaded, saved and laid out.
 * Execute blocks until the dialog closes, so a test first adds its rows through Builder() and
 * queues an action with WhenDialogShows. The action runs inside Execute and has to close the
 * dialog by OK, Cancel or reject. Its results go into locals captured by reference, which are
 * checked after Execute returns.
 */
#include "ktflexdialog.h"

#include "artifacts.h"
#include "ktconfig.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "prompter.h"
#include "ktflexedit.h"
#include "ktflexfield.h"
#include "modalwait.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace tolmar;

namespace {

// The cast is unchecked: it is valid only for rows of class EDIT, and only once the row has an
// editor.
QLineEdit *Box(TKTFlexField *row)
{
    return static_cast<QLineEdit *>(row->Editor()->GetControl());
}

// Call it before Execute, which does not return while the dialog is open. Whatever the action
// captures by reference must live until then.
void WhenDialogShows(std::function<void(TKTFlexDialogForm *)> act)
{
    tolmar::test::WhenModalShows<TKTFlexDialogForm>(std::move(act));
}

class FlexDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterStandardFlexClasses(); }
    // The framework makes a new fixture object for each test, so each has a settings object of its
    // own.
    TKTConfig settings;
};

struct PrefixCase
{
    const char *name;
    const char *prefix;
    const char *normalised;
};

// Uses WithParamInterface because FlexDialogTest already derives from testing::Test; TestWithParam
// would bring in a second Test base.
class FlexDialogPrefix : public FlexDialogTest, public ::testing::WithParamInterface<PrefixCase>
{
};

} // namespace

TEST_P(FlexDialogPrefix, RowsLoadAndSaveUnderThePrefixWithABackslash)
{
    const PrefixCase &c = GetParam();
    // Row names are appended straight to the prefix: "saft" becomes "saft\", and the row emp_id
    // then uses the key "saft\emp_id". With an empty prefix the key is "\emp_id".
    const QString key = QString(c.normalised) + "emp_id";
    settings.WriteString(key, "PT500");
    auto dialog = KTNewFlexDialog("Empresa", &settings, c.prefix);
    TKTFlexField *row = dialog->Builder().AddField("emp_id", "EDIT", "NIF");
    QString shown;
    WhenDialogShows([&](TKTFlexDialogForm *d) {
        shown = Box(row)->text();
        Box(row)->setText("PT600");
        QTest::mouseClick(d->OKButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(dialog->Execute(true));
    EXPECT_EQ(dialog->Prefix(), c.normalised);
    EXPECT_EQ(shown, "PT500");
    EXPECT_EQ(settings.ReadString(key), "PT600");
}

INSTANTIATE_TEST_SUITE_P(Cases, FlexDialogPrefix,
                         ::testing::Values(PrefixCase{"plain", "saft", "saft\\"},
                                           PrefixCase{"withBackslash", "saft\\", "saft\\"},
                                           PrefixCase{"nested", "saft\\empresa", "saft\\empresa\\"},
                                           // An empty prefix becomes a lone backslash.
                                           PrefixCase{"empty", "", "\\"}),
                         [](const ::testing::TestParamInfo<PrefixCase> &info) { return std::string(info.param.name); });

TEST_F(FlexDialogTest, SavesOnlyAfterOKAndOnlyWithSettings)
{
    settings.WriteString("saft\\emp_id", "PT500");
    {
        auto dialog = KTNewFlexDialog("Empresa", &settings, "saft");
        TKTFlexField *row = dialog->Builder().AddField("emp_id", "EDIT", "NIF");
        WhenDialogShows([&](TKTFlexDialogForm *d) {
            Box(row)->setText("cancelled");
            QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
        });
        // Cancel makes Execute return false and drops the text in the box, so PT500 stays stored.
        EXPECT_FALSE(dialog->Execute(true));
    }
    EXPECT_EQ(settings.ReadString("saft\\emp_id"), "PT500");

    auto dialog = KTNewFlexDialog("Empresa", &settings, "saft");
    TKTFlexField *row = dialog->Builder().AddField("emp_id", "EDIT", "NIF");
    // Starts as "?" so that the empty result below proves the action ran and found an empty box.
    QString shown = "?";
    WhenDialogShows([&](TKTFlexDialogForm *d) {
        shown = Box(row)->text();
        Box(row)->setText("ignored");
        QTest::mouseClick(d->OKButton(), Qt::LeftButton);
    });
    // The argument decides, not the settings pointer the dialog was given: with false, PT500 is
    // not loaded, and OK returns true without writing "ignored".
    EXPECT_TRUE(dialog->Execute(false));
    EXPECT_EQ(shown, "");
    EXPECT_EQ(settings.ReadString("saft\\emp_id"), "PT500");
}

TEST_F(FlexDialogTest, ValidatorKeepsTheDialogOpenUntilItAgrees)
{
    auto dialog = KTNewFlexDialog("Empresa", &settings, "saft");
    TKTFlexField *row = dialog->Builder().AddField("emp_id", "EDIT", "NIF");
    int asked = 0;
    dialog->SetValidator([&](TKTFlexForm &builder) {
        ++asked;
        // Removes the error of the previous attempt; otherwise the validator would leave
        // "Obrigatório" on the row even when it agrees.
        builder.ClearErrors();
        if (builder.FieldByName("emp_id")->Editor()->GetAsString().isEmpty()) {
            builder.FieldByName("emp_id")->SetErrorText("Obrigatório");
            return false;
        }
        return true;
    });
    bool stayedOpen = false;
    WhenDialogShows([&](TKTFlexDialogForm *d) {
        QTest::mouseClick(d->OKButton(), Qt::LeftButton);
        // Checked between the two clicks: at the first OK the box is empty, so the validator
        // refuses and marks the row. The second OK finds PT500 and closes the dialog.
        stayedOpen = d->isVisible() && !row->ErrorButton()->isHidden();
        Box(row)->setText("PT500");
        QTest::mouseClick(d->OKButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(dialog->Execute(true));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(row->ErrorText(), "");
    EXPECT_EQ(settings.ReadString("saft\\emp_id"), "PT500");
}

TEST_F(FlexDialogTest, AFailingValidatorIsReportedAndKeepsTheDialogOpen)
{
    auto dialog = KTNewFlexDialog("Empresa", &settings, "saft");
    dialog->Builder().AddField("emp_id", "EDIT", "NIF");
    QStringList handled;
    // The handler is global and captures a local list by reference, so it must be taken off before
    // the test returns.
    SetApplicationErrorHandler([&](const std::exception &e) { handled << ExceptionMessage(e); });
    // A validator that throws counts as a refusal: the exception goes to the application error
    // handler, and the dialog stays open for another try or a Cancel.
    dialog->SetValidator([](TKTFlexForm &) -> bool { throw Exception("sem ligação"); });
    bool stayedOpen = false;
    WhenDialogShows([&](TKTFlexDialogForm *d) {
        QTest::mouseClick(d->OKButton(), Qt::LeftButton);
        stayedOpen = d->isVisible();
        QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(dialog->Execute(true));
    SetApplicationErrorHandler({});
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(handled, QStringList{"sem ligação"});
    EXPECT_EQ(settings.ReadString("saft\\emp_id"), "");
}

TEST_F(FlexDialogTest, WindowGrowsWhenTheRowsDoNotFit)
{
    auto dialog = KTNewFlexDialog("Empresa", &settings, "saft");
    dialog->SetTip("Os dados da empresa que vão para o ficheiro.");
    const int startHeight = dialog->height();
    const int room = dialog->ContentPanel()->height();
    // The content panel gets what the tip band and button panel leave, so the tip is set before
    // the room is measured.
    EXPECT_EQ(room, startHeight - TKTFlexDialogForm::kTipHeight - TKTFlexDialogForm::kButtonPanelHeight);
    for (int i = 0; i < 12; ++i)
        dialog->Builder().AddField(QString("f%1").arg(i), "EDIT", QString("Campo %1").arg(i));
    const int rows = dialog->Builder().Top();
    ASSERT_GT(rows, room);
    int contentHeight = 0;
    int rowWidth = 0;
    WhenDialogShows([&](TKTFlexDialogForm *d) {
        contentHeight = d->ContentPanel()->height();
        rowWidth = d->Builder().FieldByName("f0")->width();
        d->reject();
    });
    dialog->Execute(false);
    // The window grows by exactly what is missing: rows 300 high in a room of 200 would add 100.
    // The tip band and button panel keep their share, so the content panel ends up as high as the
    // rows.
    EXPECT_EQ(dialog->height(), startHeight + rows - room);
    EXPECT_EQ(contentHeight, rows);
    EXPECT_EQ(rowWidth, dialog->ContentPanel()->width());
}

TEST_F(FlexDialogTest, TipBandShowsAtTheTopAndHidesWhenEmpty)
{
    auto dialog = KTNewFlexDialog("Empresa", &settings, "saft");
    // isHidden gives the widget's own state even before the dialog is shown, when isVisible would
    // be false for every child.
    EXPECT_TRUE(dialog->TipBand()->isHidden());
    EXPECT_EQ(dialog->ContentPanel()->y(), 0);
    EXPECT_EQ(dialog->Builder().Name(), "flexdialog");
    EXPECT_EQ(dialog->Builder().RowWidth(), dialog->ContentPanel()->width());

    dialog->SetTip("Indique os dados.");
    EXPECT_FALSE(dialog->TipBand()->isHidden());
    EXPECT_EQ(dialog->TipBand()->geometry(), QRect(0, 0, dialog->width(), 73));
    // The label keeps 10 pixels from each edge of the band: 10 above, 53 for the label and 10
    // below make up the 73.
    EXPECT_EQ(dialog->TipLabel()->geometry(), QRect(10, 10, dialog->width() - 20, 53));
    EXPECT_TRUE(dialog->TipLabel()->wordWrap());
    EXPECT_EQ(dialog->TipBand()->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(dialog->ContentPanel()->y(), 73);

    dialog->SetTip("");
    EXPECT_TRUE(dialog->TipBand()->isHidden());
    EXPECT_EQ(dialog->ContentPanel()->y(), 0);
    EXPECT_EQ(dialog->OKButton()->text(), "OK");
    EXPECT_EQ(dialog->CancelButton()->text(), "Cancelar");
}

TEST_F(FlexDialogTest, RendersAFilledDialog)
{
    settings.WriteString("saft\\emp_id", "500123456");
    settings.WriteString("saft\\nome", "Exemplo, Lda");
    auto dialog = KTNewFlexDialog("Dados da empresa", &settings, "saft");
    dialog->SetTip("Confirme os dados da empresa que vão para o ficheiro SAF-T.");
    TKTFlexForm &b = dialog->Builder();
    b.AddField("emp_id", "EDIT", "NIF", "O número de contribuinte da empresa");
    b.AddField("nome", "EDIT", "Nome");
    b.BeginSection("Morada");
    b.AddField("rua", "EDIT", "Rua")->SetErrorText("A rua é obrigatória");
    TKTFlexField *cp = b.AddField("cp", "EDIT", "Código postal");
    cp->SetControlMaxWidth(80);
    TKTFlexField *capital = b.AddField("capital", "EDIT", "Capital");
    capital->SetCaptionRight("EUR");
    capital->SetCaptionRightWidth(30);
    TKTFlexField *notes = b.AddField("notas", "EDIT", "Observações", "", 40);
    notes->SetLayoutType(TKTFlexLayoutType::ltTop);
    bool saved = false;
    WhenDialogShows([&](TKTFlexDialogForm *d) {
        // If the window is not exposed in time, && skips the grab and saved stays false. The
        // picture is not compared with anything; the test only asks that it could be written.
        saved = QTest::qWaitForWindowExposed(d) && d->grab().save(tolmar::test::ArtifactPath("flex-dialog.png"));
        d->reject();
    });
    dialog->Execute(true);
    EXPECT_TRUE(saved);
}
