#pragma once
// A real company database at the shipped schema's last step, the main log in the sandbox and a
// clock the test moves.

#include "companytemplate.h"
#include "econtrol.h"
#include "empresa.h"
#include "installation.h"
#include "ktlog2.h"
#include "ledgerclock.h"
#include "sandbox.h"
#include "sqlconnection.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>

namespace tolmar::test {

// The lines of the sandbox's main log, without the object prefix "[Class @address] ".
inline QStringList MainLogMessages()
{
    QStringList out;
    static const QRegularExpression prefix(QStringLiteral("^\\[\\w+ @\\d+\\] "));
    const QString text = QString::fromUtf8(ReadFile(SandboxProgramDir() + "/logs/tolmar.vlog"));
    for (QString line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.remove(prefix);
    return out;
}

class CompanyLedgerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteFile(SandboxProgramDir() + "/installation.ini",
                  "PasswordIterations=10\r\nInitialAdminPassword=Segredo1\r\n");
        Installation::Reload();
        SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
        const QString code =
            CopyTemplateCompany(SandboxDir() + "/data", "Loja Nova", "COMERCIAL", QString(), "501234567");
        m_control = std::make_unique<TEControl>(SandboxDir() + "/data");
        m_company = m_control->OpenCompany(code, true);
        ASSERT_TRUE(m_company);
    }

    void TearDown() override
    {
        m_company.reset();
        m_control.reset();
        ShutdownLogs();
        Installation::Reload();
    }

    SqlConnection &Db() { return m_company->Database(); }

    // Reads the moment the test has set, so moving `now` moves the ledger's today.
    LedgerClock Clock()
    {
        LedgerClock c;
        c.today = [this] { return now.date(); };
        c.now = [this] { return now; };
        return c;
    }

    static QStringList LogMessages() { return MainLogMessages(); }

    QDateTime now{QDate(2024, 3, 10), QTime(9, 30, 0)};

private:
    std::unique_ptr<TEControl> m_control;
    std::unique_ptr<TEmpresa> m_company;
};

} // namespace tolmar::test
