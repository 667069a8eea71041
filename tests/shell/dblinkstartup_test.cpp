#include "appstartup.h"
#include "ktdblinkib.h"
#include "sandbox.h"

#include <gtest/gtest.h>

using namespace tolmar;

namespace {

// The program's run opens and closes the Firebird links' log: the unit lines frame the run, and
// the links it makes log their operations.
TEST(DBLinkStartup, TheProgramLogsItsLinksUnitAndSwitchesLoggingOn)
{
    SetKTDBLinkDefaultLogging(false);
    StartupServices services;
    services.askYesCancel = [](const QString &) { return false; }; // no data folder: the run ends at once
    services.showError = [](const QString &) {};
    AppStartup startup(services);
    EXPECT_EQ(startup.Run(), AppStartup::kExitNoDataFolder);
    EXPECT_TRUE(KTDBLinkDefaultLogging());
    SetKTDBLinkDefaultLogging(false);

    const QString log = QString::fromUtf8(test::ReadFile(test::SandboxProgramDir() + "/logs/tolmar.vlog"));
    const qsizetype init = log.indexOf(QStringLiteral("KTDBLink: initialized."));
    const qsizetype starting = log.indexOf(QStringLiteral("STARTING..."));
    const qsizetype ibEnd = log.indexOf(QStringLiteral("KTDBLinkIB Finalized"));
    const qsizetype end = log.indexOf(QStringLiteral("KTDBLink: Finalized."));
    ASSERT_GE(init, 0) << log.toStdString();
    EXPECT_LT(init, starting);
    EXPECT_LT(starting, ibEnd);
    EXPECT_LT(ibEnd, end);
    EXPECT_FALSE(log.contains(QStringLiteral("were still active")));
}

} // namespace
