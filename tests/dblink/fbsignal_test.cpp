#include "fbfixture.h"

#include <QProcess>
#include <QThread>

#include <csignal>

using namespace tolmar;
using namespace tolmar::test;

namespace {

using FbSignal = FirebirdTest;

// The client library catches SIGTERM once a database was reached, and loses one that comes while
// its shutdown thread starts; the program must still end on it (a logout sends it), at once after
// connecting too. The test runs itself again as a child that connects and gets SIGTERM.
TEST_F(FbSignal, TermStillEndsTheProcessAfterAConnection)
{
    if (qEnvironmentVariableIsSet("TOLMAR_FB_SIGNAL_CHILD")) {
        auto link = Connect();
        link->Query(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        std::raise(SIGTERM);
        QThread::sleep(20);
        return;  // still running: the parent sees a normal exit
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLMAR_FB_SIGNAL_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                {QStringLiteral("--gtest_filter=FbSignal.TermStillEndsTheProcessAfterAConnection")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(15000)) << "the process outlived SIGTERM";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
}

} // namespace
