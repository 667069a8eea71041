// Start-up diagnostics header and footer.
#include "startdiag.h"

#include "ktconfig.h"

#include "ktlog2.h"
#include "sandbox.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxProgramDir;

namespace {

QString MainLog()
{
    return SandboxProgramDir() + QStringLiteral("/logs/tolmar.vlog");
}

QStringList MainLogLines()
{
    // Text that ends in CR LF splits into its lines plus one empty string, so "a\r\nb\r\n" gives
    // a, b and "". Empty text gives a single empty string, so last() has an element to read and
    // the result is an empty list.
    QStringList lines = QString::fromUtf8(ReadFile(MainLog())).split(QStringLiteral("\r\n"));
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns a list.
    EXPECT_TRUE(lines.last().isEmpty()) << "the log must end with CR LF";
    lines.removeLast();
    return lines;
}

class StartDiagTest : public ::testing::Test
{
protected:
    void SetUp() override { SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar")); }
    void TearDown() override
    {
        // Both calls run even when a test stops early at an ASSERT, so an open log or an active
        // unit is not carried into the next test.
        ShutdownLogs();
        StartupDiagnosticsEnd();
    }
};

} // namespace

TEST_F(StartDiagTest, HeaderIsNineLinesWithoutTimestamps)
{
    // The header's time is taken somewhere inside Begin, so the clock is read on both sides of the
    // call. If the minute turns meanwhile, say from 10:59 to 11:00, either text is accepted.
    const QDateTime before = QDateTime::currentDateTime();
    StartupDiagnosticsBegin();
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList lines = MainLogLines();
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("------Start Application-------"));
    EXPECT_EQ(lines[1], QStringLiteral(" "));
    EXPECT_EQ(lines[2], QStringLiteral("ADDRSP  HEAP  DEBUG MESSAGE"));
    EXPECT_EQ(lines[3], QStringLiteral("------ ------ --------------------------------------------"));
    EXPECT_EQ(lines[4], QStringLiteral("Application: ") + SandboxProgramDir() + QStringLiteral("/tolmar"));
    const QString runBefore = QStringLiteral("Running @ ") + QLocale::system().toString(before, QLocale::ShortFormat);
    const QString runAfter = QStringLiteral("Running @ ") + QLocale::system().toString(after, QLocale::ShortFormat);
    EXPECT_TRUE(lines[5] == runBefore || lines[5] == runAfter) << lines[5].toStdString();
    EXPECT_EQ(lines[6], QStringLiteral("-------Start Snapshot---------"));
    EXPECT_EQ(lines[7], QStringLiteral("--------End Snapshot----------"));
    EXPECT_EQ(lines[8], QStringLiteral("BEGIN: Application loop."));
}

TEST_F(StartDiagTest, FooterIsThreeLinesWithTimestamps)
{
    StartupDiagnosticsBegin();
    SetLogTimestamps(true);  // the program body switches them on after the header
    LogMain(QStringLiteral("STARTING..."));
    StartupDiagnosticsEnd();

    const QStringList lines = MainLogLines();
    // Nine header lines, the LogMain line and three footer lines make 13, so the stamped lines
    // start at index 9.
    ASSERT_EQ(lines.size(), 9 + 1 + 3);
    // The prefix is one word without blanks, a date, a time to the millisecond and two spaces;
    // group 1 is the message, as in "x 01/02/24 10:11:12.345  STARTING...".
    static const QRegularExpression stamped(
        QStringLiteral("^\\S+ \\d{2}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}  (.*)$"));
    const QStringList expected{QStringLiteral("STARTING..."), QStringLiteral("END: Application loop."),
                               QStringLiteral("-------end debug-----"),
                               QStringLiteral("-------End Application--------")};
    for (int i = 0; i < 4; ++i) {
        const auto m = stamped.match(lines[9 + i]);
        ASSERT_TRUE(m.hasMatch()) << lines[9 + i].toStdString();
        EXPECT_EQ(m.captured(1), expected[i]);
    }
}

TEST_F(StartDiagTest, FooterWithoutTimestampsAndOnlyOnce)
{
    StartupDiagnosticsBegin();
    StartupDiagnosticsEnd();
    StartupDiagnosticsEnd();  // nothing more: the unit has ended
    const QStringList lines = MainLogLines();
    // Nine plus three; a second footer would make 15.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.mid(9), (QStringList{QStringLiteral("END: Application loop."), QStringLiteral("-------end debug-----"),
                                         QStringLiteral("-------End Application--------")}));
}

TEST_F(StartDiagTest, EndWithoutBeginWritesNothing)
{
    StartupDiagnosticsEnd();
    EXPECT_TRUE(MainLogLines().isEmpty());
}

TEST_F(StartDiagTest, RecordsScreenParamsAndTicks)
{
    EXPECT_FALSE(StartupDiagnostics().active);
    StartupDiagnosticsBegin();
    const StartupDiagnosticsInfo info = StartupDiagnostics();
    EXPECT_TRUE(info.active);
    EXPECT_GT(info.tickCount, 0);
    // Without a primary screen the pointer is null and the size checks are passed over.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        EXPECT_GT(info.screenWidth, 0);
        EXPECT_GT(info.screenHeight, 0);
        EXPECT_EQ(info.colourDepth, screen->depth());
    }
    // The parameters are those of the test executable (gtest flags, if any), upper-cased.
    for (const QString &p : info.params)
        EXPECT_EQ(p, p.toUpper());
    StartupDiagnosticsEnd();
    const StartupDiagnosticsInfo after = StartupDiagnostics();
    EXPECT_FALSE(after.active);
    EXPECT_TRUE(after.params.isEmpty());
}

TEST_F(StartDiagTest, ChronoStoreLivesBetweenBeginAndEnd)
{
    EXPECT_EQ(ChronoStore(), nullptr);
    StartupDiagnosticsBegin();
    // ASSERT, because the next lines use the pointer. Do not keep it past End, after which
    // ChronoStore returns null.
    ASSERT_NE(ChronoStore(), nullptr);
    EXPECT_EQ(ChronoStore()->Name(), QStringLiteral("chrono"));
    ChronoStore()->WriteInteger(QStringLiteral("login"), 250);
    EXPECT_EQ(ChronoStore()->ReadInteger(QStringLiteral("login")), 250);
    StartupDiagnosticsEnd();
    EXPECT_EQ(ChronoStore(), nullptr);
}

TEST(StartDiag, HeaderBeforeLogSetupIsNotWritten)
{
    // This is a plain TEST, so the fixture's SetUp does not run, and shutting the logs drops a
    // setup left by an earlier test. Begin still makes the unit active, but its header must not
    // reach the file.
    ShutdownLogs();
    StartupDiagnosticsBegin();
    EXPECT_TRUE(StartupDiagnostics().active);
    StartupDiagnosticsEnd();
    EXPECT_TRUE(ReadFile(MainLog()).isEmpty());
}
