// The main window's and the document editor's ways to the configured integrator.
#include "companysession.h"
#include "faccommands.h"
#include "integbase.h"
#include "mainformfixture.h"

#include <QAction>

namespace tolmar::test {
namespace {

struct IntegCalls
{
    int created = 0;
    int freed = 0;
    QStringList stored;
};
// Kept outside the fixture because the integrators are freed before the test looks at the counts,
// and the factory captures nothing.
IntegCalls calls;

class CountedInteg : public TIntegBase
{
public:
    explicit CountedInteg(CompanySession &session) : TIntegBase(session) { ++calls.created; }
    ~CountedInteg() override { ++calls.freed; }
    void StorePDF(const QString &fileName) override { calls.stored << fileName; }
};

class IntegEntriesTest : public MainFormTest
{
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // The counts are shared by the tests of this file, so each one starts from zero.
        calls = IntegCalls();
        TIntegBase::RegisterIntegrator(8, [](CompanySession &s) { return std::make_unique<CountedInteg>(s); });
    }
    void TearDown() override
    {
        TIntegBase::RegisterIntegrator(8, nullptr);
        MainFormTest::TearDown();
    }
};

TEST_F(IntegEntriesTest, RegeneratingPdfsCreatesTheConfiguredIntegratorAndFreesIt)
{
    EnterCompany();
    // Written before the form is made; 8 matches the type registered in SetUp, so CreateConfigured
    // arrives at CountedInteg.
    Globals().Company->Config().WriteInteger("integ\\type", 8);
    TMainForm &f = MakeForm();
    f.show();
    f.Action("mnuGerarPDFs")->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_EQ(calls.created, 1);
    EXPECT_EQ(calls.freed, 1);
}

TEST_F(IntegEntriesTest, TheEditorsPdfStoreLivesWithTheOpenCompany)
{
    EnterCompany();
    Globals().Company->Config().WriteInteger("integ\\type", 8);
    MakeForm().show();
    ASSERT_TRUE(RegisteredIntegrationPdfStore());
    // The first call fetches the registered function, the second runs it. That creates an
    // integrator, hands it one StorePDF and frees it, so nothing is kept between uses.
    RegisteredIntegrationPdfStore()();
    EXPECT_EQ(calls.stored, QStringList{QString()});
    EXPECT_EQ(calls.freed, 1);

    // Once the company is closed nothing may reach its session.
    form.reset();
    // Destroying the main form closes the company and takes the function back; one left behind
    // would refer to a session that is gone.
    EXPECT_FALSE(RegisteredIntegrationPdfStore());
}

} // namespace
} // namespace tolmar::test
