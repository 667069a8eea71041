#include "appstartup.h"
#include "ktappdata.h"
#include "ktconfig.h"
#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxDir;
using tolmar::test::SandboxProgramDir;
using tolmar::test::WriteFile;

namespace {

QString MainLog()
{
    return QString::fromUtf8(ReadFile(SandboxProgramDir() + "/logs/tolmar.vlog"));
}

// The log's lines without their time prefix, in order.
QStringList LogMessages()
{
    QStringList out;
    static const QRegularExpression prefix(QStringLiteral("^\\S+ \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  "));
    for (QString line : MainLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.remove(prefix);
    return out;
}

// Checks that the wanted lines appear in this order (other lines may stand between them).
void ExpectInOrder(const QStringList &lines, const QStringList &wanted)
{
    qsizetype at = 0;
    for (const QString &w : wanted) {
        const qsizetype found = lines.indexOf(w, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << w.toStdString() << "\nlog:\n"
                            << lines.join('\n').toStdString();
        at = found + 1;
    }
}

struct Scripted
{
    int asked = 0;
    bool answer = false;
    QStringList errors;
    StartupServices services()
    {
        StartupServices s;
        s.askYesCancel = [this](const QString &) {
            ++asked;
            return answer;
        };
        s.showError = [this](const QString &text) { errors << text; };
        return s;
    }
};

} // namespace

TEST(AppStartup, PocketModeRunsEveryStageAndEndsCleanly)
{
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=true\r\n");
    // A file left in Temp by an earlier run is gone after the start.
    const QString leftover = SandboxDir() + "/home/.local/share/Brenquista/TOLMAR/Temp/old/left.tmp";
    WriteFile(leftover, "x");

    Scripted ui;
    AppStartup startup(ui.services());
    EXPECT_EQ(startup.Run(), 0);
    EXPECT_EQ(ui.asked, 0);
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_EQ(startup.DataFolder(), SandboxProgramDir() + "/tolmardata");
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QDir(SandboxDir() + "/home/.local/share/Brenquista/TOLMAR/Temp/old").exists());
    EXPECT_EQ(AppInfo().appid, QStringLiteral("QX7"));
    EXPECT_EQ(AppInfo().ws1id, QStringLiteral("tolmar"));

    ExpectInOrder(LogMessages(), {
                                     "------Start Application-------",
                                     "BEGIN: Application loop.",
                                     "STARTING...",
                                     "Datadir is:" + SandboxProgramDir() + "/tolmardata",
                                     "--- NEW SESSION BEGIN ---",
                                     "Splash form showing: OK",
                                     "Nothing more to run in this build, exiting...",
                                     "END: Application loop.",
                                     "-------End Application--------",
                                 });
    // The header is written before time stamps are switched on, the body's lines after.
    EXPECT_TRUE(MainLog().startsWith("------Start Application-------\r\n"));
    EXPECT_TRUE(MainLog().contains(QRegularExpression("\\d\\.\\d{3}  STARTING\\.\\.\\.\r\n")));

    // The program-wide settings were saved at exit.
    TKTConfig program(QStringLiteral("TOLMAR"));
    program.Load();
    EXPECT_EQ(program.ReadString(QStringLiteral("globals\\current")), QStringLiteral("0"));
}

TEST(AppStartup, NoDataFolderAsksAndEndsWithCodeOne)
{
    Scripted ui;
    ui.answer = false;
    AppStartup startup(ui.services());
    EXPECT_EQ(startup.Run(), AppStartup::kExitNoDataFolder);
    EXPECT_EQ(ui.asked, 1);
    const QStringList lines = LogMessages();
    ExpectInOrder(lines, {"STARTING...", "END: Application loop."});
    EXPECT_FALSE(lines.contains("--- NEW SESSION BEGIN ---"));
    // The exit sequence still saved the program-wide settings.
    TKTConfig program(QStringLiteral("TOLMAR"));
    program.Load();
    EXPECT_EQ(program.ReadString(QStringLiteral("globals\\current")), QStringLiteral("0"));
}

// The real executable, started from a program folder of its own under the offscreen platform.
class TolmarExecutable : public ::testing::Test
{
protected:
    QString Install()
    {
        const QString built = QStringLiteral(TOLMAR_EXECUTABLE);
        const QString target = SandboxDir() + "/install/tolmar";
        QDir().mkpath(SandboxDir() + "/install");
        EXPECT_TRUE(QFile::copy(built, target)) << built.toStdString();
        return target;
    }

    int Run(const QString &exe, int timeoutMs = 60000)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProgram(exe);
        process.start();
        EXPECT_TRUE(process.waitForFinished(timeoutMs));
        m_stderr = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QByteArray m_stderr;
};

TEST_F(TolmarExecutable, StartsInPocketModeAndExitsCleanly)
{
    const QString exe = Install();
    const QString folder = QFileInfo(exe).absolutePath();
    WriteFile(folder + "/tolmar.ini", "pocketmode=true\r\n");

    EXPECT_EQ(Run(exe), 0) << m_stderr.toStdString();

    const QString log = QString::fromUtf8(ReadFile(folder + "/logs/tolmar.vlog"));
    EXPECT_TRUE(log.contains("STARTING...")) << log.toStdString();
    EXPECT_TRUE(log.contains("Datadir is:" + folder + "/tolmardata"));
    EXPECT_TRUE(log.contains("Application: " + exe));
    EXPECT_TRUE(log.contains("Nothing more to run in this build, exiting..."));
    EXPECT_TRUE(log.endsWith("-------End Application--------\r\n"));
    // The program's settings store exists in the user's configuration folder.
    EXPECT_TRUE(QFile::exists(SandboxDir() + "/home/.config/Brenquista/TOLMAR.reg"));
}
