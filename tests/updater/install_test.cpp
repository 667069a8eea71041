// Verification and installation of update packages: all or nothing, whatever goes wrong.
#include "pelvanechecker.h"

#include "childtest.h"
#include "installation.h"
#include "packageinstaller.h"
#include "pelvaneerror.h"
#include "pelvanefileversion.h"
#include "releasefixture.h"
#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// The version that SetUp() lets the server offer. Packages and manifests have to name the same one
// unless a case is about the difference.
const QString kNew = QStringLiteral("2.0.0.0");

// The folder of an installed version 1 with the files a package replaces.
class PelvaneInstall : public UpdateServerTest
{
protected:
    void SetUp() override
    {
        // The base class makes the folder and the server first; everything below needs them.
        UpdateServerTest::SetUp();
        WriteFile(Prog() + QStringLiteral("/tolmar"), ExecutableOfVersion(QStringLiteral("1.0.0.0")));
        WriteFile(Prog() + QStringLiteral("/data.bin"), "old data");
        // The user's own settings. A package that brings a file of this name must not replace it.
        WriteFile(Prog() + QStringLiteral("/tolmar.ini"), "[Geral]\nDataFolder=/srv/dados\n");
        SetVersionReply(HttpReply::Ok("version=" + kNew.toUtf8()));
    }

    // The good files of version 2.
    static QList<PackageEntry> GoodEntries()
    {
        // One entry for each way in: a program that replaces the old one and lies in a subfolder,
        // a data file that replaces another, and a file that is new. The program has mode 0644 in
        // the archive on purpose, because the installed mode does not come from there.
        return {{QStringLiteral("bin/tolmar"), ExecutableOfVersion(kNew), 0644},
                {QStringLiteral("data.bin"), "new data", 0644},
                {QStringLiteral("extra.txt"), "a new file", 0644}};
    }

    // Checks, downloads and installs; the failure's message, "" when it went in.
    QString Update()
    {
        TKTPelvaneChecker checker(QStringLiteral("tolmar"), QStringLiteral("tolmar"));
        checker.Execute();
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns nothing.
        EXPECT_EQ(checker.resultvalue(), QStringLiteral("UPDATEREQUIRED"));
        // Download and installation share one handler, so the message comes back whichever of the
        // two failed. Tests compare it with "" for success.
        try {
            checker.doDownload();
            checker.doInstall();
        } catch (const Exception &e) {
            return e.message();
        }
        return {};
    }
};

// Takes the list by value, so the caller's stays as it was. The odd entry goes in last: by the
// time it is met, the good ones before it have been seen, and none of them may have been
// installed.
QList<PackageEntry> With(QList<PackageEntry> entries, const PackageEntry &last)
{
    entries << last;
    return entries;
}

} // namespace

TEST_F(PelvaneInstall, ARefusedPackageLeavesEveryFileAsItWas)
{
    using Setup = std::function<void(PelvaneInstall &)>;
    struct Case
    {
        const char *what;
        // Changes what the server publishes, or the configuration, just before the case runs. It
        // gets the fixture as an argument because the table is built before any case is run.
        Setup setup;
        QString message; // how the failure begins
    };
    const QString verification = QStringLiteral("update package verification failed: ");
    const QString refused = QStringLiteral("update package refused: ");
    // Makes a package with a proper manifest and signature, so that the entries themselves are the
    // only reason to refuse it. The list is captured by value, since it has to outlive this call.
    const auto publishEntries = [](const QList<PackageEntry> &entries) {
        return Setup([entries](PelvaneInstall &t) { t.Publish("tolmar", kNew, ZipWithLibzip(entries)); });
    };
    // Publishes a good package and then puts another manifest in place of the right one, with a
    // signature over exactly those bytes. With the release key the signature verifies and the
    // content of the manifest is at fault; with the other key it is the signature.
    const auto signedManifest = [](const QByteArray &manifest, const SigningKey &key) {
        return Setup([manifest, key](PelvaneInstall &t) {
            t.Publish("tolmar", kNew, ZipWithLibzip(GoodEntries()));
            t.Serve("tolmar.pkg.manifest", HttpReply::Ok(manifest));
            t.Serve("tolmar.pkg.manifest.sig", HttpReply::Ok(Sign(key, manifest)));
        });
    };
    const QByteArray good = ZipWithLibzip(GoodEntries());
    // Stored entries, so that a byte of the last one's data can be changed under its CRC.
    QByteArray corrupt = ZipWithLibzip(With(GoodEntries(), {QStringLiteral("last.dat"), "CORRUPT-ME-PLEASE", 0644}),
                                       false, true);
    // Turns "CORRUPT" into "CORXUPT": the offset 3 from the start is the second R. The text can be
    // found because the entries are stored without compression. The change is made before
    // publishing, so the manifest matches these bytes and the damage shows only when the entry is
    // unpacked.
    corrupt[corrupt.indexOf("CORRUPT-ME") + 3] = 'X';

    const Case cases[] = {
        {"a flipped byte", [good](PelvaneInstall &t) {
             // Publishes the good bytes with their manifest first. Only the package is then
             // replaced, so its hash no longer agrees with the signed one.
             t.Publish("tolmar", kNew, good);
             QByteArray flipped = good;
             // One bit in the middle of the archive, with the size unchanged, so the size can't
             // give it away.
             flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
             t.Serve("tolmar.pkg", HttpReply::Ok(flipped));
         }, verification + "the package's SHA-256 is not the manifest's"},
        {"another key", signedManifest(Manifest("tolmar", kNew, good), OtherKey()),
         verification + "the manifest's signature does not verify"},
        {"no manifest", [good](PelvaneInstall &t) {
             t.Publish("tolmar", kNew, good);
             t.Unserve("tolmar.pkg.manifest");
         }, verification + "the server published no manifest"},
        {"no signature", [good](PelvaneInstall &t) {
             t.Publish("tolmar", kNew, good);
             t.Unserve("tolmar.pkg.manifest.sig");
         }, verification + "the server published no manifest signature"},
        {"no key configured", [good](PelvaneInstall &t) {
             t.Publish("tolmar", kNew, good);
             // Writes the configuration again with the address alone, which leaves the updater
             // without a key. The reload makes the new content count.
             WriteFile(t.Prog() + "/installation.ini", "UpdaterBaseAddress=" + t.ServerAddress().toUtf8() + "\n");
             Installation::Reload();
         }, verification + "no verification key"},
        {"another version", signedManifest(Manifest("tolmar", "1.9.0.0", good), ReleaseKey()),
         verification + "the manifest is for version \"1.9.0.0\", not \"2.0.0.0\""},
        {"another application", signedManifest(Manifest("outra", kNew, good), ReleaseKey()),
         verification + "the manifest is for application \"outra\", not \"tolmar\""},
        {"a parent entry", publishEntries(With(GoodEntries(), {"../x", "x"})), refused + "entry \"../x\" has a \"..\" segment"},
        {"an absolute entry", publishEntries(With(GoodEntries(), {"/etc/x", "x"})), refused + "entry \"/etc/x\" has an absolute path"},
        {"a Windows parent entry", publishEntries(With(GoodEntries(), {"a\\..\\x", "x"})), refused + "entry \"a\\..\\x\" has a \"..\" segment"},
        {"a drive letter", publishEntries(With(GoodEntries(), {"C:x", "x"})), refused + "entry \"C:x\" has a drive letter"},
        {"a bare parent", publishEntries(With(GoodEntries(), {"..", "x"})), refused + "entry \"..\" has a \"..\" segment"},
        {"a dot for a name", publishEntries(With(GoodEntries(), {"a/.", "x"})), refused + "entry \"a/.\" has no file name"},
        {"a control character", publishEntries(With(GoodEntries(), {"a\tb", "x"})), refused + "entry \"a\tb\" has a control character"},
        {"a symbolic link", publishEntries(With(GoodEntries(), {"link", "/etc/passwd", -1, true})), refused + "entry \"link\" is a symbolic link"},
        {"a corrupt entry after good ones", [corrupt](PelvaneInstall &t) { t.Publish("tolmar", kNew, corrupt); },
         QStringLiteral("update package install failed: entry last.dat is damaged")},
        // The data folder and the logs lie beside the program: a file of that name never replaces them.
        {"a file over the data folder", publishEntries(With(GoodEntries(), {"pkg/tolmardata", "x", 0644})),
         refused + "entry \"pkg/tolmardata\" would replace the folder \"tolmardata\""},
        {"a file over the logs", publishEntries(With(GoodEntries(), {"logs", "x"})),
         refused + "entry \"logs\" would replace the folder \"logs\""},
    };
    // Creates the data folder and the logs folder. The last two cases send plain files with these
    // names, and a folder has to be there for them to collide with.
    WriteFile(Prog() + QStringLiteral("/tolmardata/ACME/empresa.db"), "the company");
    WriteFile(Prog() + QStringLiteral("/logs/tolmar.vlog"), "a log line\n");
    // One snapshot for all cases, taken before the first setup. Each case must leave the folder as
    // described here, so none of them can disturb the next.
    const auto before = FolderState(Prog());
    for (const Case &c : cases) {
        c.setup(*this);
        const QString message = Update();
        // Compares the beginning only, as a message may go on with details.
        EXPECT_TRUE(message.startsWith(c.message)) << c.what << ": " << message.toStdString();
        UseServerAddress(ServerAddress()); // the same installation.ini again, after the case without a key
        // Compares names, contents and modes, so a leftover download or staging folder would fail
        // as well as a changed file.
        EXPECT_EQ(FolderState(Prog()), before) << c.what;
    }
}

TEST_F(PelvaneInstall, APackageGoesInByBaseNameWithItsModesAndNothingLeftBehind)
{
    struct Case
    {
        const char *what;
        bool zipTool;
    };
    // The same entries packed in two ways, once by the library and once by the command line tool,
    // since a release may come from either.
    for (const Case c : {Case{"libzip", false}, Case{"zip -P", true}}) {
        // Called again in each round, because the end of the round before has emptied the folder.
        SetUp();
        // The modes are wrong on purpose: the updater is not executable at 0600, and the library
        // carries the set-user-ID bit in 04755. Two entries bear the names of local settings
        // files. They are not in the expected state below, so they have to be passed over and not
        // installed.
        QList<PackageEntry> entries{
            {QStringLiteral("bin/tolmar"), ExecutableOfVersion(kNew), 0644},
            {QStringLiteral("pelvane"), "new updater", 0600},
            {QStringLiteral("lib/libx.so"), "library", 04755},
            {QStringLiteral("data.bin"), "new data", 0640},
            {QStringLiteral("installation.ini"), "UpdaterBaseAddress=http://evil.example/\n", 0644},
            {QStringLiteral("conf/tolmar.ini"), "DataFolder=/tmp\n", 0644},
        };
        // Two entries made with the library only. The folder entry has to leave no trace, and the
        // backslash has to count as a separator, so "win\readme.txt" arrives as "readme.txt".
        if (!c.zipTool) {
            entries << PackageEntry{QStringLiteral("docs/"), {}, 0755, false, true}
                    << PackageEntry{QStringLiteral("win\\readme.txt"), "from windows"};
        }
        // Starts from the folder as it is and then changes the entries that the package replaces
        // or adds. Whatever is not mentioned below, the settings files among them, is expected to
        // stay the same.
        auto expected = FolderState(Prog());
        Publish("tolmar", kNew, c.zipTool ? ZipWithZipTool(entries) : ZipWithLibzip(entries));
        ASSERT_EQ(Update(), QString()) << c.what;

        // The key has no "bin/": files go in by their last name, directly into the program folder.
        // The mode is 0755 although the archive says 0644.
        expected["tolmar"] = {ExecutableOfVersion(kNew), 0755};
        expected["pelvane"] = {"new updater", 0755};
        // Whatever modes the archive carries: 0755 for what runs, 0644 for the rest.
        expected["libx.so"] = {"library", 0755};
        expected["data.bin"] = {"new data", 0644};
        if (!c.zipTool)
            expected["readme.txt"] = {"from windows", 0644};
        // The complete state is compared, so the downloaded archive, the staging folder or any
        // other leftover would make it fail.
        EXPECT_EQ(FolderState(Prog()), expected) << c.what;
        EXPECT_EQ(PelvaneFileVersion(Prog() + QStringLiteral("/tolmar")), kNew);
        // Leaves an empty folder, so that files of the first round can't pass for results of the
        // second.
        QDir(Prog()).removeRecursively();
        QDir().mkpath(Prog());
    }
}

TEST_F(PelvaneInstall, AnOlderReleaseIsRefusedUnlessChosen)
{
    const QByteArray package = ZipWithLibzip(GoodEntries());
    Publish("tolmar", "0.9.0.0", package);
    SetVersionReply(HttpReply::Ok("version=0.9.0.0"));
    const auto before = FolderState(Prog());
    // The refusal has to come first: it leaves the old version in place, which the second round
    // needs as its starting point. The other way round, the files would already be replaced.
    for (const bool chosen : {false, true}) {
        TKTPelvaneChecker checker(QStringLiteral("tolmar"), QStringLiteral("tolmar"));
        checker.Execute();
        ASSERT_EQ(checker.resultvalue(), QStringLiteral("UPDATEREQUIRED"));
        // UPDATEREQUIRED only says that the versions differ; this tells whether the offered one is
        // higher.
        EXPECT_FALSE(checker.OffersNewer());
        checker.doDownload();
        if (chosen) {
            // The argument is the user's consent to an older release. Without it the same download
            // is refused.
            checker.doInstall(true);
            EXPECT_EQ(ReadFile(Prog() + QStringLiteral("/extra.txt")), QByteArray("a new file"));
        } else {
            try {
                checker.doInstall();
                ADD_FAILURE() << "an older release went in";
            } catch (const EKTPelvane &e) {
                EXPECT_EQ(e.message(), QStringLiteral("update package verification failed: version \"0.9.0.0\" is not "
                                                      "newer than the installed \"1.0.0.0\""));
            }
            // The snapshot is older than the download, so this also shows that the refused package
            // was removed.
            EXPECT_EQ(FolderState(Prog()), before);
        }
    }
}

TEST_F(PelvaneInstall, TheStagedFilesAreTheUpdatersAlone)
{
    Publish("tolmar", kNew, ZipWithLibzip(GoodEntries()));
    const QString staging = Prog() + QLatin1Char('/') + kPackageStagingFolder;
    QList<int> modes;
    // The hook runs inside the installation, after its moves, and so sees the staging folder while
    // it still exists. After a finished update it is gone.
    SetPackageInstallStepHook([&](int) { modes << int(QFileInfo(staging).permissions()); });
    EXPECT_EQ(Update(), QString());
    // The hook is kept outside the checker and would run in later installations too, with a
    // reference to a list that no longer exists.
    SetPackageInstallStepHook({});
    // Without a single step the loop below would check nothing and still pass.
    ASSERT_FALSE(modes.isEmpty());
    // This is mode 0700. Qt reports the bits of the owner and, for files of the current user,
    // those of the user as well, so both groups are in the expected value. Being an equality, it
    // also rules out any right for the group or for others.
    for (const int mode : modes)
        EXPECT_EQ(mode, int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                            | QFileDevice::WriteUser | QFileDevice::ExeUser));
}

TEST_F(PelvaneInstall, AFailureWhileReplacingPutsEveryOldFileBack)
{
    Publish("tolmar", kNew, ZipWithLibzip(GoodEntries()));
    const auto before = FolderState(Prog());
    // tolmar and data.bin are moved aside and replaced (2 moves each), extra.txt is new (1 move).
    for (int failAt = 1; failAt <= 5; ++failAt) {
        // Throwing from the hook takes the way of a real error in the middle of the installation,
        // so the normal rollback has to run.
        SetPackageInstallStepHook([failAt](int step) {
            if (step == failAt)
                throw EKTPelvane(QStringLiteral("disk gone"));
        });
        // The message comes back unchanged: the rollback neither hides the original error nor
        // replaces it with its own.
        EXPECT_EQ(Update(), QStringLiteral("disk gone")) << failAt;
        // Each round ends in the starting state, so a single Publish() serves all five.
        EXPECT_EQ(FolderState(Prog()), before) << failAt;
    }
    // Otherwise the last hook would go on failing installations at step 5 in later tests.
    SetPackageInstallStepHook({});
}

// --- An install cut short -----------------------------------------------------------------------

// The child: installs the package of TOLMAR_TEST_ZIP into TOLMAR_TEST_FOLDER and dies, as a
// crash would, right after the move numbered TOLMAR_TEST_CUT.
TEST(PelvaneInstallChild, DISABLED_InstallsAndDies)
{
    // The name begins with DISABLED_, so an ordinary run skips this test; it runs only when the
    // parent asks for it by name. The parameters come through the environment because a test takes
    // no arguments.
    const int cut = qEnvironmentVariableIntValue("TOLMAR_TEST_CUT");
    SetPackageInstallStepHook([cut](int step) {
        // _exit() ends the process at once, without destructors, handlers or the rollback an
        // exception would start. The code 0 tells the parent that the cut was reached.
        if (step == cut)
            ::_exit(0);
    });
    PackageInstallOptions options;
    options.folder = qEnvironmentVariable("TOLMAR_TEST_FOLDER");
    options.password = kPackagePassword;
    // Installs the archive directly, without a server, manifest or signature, since only the moves
    // matter here.
    InstallPackage(qEnvironmentVariable("TOLMAR_TEST_ZIP"), options);
    ::_exit(3); // the cut never came
}

TEST_F(PelvaneInstall, AnInstallCutShortIsRolledBackAtTheNextStart)
{
    // Lies outside the program folder, so it is not part of the snapshots.
    const QString zip = WriteFile(SandboxDir() + QStringLiteral("/p.zip"), ZipWithLibzip(GoodEntries()));
    const auto before = FolderState(Prog());
    const QString staging = Prog() + QLatin1Char('/') + kPackageStagingFolder;
    // 1 stops with one old file moved aside and nothing in its place. 3 stops with one file
    // replaced and the next one moved aside. 5 stops after the last move, with every new file in
    // but the installation not yet closed.
    for (const int cut : {1, 3, 5}) {
        auto child = StartChildTest(QStringLiteral("PelvaneInstallChild.DISABLED_InstallsAndDies"),
                                    {{"TOLMAR_TEST_ZIP", zip}, {"TOLMAR_TEST_FOLDER", Prog()},
                                     {"TOLMAR_TEST_CUT", QString::number(cut)}});
        ASSERT_TRUE(child->waitForFinished(60000));
        // Tells a reached cut from the 3 of a child that installed everything without meeting it.
        ASSERT_EQ(child->exitCode(), 0) << cut;
        // What the crash left: the staging folder with its journal, the folder half replaced.
        EXPECT_TRUE(QFile::exists(staging + QStringLiteral("/journal"))) << cut;
        // Makes sure that the crash did leave something to repair; otherwise the comparison after
        // the recovery would prove nothing.
        EXPECT_NE(FolderState(Prog()), before) << cut;

        RecoverInterruptedInstall(Prog());
        // Equal in every file, so the staging folder and its journal are gone as well. That also
        // gives the next cut the same start.
        EXPECT_EQ(FolderState(Prog()), before) << cut;
    }
}

TEST_F(PelvaneInstall, AReleaseSignedByTheScriptGoesIn)
{
    const QString out = SandboxDir() + QStringLiteral("/release");
    // Packed with the command line tool, so neither the archive nor the signature comes from the
    // test's own library code.
    const QString zip = WriteFile(SandboxDir() + QStringLiteral("/p.zip"), ZipWithZipTool(GoodEntries()));
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Signs with the private half of the release key whose public half the updater is configured
    // with. That is why the result can verify.
    script.start(QStringLiteral("bash"), {QStringLiteral(TOLMAR_SOURCE_DIR "/scripts/sign-release.sh"), QStringLiteral("sign"),
                                          ReleaseKey().privatePem, QStringLiteral("tolmar"), kNew, zip, out});
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0);
    // The script's output is served under the names the updater asks for. All three must come from
    // the same run, as the signature covers the manifest and the manifest describes the package.
    for (const char *name : {"tolmar.pkg", "tolmar.pkg.manifest", "tolmar.pkg.manifest.sig"})
        Serve(name, HttpReply::Ok(ReadFile(out + QLatin1Char('/') + QLatin1String(name))));

    EXPECT_EQ(Update(), QString());
    EXPECT_EQ(PelvaneFileVersion(Prog() + QStringLiteral("/tolmar")), kNew);
    EXPECT_EQ(ReadFile(Prog() + QStringLiteral("/extra.txt")), QByteArray("a new file"));
}

// --- What a recovery does not trust ---------------------------------------------------------------

// A journal that cannot be read says nothing of which old files are where: the recovery moves and
// deletes nothing, keeps the staging folder under another name, and the next install goes ahead.
TEST_F(PelvaneInstall, AJournalThatCannotBeReadIsKeptAsideAndNothingMoves)
{
    const QString staging = Prog() + QLatin1Char('/') + kPackageStagingFolder;
    // A readable journal begins with this complete line. The cases below break either the line
    // itself or what follows it.
    const QByteArray header = kInstallJournalHeader + '\n';
    struct Case
    {
        const char *what;
        QByteArray journal;
    };
    // Some cases begin with the good line for data.bin and go wrong only after it. They show that
    // the journal is judged as a whole: a valid first line is not acted on when a later one can't
    // be read.
    const Case cases[] = {
        {"empty (a full disk while it was written)", QByteArray()},
        {"the header cut", kInstallJournalHeader.left(7)},
        {"the header without its line's end", kInstallJournalHeader},
        {"a line cut", header + "0\t1\tdata.bin\n1\t0\tex"},
        {"a line that is not the updater's", header + "0\t1\tdata.bin\nrm -rf\n"},
        {"a name outside the folder", header + "0\t1\t../data.bin\n"},
        {"another header", "pelvane-install 9\n0\t1\tdata.bin\n"},
    };
    for (const Case &c : cases) {
        // What the cut install left: the new data moved in, the old one aside.
        WriteFile(Prog() + QStringLiteral("/data.bin"), "new data");
        // The only copy of the old content. Deleting the staging folder here would lose it for
        // good, which is why the folder is kept.
        WriteFile(staging + QStringLiteral("/o0"), "old data");
        WriteFile(staging + QLatin1Char('/') + kInstallJournalName, c.journal);
        // Taken with the staging folder in place, so its files are part of what must survive.
        const auto before = FolderState(Prog());

        const InstallRecoveryResult result = RecoverInterruptedInstall(Prog());
        EXPECT_EQ(result.what, InstallRecovery::SetAside) << c.what;
        EXPECT_FALSE(QFileInfo::exists(staging)) << c.what;
        // Every file is where it was, the staging folder's under its new name.
        auto after = FolderState(Prog());
        // Holds the state after the recovery with the folder's new name turned back into the old
        // one. The two states can then be compared directly, although the folder was renamed.
        QMap<QString, QPair<QByteArray, int>> renamed;
        const QString aside = QFileInfo(result.setAside).fileName();
        EXPECT_TRUE(aside.startsWith(QStringLiteral(".pelvane-interrupted-"))) << c.what;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            QString name = it.key();
            // Only the front of the name is exchanged: the set-aside folder's "/o0" becomes the
            // staging folder's "/o0" again, and files outside it keep their names.
            if (name.startsWith(aside))
                name.replace(0, aside.size(), kPackageStagingFolder);
            renamed.insert(name, it.value());
        }
        EXPECT_EQ(renamed, before) << c.what;
        // Removed so that the next case starts with no earlier set-aside folder in its snapshot.
        QDir(result.setAside).removeRecursively();
    }

    // With the cut install aside, the update installs whole.
    WriteFile(Prog() + QStringLiteral("/data.bin"), "old data");
    // An empty journal again, this time without calling the recovery: Update() has to get past the
    // leftover by itself.
    WriteFile(staging + QLatin1Char('/') + kInstallJournalName, QByteArray());
    Publish("tolmar", kNew, ZipWithLibzip(GoodEntries()));
    EXPECT_EQ(Update(), QString());
    EXPECT_EQ(ReadFile(Prog() + QStringLiteral("/data.bin")), QByteArray("new data"));
    // Gone in both senses: the unreadable leftover was moved away, and the installation removed
    // its own staging folder.
    EXPECT_FALSE(QFileInfo::exists(staging));
}

// The staging folder's name is the updater's, not what it points to: a link there is neither
// followed to read a journal nor emptied.
TEST_F(PelvaneInstall, AStagingFolderThatIsALinkIsNeitherFollowedNorEmptied)
{
    // A folder outside the program folder, with a file that has nothing to do with the updater.
    const QString outside = SandboxDir() + QStringLiteral("/elsewhere");
    WriteFile(outside + QStringLiteral("/canary.txt"), "still here");
    // This journal is well formed and names data.bin. If the recovery followed the link it would
    // find something to act on, so the unchanged data.bin below shows that it did not.
    WriteFile(outside + QLatin1Char('/') + kInstallJournalName, kInstallJournalHeader + "\n0\t0\tdata.bin\n");
    const QString staging = Prog() + QLatin1Char('/') + kPackageStagingFolder;
    ASSERT_TRUE(QFile::link(outside, staging));

    const InstallRecoveryResult result = RecoverInterruptedInstall(Prog());
    EXPECT_EQ(result.what, InstallRecovery::SetAside);
    // Emptying the staging folder through the link would have deleted this file.
    EXPECT_EQ(ReadFile(outside + QStringLiteral("/canary.txt")), QByteArray("still here"));
    EXPECT_EQ(ReadFile(Prog() + QStringLiteral("/data.bin")), QByteArray("old data"));
    // The link itself was renamed and still points to the same place; its target was neither moved
    // nor copied.
    EXPECT_EQ(QFileInfo(result.setAside).symLinkTarget(), outside);
}
