#pragma once

#include "commatext.h"
#include "logclock.h"
#include "fbapi.h"
#include "ktdblinkib.h"
#include "ktlog2.h"
#include "sandbox.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolmar::test {

// An empty database of the embedded engine in the test's folder, with the logs next to the program.
// The engine's lock files live in a folder of the test process (it reads FIREBIRD_LOCK once).
class FirebirdTest : public ::testing::Test
{
protected:
    // The daily logs read are the ones written, whatever the hour.
    const FixedLogClock logClock;
    static inline const QString kPassword = QStringLiteral("Segredo-42");

    static void SetUpTestSuite()
    {
        static QTemporaryDir lockDir;
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lockDir.path()));
    }

    void SetUp() override
    {
        SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
        SetKTDBLinkDefaultLogging(true);
        m_path = SandboxDir() + QStringLiteral("/outside db.fdb");
        FbCreateDatabase(m_path, QStringLiteral("SYSDBA"), QStringLiteral("WIN1252"));
    }

    void TearDown() override
    {
        SetKTDBLinkDefaultLogging(false);
        ShutdownLogs();
    }

    QString ParamsText(const QString &charset = QString()) const
    {
        QStringList items{QStringLiteral("dbname=") + m_path, QStringLiteral("username=SYSDBA"),
                          QStringLiteral("password=") + kPassword};
        if (!charset.isEmpty())
            items << QStringLiteral("lc_ctype=") + charset;
        return ToCommaText(items);
    }

    std::unique_ptr<TKTDBLinkIB> Connect(const QString &charset = QString()) const
    {
        auto link = std::make_unique<TKTDBLinkIB>(ParamsText(charset));
        link->SetConnected(true);
        return link;
    }

    static QString LogText(const QString &name)
    {
        return QString::fromUtf8(ReadFile(NamedLogPath(name, LogToday())));
    }

    // The lines of the link's daily log, without the address prefix each carries.
    static QStringList OpLines(const TKTDBLink &link)
    {
        const QString prefix = QString::number(reinterpret_cast<quintptr>(&link)) + QStringLiteral(": ");
        QStringList lines;
        for (const QString &line : LogText(link.className()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            if (line.startsWith(prefix))
                lines << line.mid(prefix.size());
        return lines;
    }

    QString m_path;
};

} // namespace tolmar::test
