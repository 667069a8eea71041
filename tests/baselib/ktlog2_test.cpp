// Log files and their rotation into package generations.
#include "ktlog2.h"
#include "logclock.h"
#include "childtest.h"

#include "ktexception.h"
#include "ktobject.h"
#include "ktconfig.h"
#include "ktpackage.h"
#include "sandbox.h"
#include "scopedumask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::FixedLogClock;
using tolmar::test::SandboxProgramDir;
using tolmar::test::WriteFile;

namespace tolmar {
// A QObject class inside a C++ namespace: the log must print "TNamespacedForm", not "tolmar::...".
class TNamespacedForm : public QObject
{
    Q_OBJECT
};

// An object that is both: the KTObject name wins.
class TBothObject : public QObject, public KTObject
{
    Q_OBJECT
public:
    // Differs from the class name on purpose, so a test can tell whether the KTObject name or Qt's
    // meta-object name was printed.
    QString className() const override { return QStringLiteral("TKTBoth"); }
};

// The class lives in namespace tolmar, yet the tests below expect the log to name it without the
// namespace.
TOLMAR_DECLARE_EXCEPTION(EKTLogTest, Exception)
} // namespace tolmar

namespace {

class TKTSample : public KTObject
{
public:
    QString className() const override { return QStringLiteral("TKTSample"); }
};

// Gives the address as a plain decimal number, the form the object lines print after the "@".
QString Addr(const void *p)
{
    return QString::number(static_cast<quint64>(reinterpret_cast<std::uintptr_t>(p)));
}

// Ends with a slash, so file names can be appended directly.
QString LogsDir()
{
    return SandboxProgramDir() + QStringLiteral("/logs/");
}

QString MainLog()
{
    return LogsDir() + QStringLiteral("tolmar.vlog");
}

// Logging is state of the whole process, so each test sets it up and shuts it down again. The
// shutdown also puts timestamps and the rotation threshold back to their defaults, so a test may
// change either and leave it.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override { SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar")); }
    void TearDown() override { ShutdownLogs(); }
};

} // namespace

// --- Names ------------------------------------------------------------------------------------

TEST(LogNames, MainLogNameDropsTheExtension)
{
    EXPECT_EQ(MainLogFileName(QStringLiteral("tolmar")), QStringLiteral("tolmar.vlog"));
    EXPECT_EQ(MainLogFileName(QStringLiteral("tolmar.exe")), QStringLiteral("tolmar.vlog"));
    EXPECT_EQ(MainLogFileName(QStringLiteral("pelvane")), QStringLiteral("pelvane.vlog"));
    // Just the last extension is dropped; earlier dots belong to the name.
    EXPECT_EQ(MainLogFileName(QStringLiteral("my.tool.exe")), QStringLiteral("my.tool.vlog"));
}

TEST(LogNames, PathsWithoutExtension)
{
    // These tests don't use the fixture, because the set-up call is what they vary, so each has to
    // shut logging down itself.
    SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
    EXPECT_EQ(LogsFolder(), LogsDir());
    EXPECT_EQ(MainLogPath(), MainLog());
    EXPECT_EQ(NamedLogPath(QStringLiteral("KTCore"), QDate(2026, 12, 14)),
              LogsDir() + QStringLiteral("tolmar.KTCore.20261214.vlog"));
    // An empty log name means the main log, and the date then plays no part.
    EXPECT_EQ(NamedLogPath(QString(), QDate(2026, 12, 14)), MainLog());
    ShutdownLogs();
}

TEST(LogNames, PathsWithExeExtension)
{
    SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar.exe"));
    EXPECT_EQ(MainLogPath(), MainLog());
    EXPECT_EQ(NamedLogPath(QStringLiteral("KTCore"), QDate(2026, 12, 14)),
              LogsDir() + QStringLiteral("tolmar.KTCore.20261214.vlog"));
    // Month and day are padded to two digits, which keeps the names of one log in date order.
    EXPECT_EQ(NamedLogPath(QStringLiteral("BENCH"), QDate(2027, 1, 5)),
              LogsDir() + QStringLiteral("tolmar.BENCH.20270105.vlog"));
    ShutdownLogs();
}

TEST(LogNames, SetupFromProgramFolderAndExeName)
{
    // The sandbox sets ProgramFolder() to its "prog" folder and ExeFileName() to "tolmar".
    SetupLogPaths();
    EXPECT_TRUE(LoggingEnabled());
    EXPECT_EQ(MainLogPath(), MainLog());
    ShutdownLogs();
}

// --- Set-up, shut-down and disabled logging ---------------------------------------------------

TEST_F(LogTest, SetupCreatesFolderAndEmptyMainLog)
{
    EXPECT_TRUE(QFileInfo(LogsDir()).isDir());
    EXPECT_TRUE(QFileInfo::exists(MainLog()));
    EXPECT_EQ(QFileInfo(MainLog()).size(), 0);
    EXPECT_FALSE(LogTimestamps());
}

TEST_F(LogTest, SetupKeepsAnExistingMainLog)
{
    LogMain(QStringLiteral("first"));
    // Set-up runs a second time without a shutdown in between. It may create the main log when it
    // is absent but must not empty one that exists.
    SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
    EXPECT_EQ(ReadFile(MainLog()), QByteArray("first\r\n"));
}

TEST(LogDisabled, NothingWrittenBeforeSetup)
{
    // Makes the starting state certain, since an earlier test in the same process could have left
    // logging on.
    ShutdownLogs();
    EXPECT_FALSE(LoggingEnabled());
    LogMain(QStringLiteral("lost"));
    LogNamed(QStringLiteral("KTCore"), QStringLiteral("lost"));
    LogObject(nullptr, QStringLiteral("lost"));
    LogException(std::runtime_error("x"), QStringLiteral("here"));
    EnsureMainLog();
    // Not even the folder may appear: each call above has to return before it touches the disk,
    // EnsureMainLog included.
    EXPECT_FALSE(QFileInfo::exists(LogsDir()));
    EXPECT_TRUE(MainLogPath().isEmpty());
    EXPECT_TRUE(LogsFolder().isEmpty());
    EXPECT_TRUE(NamedLogPath(QStringLiteral("KTCore"), QDate(2026, 12, 14)).isEmpty());
}

TEST(LogDisabled, EmptyArgumentsKeepLoggingDisabled)
{
    // A missing folder or a missing program name is each enough to keep logging off. Both cases
    // end in the disabled state, so no shutdown is needed.
    SetupLogPaths(QString(), QStringLiteral("tolmar"));
    EXPECT_FALSE(LoggingEnabled());
    SetupLogPaths(SandboxProgramDir(), QString());
    EXPECT_FALSE(LoggingEnabled());
    LogMain(QStringLiteral("lost"));
    EXPECT_FALSE(QFileInfo::exists(LogsDir()));
}

TEST_F(LogTest, NothingWrittenAfterShutdown)
{
    // Switched on so that the check after the shutdown can show it being reset.
    SetLogTimestamps(true);
    LogMain(QStringLiteral("before"));
    const QByteArray before = ReadFile(MainLog());
    ShutdownLogs();
    EXPECT_FALSE(LoggingEnabled());
    EXPECT_FALSE(LogTimestamps());
    EXPECT_TRUE(MainLogPath().isEmpty());
    LogMain(QStringLiteral("after"));
    LogNamed(QStringLiteral("KTCore"), QStringLiteral("after"));
    LogException(std::runtime_error("x"), QStringLiteral("here"));
    EXPECT_EQ(ReadFile(MainLog()), before);
    // The listing also proves that the named line after the shutdown created no file of its own.
    EXPECT_EQ(QDir(LogsDir()).entryList({QStringLiteral("*.vlog")}, QDir::Files), QStringList{QStringLiteral("tolmar.vlog")});
}

// --- Line format ------------------------------------------------------------------------------

TEST_F(LogTest, PlainLineEndsWithCrLf)
{
    LogMain(QStringLiteral("STARTING..."));
    // An empty text is still a line and leaves a bare CR LF.
    LogMain(QString());
    LogMain(QStringLiteral("second"));
    EXPECT_EQ(ReadFile(MainLog()), QByteArray("STARTING...\r\n\r\nsecond\r\n"));
}

TEST_F(LogTest, LinesAreUtf8)
{
    LogMain(QStringLiteral("Facturação €"));
    // The expected bytes are spelled out: ç is C3 A7, ã is C3 A3 and € is E2 82 AC.
    EXPECT_EQ(ReadFile(MainLog()), QByteArray("Factura\xC3\xA7\xC3\xA3o \xE2\x82\xAC\r\n"));
}

TEST_F(LogTest, TimestampPrefixShape)
{
    SetLogTimestamps(true);
    EXPECT_TRUE(LogTimestamps());
    LogMain(QStringLiteral("hello"));
    const QString text = QString::fromUtf8(ReadFile(MainLog()));
    // Day name (any locale), two-digit year, month, day, 24-hour time with milliseconds, two blanks.
    static const QRegularExpression shape(
        QStringLiteral("^\\S+ \\d{2}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}  hello\r\n$"));
    EXPECT_TRUE(shape.match(text).hasMatch()) << text.toStdString();
    // The switch applies from the next line on; the line already written keeps its prefix.
    SetLogTimestamps(false);
    LogMain(QStringLiteral("plain"));
    EXPECT_TRUE(QString::fromUtf8(ReadFile(MainLog())).endsWith(QStringLiteral("\r\nplain\r\n")));
}

TEST(LogFormat, TimestampTextOfAKnownTime)
{
    const QDateTime t(QDate(2026, 12, 14), QTime(9, 42, 24, 7));
    // The day name comes from the system's locale at run time, so the test holds on machines set
    // to any language.
    const QString day = QLocale::system().dayName(t.date().dayOfWeek(), QLocale::ShortFormat);
    EXPECT_EQ(LogTimestampText(t), day + QStringLiteral(" 26/12/14 09:42:24.007"));
    EXPECT_EQ(FormatLogLine(QStringLiteral("m"), true, t), day + QStringLiteral(" 26/12/14 09:42:24.007  m"));
    // Without timestamps the time passed in is ignored and the text comes back as it is.
    EXPECT_EQ(FormatLogLine(QStringLiteral("m"), false, t), QStringLiteral("m"));
    const QDateTime evening(QDate(2027, 1, 5), QTime(21, 5, 0, 999));
    EXPECT_TRUE(LogTimestampText(evening).endsWith(QStringLiteral(" 27/01/05 21:05:00.999")));
}

// The clock is written by hand for speed: it must give the locale's own text, across day changes.
TEST(LogFormat, TimestampTextEqualsTheLocalesFormatting)
{
    // The list goes back to 14 December after the 15th and again after 1999, so a day text wrongly
    // carried over from the previous call would show up as a mismatch.
    const QDateTime times[] = {
        {QDate(2026, 12, 14), QTime(0, 0, 0, 0)},      {QDate(2026, 12, 14), QTime(23, 59, 59, 999)},
        {QDate(2026, 12, 15), QTime(10, 9, 8, 70)},    {QDate(2026, 12, 14), QTime(12, 30, 5, 100)},
        {QDate(1999, 1, 3), QTime(7, 0, 0, 1)},        {QDate(2026, 12, 14), QTime(9, 42, 24, 7)},
    };
    for (const QDateTime &t : times)
        EXPECT_EQ(LogTimestampText(t),
                  QLocale::system().toString(t, QStringLiteral("ddd yy'/'MM'/'dd HH':'mm':'ss'.'zzz")))
            << t.toString(Qt::ISODateWithMs).toStdString();
}

// --- Named logs and the logs folder -----------------------------------------------------------

TEST_F(LogTest, NamedLogOfTodayInTheLogsFolder)
{
    // The date is taken before and after the write, because the line could be written just past
    // midnight; the log is then found under the second date.
    const QDate before = QDate::currentDate();
    LogNamed(QStringLiteral("KTCore"), QStringLiteral("link line"));
    const QDate after = QDate::currentDate();
    const QString path = NamedLogPath(QStringLiteral("KTCore"), before);
    const QString pathAfter = NamedLogPath(QStringLiteral("KTCore"), after);
    const QByteArray bytes = QFileInfo::exists(path) ? ReadFile(path) : ReadFile(pathAfter);
    EXPECT_EQ(bytes, QByteArray("link line\r\n"));
    EXPECT_EQ(ReadFile(MainLog()), QByteArray());  // the main log exists, untouched
}

// The logs read their clock: the day names the daily log, the time stamps the line; without a
// clock of its own the wall clock holds again.
TEST_F(LogTest, TheLogsClockNamesTheDailyLogAndStampsTheLine)
{
    const QDateTime eve(QDate(2026, 12, 31), QTime(23, 59, 59, 999));
    {
        // The fixed clock holds for this block only; its end brings the wall clock back, which the
        // checks after the block rely on.
        const FixedLogClock clock(eve);
        EXPECT_EQ(LogToday(), eve.date());
        SetLogTimestamps(true);
        LogNamed(QStringLiteral("KTCore"), QStringLiteral("last line of the year"));
        SetLogTimestamps(false);
        // The expected line is built with the same fixed time, so file name and stamp can be
        // compared exactly, one millisecond before the year changes.
        EXPECT_EQ(ReadFile(NamedLogPath(QStringLiteral("KTCore"), eve.date())),
                  (FormatLogLine(QStringLiteral("last line of the year"), true, eve) + QStringLiteral("\r\n")).toUtf8());
    }
    const QDate before = QDate::currentDate();
    // As above, two readings of the date allow for midnight passing between the calls.
    const QDate today = LogToday();
    EXPECT_TRUE(today == before || today == QDate::currentDate());
}

TEST_F(LogTest, MissingLogsFolderIsCreatedByTheFirstLine)
{
    // Set-up has already made the folder, so it is removed here to imitate someone deleting it
    // while the program runs.
    ASSERT_TRUE(QDir(LogsDir()).removeRecursively());
    ASSERT_FALSE(QFileInfo::exists(LogsDir()));
    LogMain(QStringLiteral("back"));
    EXPECT_EQ(ReadFile(MainLog()), QByteArray("back\r\n"));
}

TEST_F(LogTest, MissingLogsFolderIsCreatedByANamedLine)
{
    ASSERT_TRUE(QDir(LogsDir()).removeRecursively());
    LogNamed(QStringLiteral("migration"), QStringLiteral("step"));
    EXPECT_TRUE(QFileInfo::exists(MainLog()));  // EnsureMainLog runs before every write
    // The date in the name is matched by a wildcard, so the test doesn't depend on the day it
    // runs.
    const QStringList named = QDir(LogsDir()).entryList({QStringLiteral("tolmar.migration.*.vlog")}, QDir::Files);
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(ReadFile(LogsDir() + named.first()), QByteArray("step\r\n"));
}

TEST_F(LogTest, EnsureMainLogRecreatesADeletedMainLog)
{
    ASSERT_TRUE(QFile::remove(MainLog()));
    EnsureMainLog();
    EXPECT_TRUE(QFileInfo::exists(MainLog()));
    EXPECT_EQ(QFileInfo(MainLog()).size(), 0);
}

TEST_F(LogTest, UnwritableMainLogLosesTheLineSilently)
{
    // A folder in the main log's place: opening fails, nothing throws, named logs still work.
    ASSERT_TRUE(QFile::remove(MainLog()));
    ASSERT_TRUE(QDir().mkpath(MainLog()));
    LogMain(QStringLiteral("lost"));
    LogException(std::runtime_error("x"), QStringLiteral("here"));
    LogNamed(QStringLiteral("paper"), QStringLiteral("kept"));
    // The folder in the way must be left alone, neither removed nor replaced by a file.
    EXPECT_TRUE(QFileInfo(MainLog()).isDir());
    const QStringList named = QDir(LogsDir()).entryList({QStringLiteral("tolmar.paper.*.vlog")}, QDir::Files);
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(ReadFile(LogsDir() + named.first()), QByteArray("kept\r\n"));
}

// --- Object lines -----------------------------------------------------------------------------

TEST_F(LogTest, ObjectLineWithAKTObject)
{
    TKTSample sample;
    // The two functions take their arguments in opposite order but write the same form of line.
    LogObjectMsg(QStringLiteral("created"), &sample);
    LogObject(&sample, QStringLiteral("freed"));
    const QString prefix = QStringLiteral("[TKTSample @") + Addr(&sample) + QStringLiteral("] ");
    EXPECT_EQ(QString::fromUtf8(ReadFile(MainLog())),
              prefix + QStringLiteral("created\r\n") + prefix + QStringLiteral("freed\r\n"));
}

TEST_F(LogTest, ObjectLineWithAQObjectStripsTheNamespace)
{
    TNamespacedForm form;
    QTimer timer;
    LogObject(&form, QStringLiteral("shown"));
    // QTimer has no namespace to strip, so its name passes through unchanged.
    LogObjectMsg(QStringLiteral("tick"), &timer);
    EXPECT_EQ(QString::fromUtf8(ReadFile(MainLog())),
              QStringLiteral("[TNamespacedForm @") + Addr(&form) + QStringLiteral("] shown\r\n")
                  + QStringLiteral("[QTimer @") + Addr(&timer) + QStringLiteral("] tick\r\n"));
}

TEST_F(LogTest, ObjectLineWithAnObjectThatIsBoth)
{
    TBothObject both;
    LogObject(&both, QStringLiteral("m"));
    // The address is the whole object's, whichever base the pointer names.
    EXPECT_EQ(QString::fromUtf8(ReadFile(MainLog())),
              QStringLiteral("[TKTBoth @") + Addr(&both) + QStringLiteral("] m\r\n"));
    // KTObject is the second base, so this pointer may differ from the object's own address, yet
    // the prefix must still print the address of the whole object.
    EXPECT_EQ(LogObjectPrefix(static_cast<const KTObject *>(&both)), QStringLiteral("[TKTBoth @") + Addr(&both) + "]");
    // Given as a QObject, the same object shows its meta-object name, so the static type of the
    // pointer decides which name is used.
    EXPECT_EQ(LogObjectPrefix(static_cast<const QObject *>(&both)),
              QStringLiteral("[TBothObject @") + Addr(&both) + "]");
}

TEST_F(LogTest, ObjectLineWithoutAnObject)
{
    // Typed null pointers choose an overload by their type, while the bare nullptr calls also have
    // to compile without being ambiguous. All four print "[nil]" and no address.
    const KTObject *noKT = nullptr;
    const QObject *noQt = nullptr;
    LogObject(nullptr, QStringLiteral("a"));
    LogObjectMsg(QStringLiteral("b"), nullptr);
    LogObject(noKT, QStringLiteral("c"));
    LogObjectMsg(QStringLiteral("d"), noQt);
    EXPECT_EQ(ReadFile(MainLog()), QByteArray("[nil] a\r\n[nil] b\r\n[nil] c\r\n[nil] d\r\n"));
}

// --- Exception block --------------------------------------------------------------------------

TEST_F(LogTest, ExceptionBlockOfAProgramException)
{
    LogException(EKTLogTest(QStringLiteral("Tabela não encontrada")), QStringLiteral("TKTDBLink.Open"));
    EXPECT_EQ(QString::fromUtf8(ReadFile(MainLog())),
              QStringLiteral("--- EXCEPTION ---\r\n"
                             "An error ocurred in: TKTDBLink.Open\r\n"
                             "class: EKTLogTest\r\n"
                             "mesg.: Tabela não encontrada\r\n"
                             "-----------------\r\n"));
    // The closing line has the same length as "--- EXCEPTION ---": 3 + 1 + 9 + 1 + 3 = 17.
    EXPECT_EQ(QStringLiteral("-----------------").size(), 17);
}

TEST_F(LogTest, ExceptionBlockOfAForeignException)
{
    // Here the place comes first and the exception second, the reverse of LogException. The
    // "std::" stays in the class name, unlike the program's own namespace.
    LogExceptionAt(QStringLiteral("worker"), std::runtime_error("disk full"));
    EXPECT_EQ(ReadFile(MainLog()), QByteArray("--- EXCEPTION ---\r\n"
                                              "An error ocurred in: worker\r\n"
                                              "class: std::runtime_error\r\n"
                                              "mesg.: disk full\r\n"
                                              "-----------------\r\n"));
}

TEST(LogFormat, ExceptionClassNames)
{
    EXPECT_EQ(ExceptionClassName(Exception(QStringLiteral("x"))), QStringLiteral("Exception"));
    EXPECT_EQ(ExceptionClassName(EKTLogTest(QStringLiteral("x"))), QStringLiteral("EKTLogTest"));
    EXPECT_EQ(ExceptionClassName(std::out_of_range("x")), QStringLiteral("std::out_of_range"));
    EXPECT_EQ(ExceptionMessage(std::out_of_range("r")), QStringLiteral("r"));
}

TEST_F(LogTest, ExceptionBlockWithTimestamps)
{
    SetLogTimestamps(true);
    LogException(std::runtime_error("m"), QStringLiteral("p"));
    // Splitting at CR LF lets each of the five lines be checked for a stamp of its own, so one
    // stamp for the whole block would fail.
    const QStringList lines = QString::fromUtf8(ReadFile(MainLog())).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6);  // five lines and the empty rest after the last CR LF
    static const QRegularExpression prefix(QStringLiteral("^\\S+ \\d{2}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}  "));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(prefix.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  --- EXCEPTION ---")));
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("  -----------------")));
}

// --- Rotation ---------------------------------------------------------------------------------

TEST_F(LogTest, RotationThresholdIsFiveMillionBytes)
{
    EXPECT_EQ(LogRotationThreshold(), 5'000'000);
    // The limit itself is still allowed; one byte more calls for a rotation.
    WriteFile(MainLog(), QByteArray(5'000'000, 'x'));
    EXPECT_FALSE(MainLogNeedsRotation());
    WriteFile(MainLog(), QByteArray(5'000'001, 'x'));
    EXPECT_TRUE(MainLogNeedsRotation());
}

TEST_F(LogTest, RotationMovesTheTextIntoGenerationZero)
{
    SetLogRotationThreshold(10);
    LogMain(QStringLiteral("12345678")); // 10 bytes with CR LF: not above the threshold
    // The size is checked before a line is written, not after, so the log may grow past the
    // threshold and stay there until the next line arrives.
    EXPECT_FALSE(QFile::exists(MainLog() + QStringLiteral(".0.ktz")));
    LogMain(QString());                  // 12 bytes now
    // The next line of any log rotates first, then lands in a new, otherwise empty main log.
    LogNamed(QStringLiteral("KTCore"), QStringLiteral("link"));
    LogMain(QStringLiteral("z"));
    EXPECT_EQ(ReadFile(MainLog()), QByteArray("z\r\n"));
    // No text copy of the old log may be left beside the package.
    EXPECT_FALSE(QFile::exists(MainLog() + QStringLiteral(".txt")));

    auto file = std::make_unique<QFile>(MainLog() + QStringLiteral(".0.ktz"));
    ASSERT_TRUE(file->open(QIODevice::ReadOnly));
    // The package takes over the file object, which therefore has to be open before it is handed
    // in.
    auto package = TKTPackage::CreateRead(std::move(file));
    EXPECT_TRUE(package->Valid());
    // The member is stored under the full path of the log with ".txt" added, and not under a bare
    // file name.
    const QString member = MainLog() + QStringLiteral(".txt");
    EXPECT_EQ(package->Members(), QStringList{member});
    EXPECT_EQ(package->Directory().ReadString(member + QStringLiteral("\\version")), QStringLiteral("-"));
    // All 12 bytes are in the package: the first line, then the CR LF of the empty one.
    EXPECT_EQ(package->ExtractBytes(member), QByteArray("12345678\r\n\r\n"));
    ShutdownLogs();
    EXPECT_EQ(LogRotationThreshold(), kDefaultLogRotationThreshold);
}

TEST_F(LogTest, EightRotationsKeepSevenGenerations)
{
    SetLogRotationThreshold(20);
    for (int round = 0; round < 8; ++round) {
        // Each round writes 6 + 1 + 20 = 27 bytes, above the threshold of 20, so the following
        // line forces one rotation. That line is overwritten when the next round begins.
        WriteFile(MainLog(), QByteArray("round ") + QByteArray::number(round) + QByteArray(20, '.'));
        LogMain(QStringLiteral("after"));
    }
    for (int n = 0; n < kLogGenerations; ++n)
        EXPECT_TRUE(QFile::exists(MainLog() + QStringLiteral(".%1.ktz").arg(n))) << n;
    EXPECT_FALSE(QFile::exists(MainLog() + QStringLiteral(".7.ktz")));
    // Reads back the text of one generation; value(0) gives an empty string rather than failing
    // when a package has no members.
    const auto text = [&](int n) {
        auto file = std::make_unique<QFile>(MainLog() + QStringLiteral(".%1.ktz").arg(n));
        file->open(QIODevice::ReadOnly);
        auto package = TKTPackage::CreateRead(std::move(file));
        return package->ExtractBytes(package->Members().value(0));
    };
    // Generation 0 is the newest, and each rotation moves the others up by one, so generation n
    // holds round 7 - n.
    EXPECT_TRUE(text(0).startsWith("round 7"));
    EXPECT_TRUE(text(6).startsWith("round 1")); // round 0 was dropped
}

TEST_F(LogTest, LogsAreTheOwnersAloneWhateverTheUmask)
{
    // Under this mask new files would normally be readable by everyone, so modes of 0600 and 0700
    // can come only from the log code itself.
    test::ScopedUmask umask(022);
    // The fixture has already set logging up; it is shut down so that the next set-up meets the
    // wider permissions as something it finds, not something it made.
    ShutdownLogs();
    // What an older version left: a folder and a main log that everyone could read.
    ASSERT_TRUE(QDir().mkpath(LogsDir()));
    ::chmod(QFile::encodeName(LogsDir()).constData(), 0755);
    WriteFile(MainLog(), "old line\r\n");
    ::chmod(QFile::encodeName(MainLog()).constData(), 0644);

    SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
    SetLogRotationThreshold(20);
    // The old line has 10 bytes and this one 30 with its CR LF, 40 together, so the next line
    // rotates the log and a package file exists to be checked.
    LogMain(QStringLiteral("a line long enough to rotate"));
    LogMain(QStringLiteral("after the rotation"));
    LogNamed(QStringLiteral("KTCore"), QStringLiteral("named"));

    // Returns -1 when the file can't be read, a value no expected mode equals, and otherwise just
    // the nine permission bits.
    const auto mode = [](const QString &path) {
        struct stat st{};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return static_cast<int>(st.st_mode & 0777);
    };
    EXPECT_EQ(mode(LogsDir()), 0700);
    const QStringList files = QDir(LogsDir()).entryList(QDir::Files);
    // These two checks make sure that a package and a named log are present; without them the loop
    // below could pass without having seen either kind.
    ASSERT_TRUE(files.contains(QStringLiteral("tolmar.vlog.0.ktz"))) << files.join(' ').toStdString();
    ASSERT_EQ(QDir(LogsDir()).entryList({QStringLiteral("tolmar.KTCore.*.vlog")}, QDir::Files).size(), 1);
    for (const QString &file : files)
        EXPECT_EQ(mode(LogsDir() + file), 0600) << file.toStdString();
}

TEST(LogRotation, NoMainLogNeedsNoRotation)
{
    // With logging off there is no path to measure, and the rotation check must return quietly.
    ShutdownLogs();
    EXPECT_FALSE(MainLogNeedsRotation());
    CheckLogRotation();
}

// --- Threads ----------------------------------------------------------------------------------

TEST_F(LogTest, ConcurrentWritersProduceWholeLinesOnly)
{
    SetLogTimestamps(true);
    constexpr int kThreads = 4;
    constexpr int kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Each thread has its own letter and length, from 40 a's to 70 d's, so a line torn or
            // mixed with another fails either the pattern or the length check.
            const QString body = QString(40 + t * 10, QLatin1Char('a' + t));
            for (int i = 0; i < kLines; ++i) {
                LogMain(QStringLiteral("T%1 L%2 ").arg(t).arg(i) + body);
                // True for i = 0, 10, ... 140, which is 15 named lines per thread.
                if (i % 10 == 0)
                    LogNamed(QStringLiteral("BENCH"), QStringLiteral("T%1 L%2").arg(t).arg(i));
            }
        });
    }
    // The files may be read only after every writer has finished.
    for (auto &thread : threads)
        thread.join();

    const QByteArray bytes = ReadFile(MainLog());
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // The text ends with CR LF, so the split leaves an empty last piece that isn't a line.
    lines.removeLast();
    ASSERT_EQ(lines.size(), kThreads * kLines);
    static const QRegularExpression whole(QStringLiteral(
        "^\\S+ \\d{2}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}  T(\\d) L(\\d+) ([a-d]+)$"));
    std::vector<std::vector<int>> seen(kThreads);
    for (const QString &line : lines) {
        const auto m = whole.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const int t = m.captured(1).toInt();
        EXPECT_EQ(m.captured(3), QString(40 + t * 10, QLatin1Char('a' + t)));
        seen[t].push_back(m.captured(2).toInt());
    }
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kLines));
        // Lines of different threads may interleave freely, but within one thread the numbers must
        // run from 0 to 149 in order.
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(seen[t][i], i);  // each thread's lines in its own order
    }
    const QStringList named = QDir(LogsDir()).entryList({QStringLiteral("tolmar.BENCH.*.vlog")}, QDir::Files);
    qsizetype namedLines = 0;
    // The count runs over every matching file, because a run across midnight spreads the lines
    // over two daily logs.
    for (const QString &file : named)
        namedLines += ReadFile(LogsDir() + file).count("\r\n");
    EXPECT_EQ(namedLines, kThreads * (kLines / 10));
}

TEST_F(LogTest, ExceptionBlocksFromThreadsStayTogether)
{
    constexpr int kThreads = 3;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 30; ++i) {
                LogException(std::runtime_error("m"), QStringLiteral("T%1").arg(t));
                LogMain(QStringLiteral("between"));
            }
        });
    for (auto &thread : threads)
        thread.join();
    QStringList lines = QString::fromUtf8(ReadFile(MainLog())).split(QStringLiteral("\r\n"));
    lines.removeLast();
    // Each turn writes a block of 5 lines and one line between, so 3 threads with 30 turns give
    // 540.
    ASSERT_EQ(lines.size(), kThreads * 30 * 6);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] != QStringLiteral("--- EXCEPTION ---"))
            continue;
        // Guards the four reads that follow, should a block be cut off at the end of the file.
        ASSERT_LT(i + 4, lines.size());
        // From a header on, the next four lines must complete that same block; a "between" line or
        // another thread's header inside it would fail here.
        EXPECT_TRUE(lines[i + 1].startsWith(QStringLiteral("An error ocurred in: T")));
        EXPECT_EQ(lines[i + 2], QStringLiteral("class: std::runtime_error"));
        EXPECT_EQ(lines[i + 3], QStringLiteral("mesg.: m"));
        EXPECT_EQ(lines[i + 4], QStringLiteral("-----------------"));
    }
}

// --- Programs sharing one logs folder ---------------------------------------------------------

namespace {

constexpr int kWriterLines = 300;
// A line takes 38 to 40 bytes, so 900 lines make 35,670. A rotation needs more than 6000 bytes, so
// at most five can happen, which forces several rotations but stays below the seven generations
// kept.
constexpr qint64 kWriterRotationThreshold = 6000;

// Used by the writing child and by the checking parent, so both build the same text. Writer and
// line number make each line unique, which lets a lost or doubled one be noticed.
QString WriterLine(int who, int i)
{
    return QStringLiteral("writer %1 line %2 ").arg(who).arg(i) + QString(20, QLatin1Char('a' + who));
}

} // namespace

// Run by ProgramsSharingOneLogLoseNoLine in child processes of this test program.
TEST(LogWriterChild, DISABLED_WritesLines)
{
    // The parent passes folder and writer number through the environment. The DISABLED_ prefix
    // keeps the test out of ordinary runs, and an empty folder skips it if disabled tests are run
    // as well.
    const QString folder = qEnvironmentVariable("TOLMAR_LOG_WRITER_FOLDER");
    const int who = qEnvironmentVariableIntValue("TOLMAR_LOG_WRITER");
    if (folder.isEmpty())
        GTEST_SKIP() << "only run as a child of ProgramsSharingOneLogLoseNoLine";
    SetupLogPaths(folder, QStringLiteral("tolmar"));
    SetLogRotationThreshold(kWriterRotationThreshold);
    for (int i = 0; i < kWriterLines; ++i)
        LogMain(WriterLine(who, i));
    ShutdownLogs();
}

TEST(LogRotation, ProgramsSharingOneLogLoseNoLine)
{
    constexpr int kWriters = 3;
    // A lost line needs two programs to meet at a rotation: a few rounds make that meeting likely.
    for (int round = 0; round < 4; ++round) {
        // A new folder for each round keeps the lines and generations of one round out of the
        // next.
        const QString folder = SandboxProgramDir() + QStringLiteral("/round%1").arg(round);
        std::vector<std::unique_ptr<QProcess>> children;
        for (int who = 0; who < kWriters; ++who) {
            // All the children are started before any is waited for; otherwise they would write
            // one after the other and never meet.
            children.push_back(test::StartChildTest(QStringLiteral("LogWriterChild.DISABLED_WritesLines"),
                                                    {{QStringLiteral("TOLMAR_LOG_WRITER_FOLDER"), folder},
                                                     {QStringLiteral("TOLMAR_LOG_WRITER"), QString::number(who)}}));
        }
        for (const auto &child : children) {
            // A child that hangs fails the test after a minute instead of blocking it for good.
            EXPECT_TRUE(child->waitForFinished(60000));
            EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child->exitCode(), 0);
        }

        // The lines of every generation and of the main log, oldest first.
        const QString logs = folder + QStringLiteral("/logs/tolmar.vlog");
        // Without a rotation the round would prove nothing. The next check looks for the highest
        // generation number, whose absence means that none has been pushed out with its lines.
        ASSERT_TRUE(QFile::exists(logs + QStringLiteral(".0.ktz"))) << "no rotation happened";
        ASSERT_FALSE(QFile::exists(logs + QStringLiteral(".6.ktz"))) << "a generation may have been dropped";
        QByteArray all;
        // The highest number is the oldest, so counting down and adding the main log last gives
        // the text in the order it was written.
        for (int n = kLogGenerations - 1; n >= 0; --n) {
            auto file = std::make_unique<QFile>(logs + QStringLiteral(".%1.ktz").arg(n));
            // Fewer rotations than generations is normal, so a number without a file is passed
            // over.
            if (!file->open(QIODevice::ReadOnly))
                continue;
            auto package = TKTPackage::CreateRead(std::move(file));
            ASSERT_TRUE(package->Valid()) << n;
            all += package->ExtractBytes(package->Members().value(0));
        }
        all += ReadFile(logs);

        QStringList lines = QString::fromUtf8(all).split(QStringLiteral("\r\n"));
        // The last piece is empty only when the text ends in CR LF, so this both removes it and
        // shows that the last line is complete.
        ASSERT_EQ(lines.takeLast(), QString());
        QMap<QString, int> seen;
        for (const QString &line : lines)
            ++seen[line];
        int missing = 0;
        for (int who = 0; who < kWriters; ++who) {
            for (int i = 0; i < kWriterLines; ++i)
                missing += seen.value(WriterLine(who, i)) == 1 ? 0 : 1;
        }
        ASSERT_EQ(missing, 0) << "round " << round;
        // Catches what the loop above can't: extra lines that match no expected text, such as two
        // fragments of a torn one.
        ASSERT_EQ(lines.size(), kWriters * kWriterLines) << "round " << round;
    }
}

#include "ktlog2_test.moc"
