/*
 * Tests the splash window's certificate line, read from installation.ini, and that SetStatus()
 * processes queued events before it returns.
 */
#include "installation.h"
#include "sandbox.h"
#include "splashform.h"

#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::SandboxProgramDir;
using tolmar::test::WriteFile;

TEST(TSplashForm, ShowsTheCertificateAndVersion)
{
    WriteFile(SandboxProgramDir() + "/installation.ini", "CertificateNumber=1234\r\n");
    // Reads the file just written, so that the splash finds number 1234.
    Installation::Reload();
    TSplashForm splash;
    EXPECT_EQ(splash.size(), QSize(494, 384));
    EXPECT_EQ(splash.Status(), "Aguarde...");
    EXPECT_EQ(splash.Label4()->text(), QString::fromUtf8("Programa certificado nº 1234/AT"));
    EXPECT_TRUE(splash.Label4()->font().bold());
    EXPECT_TRUE(splash.Label1()->text().contains('\n'));
    Installation::Reload();
}

TEST(TSplashForm, SetStatusRunsWhatWasQueuedBeforeIt)
{
    TSplashForm splash;
    splash.show();
    bool ran = false;
    // A queued call waits for event processing: ran is still false after this line and turns true
    // only inside SetStatus().
    QMetaObject::invokeMethod(&splash, [&] { ran = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(ran);
    splash.SetStatus("Base de dados");
    EXPECT_TRUE(ran);
    EXPECT_EQ(splash.Status(), "Base de dados");
}
