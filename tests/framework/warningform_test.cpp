/*
 * Tests the warning window and the function that asks for confirmation through it. The window
 * reports its answer by the caption it is left with: the buttons change it, while other ways of
 * closing leave it alone. The confirming function hands its five texts to a runner, takes a
 * caption back and accepts only "OK". Tests can replace that runner, which is shared state and has
 * to be reset afterwards; without a replacement the real window runs modally.
 */
#include "warningform.h"

#include "artifacts.h"
#include "modalwait.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace tolmar;

namespace {

// The five texts all differ, so a label filled from the wrong one is noticed.
const WarningTexts kChangeClient{
    QStringLiteral("Confirma alterar cliente de "),
    QStringLiteral("(12) Cliente Antigo, Lda"),
    QStringLiteral(" para "),
    QStringLiteral("(40) Cliente Novo, SA ?"),
    QStringLiteral("(após a alteração verifique os valores uma vez que nenhum câmbio será efectuado)"),
};

QColor TextColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// Has to be called before the window is opened, because the modal call blocks until the window
// closes and the action is what closes it.
void WhenWarningShows(std::function<void(TWarningForm *)> act)
{
    tolmar::test::WhenModalShows<TWarningForm>(std::move(act));
}

class WarningRunnerReset : public ::testing::Test
{
protected:
    // An empty runner brings back the real window. A runner left behind would also keep references
    // to locals of a test that has ended.
    void TearDown() override { SetWarningRunner({}); }
};

} // namespace

TEST(WarningForm, ShowsTheCallersTextsInABorderlessWindow)
{
    TWarningForm form;
    form.SetTexts(kChangeClient);
    EXPECT_EQ(form.size(), QSize(426, 230));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form.XLABEL()->text(), QStringLiteral("ATENÇÃO"));
    EXPECT_TRUE(form.XLABEL()->font().bold());
    EXPECT_EQ(form.L1()->text(), kChangeClient.document);
    EXPECT_EQ(form.L2()->text(), kChangeClient.number);
    EXPECT_EQ(form.L3()->text(), kChangeClient.clientLabel);
    EXPECT_EQ(form.L4()->text(), kChangeClient.client);
    EXPECT_EQ(form.l5()->text(), kChangeClient.consequence);
    EXPECT_TRUE(form.query()->text().isEmpty());
    for (const QLabel *emphasised : {form.L2(), form.L4()}) {
        EXPECT_TRUE(emphasised->font().bold());
        EXPECT_EQ(TextColour(emphasised), QColor(Qt::red));
    }
    // The counterpart to the loop above: the emphasis must stay on the number and the client and
    // not spread to the surrounding text.
    EXPECT_FALSE(form.L1()->font().bold());
    EXPECT_TRUE(form.l5()->wordWrap());
    EXPECT_EQ(form.OKButton()->text(), "OK");
    EXPECT_TRUE(form.OKButton()->font().bold());
    EXPECT_EQ(form.CancelButton()->text(), "Cancelar");

    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.grab().save(tolmar::test::ArtifactPath("warning-form.png")));
}

TEST(WarningForm, TitleBlinksRedAndBlack)
{
    TWarningForm form;
    // The timer is active but needs a running event loop to fire. This test runs none, so the
    // colour changes only through the direct calls below.
    EXPECT_EQ(form.Timer1()->interval(), 500);
    EXPECT_TRUE(form.Timer1()->isActive());
    EXPECT_EQ(form.Tag(), 0);
    EXPECT_EQ(TextColour(form.XLABEL()), QColor(Qt::red));
    // The first blink paints red over red: it acts on Tag 0, which stands for red, and moves it to
    // 1. Black therefore appears only at the second blink, which returns Tag to 0, and the third
    // is red again.
    form.Blink();
    EXPECT_EQ(form.Tag(), 1);
    EXPECT_EQ(TextColour(form.XLABEL()), QColor(Qt::red));
    form.Blink();
    EXPECT_EQ(form.Tag(), 0);
    EXPECT_EQ(TextColour(form.XLABEL()), QColor(Qt::black));
    form.Blink();
    EXPECT_EQ(TextColour(form.XLABEL()), QColor(Qt::red));
}

TEST(WarningForm, TheCaptionCarriesTheAnswer)
{
    struct Case
    {
        const char *how;
        std::function<void(TWarningForm &)> close;
        QString caption;
        bool confirmed;
    } cases[] = {
        {"OK", [](TWarningForm &f) { QTest::mouseClick(f.OKButton(), Qt::LeftButton); }, "OK", true},
        {"Cancelar", [](TWarningForm &f) { QTest::mouseClick(f.CancelButton(), Qt::LeftButton); }, "CANCEL", false},
        {"Escape", [](TWarningForm &f) { QTest::keyClick(&f, Qt::Key_Escape); }, QStringLiteral("Atenção"), false},
        {"close", [](TWarningForm &f) { f.close(); }, QStringLiteral("Atenção"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        TWarningForm form;
        form.show();
        c.close(form);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.windowTitle(), c.caption);
        EXPECT_EQ(form.Confirmed(), c.confirmed);
    }
}

TEST_F(WarningRunnerReset, ConfirmationFollowsTheCaptionTheWindowWasLeftWith)
{
    struct Case
    {
        QString caption;
        // The comparison is exact: "ok" in lower case and an empty caption both count as a
        // refusal.
        bool confirmed;
    } cases[] = {{"OK", true}, {"CANCEL", false}, {QStringLiteral("Atenção"), false}, {"ok", false}, {"", false}};
    for (const Case &c : cases) {
        WarningTexts seen;
        // Stands in for the window: it records the texts it is given and returns the caption at
        // once, so nothing is shown and nobody has to click.
        SetWarningRunner([&](const WarningTexts &texts) {
            seen = texts;
            return c.caption;
        });
        EXPECT_EQ(ConfirmPostingWarning(kChangeClient.document, kChangeClient.number, kChangeClient.clientLabel,
                                        kChangeClient.client, kChangeClient.consequence),
                  c.confirmed)
            << c.caption.toStdString();
        EXPECT_EQ(seen.document, kChangeClient.document);
        EXPECT_EQ(seen.number, kChangeClient.number);
        EXPECT_EQ(seen.clientLabel, kChangeClient.clientLabel);
        EXPECT_EQ(seen.client, kChangeClient.client);
        EXPECT_EQ(seen.consequence, kChangeClient.consequence);
    }
}

TEST_F(WarningRunnerReset, RunsTheWindowModallyByDefault)
{
    QString shownClient;
    // The label is read before the click, while the window is still open. Its text must be "d",
    // the fourth argument.
    WhenWarningShows([&](TWarningForm *form) {
        shownClient = form->L4()->text();
        QTest::mouseClick(form->OKButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(ConfirmPostingWarning("a", "b", "c", "d", "e"));
    EXPECT_EQ(shownClient, "d");

    // The action is registered anew because the second call opens another window, which would
    // otherwise stay open and block the test.
    WhenWarningShows([](TWarningForm *form) { QTest::keyClick(form, Qt::Key_Escape); });
    EXPECT_FALSE(ConfirmPostingWarning("a", "b", "c", "d", "e"));
}
