/*
 * Follows the main window's "xInteg" action from the configured type to an integrator that reads,
 * is shown in a modal window and is freed. A probe integrator replaces the real one and writes
 * into a Probe owned by the fixture, so its counts can still be read after it is gone. The type
 * has to be in the company's configuration before the form is made, and a handler for the modal
 * window has to wait before the action is triggered.
 */
#include "mainformfixture.h"

#include "integbase.h"
#include "integform.h"
#include "ktwait.h"
#include "modalwait.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// What the main window did with the integrator it created.
struct Probe
{
    QStringList panelsWhileReading;
    QString failRead;
    int created = 0;
    int destroyed = 0;
};

// Holds a reference to the fixture's Probe, so it must not outlive the test.
class ProbeInteg : public TIntegBase
{
public:
    ProbeInteg(CompanySession &session, Probe &probe) : TIntegBase(session), m_probe(probe) { ++m_probe.created; }
    ~ProbeInteg() override { ++m_probe.destroyed; }
    void ReadPendingDocuments() override
    {
        // Without a wait form nothing is noted, and the comparison with the expected panel title
        // fails.
        if (WaitForm())
            for (const TKTWaitPanel *panel : WaitForm()->findChildren<TKTWaitPanel *>())
                m_probe.panelsWhileReading << panel->Title();
        // Thrown after the panels were noted, so the failure comes in the middle of the read, with
        // the wait panel still up.
        if (!m_probe.failRead.isEmpty())
            throw EInteg(m_probe.failRead);
    }

private:
    Probe &m_probe;
};

class IntegEntryTest : public MainFormTest
{
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // The factory captures this fixture while the registry outlives it, so TearDown has to
        // register null again.
        TIntegBase::RegisterIntegrator(2, [this](CompanySession &s) { return std::make_unique<ProbeInteg>(s, probe); });
        // Type 3 stands for a type without an integrator, whatever a start-up earlier in this
        // process registered.
        TIntegBase::RegisterIntegrator(3, nullptr);
    }
    void TearDown() override
    {
        TIntegBase::RegisterIntegrator(2, nullptr);
        // Closes wait panels that a failed test may have left open, so they do not reach the next
        // one.
        KTWaitStopAll();
        MainFormTest::TearDown();
    }

    QAction *IntegAction(int type)
    {
        // The order matters: the configuration exists once the company is entered, and the form
        // made afterwards finds the type in it.
        EnterCompany();
        Globals().Company->Config().WriteInteger("integ\\type", type);
        MakeForm();
        form->show();
        return form->Action("xInteg");
    }

    Probe probe;
};

} // namespace

TEST_F(IntegEntryTest, TheConfiguredIntegratorReadsUnderAWaitPanelAndIsShownModallyThenFreed)
{
    QAction *integ = IntegAction(2);
    ASSERT_TRUE(integ->isVisible());
    ASSERT_TRUE(integ->isEnabled());
    QString shownTitle;
    bool boundToIntegrator = false;
    // Set up beforehand because trigger() does not return while the modal window is open; the
    // click on btnCancelar is what ends it.
    WhenModalShows<TInteg>([&](TInteg *window) {
        shownTitle = window->windowTitle();
        boundToIntegrator = window->Integrator() != nullptr;
        window->findChild<QPushButton *>("btnCancelar")->click();
    });
    integ->trigger();
    EXPECT_EQ(shownTitle, "Emissão de Documentos");
    EXPECT_TRUE(boundToIntegrator);
    EXPECT_EQ(probe.panelsWhileReading, QStringList({"A ler dados, aguarde..."}));
    EXPECT_EQ(probe.created, 1);
    EXPECT_EQ(probe.destroyed, 1);
    // It read nothing: the window said so.
    EXPECT_EQ(messages, QStringList({"Erro: Não há documentos para criar"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_EQ(WaitForm() ? WaitForm()->PanelCount() : 0, 0);
}

TEST_F(IntegEntryTest, AFailedReadShowsNoWindowAndFreesTheIntegrator)
{
    probe.failRead = "Sem ligação à base de dados";
    QAction *integ = IntegAction(2);
    // A window shown here would never close and the test would time out.
    integ->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(errors, QStringList({"Sem ligação à base de dados"}));
    // The error text comes from ReadPendingDocuments, so an integrator did exist; equal counts
    // mean that it was freed in spite of the exception.
    EXPECT_EQ(probe.destroyed, probe.created);
    EXPECT_EQ(WaitForm() ? WaitForm()->PanelCount() : 0, 0);
}

TEST_F(IntegEntryTest, ATypeWithoutARegisteredIntegratorRaises)
{
    QAction *integ = IntegAction(3);
    // The action shows for a configured type even if no integrator is registered for it; the error
    // appears when it is used.
    ASSERT_TRUE(integ->isVisible());
    integ->trigger();
    EXPECT_EQ(errors, QStringList({"classe de integrador não instanciada"}));
    EXPECT_EQ(probe.created, 0);
    EXPECT_EQ(WaitForm() ? WaitForm()->PanelCount() : 0, 0);
}
