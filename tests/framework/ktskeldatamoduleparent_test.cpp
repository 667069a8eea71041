// The skeleton data modules: base answers, the version table, the statement operations, the
// owned objects, and the session settings.
#include "ktconfig.h"
#include "ktlog2.h"
#include "ktskeldatamoduleparent.h"
#include "ktskelsession.h"
#include "sandbox.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxProgramDir;

namespace {

class DataModule : public ::testing::Test
{
protected:
    // Initialised with the fixture, before SetUp runs, so each test starts with its own empty
    // database.
    std::unique_ptr<SqlConnection> db = SqlConnection::OpenInMemory("skel-dm-test");

    void SetUp() override { SetupLogPaths(SandboxProgramDir(), "tolmar"); }
    void TearDown() override { ShutdownLogs(); }

    QStringList LogLines() const
    {
        // A line end at the close of the file would give an empty last entry, so empty parts are
        // dropped to keep exact comparisons possible.
        return QString::fromUtf8(ReadFile(MainLogPath())).split("\r\n", Qt::SkipEmptyParts);
    }
};

// The object-line prefix of a module, "[class @address]".
QString Prefix(const KTObject &module)
{
    // The address differs from run to run, so expected lines are built from the live object and
    // not written out.
    return LogObjectPrefix(&module);
}

// Records when it is freed; may fail while being freed.
struct Probe
{
    // Belongs to the test and must outlive the probe, which writes to it from its destructor.
    QStringList *freed;
    QString name;
    bool fails = false;
    // Destructors are noexcept by default, and a throw would then end the program before the
    // module could handle it.
    ~Probe() noexcept(false)
    {
        *freed << name;
        // The name is recorded first, so a probe that fails still shows its place in the order.
        if (fails)
            throw std::runtime_error("cannot free");
    }
};

} // namespace

TEST_F(DataModule, BaseAnswersAndLogLines)
{
    TKTDataModuleParent dm;
    EXPECT_EQ(dm.ExecSQL("DELETE FROM X"), 0);
    EXPECT_EQ(dm.GetDDLVersion("main"), 0);
    // The base class keeps no versions; the call just has to return quietly.
    dm.SetDDLVersion("main", 4);
    EXPECT_EQ(dm.OpenQuery("SELECT 1"), nullptr);
    EXPECT_FALSE(dm.CheckSQL("SELECT 1"));
    dm.DataModuleCreate();
    dm.ConnectWithSession();
    const QString p = Prefix(dm) + " ";
    EXPECT_TRUE(p.startsWith("[TKTDataModuleParent @"));
    // The list is exact, so it also shows that the base's statement and version calls above log
    // nothing, and that its DataModuleCreate does not connect by itself.
    EXPECT_EQ(LogLines(), (QStringList{p + "DataModuleParent create:...", p + "DataModuleParent create: OK",
                                       p + "[skelparent] Connect with session: <abstract - nothing to do>"}));
}

TEST_F(DataModule, CreationLogLines)
{
    TKTDBISAMDataModuleParent dm(*db);
    // Unlike the base, this module connects as part of its creation. The expected lines show the
    // nesting: the inherited creation first, then the connection, which calls the inherited one
    // before naming the database.
    dm.DataModuleCreate();
    const QString p = Prefix(dm) + " ";
    EXPECT_TRUE(p.startsWith("[TKTDBISAMDataModuleParent @"));
    EXPECT_EQ(LogLines(), (QStringList{
                              p + "DataModuleParent create:...",
                              p + "DataModuleParent create: OK",
                              p + "DBIsamDatamodule create:...",
                              p + "[skeldbisam] Connect with session:...",
                              p + "[skelparent] Connect with session: <abstract - nothing to do>",
                              "  Skeldbisam: connected to :memory:",
                              p + "[skeldbisam] Connect with session: OK",
                              p + "DBIsamDatamodule create: OK",
                          }));
}

TEST_F(DataModule, ConnectedLineNamesTheDatabaseFolder)
{
    SqlConnection file("skel-dm-file", SandboxProgramDir() + "/empresa", "empresa.db");
    TKTDBISAMDataModuleParent dm(file);
    dm.ConnectWithSession();
    // contains compares whole lines, so this also shows that the folder is logged without the file
    // name empresa.db.
    EXPECT_TRUE(LogLines().contains("  Skeldbisam: connected to " + SandboxProgramDir() + "/empresa"));
}

TEST_F(DataModule, VersionTableRoundTrip)
{
    TKTDBISAMDataModuleParent dm(*db);
    EXPECT_FALSE(db->TableExists("_SYSVER"));
    // Asking for a version is enough to create the table, and a name without a row answers 0.
    EXPECT_EQ(dm.GetDDLVersion("main"), 0);
    EXPECT_TRUE(db->TableExists("_SYSVER")); // created on first use

    dm.SetDDLVersion("main", 3);
    dm.SetDDLVersion("saft", 1);
    dm.SetDDLVersion("main", 5); // the row is updated, not added
    EXPECT_EQ(dm.GetDDLVersion("main"), 5);
    EXPECT_EQ(dm.GetDDLVersion("saft"), 1);
    // Names are compared with regard to case, so this is an unknown name and not the version 5 of
    // "main".
    EXPECT_EQ(dm.GetDDLVersion("MAIN"), 0);
    // Three writes to two names leave two rows, and the failed lookup of "MAIN" has added none.
    EXPECT_EQ(db->SelectValue("SELECT COUNT(*) FROM _SYSVER").toInt(), 2);
    EXPECT_EQ(db->SelectValue("SELECT COUNT(*) FROM _SYSVER WHERE updated IS NOT NULL").toInt(), 2);

    // A second module on the same database reads it, and sees the first module's later writes.
    TKTDBISAMDataModuleParent other(*db);
    EXPECT_EQ(other.GetDDLVersion("main"), 5);
    dm.SetDDLVersion("main", 6);
    // The answer follows the write at once, so a module may not rely on a value it read earlier.
    EXPECT_EQ(other.GetDDLVersion("main"), 6);
    other.SetDDLVersion("main", 7);
    EXPECT_EQ(dm.GetDDLVersion("main"), 7);

    const QString p = Prefix(dm) + " ";
    const QStringList lines = LogLines();
    // The first read also creates the table, yet only its own pair of lines appears before those
    // of the first write.
    EXPECT_EQ(lines.mid(0, 4), (QStringList{p + "GetDDLVersion(main):...", p + "GetDDLVersion(main): OK",
                                            p + "SetDDLVersion(main,3):...", p + "SetDDLVersion(main,3): OK"}));
}

TEST_F(DataModule, VersionWriteFailurePassesOnAndLeavesTheTableUsable)
{
    TKTDBISAMDataModuleParent dm(*db);
    // The row has to exist before the trigger is added. The next write is then an UPDATE, which
    // the trigger refuses; an INSERT would pass.
    dm.SetDDLVersion("main", 1);
    // A trigger stands for a write the database refuses.
    db->Exec("CREATE TRIGGER no_more BEFORE UPDATE ON _SYSVER BEGIN SELECT RAISE(ABORT, 'read only'); END");
    EXPECT_THROW(dm.SetDDLVersion("main", 2), EDatabaseError);
    EXPECT_EQ(dm.GetDDLVersion("main"), 1);
    const QStringList lines = LogLines();
    // The closing line is written only after success, so a failed write must not leave an OK in
    // the log.
    EXPECT_FALSE(lines.contains(Prefix(dm) + " SetDDLVersion(main,2): OK"));
}

TEST_F(DataModule, ExecSQLCountsRowsAndLetsErrorsPass)
{
    TKTDBISAMDataModuleParent dm(*db);
    db->ExecScript("CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1); INSERT INTO T VALUES (2); "
                   "INSERT INTO T VALUES (3);");
    // Two of the three rows, 2 and 3, meet the condition, so the count is 2.
    EXPECT_EQ(dm.ExecSQL("UPDATE T SET A = A + 10 WHERE A >= 2"), 2);
    EXPECT_EQ(dm.xQuery().SQL(), "UPDATE T SET A = A + 10 WHERE A >= 2");
    EXPECT_THROW(dm.ExecSQL("UPDATE NOWHERE SET A = 1"), EDatabaseError);
}

TEST_F(DataModule, OpenXQueryAnswersTrueOnFailure)
{
    TKTDBISAMDataModuleParent dm(*db);
    db->ExecScript("CREATE TABLE PROFAM (ID INTEGER, PARENT INTEGER); INSERT INTO PROFAM VALUES (1, 0); "
                   "INSERT INTO PROFAM VALUES (2, 1);");

    // The answer is the reverse of what one might expect: false means the query was opened. One
    // row has PARENT 1, hence the count of 1 below.
    EXPECT_FALSE(dm.OpenXQuery("SELECT COUNT(1) FROM PROFAM WHERE PARENT=1"));
    ASSERT_TRUE(dm.xQuery().Active());
    EXPECT_EQ(dm.xQuery().Fields(0)->AsInteger(), 1);

    // Starts as false, so the true checked below can only come from the call.
    bool answer = false;
    EXPECT_NO_THROW(answer = dm.OpenXQuery("SELECT COUNT(1) FROM NOWHERE"));
    EXPECT_TRUE(answer);
    // After a failure the shared query is closed, so callers must look at the answer before they
    // read fields.
    EXPECT_FALSE(dm.xQuery().Active());

    // And it recovers for the next statement.
    EXPECT_FALSE(dm.OpenXQuery("SELECT ID FROM PROFAM ORDER BY ID DESC"));
    EXPECT_EQ(dm.xQuery().Fields(0)->AsInteger(), 2);
}

TEST_F(DataModule, OpenQueryGivesTheCallerAnOpenQuery)
{
    TKTDBISAMDataModuleParent dm(*db);
    db->ExecScript("CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (7);");
    std::unique_ptr<TSqlQuery> query = dm.OpenQuery("SELECT A FROM T");
    ASSERT_NE(query, nullptr);
    EXPECT_TRUE(query->Active());
    EXPECT_EQ(query->FieldByName("A")->AsInteger(), 7);
    // The caller owns a query of its own, so later statements on the module's shared one do not
    // disturb it.
    EXPECT_NE(query.get(), &dm.xQuery());
    EXPECT_FALSE(dm.CheckSQL("SELECT A FROM T")); // the base answer stands
    // Errors pass to the caller here, whereas OpenXQuery turns them into an answer.
    EXPECT_THROW(dm.OpenQuery("SELECT A FROM NOWHERE"), EDatabaseError);
}

TEST_F(DataModule, OwnedObjectsFreedInOrderDespiteFailures)
{
    QStringList freed;
    {
        TKTDBISAMDataModuleParent dm(*db);
        dm.AddOwned(std::make_unique<Probe>(&freed, "A"));
        // Throws while being freed. The module has to swallow that and go on, otherwise C would be
        // missing from the list.
        dm.AddOwned(std::make_unique<Probe>(&freed, "B", true));
        // AddOwned takes over the object and hands back a plain pointer of the same type, which is
        // valid while the module lives.
        Probe *c = dm.AddOwned(std::make_unique<Probe>(&freed, "C"));
        EXPECT_EQ(c->name, "C");
        EXPECT_EQ(dm.OwnedCount(), 3u);
        EXPECT_TRUE(freed.isEmpty());
    }
    // Objects are freed in the order they were added, not in reverse as members of a class would
    // be.
    EXPECT_EQ(freed, (QStringList{"A", "B", "C"}));
}

TEST(SkelSession, InMemorySettingsAndMainLanguage)
{
    EXPECT_EQ(SkelSession().Name(), "sessao");
    // Repeated calls answer the same object, so settings written through one call are seen by the
    // next.
    EXPECT_EQ(&SkelSession(), &SkelSession());
    EXPECT_EQ(SkelSession().ReadString("mainlang"), "");
    // No language is set in the session, and the main language still answers a default.
    EXPECT_EQ(MainLang(), "PO");
    MainLang() = "EN";
    EXPECT_EQ(MainLang(), "EN");
    // The language is shared by the whole process, so it is put back for tests that run later.
    MainLang() = "PO";
}
