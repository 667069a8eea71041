// What a kill, a second program or a new user's umask must not break: schema upgrades of the
// control and company databases, the files' owner-only modes, unreadable database files.
#include "controlfixture.h"
#include "ddlupdater.h"
#include "econtrol.h"
#include "ktconfig.h"
#include "scopedumask.h"
#include "sqlconnection.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using namespace tolmar;
using namespace tolmar::test;

namespace {

namespace fs = std::filesystem;

// Gives each test an installation with few password rounds and an administrator's password, which
// a new control database needs. The fault hook is static and outlives a test, so TearDown removes
// it even when an assertion ended the test early.
class Durability : public ::testing::Test
{
protected:
    void SetUp() override { WriteInstallation(); }
    void TearDown() override
    {
        TDDLUpdater::SetFaultHook(nullptr);
        Installation::Reload();
    }

    // The next upgrade dies right after the step's commit, before its version file is written.
    static void KillAfterStep(int step)
    {
        // The exception unwinds out of the constructor or call that runs the upgrade, which stands
        // in for the process dying. The hook compares the step number and not the database, so it
        // fires for whichever upgrade reaches that step first.
        TDDLUpdater::SetFaultHook([step](TDDLUpdater::FaultPoint point, int version) {
            if (point == TDDLUpdater::FaultPoint::StepCommitted && version == step)
                throw std::runtime_error("killed");
        });
    }
};

TEST_F(Durability, AControlDatabaseKilledAfterAStepContinuesAtTheNextOne)
{
    // Every step gets a data folder of its own, so each round starts from nothing and is cut at a
    // different point.
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        const QString data = SandboxDir() + "/data" + QString::number(step);
        KillAfterStep(step);
        EXPECT_THROW(TEControl control(data), std::runtime_error);
        TDDLUpdater::SetFaultHook(nullptr);
        // The version file lags one step behind the database: cut after step 4 it says dbver=3,
        // and after step 1 it does not exist yet, which reads as empty. An open that went by this
        // file alone would run the committed step a second time.
        EXPECT_EQ(ReadFile(data + "/dbver.ini"), step == 1 ? QByteArray() : "dbver=" + QByteArray::number(step - 1) + "\r\n");

        TEControl control(data);
        EXPECT_EQ(ReadFile(data + "/dbver.ini"), QByteArray("dbver=6\r\n"));
        EXPECT_EQ(control.Database().SelectValue("PRAGMA user_version").toInt(), 6);
        // One user shows that the administrator was not inserted again by the continued upgrade.
        EXPECT_EQ(control.Database().SelectValue("SELECT COUNT(*) FROM U").toInt(), 1);
        EXPECT_TRUE(control.Login("admin", kInitialAdminPassword));
    }
}

TEST_F(Durability, ACompanyKilledAfterAStepContinuesAtTheNextOne)
{
    // The shipped schema: most of its steps fail when they run twice.
    for (const int step : {1, 60, 119}) {
        SCOPED_TRACE(step);
        const QString folder = SandboxDir() + "/data/K" + QString::number(step);
        KillAfterStep(step);
        // The first attempt has to create the folder; the second open below uses the default mode,
        // since the folder is already there.
        EXPECT_THROW(TEmpresa company("K", folder, CompanySchema(), TEmpresa::FolderMode::Create), std::runtime_error);
        TDDLUpdater::SetFaultHook(nullptr);

        TEmpresa company("K", folder);
        EXPECT_EQ(ReadFile(folder + "/dbver.ini"), QByteArray("dbver=124\r\n"));
        EXPECT_EQ(company.Database().SelectValue("PRAGMA user_version").toInt(), 124);
        // The row count shows that the steps filling this table ran exactly once, on whichever
        // side of the cut they fall.
        EXPECT_EQ(company.Database().SelectValue("SELECT COUNT(*) FROM PAI").toInt(), 186);
    }
}

// A company is registered only once its folder and database are built: one cut short is not
// listed, so it never opens as an empty company or as an error about its folder.
TEST_F(Durability, ACompanyWhoseCreationFailsIsNotRegistered)
{
    const QString data = SandboxDir() + "/data";
    TEControl control(data);
    control.CompanySchemaSource = TestCompanySchema();
    // Set after the control database is open: its own step 1 would otherwise set off the hook and
    // the company would never be reached.
    KillAfterStep(1);
    EXPECT_THROW(control.CreateCompany("Alfa", "COMERCIAL", "ALFA", "501234567"), std::runtime_error);
    TDDLUpdater::SetFaultHook(nullptr);
    EXPECT_FALSE(control.CompanyExists("ALFA"));
    // The half-built folder is gone too, so the same code can be used again below.
    EXPECT_FALSE(QFile::exists(control.CompanyFolder("ALFA")));

    EXPECT_EQ(control.CreateCompany("Alfa", "COMERCIAL", "ALFA", "501234567"), "ALFA");
    EXPECT_TRUE(control.OpenCompany("ALFA", true));
}

TEST_F(Durability, AnUnreadableDatabaseFileIsNamedInTheError)
{
    const QString data = SandboxDir() + "/data";
    // This text lacks the header that SQLite database files begin with, so SQLite refuses it when
    // it first reads the file.
    const QByteArray garbage("This file was overwritten by something else entirely, not SQLite.");
    struct Case
    {
        const char *what;
        QString file;
        // The open is wrapped in a function so that ExceptionText can catch what the constructor
        // raises.
        std::function<void()> open;
    };
    // The company is opened directly, without a TEControl, so the control database ruined by the
    // first case does not get in its way.
    const Case cases[] = {
        {"control database", data + "/econtrol.db", [&] { TEControl control(data); }},
        {"company database", data + "/ALFA/empresa.db", [&] { TEmpresa company("ALFA", data + "/ALFA", TestCompanySchema()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.file, garbage);
        const QString message = ExceptionText(c.open);
        EXPECT_TRUE(message.contains(c.file)) << message.toStdString();
        EXPECT_TRUE(message.contains("file is not a database")) << message.toStdString();
    }
}

TEST_F(Durability, AFirstRunLeavesOnlyOwnerOnlyFoldersAndFiles)
{
    // Neither level exists yet; the mode of the parent is checked at the end as well.
    const QString data = SandboxDir() + "/novo/tolmardata";
    {
        // Under this umask, files and folders made with default modes would be readable by
        // everyone. It is declared first so that it covers all that the block creates.
        ScopedUmask umask(022);
        TEControl control(data);
        control.CompanySchemaSource = TestCompanySchema();
        const QString code = control.CreateCompany("Alfa", "COMERCIAL", QString(), "501234567");
        std::unique_ptr<TEmpresa> company = control.OpenCompany(code, false);
        company->Config().WriteString("fac\\calcpvp", "T");
        company->SaveConfig();
    }

    // The block above has closed the company and the control database, so the walk sees what stays
    // on disk after the program ends.
    QStringList seen;
    // Without the Hidden filter the lock files whose names begin with a dot would be left out of
    // the check.
    QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        seen << path.mid(data.size() + 1);
        // The mask keeps the permission and special bits, so folders must be exactly 0700 and
        // files exactly 0600.
        const fs::perms mode = fs::status(path.toStdString()).permissions() & fs::perms::mask;
        if (it.fileInfo().isDir())
            EXPECT_EQ(mode, fs::perms::owner_all) << path.toStdString();
        else
            EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write) << path.toStdString();
    }
    // The iterator gives no fixed order. The full list also makes a newly added file show up here,
    // where its mode has to be considered.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{".gate-ALFA", "ALFA", "ALFA/.tolmar.lock", "ALFA/config.def", "ALFA/dbver.ini", "ALFA/dbver.lock",
                                 "ALFA/docs", "ALFA/empresa.db", "ALFA/fix2013c.ini", "ALFA/templates", "dbver.ini",
                                 "dbver.lock", "econtrol.db", "localbak"}));
    EXPECT_EQ(fs::status((data + "/..").toStdString()).permissions() & fs::perms::mask, fs::perms::owner_all);
}

} // namespace
