/*
 * Runs command lines, starts or opens files, reads sizes and lists folders, each checked against
 * small scripts and trees built inside SandboxDir(). Child processes report back through files
 * there, because their output is not otherwise seen. The ShellOpenTest fixture swaps both outgoing
 * services for recorders, so a ShellOpen call ends as an entry in one of two lists; one test
 * outside the fixture starts a real script instead. Checks of relative names change the current
 * folder of the whole process, so they rely on CurrentDir to put it back.
 */
#include "ktfiles.h"
#include "sandbox.h"
#include "waitfor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxDir;
using tolmar::test::WaitFor;
using tolmar::test::WriteFile;

namespace {

// Writes an executable shell script into the sandbox.
QString WriteScript(const QString &name, const QByteArray &body)
{
    // The "#!/bin/sh" line lets the system run the file by its path, which is how RunAndWait and
    // ShellOpen are given it.
    const QString path = WriteFile(SandboxDir() + QLatin1Char('/') + name, "#!/bin/sh\n" + body);
    // The execute bits are added to the permissions the file already has, so it stays readable;
    // the shell has to read it to run it.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

// Moves into a folder for the test's length, so relative names can be tried.
class CurrentDir
{
public:
    // The old folder is read in the initializer, before the body changes it; afterwards it could
    // no longer be found out.
    explicit CurrentDir(const QString &path) : m_old(QDir::currentPath()) { QDir::setCurrent(path); }
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so later
    // tests don't inherit the folder.
    ~CurrentDir() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

} // namespace

// --- RunAndWait -------------------------------------------------------------------------------

TEST(RunAndWait, ReturnsTheExitCodeOfARealChild)
{
    // Real exit codes come back unchanged, while -1 stands for each case without one: a program
    // that can't be found, an empty line, and a child ended by a signal.
    struct Case
    {
        const char *commandLine;
        int expected;
    };
    // In the last row the shell replaces $$ with its own process id, so it kills itself and never
    // reaches an exit code.
    const Case cases[] = {
        {"/bin/sh -c \"exit 3\"", 3},
        {"true", 0},
        {"false", 1},
        {"/no/such/program-here", -1},
        {"", -1},
        {"/bin/sh -c \"kill -9 $$\"", -1}, // killed by a signal: did not run to its end
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunAndWait(QString::fromUtf8(c.commandLine), 1), c.expected) << c.commandLine;
}

TEST(RunAndWait, SplitsQuotedArgumentsWithoutAShell)
{
    const QString out = SandboxDir() + QStringLiteral("/args.txt");
    // Each argument is printed in brackets on a line of its own, which makes the argument
    // boundaries visible. The output path travels in OUT, so it isn't one of the arguments under
    // test.
    const QString script = WriteScript(QStringLiteral("args.sh"), "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$OUT\"\n");
    // The child inherits this process's environment. The variable is removed again after the run
    // so that later children don't see it.
    qputenv("OUT", out.toLocal8Bit());
    // "$HOME" and ";" reach the program as they are: no shell reads the line.
    EXPECT_EQ(RunAndWait(script + QStringLiteral(" \"a b\" plain \"$HOME;x\""), 0), 0);
    qunsetenv("OUT");
    EXPECT_EQ(ReadFile(out), QByteArray("[a b]\n[plain]\n[$HOME;x]\n"));
}

TEST(RunAndWait, CutsTheCommandLineTo1023Characters)
{
    const QString out = SandboxDir() + QStringLiteral("/len.txt");
    // Just the first argument is printed, without a line end, so the file's size equals the length
    // that arrived.
    const QString script = WriteScript(QStringLiteral("len.sh"), "printf '%s' \"$1\" > \"$OUT\"\n");
    qputenv("OUT", out.toLocal8Bit());
    // The blank belongs to the prefix, so everything after it is the run of x's.
    const QString prefix = script + QLatin1Char(' ');
    EXPECT_EQ(RunAndWait(prefix + QString(2000, QLatin1Char('x')), 0), 0);
    qunsetenv("OUT");
    // The limit applies to the whole line, not to the argument: with a prefix of 40 characters,
    // 983 of the 2000 x's would arrive.
    EXPECT_EQ(ReadFile(out).size(), 1023 - prefix.size());
}

TEST(RunAndWait, KeepsProcessingEventsWhileTheChildRuns)
{
    int fired = 0;
    // The timer lives on this thread and can tick only while events are processed, so a RunAndWait
    // that simply blocked would leave the count at 0.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start(50);
    EXPECT_EQ(RunAndWait(QStringLiteral("/bin/sh -c \"sleep 0.7\""), 1), 0);
    // A 0.7 second child leaves room for about 14 ticks of 50 ms; asking for just 2 keeps the test
    // steady on a loaded machine.
    EXPECT_GE(fired, 2);
}

// --- ShellOpen --------------------------------------------------------------------------------

class ShellOpenTest : public ::testing::Test
{
protected:
    // Each setter hands back the service it replaces, which TearDown needs. The recorders answer
    // true, so ShellOpen sees a successful open or start.
    void SetUp() override
    {
        m_oldOpen = SetOpenUrlService([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        m_oldStart = SetStartDetachedService([this](const QString &program, const QStringList &arguments) {
            started.append({program, arguments});
            return true;
        });
    }
    // The recorders hold a pointer to this fixture, so they have to be taken out before the
    // fixture is destroyed.
    void TearDown() override
    {
        SetOpenUrlService(m_oldOpen);
        SetStartDetachedService(m_oldStart);
    }

    // Both lists keep call order, so an index stands for the n-th call that took that route.
    QList<QUrl> opened;
    QList<QPair<QString, QStringList>> started;

private:
    OpenUrlService m_oldOpen;
    StartDetachedService m_oldStart;
};

TEST_F(ShellOpenTest, ParametersStartTheProgramWithAnArgumentList)
{
    EXPECT_TRUE(ShellOpen(QStringLiteral("java"), QStringLiteral("-jar \"my tool.jar\" a;rm x")));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].first, QStringLiteral("java"));
    // Quotes group "my tool.jar" into one argument and disappear, while the semicolon has no
    // meaning and stays inside "a;rm".
    EXPECT_EQ(started[0].second, (QStringList{QStringLiteral("-jar"), QStringLiteral("my tool.jar"), QStringLiteral("a;rm"), QStringLiteral("x")}));
    EXPECT_TRUE(opened.isEmpty());

    // A program in the current folder is run from there.
    const QString script = WriteScript(QStringLiteral("local.sh"), "exit 0\n");
    CurrentDir here(SandboxDir());
    EXPECT_TRUE(ShellOpen(QStringLiteral("local.sh"), QStringLiteral("x")));
    ASSERT_EQ(started.size(), 2);
    // The bare name was turned into the full path of the script, unlike "java" above, which is
    // passed on as given.
    EXPECT_EQ(started[1].first, script);
}

TEST_F(ShellOpenTest, DocumentsAndUrlsGoToTheDesktopOpener)
{
    const QString doc = WriteFile(SandboxDir() + QStringLiteral("/report one.pdf"), "%PDF");
    // A document carrying the execute bit (as on some mounted disks) is still opened, not run.
    const QString flagged = WriteFile(SandboxDir() + QStringLiteral("/flagged.txt"), "text");
    QFile::setPermissions(flagged, QFile::permissions(flagged) | QFileDevice::ExeOwner);
    EXPECT_TRUE(ShellOpen(doc));
    // Parameters made of blanks count as none; otherwise this call would land in the started list.
    EXPECT_TRUE(ShellOpen(flagged, QStringLiteral("   ")));
    EXPECT_TRUE(ShellOpen(QStringLiteral("https://example.org/a?b=1")));
    EXPECT_TRUE(ShellOpen(QStringLiteral("mailto:someone@example.org")));
    {
        // The inner scope limits the folder change to this one call, whose relative name must give
        // the same URL as the full path did.
        CurrentDir here(SandboxDir());
        EXPECT_TRUE(ShellOpen(QStringLiteral("report one.pdf")));
    }
    ASSERT_EQ(opened.size(), 5);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(doc));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(flagged));
    EXPECT_EQ(opened[2].toString(), QStringLiteral("https://example.org/a?b=1"));
    EXPECT_EQ(opened[3].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened[4], QUrl::fromLocalFile(doc));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(ShellOpen(QString()));
}

TEST_F(ShellOpenTest, ProgramsWithoutParametersAreStarted)
{
    // This script is started, while flagged.txt in the test above is opened although it has an
    // execute bit too, so that bit alone doesn't decide the route.
    const QString script = WriteScript(QStringLiteral("tool.sh"), "exit 0\n");
    EXPECT_TRUE(ShellOpen(script));
    EXPECT_TRUE(ShellOpen(QStringLiteral("sh"))); // a bare name is found on the PATH
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[0].first, script);
    EXPECT_TRUE(started[0].second.isEmpty());
    EXPECT_TRUE(started[1].first.endsWith(QStringLiteral("/sh")));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ShellOpenTest, CutsFileTo511AndParametersTo1023Characters)
{
    // Neither text contains a blank, so each stays one piece and its length shows the cut: 600
    // becomes 511 and 1100 becomes 1023.
    ShellOpen(QString(600, QLatin1Char('f')), QString(1100, QLatin1Char('p')));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].first.size(), 511);
    EXPECT_EQ(started[0].second, QStringList{QString(1023, QLatin1Char('p'))});
}

TEST(ShellOpen, RealStartRunsTheProgramDetached)
{
    const QString marker = SandboxDir() + QStringLiteral("/marker.txt");
    // The marker appears whole: written aside, then renamed.
    const QString script =
        WriteScript(QStringLiteral("writer.sh"), "printf '%s' \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"\n");
    // The quoted text becomes $1 and the marker path $2. The path is added without quotes, so it
    // must not contain blanks.
    ASSERT_TRUE(ShellOpen(script, QStringLiteral("\"hello world\" ") + marker));
    // ShellOpen returns without waiting for the script, so the marker has to be polled for.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(marker); }));
    EXPECT_EQ(ReadFile(marker), QByteArray("hello world"));
}

// --- FileSizeByName ---------------------------------------------------------------------------

TEST(FileSizeByName, GivesTheSizeOrMinusOne)
{
    WriteFile(SandboxDir() + QStringLiteral("/five.bin"), "12345");
    WriteFile(SandboxDir() + QStringLiteral("/empty.bin"), "");
    EXPECT_EQ(FileSizeByName(SandboxDir() + QStringLiteral("/five.bin")), 5);
    // An empty file gives 0, which keeps it apart from -1 for a missing file, a folder or an empty
    // name.
    EXPECT_EQ(FileSizeByName(SandboxDir() + QStringLiteral("/empty.bin")), 0);
    EXPECT_EQ(FileSizeByName(SandboxDir() + QStringLiteral("/missing.bin")), -1);
    EXPECT_EQ(FileSizeByName(SandboxDir()), -1);
    EXPECT_EQ(FileSizeByName(QString()), -1);
    CurrentDir here(SandboxDir());
    EXPECT_EQ(FileSizeByName(QStringLiteral("five.bin")), 5);
}

// --- Listing ----------------------------------------------------------------------------------

class ListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = SandboxDir() + QStringLiteral("/tree");
        // The names mix upper and lower case, a file without a dot, a folder with one, and
        // brackets, so that each matching rule has something to trip over.
        for (const char *file : {"Alpha.TXT", "beta.txt", "README", ".hidden", "other.dat", "a[1].txt", "Sub/inner",
                                 "Sub/Deep/x.Txt", "docs.d/notes"})
            WriteFile(root + QLatin1Char('/') + QLatin1String(file), "x");
        QDir().mkpath(root + QStringLiteral("/empty"));
    }
    QString root;
};

TEST_F(ListTest, ListDirsGivesMatchingFoldersOnly)
{
    QStringList list;
    ListDirs(root + QStringLiteral("/*.*"), list, false);
    // "*.*" also takes names without a dot, such as "Sub", and the order ignores case. The last
    // argument chooses between bare names and names with the mask's folder in front.
    EXPECT_EQ(list, (QStringList{QStringLiteral("docs.d"), QStringLiteral("empty"), QStringLiteral("Sub")}));

    list.clear();
    ListDirs(root + QStringLiteral("/s*"), list, true); // case does not matter
    EXPECT_EQ(list, QStringList{root + QStringLiteral("/Sub")});

    list.clear();
    ListDirs(root + QStringLiteral("/*.d"), list, false);
    EXPECT_EQ(list, QStringList{QStringLiteral("docs.d")});
}

TEST_F(ListTest, ListEntriesMatchesFilesAndFoldersIgnoringCase)
{
    struct Case
    {
        const char *pattern;
        QStringList expected;
    };
    // The lists are in case-blind order, so "a[1].txt" comes before "Alpha.TXT": '[' is 0x5B and
    // 'l' is 0x6C.
    const Case cases[] = {
        {"*.txt", {"a[1].txt", "Alpha.TXT", "beta.txt"}},
        {"*.*", {".hidden", "a[1].txt", "Alpha.TXT", "beta.txt", "docs.d", "empty", "other.dat", "README", "Sub"}},
        {"*", {".hidden", "a[1].txt", "Alpha.TXT", "beta.txt", "docs.d", "empty", "other.dat", "README", "Sub"}},
        {"readme", {"README"}},
        {"?eta.*", {"beta.txt"}},
        {"a[1].txt", {"a[1].txt"}}, // brackets are plain characters
        {"*.none", {}},
    };
    for (const Case &c : cases) {
        QStringList list;
        ListEntries(root + QLatin1Char('/') + QLatin1String(c.pattern), list, false);
        EXPECT_EQ(list, c.expected) << c.pattern;
    }
}

TEST_F(ListTest, FullPathUsesTheMasksFolderAndBackslashesAreSeparators)
{
    // The entry put in beforehand must survive, because results are appended. That is why the
    // other checks clear the list between calls.
    QStringList list{QStringLiteral("kept")};
    ListEntries(root + QStringLiteral("\\Sub\\*"), list, true);
    EXPECT_EQ(list, (QStringList{QStringLiteral("kept"), root + QStringLiteral("/Sub/Deep"), root + QStringLiteral("/Sub/inner")}));

    CurrentDir here(root);
    list.clear();
    ListEntries(QStringLiteral("*.dat"), list, true);
    // The folder part is taken from the mask as written: a bare mask gives bare names even with
    // full paths asked for, and "Sub/i*" gives "Sub/inner", not an absolute path.
    EXPECT_EQ(list, QStringList{QStringLiteral("other.dat")});
    list.clear();
    ListEntries(QStringLiteral("Sub/i*"), list, true);
    EXPECT_EQ(list, QStringList{QStringLiteral("Sub/inner")});
}

TEST_F(ListTest, RecursionWithStarDotStarFindsEveryFileDottedOrNot)
{
    QStringList list;
    ListFilesRecursive(root + QStringLiteral("/*.*"), list, true);
    const QString r = root + QLatin1Char('/');
    // A folder's files appear at the place where the folder itself sorts, so docs.d/notes stands
    // between beta.txt and other.dat. Folders are not listed, so "empty" leaves no trace.
    EXPECT_EQ(list, (QStringList{r + QStringLiteral(".hidden"), r + QStringLiteral("a[1].txt"), r + QStringLiteral("Alpha.TXT"),
                                 r + QStringLiteral("beta.txt"), r + QStringLiteral("docs.d/notes"), r + QStringLiteral("other.dat"),
                                 r + QStringLiteral("README"), r + QStringLiteral("Sub/Deep/x.Txt"), r + QStringLiteral("Sub/inner")}));
}

TEST_F(ListTest, RecursionDescendsOnlyIntoMatchingFoldersButTakesAllBelow)
{
    QStringList list;
    ListFilesRecursive(root + QStringLiteral("/*.txt"), list, false);
    // Sub/Deep/x.Txt would match the mask, but "Sub" doesn't, so the search never gets there.
    EXPECT_EQ(list, (QStringList{QStringLiteral("a[1].txt"), QStringLiteral("Alpha.TXT"), QStringLiteral("beta.txt")}));

    list.clear();
    ListFilesRecursive(root + QStringLiteral("/sub"), list, false);
    // The mask matches the folder "Sub" by name, and from there on every file is taken, whatever
    // it is called.
    EXPECT_EQ(list, (QStringList{QStringLiteral("x.Txt"), QStringLiteral("inner")}));
}

TEST_F(ListTest, RecursionDoesNotFollowFolderLinks)
{
    // The link points back to the root, so following it would lead through Sub and the link again
    // without end.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/Sub/loop")));
    QStringList list;
    ListFilesRecursive(root + QStringLiteral("/Sub/*.*"), list, false);
    EXPECT_EQ(list, (QStringList{QStringLiteral("x.Txt"), QStringLiteral("inner")}));
}

