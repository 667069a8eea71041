// Application folders (TKTAppData) and identity (TKTAppInfo, GetExeFileVersion).
#include "ktappdata.h"

#include "ktexception.h"
#include "programfolder.h"
#include "sandbox.h"
#include "scopedumask.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxDir;
using tolmar::test::WriteFile;

namespace {

// The sandbox points XDG_DATA_HOME and XDG_STATE_HOME into itself.
QString Roaming()
{
    return SandboxDir() + QStringLiteral("/home/.local/share");
}

QString LocalState()
{
    return SandboxDir() + QStringLiteral("/home/.local/state");
}

class AppDataTest : public ::testing::Test
{
protected:
    // The global instance, the clock and the random source are static, so they would leak into the
    // next test. Some tests install lambdas that capture their own locals by reference; calling
    // one of those after its test has ended would read dead variables.
    void TearDown() override
    {
        TKTAppData::Done();
        TKTAppData::SetClockSource({});
        TKTAppData::SetRandomSource({});
    }
};

// The milliseconds, 123, are the last time field in a temporary name, just before the drawn
// number.
const QDateTime kFixedTime(QDate(2026, 12, 14), QTime(19, 42, 24, 123));

} // namespace

// --- Folders ----------------------------------------------------------------------------------

TEST_F(AppDataTest, RoamingFoldersByDefault)
{
    TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
    const QString base = Roaming() + QStringLiteral("/Brenquista/TOLMAR/");
    EXPECT_EQ(data.AppName(), QStringLiteral("TOLMAR"));
    EXPECT_EQ(data.Company(), QStringLiteral("Brenquista"));
    EXPECT_EQ(data.BaseDir(), base);
    EXPECT_EQ(data.TempDir(), base + QStringLiteral("Temp/"));
    EXPECT_EQ(data.LogsDir(), base + QStringLiteral("Logs/"));
    EXPECT_TRUE(QFileInfo(data.BaseDir()).isDir());
    EXPECT_TRUE(QFileInfo(data.TempDir()).isDir());
    EXPECT_TRUE(QFileInfo(data.LogsDir()).isDir());
}

// With umask 022 a folder created with default rights would come out as 0755, readable by group
// and others. The folders must therefore get their owner-only rights explicitly, including the
// company folder above the application's own.
TEST_F(AppDataTest, TheUsersFoldersAreOwnerOnlyWhateverTheUmask)
{
    {
        // The inner block ends both the umask change and the object before the checks, so the
        // folders are also shown to outlive the object that made them.
        test::ScopedUmask umask(022);
        TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
    }
    const QString base = Roaming() + QStringLiteral("/Brenquista/TOLMAR/");
    for (const QString &folder : {Roaming() + QStringLiteral("/Brenquista"), base, base + QStringLiteral("Temp")}) {
        const QFileInfo info(folder);
        EXPECT_TRUE(info.isDir()) << folder.toStdString();
        // Masking with the six group and other bits must leave nothing; the owner's bits are not
        // compared.
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                        | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions())
            << folder.toStdString();
    }
}

TEST_F(AppDataTest, LocalFlagUsesTheStateFolder)
{
    TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"), true, false);
    EXPECT_EQ(data.BaseDir(), LocalState() + QStringLiteral("/Brenquista/TOLMAR/"));
    EXPECT_TRUE(QFileInfo(data.TempDir()).isDir());
}

TEST(AppDataFolders, SpecialFolders)
{
    // The first argument selects the local state folder and the second the common one; with
    // neither set the roaming folder is returned.
    EXPECT_EQ(TKTAppData::SpecialFolder(false, false), Roaming());
    EXPECT_EQ(TKTAppData::SpecialFolder(true, false), LocalState());
    EXPECT_EQ(TKTAppData::SpecialFolder(false, true), QStringLiteral("/var/lib"));
}

TEST(AppDataFolders, LocalFolderFallsBackUnderHome)
{
    // The environment belongs to the whole process, so the value is saved and put back. EXPECT_EQ
    // does not leave the test when it fails, so the restoring line runs either way.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(TKTAppData::SpecialFolder(true, false), QDir::homePath() + QStringLiteral("/.local/state"));
    qputenv("XDG_STATE_HOME", saved);
}

TEST_F(AppDataTest, BothFlagsAreAnError)
{
    try {
        TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"), true, true);
        // FAIL returns from the test at once, so the folder check below is reached only after the
        // expected exception.
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TKTAppData: cannot specify commonAppData and localAppData at the same time"));
    }
    // The flags must be rejected before a folder is created. This check needs a sandbox where no
    // other test has left the company folder.
    EXPECT_FALSE(QFileInfo::exists(Roaming() + QStringLiteral("/Brenquista")));
}

TEST_F(AppDataTest, CreationEmptiesTempRecursivelyAndKeepsFolders)
{
    // The files are laid out before the object exists, as if left by an earlier run. They cover a
    // plain file, a dot file, which a directory listing skips unless hidden entries are asked for,
    // and files one and two folders deep.
    const QString temp = Roaming() + QStringLiteral("/Brenquista/TOLMAR/Temp/");
    WriteFile(temp + QStringLiteral("a.txt"), "a");
    WriteFile(temp + QStringLiteral(".hidden"), "h");
    WriteFile(temp + QStringLiteral("session/b.fdb"), "b");
    WriteFile(temp + QStringLiteral("session/deep/c.xml"), "c");
    QDir().mkpath(temp + QStringLiteral("empty"));
    // Logs sits beside Temp and must survive the clearing, contents included.
    const QString logs = Roaming() + QStringLiteral("/Brenquista/TOLMAR/Logs/");
    WriteFile(logs + QStringLiteral("keep.log"), "k");

    TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));

    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("a.txt")));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral(".hidden")));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("session/b.fdb")));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("session/deep/c.xml")));
    EXPECT_TRUE(QFileInfo(temp + QStringLiteral("session/deep")).isDir());
    EXPECT_TRUE(QFileInfo(temp + QStringLiteral("empty")).isDir());
    EXPECT_EQ(ReadFile(logs + QStringLiteral("keep.log")), QByteArray("k"));
}

TEST_F(AppDataTest, DestructionEmptiesTempAgain)
{
    // Declared outside the block because the path is still needed once the object is gone.
    QString temp;
    {
        TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
        temp = data.TempDir();
        WriteFile(temp + QStringLiteral("x/y.tmp"), "y");
    }
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("x/y.tmp")));
    EXPECT_TRUE(QFileInfo(temp + QStringLiteral("x")).isDir());
}

TEST_F(AppDataTest, ClearTempIgnoresFilesItCannotDelete)
{
    TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
    WriteFile(data.TempDir() + QStringLiteral("locked/f.txt"), "f");
    WriteFile(data.TempDir() + QStringLiteral("free.txt"), "g");
    // Deleting a file on Unix needs write permission on its folder, not on the file. Without it
    // f.txt cannot go, and clearing must carry on to free.txt all the same.
    QFile::setPermissions(data.TempDir() + QStringLiteral("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    data.ClearTemp();  // never fails (as root the locked file may go too)
    EXPECT_FALSE(QFileInfo::exists(data.TempDir() + QStringLiteral("free.txt")));
    // Write permission comes back before the object's destructor empties Temp again, so that
    // nothing undeletable stays in the sandbox.
    QFile::setPermissions(data.TempDir() + QStringLiteral("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// --- Global instance --------------------------------------------------------------------------

TEST_F(AppDataTest, InitReplacesAndDoneFreesTheGlobalInstance)
{
    // Holds only if earlier tests freed the instance, which the fixture's TearDown does.
    EXPECT_EQ(TKTAppData::Instance(), nullptr);
    TKTAppData::Init(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
    ASSERT_NE(TKTAppData::Instance(), nullptr);
    EXPECT_EQ(TKTAppData::Instance()->BaseDir(), Roaming() + QStringLiteral("/Brenquista/TOLMAR/"));
    const QString temp = TKTAppData::Instance()->TempDir();
    WriteFile(temp + QStringLiteral("left.txt"), "l");

    // Init on top of a live instance destroys the old one first-hand, with no call to Done, and
    // the new name leads to a separate folder.
    TKTAppData::Init(QStringLiteral("OTHER"), QStringLiteral("Brenquista"));
    ASSERT_NE(TKTAppData::Instance(), nullptr);
    EXPECT_EQ(TKTAppData::Instance()->AppName(), QStringLiteral("OTHER"));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("left.txt")));  // the old one emptied its Temp

    // The path is copied out now because Done destroys the object that holds it.
    const QString otherTemp = TKTAppData::Instance()->TempDir();
    WriteFile(otherTemp + QStringLiteral("sub/z.txt"), "z");
    TKTAppData::Done();
    EXPECT_EQ(TKTAppData::Instance(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(otherTemp + QStringLiteral("sub/z.txt")));
    TKTAppData::Done();  // twice is harmless
}

// --- Temporary file names ---------------------------------------------------------------------

TEST_F(AppDataTest, TempNameShape)
{
    TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
    const QString name = data.NewTempFileName(QStringLiteral("jpg"));
    ASSERT_TRUE(name.startsWith(data.TempDir()));
    // The last number has one to four digits and no padding, because a draw is scaled to a whole
    // number from 0 to 1000.
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{2}-\\d{2}-\\d{2}-\\d{3}-(\\d{1,4})\\.jpg$"));
    const auto m = shape.match(name.mid(data.TempDir().size()));
    ASSERT_TRUE(m.hasMatch()) << name.toStdString();
    EXPECT_LE(m.captured(1).toInt(), 1000);
    EXPECT_FALSE(QFileInfo::exists(name));  // the file is not created
}

TEST_F(AppDataTest, TempNameFromAKnownTimeAndDraw)
{
    TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
    TKTAppData::SetClockSource([] { return kFixedTime; });
    // The draw is multiplied by 1000 and rounded: 0.5174 gives 517.4 and so 517, while 0.9996
    // below gives 999.6 and so 1000, the one four-digit result.
    TKTAppData::SetRandomSource([] { return 0.5174; });
    EXPECT_EQ(data.NewTempFileName(QStringLiteral("jpg")),
              data.TempDir() + QStringLiteral("2026-12-14-19-42-24-123-517.jpg"));
    TKTAppData::SetRandomSource([] { return 0.9996; });
    EXPECT_EQ(data.NewTempFileName(QStringLiteral("xml")),
              data.TempDir() + QStringLiteral("2026-12-14-19-42-24-123-1000.xml"));
    TKTAppData::SetRandomSource([] { return 0.0; });
    // One-digit time fields show the padding: hour 7 becomes 07 and millisecond 4 becomes 004,
    // whereas the draw of 0.0 stays a bare 0.
    TKTAppData::SetClockSource([] { return QDateTime(QDate(2027, 1, 5), QTime(7, 3, 9, 4)); });
    EXPECT_EQ(data.NewTempFileName(QStringLiteral("xml")),
              data.TempDir() + QStringLiteral("2027-01-05-07-03-09-004-0.xml"));
}

TEST_F(AppDataTest, SameMillisecondAndDrawGiveAFreshNameOnceTheFileExists)
{
    TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
    TKTAppData::SetClockSource([] { return kFixedTime; });
    // The first two calls use one draw each. The third meets the existing file twice with 0.517,
    // then gets 200 from 0.2, so 1 + 1 + 3 = 5 draws are used.
    std::vector<double> draws{0.517, 0.517, 0.517, 0.517, 0.2};
    std::atomic<size_t> next{0};
    // The index stops at the last entry, so further draws would repeat 0.2 instead of reading past
    // the end of the vector.
    TKTAppData::SetRandomSource([&] { return draws[std::min(next++, draws.size() - 1)]; });

    const QString first = data.NewTempFileName(QStringLiteral("jpg"));
    const QString again = data.NewTempFileName(QStringLiteral("jpg"));
    EXPECT_EQ(first, again);  // without the file the same name may come back
    WriteFile(first, "taken");
    const QString second = data.NewTempFileName(QStringLiteral("jpg"));  // 0.517 and 0.517 are taken, then 0.2
    EXPECT_NE(second, first);
    EXPECT_EQ(second, data.TempDir() + QStringLiteral("2026-12-14-19-42-24-123-200.jpg"));
    EXPECT_EQ(next.load(), 5u);
}

TEST_F(AppDataTest, ThousandTriesError)
{
    TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
    TKTAppData::SetClockSource([] { return kFixedTime; });
    int draws = 0;
    TKTAppData::SetRandomSource([&] {
        ++draws;
        return 0.042;
    });
    // With the clock fixed and each draw giving 42, every candidate is this one existing file, so
    // the search can end only by giving up.
    WriteFile(data.TempDir() + QStringLiteral("2026-12-14-19-42-24-123-42.tmp"), "x");
    try {
        data.NewTempFileName(QStringLiteral("tmp"));
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TKTAppData: Could not create temporary file after 1000 tries"));
    }
    // One draw per try: the search makes exactly 1000 attempts before it raises.
    EXPECT_EQ(draws, 1000);
}

TEST_F(AppDataTest, ConcurrentTempNamesFromWorkerThreads)
{
    TKTAppData data(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
    std::vector<std::thread> threads;
    // Atomic because four threads add to it; 4 threads with 20 names each give the 80 expected
    // below. The names are not compared with each other, since the same one may come back while no
    // file has been written.
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                if (data.NewTempFileName(QStringLiteral("tmp")).startsWith(data.TempDir()))
                    ++good;
        });
    // The threads use data and the counter by reference, so they must be joined before the total
    // is read and before those locals go away.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 80);
}

// --- Identity ---------------------------------------------------------------------------------

TEST(AppInfo, VersionIsTheFourPartProjectVersion)
{
    static const QRegularExpression shape(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
    EXPECT_TRUE(shape.match(GetExeFileVersion()).hasMatch()) << GetExeFileVersion().toStdString();
    // Ties the test to the exact version, so this text has to change along with the version
    // number.
    EXPECT_EQ(GetExeFileVersion(), QStringLiteral("1.0.0.0"));
}

TEST(AppInfo, VersionRuleFallsBackToZeros)
{
    EXPECT_EQ(NormalizeFileVersion(QStringLiteral("1.2.3.4")), QStringLiteral("1.2.3.4"));
    // The parts are read as numbers and written out again, which drops a leading zero: 01 becomes
    // 1, while 40 keeps its final one.
    EXPECT_EQ(NormalizeFileVersion(QStringLiteral("01.2.3.40")), QStringLiteral("1.2.3.40"));
    EXPECT_EQ(NormalizeFileVersion(QString()), QStringLiteral("0.0.0.0"));
    // One bad part spoils the whole version and nothing of it is kept. The cases are too few
    // parts, too many, a letter, an empty part, a negative number and a number out of range.
    EXPECT_EQ(NormalizeFileVersion(QStringLiteral("1.0.0")), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(NormalizeFileVersion(QStringLiteral("1.0.0.0.0")), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(NormalizeFileVersion(QStringLiteral("1.0.x.0")), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(NormalizeFileVersion(QStringLiteral("1..0.0")), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(NormalizeFileVersion(QStringLiteral("1.-1.0.0")), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(NormalizeFileVersion(QStringLiteral("1.70000.0.0")), QStringLiteral("0.0.0.0"));
}

TEST(AppInfo, InitFillsTheRecord)
{
    // Must come before InitAppInfo, which takes exename from it and puts it in lower case:
    // "Tolmar" becomes "tolmar".
    SetExeFileName(QStringLiteral("Tolmar"));
    AppInfo().appid = QStringLiteral("QX7");
    AppInfo().ws1id = QStringLiteral("tolmar");
    InitAppInfo();
    const TKTAppInfo info = AppInfo();  // a plain value: worker threads take copies
    EXPECT_EQ(info.appid, QStringLiteral("???"));
    EXPECT_EQ(info.apprel, QString());
    EXPECT_EQ(info.version, GetExeFileVersion());
    EXPECT_EQ(info.exename, QStringLiteral("tolmar"));
    EXPECT_EQ(info.ws1id, QString());
    // ASSERT stops the test here on a wrong size, because the lines below index the list directly.
    ASSERT_EQ(info.buildFacts.size(), 3);
    EXPECT_EQ(info.buildFacts[0].first, QStringLiteral("Builder Version"));
    EXPECT_EQ(info.buildFacts[1].first, QStringLiteral("Builder Platform"));
    EXPECT_EQ(info.buildFacts[2].first, QStringLiteral("Builder Settings"));
    for (const auto &fact : info.buildFacts)
        EXPECT_FALSE(fact.second.isEmpty()) << fact.first.toStdString();
    const QStringList text = info.BuildFactsText();
    ASSERT_EQ(text.size(), 3);
    EXPECT_TRUE(text[0].startsWith(QStringLiteral("Builder Version=")));
    EXPECT_EQ(info.BuildFact(QStringLiteral("Builder Platform")), info.buildFacts[1].second);
    // An unknown name gives an empty string, not an error.
    EXPECT_EQ(info.BuildFact(QStringLiteral("none")), QString());

    // The program body completes it.
    AppInfo().appid = QStringLiteral("QX7");
    AppInfo().ws1id = QStringLiteral("tolmar");
    EXPECT_EQ(info.appid, QStringLiteral("???"));  // the copy is independent
    EXPECT_EQ(AppInfo().appid, QStringLiteral("QX7"));
    // Resets the shared record, so the values set just above do not reach later tests.
    InitAppInfo();
}
