// The integrators the running program creates for a company's "integ\type".
#include "integqor.h"
#include "integxnet.h"
#include "ktconfig.h"
#include "mainform.h"
#include "programrun.h"

#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

TEST(IntegStartup, TheCompanysIntegrationTypeChoosesTheIntegrator)
{
    const QString code = PrepareProgramWithTemplateCompany();
    QStringList errors;
    StartupServices s = ProgramRunServices(code, errors);
    // Runs in place of the event loop, when the start-up has opened the main window and the
    // company. Its result is what Run() returns, so the 1 for an absent form or session fails the
    // test at the end.
    s.runEventLoop = [&] {
        TMainForm *form = TMainForm::Instance();
        if (!form || !form->Session())
            return 1;
        CompanySession &session = *form->Session();
        TKTConfig &config = *Globals().CompanyConfig;

        // Type 0 means no integration: the result is null and nothing is thrown.
        config.WriteString("integ\\type", "0");
        EXPECT_EQ(TIntegBase::CreateConfigured(session), nullptr);

        config.WriteString("integ\\type", "3");
        // The address is written before the integrator is created, as part of the configuration it
        // starts from.
        config.WriteString("integ\\xneturl", "http://xnet.example/api");
        const auto xnet = TIntegBase::CreateConfigured(session);
        EXPECT_NE(dynamic_cast<TIntegXnet *>(xnet.get()), nullptr);

        // Qor connects at creation: without the installation's password its token is refused.
        config.WriteString("integ\\type", "2");
        config.WriteString("integ\\qordb", "dbname=/nada/qor.fdb,username=SYSDBA,password=HPMAORNNUGGSIR");
        try {
            // The result is dropped because creation has to throw; reaching the next line is the
            // failure.
            TIntegBase::CreateConfigured(session);
            ADD_FAILURE() << "a Qor integrator without its password";
        } catch (const EInteg &e) {
            EXPECT_TRUE(e.message().contains("installation.ini")) << e.message().toStdString();
        }
        return 0;
    };
    AppStartup startup(std::move(s));
    EXPECT_EQ(startup.Run(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // Reads the installation settings again, so that later tests do not go on with those of this
    // run.
    Installation::Reload();
}
