/*
 * Checks the wait panels through the KTWait calls, through the progress service that drives the
 * same panels, and through the plain function that words the remaining time. The panel tests share
 * one form and one id counter, which live outside the fixture, so each test ends with
 * DoneWaitPanels. A panel is looked up in the form by the id that starting it returned.
 */
#include "ktwait.h"

#include <gtest/gtest.h>

using namespace tolmar;

class WaitPanels : public ::testing::Test
{
protected:
    void TearDown() override { DoneWaitPanels(); }
};

// The form pointer is still read after the last panel stops, so stopping must hide the form, not
// delete it. The exact ids need the counter to stand just before 129.
TEST_F(WaitPanels, StackAndShrinkOnlyWhenAllStop)
{
    const int first = KTWaitStart("Copiar", 10, false);
    const int second = KTWaitStart("Exportar", 20, true);
    EXPECT_EQ(first, 129);
    EXPECT_EQ(second, 130);
    TWaitForm *form = WaitForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->width(), 368);
    EXPECT_EQ(form->height(), 132);
    EXPECT_LT(form->Panel(first)->y(), form->Panel(second)->y());
    EXPECT_EQ(form->Panel(first)->Message(), "....");
    EXPECT_EQ(form->Panel(second)->Maximum(), 20);

    KTWaitStop(first);
    EXPECT_EQ(form->PanelCount(), 1);
    EXPECT_EQ(form->height(), 132); // never shrinks while panels remain
    EXPECT_TRUE(form->isVisible());

    KTWaitStopAll();
    EXPECT_EQ(form->PanelCount(), 0);
    EXPECT_EQ(form->height(), 2);
    EXPECT_FALSE(form->isVisible());

    // Ids go on counting.
    EXPECT_EQ(KTWaitStart("Outra", 1, false), 131);
}

TEST_F(WaitPanels, UpdatesOnlyKnownPanels)
{
    const int id = KTWaitStart("Tarefa", 100, true);
    KTWaitUpdate(id, "A processar", 40);
    TKTWaitPanel *panel = WaitForm()->Panel(id);
    EXPECT_EQ(panel->Message(), "A processar");
    EXPECT_EQ(panel->Position(), 40);
    EXPECT_TRUE(panel->EstimateText().startsWith("Est ")) << panel->EstimateText().toStdString();

    // 0 is what ProgressStart returns when no service is set, so a caller can end up passing it.
    KTWaitUpdate(0, "nada", 99);
    KTWaitUpdate(999, "nada", 99);
    EXPECT_EQ(panel->Message(), "A processar");
    KTWaitStop(999); // unknown ids are ignored
    EXPECT_EQ(WaitForm()->PanelCount(), 1);

    KTWaitStop(id);
    EXPECT_FALSE(WaitForm()->isVisible());
}

TEST_F(WaitPanels, ProgressServiceDrivesThePanels)
{
    WaitPanelProgress progress;
    SetProgressService(&progress);
    const int id = ProgressStart("Actualizar base de dados", 5, false);
    ProgressUpdate(id, "Passo 1", 1);
    EXPECT_EQ(WaitForm()->Panel(id)->Message(), "Passo 1");
    ProgressStop(id);
    EXPECT_EQ(WaitForm()->PanelCount(), 0);
    // The service is a local object, so it is unregistered before it goes out of scope.
    SetProgressService(nullptr);
    EXPECT_EQ(ProgressStart("sem serviço", 1, false), 0);
}

TEST(FormatEstimate, Cases)
{
    struct Case
    {
        int max, pos;
        qint64 elapsedMs;
        const char *expected;
    };
    // Time left is (max - pos) x elapsed / pos. At 1 of 100 after 5 s that would be 495 s, yet the
    // text stays a single blank.
    const Case cases[] = {
        {100, 0, 5000, " "},
        {100, 1, 5000, " "},
        {100, 2, 2000, "Est 00h01m38 "},      // 98 x 2 s / 2
        {100, 50, 192000, "Est 00h03m12 "},   // 50 x 192 s / 50
        {1000, 10, 3600000, "Est 03h00m00 "}, // 990 x 3600 s / 10 = 99 h -> wraps like a time of day
        {10, 10, 1000, "Est 00h00m00 "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatEstimate(c.max, c.pos, c.elapsedMs), c.expected) << c.max << "/" << c.pos;
}
