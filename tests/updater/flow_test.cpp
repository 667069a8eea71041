// The updater's run: app.ini, the outcome the user is told, the window, and the real program.
#include "pelvaneflow.h"

#include "artifacts.h"
#include "ktlog2.h"
#include "pelvanefileversion.h"
#include "pelvaneform.h"
#include "releasefixture.h"
#include "sandbox.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Records what a run shows, in order.
class RecordingNotifier : public PelvaneNotifier
{
public:
    // Phases, information, errors and questions share one list, each with its kind in front. One
    // comparison then checks the texts, their kinds and their order, and also that nothing else
    // was shown.
    void Phase(const QString &text) override { shown << QStringLiteral("phase: ") + text; }
    // Kept out of shown, because a download may report any number of times and an exact comparison
    // of shown would then depend on it. The number that comes with the text is dropped.
    void Progress(const QString &text, qint64) override { progress << text; }
    void ShowGauge(bool) override {}
    void Information(const QString &text) override { shown << QStringLiteral("information: ") + text; }
    void Error(const QString &text) override { shown << QStringLiteral("error: ") + text; }
    // Answers at once with the value set beforehand, so a run never waits for a user.
    bool Question(const QString &text) override
    {
        shown << QStringLiteral("question: ") + text;
        return answer;
    }

    // No by default: a run that asks goes on only when the test has set this to true.
    bool answer = false;
    QStringList shown;
    QStringList progress;
};

// A program folder ready for RunPelvane(): an app.ini that names the application and its main
// program, and that program at version 1.0.0.0. What the server offers is left to each test.
class PelvaneRun : public UpdateServerTest
{
protected:
    void SetUp() override
    {
        // First, because the server and the folder that Prog() names belong to the base class, and
        // the two files below are written into that folder.
        UpdateServerTest::SetUp();
        WriteAppIni("id=tolmar\r\nexe=tolmar\r\n");
        WriteFile(Prog() + QStringLiteral("/tolmar"), ExecutableOfVersion(QStringLiteral("1.0.0.0")));
    }

    // A release 2.0.0.0 that replaces the main program.
    void PublishRelease()
    {
        // Puts the package, its manifest and its signature on the server. The version reply is set
        // apart from it on the next line and has to name the same version, since the manifest is
        // checked against what the server offered.
        Publish("tolmar", "2.0.0.0", ZipWithLibzip({{"tolmar", ExecutableOfVersion("2.0.0.0"), 0755}}));
        SetVersionReply(HttpReply::Ok("version=2.0.0.0\r\n"));
    }

    RecordingNotifier m_notifier;
};

} // namespace

TEST(PelvaneFileVersionOf, TheBuiltProgramsAndOtherFiles)
{
    // Reads the two programs this build made. It ties the marker that is compiled into them to the
    // reader that looks for it.
    EXPECT_EQ(PelvaneFileVersion(QStringLiteral(TOLMAR_EXECUTABLE)), QStringLiteral(TOLMAR_PROJECT_VERSION));
    EXPECT_EQ(PelvaneFileVersion(QStringLiteral(PELVANE_EXECUTABLE)), QStringLiteral(TOLMAR_PROJECT_VERSION));
    const struct
    {
        const char *what;
        // Two of these contents have a zero byte in the middle, so the markers are built with an
        // explicit length; without it the array would end at the first zero. In "\0021.2.3" the
        // octal escape takes three digits, which leaves byte 2 followed by the text "1.2.3".
        QByteArray bytes;
        QString version;
    } cases[] = {
        {"a plain file", "#!/bin/sh\necho hello\n", "0.0.0.0"},
        {"an empty file", "", "0.0.0.0"},
        {"a marker without a version", QByteArray("\001TOLMAR-FILEVERSION\002\0rest", 26), "0.0.0.0"},
        {"a marker before a version", QByteArray("\001TOLMAR-FILEVERSION\002\0 \001TOLMAR-FILEVERSION\0023.4.5.6\0", 50),
         "3.4.5.6"},
        {"a marker with three parts", QByteArray("\001TOLMAR-FILEVERSION\0021.2.3\0", 26), "0.0.0.0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PelvaneFileVersion(WriteFile(SandboxDir() + QStringLiteral("/f"), c.bytes)), c.version) << c.what;
    // A missing file is no error here: it counts as a version lower than any real release.
    EXPECT_EQ(PelvaneFileVersion(SandboxDir() + QStringLiteral("/missing")), QStringLiteral("0.0.0.0"));
}

TEST(PelvaneVersions, CompareAsNumbersPartByPart)
{
    const struct
    {
        const char *a;
        const char *b;
        int order;
    } cases[] = {
        {"1.10.0.0", "1.9.0.0", 1}, {"2.0.0.0", "2.0.0.0", 0}, {"0.9.0.0", "1.0.0.0", -1},
        {"1.2", "1.2.0.0", 0},      {"1.2.0.1", "1.2", 1},     {" 3.0.0.0 ", "2.9.9.9", 1},
        {"abc", "0.0.0.1", -1},     {"1.0.0.0", "1.0.x.0", 1}, {"", "", 0},
        {"1.-1.0.0", "1.0.0.0", -1},
    };
    for (const auto &c : cases) {
        const int order = CompareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Reduces the result to -1, 0 or 1, so the test relies on its sign alone: a result of 7
        // gives 1 - 0 = 1.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " / " << c.b;
    }
}

TEST_F(PelvaneRun, AnOlderReleaseGoesInOnlyWhenTheUserSaysSo)
{
    Publish("tolmar", "0.9.0.0", ZipWithLibzip({{"tolmar", ExecutableOfVersion("0.9.0.0"), 0755}}));
    SetVersionReply(HttpReply::Ok("version=0.9.0.0\r\n"));
    // The question names both versions, the offered one first. The same text is expected in both
    // runs below.
    const QString question = QStringLiteral("question: The update server offers version 0.9.0.0, which is not newer "
                                            "than the installed version 1.0.0.0. Install it anyway?");
    {
        // A recorder of its own, with the answer left at no. The block ends its life before the
        // second run, which needs an empty list.
        RecordingNotifier notifier;
        EXPECT_EQ(RunPelvane(Prog(), notifier), PelvaneOutcome::Declined);
        EXPECT_EQ(notifier.shown, QStringList({"phase: Checking version...", question}));
        // Declining costs no download: the question comes before the package is asked for.
        EXPECT_TRUE(RequestsTo(".pkg").isEmpty());
        EXPECT_EQ(PelvaneFileVersion(Prog() + QStringLiteral("/tolmar")), QStringLiteral("1.0.0.0"));
    }
    RecordingNotifier notifier;
    notifier.answer = true;
    EXPECT_EQ(RunPelvane(Prog(), notifier), PelvaneOutcome::Installed);
    // Takes the second entry alone, as a list. The first is the phase text, and what follows the
    // question is not compared here.
    EXPECT_EQ(notifier.shown.mid(1, 1), QStringList{question});
    EXPECT_EQ(PelvaneFileVersion(Prog() + QStringLiteral("/tolmar")), QStringLiteral("0.9.0.0"));
}

TEST_F(PelvaneRun, AnAppIniItCannotUseEndsInItsError)
{
    const struct
    {
        const char *what;
        QByteArray appIni; // null: no file
        QString error;
    } cases[] = {
        {"no file", QByteArray(), QStringLiteral("File ") + Prog() + QStringLiteral("/app.ini not found.")},
        {"no id", "exe=tolmar\n", QStringLiteral("Appid missing.")},
        {"an empty id", "id=\nexe=tolmar\n", QStringLiteral("Appid missing.")},
        {"no exe", "id=tolmar\n", QStringLiteral("Undefined app main EXE.")},
    };
    for (const auto &c : cases) {
        // SetUp() wrote a good app.ini and each round may have written another, so the file is
        // removed first. Otherwise the case without a file would find one.
        QFile::remove(Prog() + QStringLiteral("/app.ini"));
        // A null array means no file at all, which is not the same as an empty one.
        if (!c.appIni.isNull())
            WriteAppIni(c.appIni);
        RecordingNotifier notifier;
        EXPECT_EQ(RunPelvane(Prog(), notifier), PelvaneOutcome::Failed) << c.what;
        // The phase is announced before app.ini is read, so it stands in front of even these early
        // errors.
        EXPECT_EQ(notifier.shown, QStringList({"phase: Checking version...", "error: " + c.error})) << c.what;
    }
    // All four cases end before the server is asked anything.
    EXPECT_TRUE(m_server.Requests().isEmpty());
}

TEST_F(PelvaneRun, TellsTheOutcomeOfTheCheck)
{
    const struct
    {
        const char *what;
        HttpReply reply;
        // NoAnswer is an outcome apart from Failed: an answer without a version shows no box at
        // all, only the phase, while a server error tells the user.
        PelvaneOutcome outcome;
        QStringList shown;
    } cases[] = {
        {"updated", HttpReply::Ok("version=1.0.0.0"), PelvaneOutcome::AlreadyUpdated,
         {"phase: Checking version...",
          "information: The application is already updated to the latest version (1.0.0.0)"}},
        {"server error", HttpReply::Status(500, ""), PelvaneOutcome::Failed,
         {"phase: Checking version...", "error: An error ocurred while trying to update, check communications."}},
        {"no version", HttpReply::Ok("hello"), PelvaneOutcome::NoAnswer, {"phase: Checking version..."}},
    };
    for (const auto &c : cases) {
        SetVersionReply(c.reply);
        RecordingNotifier notifier;
        EXPECT_EQ(RunPelvane(Prog(), notifier), c.outcome) << c.what;
        EXPECT_EQ(notifier.shown, c.shown) << c.what;
    }
    // Covers all three replies: without a differing version there is nothing to fetch.
    EXPECT_TRUE(RequestsTo(".pkg").isEmpty());
}

TEST_F(PelvaneRun, DownloadsAndInstallsANewVersion)
{
    PublishRelease();
    EXPECT_EQ(RunPelvane(Prog(), m_notifier), PelvaneOutcome::Installed);
    EXPECT_EQ(m_notifier.shown, QStringList({"phase: Checking version...", "phase: Updating to TOLMAR 1.0.0.0 to 2.0.0.0",
                                             "information: New update installed."}));
    // The steps are looked up one by one, because the reports of received bytes between them vary.
    // Only the last text has a fixed place.
    EXPECT_TRUE(m_notifier.progress.contains("Downloading update..."));
    EXPECT_TRUE(m_notifier.progress.contains("Installing update..."));
    EXPECT_EQ(m_notifier.progress.last(), QStringLiteral("Update OK"));
    EXPECT_EQ(PelvaneFileVersion(Prog() + QStringLiteral("/tolmar")), QStringLiteral("2.0.0.0"));
    // The downloaded package is removed once it has been installed.
    EXPECT_FALSE(QFile::exists(Prog() + QStringLiteral("/tolmar.zip")));
}

TEST_F(PelvaneRun, ARefusedPackageIsAnErrorBox)
{
    PublishRelease();
    // Taken away after publishing, so the package and its manifest are good and the missing
    // signature is the only reason to refuse.
    Unserve("tolmar.pkg.manifest.sig");
    EXPECT_EQ(RunPelvane(Prog(), m_notifier), PelvaneOutcome::Failed);
    EXPECT_EQ(m_notifier.shown.last(),
              QStringLiteral("error: update package verification failed: the server published no manifest signature"));
    // The refusal comes before any file is replaced.
    EXPECT_EQ(PelvaneFileVersion(Prog() + QStringLiteral("/tolmar")), QStringLiteral("1.0.0.0"));
}

TEST_F(PelvaneRun, TheWindowRunsOnceShownAndCloses)
{
    PublishRelease();
    QStringList boxes;
    // Stands in for the message boxes, which would otherwise wait for a click. The return value is
    // the answer to a question; none is expected here, as the release is newer.
    pelvane::TMainForm form(Prog(), [&](QWidget *, const QString &kind, const QString &text) {
        boxes << kind + QStringLiteral(": ") + text;
        return false;
    });
    EXPECT_EQ(form.windowTitle(), QStringLiteral("brenquista Pelvane"));
    EXPECT_EQ(form.size(), QSize(477, 114));
    // The text before the run, which has not begun at this point: the window starts it after being
    // shown.
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("Checking for updates..."));
    EXPECT_TRUE(form.Label2()->font().bold());
    form.show();
    // Waits for both, the end of the run and the closing of the window, since the checks below
    // read the final state. The wait has to process events, because the window and the test's
    // server both live on them.
    ASSERT_TRUE(WaitFor([&] { return form.HasRun() && !form.isVisible(); }, 30000));
    EXPECT_EQ(form.Outcome(), PelvaneOutcome::Installed);
    EXPECT_EQ(boxes, QStringList{"information: New update installed."});
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("Updating to TOLMAR 1.0.0.0 to 2.0.0.0"));
    EXPECT_EQ(form.Label2()->text(), QStringLiteral("Update OK"));
    // In a closed window isVisible() is false for every child. isHidden() tells that the gauge
    // itself was hidden.
    EXPECT_TRUE(form.Gauge()->isHidden());
    // A widget can be drawn into an image while it is not on the screen, so the closed window
    // still gives its picture.
    form.grab().save(ArtifactPath(QStringLiteral("pelvane-window.png")));
}

TEST_F(PelvaneRun, TheRealUpdaterInstallsANewVersion)
{
    PublishRelease();
    const QString updater = Prog() + QStringLiteral("/pelvane");
    // The copy lies in the program folder and is started without arguments, so it has to find the
    // installation from its own place.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELVANE_EXECUTABLE), updater));
    // An install a previous run left cut short is rolled back first.
    WriteFile(Prog() + QStringLiteral("/.pelvane-staging/n0"), "half");
    // The updater runs as another process, so its boxes can't reach a callback here. It writes
    // them to this file, named in its environment, and the test reads the file at the end.
    const QString boxes = SandboxDir() + QStringLiteral("/boxes.txt");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the window open on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLMAR_PELVANE_TEST_BOXES"), boxes);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(updater, {});
    // Without this check a program that failed to start would also be "not running", and the wait
    // below would end at once.
    ASSERT_TRUE(process.waitForStarted());
    // The server answers on this test's event loop.
    ASSERT_TRUE(WaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(process.exitCode(), 0);

    EXPECT_EQ(ReadFile(boxes), QByteArray("information: New update installed.\n"));
    EXPECT_EQ(PelvaneFileVersion(Prog() + QStringLiteral("/tolmar")), QStringLiteral("2.0.0.0"));
    // A replaced program that has lost its execute bit could not be started again, so the owner's
    // bit is checked on its own.
    EXPECT_EQ(QFileInfo(Prog() + QStringLiteral("/tolmar")).permissions() & QFileDevice::ExeOwner, QFileDevice::ExeOwner);
    // Covers both the leftover written before the start and the staging folder of this run.
    EXPECT_FALSE(QFile::exists(Prog() + QStringLiteral("/.pelvane-staging")));
    EXPECT_FALSE(QFile::exists(Prog() + QStringLiteral("/tolmar.zip")));
    // The main log exists beside the updater, and stays empty.
    const QFileInfo log(Prog() + QStringLiteral("/logs/pelvane.vlog"));
    EXPECT_TRUE(log.exists());
    EXPECT_EQ(log.size(), 0);
}
