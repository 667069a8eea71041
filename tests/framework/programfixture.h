#pragma once

#include "installation.h"
#include "ktappdata.h"
#include "ktlog2.h"
#include "sandbox.h"

#include <gtest/gtest.h>

namespace tolmar::test {

// The running program as its body sets it up: logs in the sandbox's program folder, the identity
// completed. The installation file is emptied again afterwards.
class ProgramFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
        InitAppInfo();
        AppInfo().appid = QStringLiteral("QX7");
        AppInfo().ws1id = QStringLiteral("tolmar");
    }

    void TearDown() override
    {
        ShutdownLogs();
        InitAppInfo();
        SetInstallationValue(QString(), QString());
    }

    // installation.ini with this one setting (none for an empty name), read again at once.
    static void SetInstallationValue(const QString &name, const QString &value)
    {
        WriteFile(SandboxProgramDir() + QStringLiteral("/installation.ini"),
                  name.isEmpty() ? QByteArray() : (name + QLatin1Char('=') + value).toUtf8());
        Installation::Reload();
    }
};

} // namespace tolmar::test
