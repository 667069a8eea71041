// A company is never lost to a second program, a crafted left-over in the data folder or a
// failure at the wrong moment: an opening and a restore exclude each other, the start trusts only
// what this program makes, and a restore that says it failed leaves no journal to finish it later.

#include "backupfixture.h"

#include "childtest.h"
#include "empresa.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

const QString kInUse =
    QStringLiteral("Foram encontrados ficheiros abertos na empresa - certifique-se que não tem a empresa aberta.");

// In a child: says it reached the point, then waits until the parent lets it go on.
void PauseHere(const QString &name)
{
    const QString dir = qEnvironmentVariable("TOLMAR_TEST_SIGNALS");
    WriteFile(dir + "/" + name + ".reached", "");
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(dir + "/" + name + ".go")) {
        if (waited.elapsed() > 60000)
            ::_exit(5);
        QThread::msleep(10);
    }
}

void Report(const QString &name, const QString &text)
{
    WriteFile(qEnvironmentVariable("TOLMAR_TEST_SIGNALS") + "/" + name + ".result", text.toUtf8());
}

int DocumentsIn(const QString &folder)
{
    static int serial = 0;
    SqlConnection db("DOCS_" + QString::number(++serial), folder, "empresa.db");
    return db.SelectValue("SELECT COUNT(*) FROM FAC").toInt();
}

} // namespace

// --- An opening and a restore of the same company, in two programs ------------------------------

// The child: opens company ALFA of TOLMAR_TEST_DATA; with TOLMAR_TEST_PAUSE_OPEN it waits once the
// opening has found the folder. Reports "opened <documents>" or "error:<message>".
TEST(SwapRaceChild, DISABLED_Opens)
{
    WriteInstallation();
    TEControl control(qEnvironmentVariable("TOLMAR_TEST_DATA"));
    control.CompanySchemaSource = TestCompanySchema();
    const bool pause = qEnvironmentVariableIsSet("TOLMAR_TEST_PAUSE_OPEN");
    CompanySwap::SetFaultHook([pause](CompanySwap::Step step) {
        if (pause && step == CompanySwap::Step::OpeningLooked)
            PauseHere("open");
    });
    try {
        const std::unique_ptr<TEmpresa> company = control.OpenCompany("ALFA", false);
        Report("open", "opened " + company->Database().SelectValue("SELECT COUNT(*) FROM FAC").toString());
    } catch (const std::exception &e) {
        Report("open", "error:" + QString::fromUtf8(e.what()));
    }
    ::_exit(0);
}

// The child: restores TOLMAR_TEST_ZIP into TOLMAR_TEST_DATA as an administrator and waits at the
// step numbered TOLMAR_TEST_PAUSE. Reports "done" or "error:<message>".
TEST(SwapRaceChild, DISABLED_Restores)
{
    WriteInstallation();
    QStringList shown;
    std::deque<bool> answers{true, true};
    SetPrompter(RecordingPrompter(shown, answers));
    TEControl control(qEnvironmentVariable("TOLMAR_TEST_DATA"));
    control.CompanySchemaSource = TestCompanySchema();
    if (!control.Login("admin", kInitialAdminPassword))
        ::_exit(4);
    const int pause = qEnvironmentVariableIntValue("TOLMAR_TEST_PAUSE");
    CompanySwap::SetFaultHook([pause](CompanySwap::Step step) {
        if (int(step) == pause)
            PauseHere("restore");
    });
    try {
        BackupService(control).RestoreBackup(qEnvironmentVariable("TOLMAR_TEST_ZIP"));
        Report("restore", "done");
    } catch (const std::exception &e) {
        Report("restore", "error:" + QString::fromUtf8(e.what()));
    }
    ::_exit(0);
}

namespace {

class SwapRace : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        signalDir = SandboxDir() + "/signalDir";
        QDir().mkpath(signalDir);
    }

    std::unique_ptr<QProcess> Start(const QString &test, std::vector<std::pair<QString, QString>> environment)
    {
        environment.push_back({"TOLMAR_TEST_DATA", dataFolder});
        environment.push_back({"TOLMAR_TEST_SIGNALS", signalDir});
        return StartChildTest(test, environment);
    }

    // Until the child reaches its pause or ends: whether it paused.
    bool ReachesOrEnds(QProcess &child, const QString &name)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 120000) {
            if (QFile::exists(signalDir + "/" + name + ".reached"))
                return true;
            if (child.state() == QProcess::NotRunning || child.waitForFinished(10))
                return false;
        }
        ADD_FAILURE() << "the child neither paused nor ended";
        return false;
    }

    QString Finish(QProcess &child, const QString &name)
    {
        WriteFile(signalDir + "/" + name + ".go", "");
        if (child.state() != QProcess::NotRunning)
            EXPECT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 0);
        return QString::fromUtf8(ReadFile(signalDir + "/" + name + ".result"));
    }

    QString signalDir;
};

} // namespace

TEST_F(SwapRace, AnOpeningAndARestoreExcludeEachOtherAndTheCompanyKeepsEveryDocument)
{
    using Step = CompanySwap::Step;
    const QString folder = MakeCompany("ALFA", "Alfa Lda", 300);
    const QString file = Backup();
    struct Case
    {
        const char *label;
        bool openingFirst;   // the opening has looked at the folder before the restore starts
        Step restorePause;   // where the restore waits while the other program goes on
    };
    const Case cases[] = {
        {"the opening looks, then the restore swaps", true, Step::OldMovedAside},
        {"the restore is between its renames when the opening looks", false, Step::OldMovedAside},
        {"the restore has its journal when the opening looks", false, Step::JournalWritten},
        {"the restore has its copy ready when the opening looks", false, Step::StagingReady},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QDir(signalDir).removeRecursively();
        QDir().mkpath(signalDir);
        // The company moved on after its backup: ten newer documents.
        {
            SqlConnection db("MORE", folder, "empresa.db");
            db.Exec("DELETE FROM FAC WHERE Numero > 300");
            for (int i = 301; i <= 310; ++i)
                db.Exec("INSERT INTO FAC (Tipo, Numero, Data) VALUES ('FAC', ?, '2013-06-01')", {i});
        }

        std::unique_ptr<QProcess> opening, restore;
        QString opened, restored;
        const auto startRestore = [&] {
            restore = Start("SwapRaceChild.DISABLED_Restores",
                            {{"TOLMAR_TEST_ZIP", file}, {"TOLMAR_TEST_PAUSE", QString::number(int(c.restorePause))}});
        };
        if (c.openingFirst) {
            opening = Start("SwapRaceChild.DISABLED_Opens", {{"TOLMAR_TEST_PAUSE_OPEN", "1"}});
            ASSERT_TRUE(ReachesOrEnds(*opening, "open"));
            startRestore();
            ReachesOrEnds(*restore, "restore");
            opened = Finish(*opening, "open");
            restored = Finish(*restore, "restore");
        } else {
            startRestore();
            ASSERT_TRUE(ReachesOrEnds(*restore, "restore"));
            opening = Start("SwapRaceChild.DISABLED_Opens", {});
            ReachesOrEnds(*opening, "open");
            opened = Finish(*opening, "open");
            restored = Finish(*restore, "restore");
        }
        // Either program may be refused, never with an empty company in the folder's place.
        const int expected = restored == "done" ? 300 : 310;
        if (opened.startsWith("opened"))
            EXPECT_EQ(opened, "opened " + QString::number(c.openingFirst ? 310 : expected)) << restored.toStdString();
        else
            EXPECT_TRUE(opened == "error:" + kInUse
                        || opened == "error:A empresa ALFA está a ser reposta de uma cópia de segurança noutro programa. Aguarde que termine.")
                << opened.toStdString();
        EXPECT_TRUE(restored == "done" || restored == "error:" + kInUse) << restored.toStdString();

        // The next start and opening find the company the user was told of.
        OpenControl("data");
        EXPECT_EQ(RecoverInterruptedRestores(*control), QStringList());
        {
            std::unique_ptr<TEmpresa> company = control->OpenCompany("ALFA", false);
            EXPECT_EQ(company->Database().SelectValue("SELECT COUNT(*) FROM FAC").toInt(), expected) << restored.toStdString();
        }
        EXPECT_EQ(Journals(), QStringList());
        EXPECT_EQ(SideFolders(), QStringList());
        EXPECT_EQ(Companies(), QStringList({"ALFA"}));
    }
}

// --- A restore that says it failed ---------------------------------------------------------------

TEST_F(BackupTest, ARestoreThatSaysItFailedLeavesTheCompanyAsItWasNowAndAtTheNextOpening)
{
    using Step = CompanySwap::Step;
    const QString folder = MakeCompany("ALFA", "Alfa Lda", 300);
    const QString file = Backup();
    const QString diskFull = "No space left on device";
    struct Case
    {
        const char *label;
        std::optional<Step> failsAt;  // a failure (not a kill) at this moment
        QList<int> failingRenames;    // the folder renames that fail, counted from the first
    };
    const Case cases[] = {
        {"the journal's flush fails", Step::JournalFlush, {}},
        {"a failure once the journal is on disk", Step::JournalWritten, {}},
        {"a failure once the restored folder has the company's name", Step::RestoredMovedIn, {}},
        {"the restored folder cannot take the name, nor the old one come back", std::nullopt, {2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        KeepDocuments(folder, 300);
        {
            SqlConnection db("MORE", folder, "empresa.db");
            for (int i = 301; i <= 310; ++i)
                db.Exec("INSERT INTO FAC (Tipo, Numero, Data) VALUES ('FAC', ?, '2013-06-01')", {i});
        }
        int calls = 0;
        env.renameFolder = [&](const QString &from, const QString &to) {
            if (c.failingRenames.contains(++calls)) {
                errno = EXDEV;
                return false;
            }
            return BackupEnvironment::System().renameFolder(from, to);
        };
        const auto previous = CompanySwap::SetFaultHook([&](Step step) {
            if (c.failsAt && step == *c.failsAt)
                throw Exception(diskFull);
        });
        answers = {true, true};
        EXPECT_NE(ExceptionText([&] { Restore(file); }), "(no exception)");
        CompanySwap::SetFaultHook(previous);

        // The next opening, without the next start first, and then the start.
        OpenControl("data");
        {
            std::unique_ptr<TEmpresa> company = control->OpenCompany("ALFA", false);
            EXPECT_EQ(company->Database().SelectValue("SELECT COUNT(*) FROM FAC").toInt(), 310);
        }
        EXPECT_EQ(Journals(), QStringList());
        EXPECT_EQ(RecoverInterruptedRestores(*control), QStringList());
        EXPECT_EQ(SideFolders(), QStringList());
        EXPECT_EQ(Companies(), QStringList({"ALFA"}));
        EXPECT_EQ(Documents(folder), 310);
    }
}

// --- Left-overs in the data folder --------------------------------------------------------------

TEST_F(BackupTest, CraftedLeftOversAreRefusedAndNothingOutsideOrInsideIsLost)
{
    const QString folder = MakeCompany("ALFA", "Alfa Lda", 300);
    const QString outside = SandboxDir() + "/outside/";
    WriteFile(outside + "canary.txt", "still here");
    QFile::copy(folder + "empresa.db", outside + "empresa.db");
    const QString journal = CompanySwap::JournalPath(dataFolder, "ALFA");
    const auto link = [&](const QString &name, const QString &target) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(dataFolder + name).constData()), 0);
    };
    const auto lines = [](const QString &staging, const QString &aside, const QString &more = QString()) {
        return ("code=ALFA\r\nstaging=" + staging + "\r\naside=" + aside + "\r\ncreated=0\r\nnome=Alfa Lda\r\nnif=500100200\r\n"
                + (more.isNull() ? QString("tipo=COMERCIAL\r\nend=1\r\n") : more))
            .toUtf8();
    };
    WriteFile(outside + "journal", lines(".restore-lnk010", ".replaced-lnk010"));
    const QMap<QString, QByteArray> canary = Snapshot(outside);
    // The data folder's entries, but for the gates that openings and restores lock.
    const auto entries = [&] {
        QStringList out;
        for (const QString &name : QDir(dataFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (!name.startsWith(".gate-"))
                out << name;
        return out;
    };
    // The company's folder put aside, as a restore between its renames leaves it.
    const auto companyAside = [&](const QString &name) { ASSERT_TRUE(QDir().rename(folder, dataFolder + name)); };

    struct Case
    {
        const char *label;
        std::function<void()> craft;
        QString named;      // what the start's refusal names
        QString aside;      // where the company lies while the case runs (its own folder when empty)
        bool journal;       // a journal of ALFA: the company is not opened while it is there
    };
    const Case cases[] = {
        {"a staging name that is a link", [&] { link(".restore-lnk001", outside); }, ".restore-lnk001", "", false},
        {"an aside name that is a link", [&] { link(".replaced-lnk002", outside); }, ".replaced-lnk002", "", false},
        {"a journal whose staging is a link",
         [&] {
             link(".restore-lnk003", outside);
             WriteFile(journal, lines(".restore-lnk003", ".replaced-lnk003"));
         },
         journal, "", true},
        {"a journal of a company to create with a kind this program does not know",
         [&] {
             WriteFile(dataFolder + ".restore-hack04/empresa.db", ReadFile(folder + "empresa.db"));
             WriteFile(CompanySwap::JournalPath(dataFolder, "NOVA"),
                       "code=NOVA\r\nstaging=.restore-hack04\r\naside=.replaced-hack04\r\ncreated=1\r\nnome=Nova\r\nnif=1\r\ntipo=HACK\r\nend=1\r\n");
         },
         CompanySwap::JournalPath(dataFolder, "NOVA"), "", false},
        {"a journal without its end while the company lies aside",
         [&] {
             companyAside(".replaced-cut005");
             WriteFile(journal, lines(".restore-cut005", ".replaced-cut005", "tipo=COMERCIAL\r\n"));
         },
         journal, ".replaced-cut005", true},
        {"a journal of another code while the company lies aside",
         [&] {
             companyAside(".replaced-code06");
             WriteFile(journal, QString::fromUtf8(lines(".restore-code06", ".replaced-code06")).replace("code=ALFA", "code=BETA").toUtf8());
         },
         journal, ".replaced-code06", true},
        {"a journal naming a folder outside the data folder", [&] { WriteFile(journal, lines("../outside", ".replaced-out007")); },
         journal, "", true},
        {"a journal naming another company's folder", [&] { WriteFile(journal, lines("BETA", ".replaced-beta08")); }, journal, "",
         true},
        {"a journal whose restored database is not a company's",
         [&] {
             WriteFile(dataFolder + ".restore-bad009/empresa.db", "not a database, whatever its name says");
             WriteFile(journal, lines(".restore-bad009", ".replaced-bad009"));
         },
         journal, "", true},
        {"a journal that is a link", [&] { link(".swap-ALFA", outside + "journal"); }, journal, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList before = entries();
        c.craft();
        const QStringList crafted = entries();

        const QStringList refused = RecoverInterruptedRestores(*control);
        ASSERT_FALSE(refused.isEmpty());
        EXPECT_TRUE(refused.join("\n").contains(c.named)) << refused.join("\n").toStdString();
        // Nothing was moved or deleted, here or where a link points.
        EXPECT_TRUE(Snapshot(outside) == canary);
        EXPECT_EQ(entries(), crafted);
        EXPECT_EQ(Companies(), QStringList({"ALFA"}));
        const QString company = c.aside.isEmpty() ? folder : dataFolder + c.aside;
        EXPECT_FALSE(QFileInfo(company).isSymLink());
        EXPECT_EQ(DocumentsIn(company), 300);
        if (c.journal) {
            const QString text = ExceptionText([&] { control->OpenCompany("ALFA", false); });
            EXPECT_TRUE(text.startsWith("O registo de reposição " + journal + " não foi escrito por este programa")) << text.toStdString();
        }

        // Undone by hand, as the user would after reading the message.
        if (!c.aside.isEmpty())
            ASSERT_TRUE(QDir().rename(dataFolder + c.aside, folder));
        for (const QString &name : crafted) {
            if (before.contains(name))
                continue;
            const QString path = dataFolder + name;
            if (QFileInfo(path).isSymLink() || QFileInfo(path).isFile())
                QFile::remove(path);
            else if (name != QFileInfo(folder).fileName())
                QDir(path).removeRecursively();
        }
        EXPECT_EQ(RecoverInterruptedRestores(*control), QStringList());
        EXPECT_EQ(Documents(folder), 300);
    }
}

TEST_F(BackupTest, AStartKeepsACompanyDatabaseThatNoJournalAccountsForInLocalbak)
{
    const QString folder = MakeCompany("ALFA", "Alfa Lda", 300);
    // A restore's folders whose journal is gone: one holds a company, one nothing worth keeping.
    ASSERT_TRUE(QDir().rename(folder, dataFolder + ".replaced-old001"));
    WriteFile(dataFolder + ".restore-old002/docs/a.txt", "half a copy");
    EXPECT_EQ(RecoverInterruptedRestores(*control), QStringList());
    EXPECT_EQ(SideFolders(), QStringList());
    EXPECT_EQ(DocumentsIn(dataFolder + "localbak/replaced-old001"), 300);
    // A second one of the same name does not take the first one's place.
    WriteFile(dataFolder + ".replaced-old001/empresa.db", "second");
    RecoverInterruptedRestores(*control);
    EXPECT_EQ(ReadFile(dataFolder + "localbak/replaced-old001.1/empresa.db"), "second");
    EXPECT_EQ(DocumentsIn(dataFolder + "localbak/replaced-old001"), 300);
}
