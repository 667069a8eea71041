/*
 * Checks the process-wide state and its helpers: the current entity must outlive a finalize and
 * init pair, the busy counter must move only while there is a main window, and cash VAT pricing
 * must depend on both a stored setting and the company.
 */
#include "globals.h"
#include "ktconfig.h"

#include <gtest/gtest.h>

using namespace tolmar;

TEST(Globals, CurrentEntitySurvivesARestart)
{
    GlobalsInit();
    EXPECT_EQ(Globals().CurrentEntity, 0); // a first run starts with no entity
    Globals().CurrentEntity = 42;
    GlobalsFinalize();
    EXPECT_EQ(Globals().ProgramConfig, nullptr);

    GlobalsInit();
    EXPECT_EQ(Globals().CurrentEntity, 42);
    GlobalsFinalize();
}

TEST(Globals, BusyCountsOnlyWhileTheMainWindowExists)
{
    // The globals are shared by all tests of the process, so both values are set here and the
    // window flag is cleared again at the end.
    Globals().BusyLevel = 0;
    Globals().MainWindowExists = false;
    BeginBusy();
    EXPECT_EQ(Globals().BusyLevel, 0);
    Globals().MainWindowExists = true;
    BeginBusy();
    BeginBusy();
    EndBusy();
    EXPECT_EQ(Globals().BusyLevel, 1);
    EndBusy();
    Globals().MainWindowExists = false;
}

TEST(Globals, CashVatPricing)
{
    TKTConfig config(QStringLiteral("config.def"));
    // Reading the missing setting records "F" in the company settings.
    EXPECT_FALSE(CashVatPricingAllowed(config, QStringLiteral("COMERCIAL")));
    EXPECT_EQ(config.Items(), QStringList{QStringLiteral("fac\\calcpvp=F")});
    config.WriteBool(QStringLiteral("fac\\calcpvp"), true);
    EXPECT_TRUE(CashVatPricingAllowed(config, QStringLiteral("COMERCIAL")));
    // The setting is still on, so the company name alone makes this false.
    EXPECT_FALSE(CashVatPricingAllowed(config, QStringLiteral("RORN")));
    EXPECT_TRUE(ModuleEnabled(QStringLiteral("STK")));
}
