#pragma once
// Tests that need several programs at once run this test executable again as child programs,
// each running only one disabled test that reads its part from the environment.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace tolmar::test {

// Starts this executable running only `test` ("Suite.DISABLED_Name") with the extra environment.
inline std::unique_ptr<QProcess> StartChildTest(const QString &test,
                                                const std::vector<std::pair<QString, QString>> &environment,
                                                QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(channels);
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test});
    return child;
}

} // namespace tolmar::test
