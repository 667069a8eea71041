#include "datafolder.h"
#include "sandbox.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::SandboxProgramDir;
using tolmar::test::WriteFile;

namespace {

struct Asked
{
    int count = 0;
    QString text;
    bool answer = false;
    std::function<bool(const QString &)> fn()
    {
        return [this](const QString &t) {
            ++count;
            text = t;
            return answer;
        };
    }
};

// A stand-in configuration program that leaves a marker when it runs.
QString InstallDorvask()
{
    const QString path = WriteFile(SandboxProgramDir() + "/dorvask",
                                   "#!/bin/sh\ntouch \"$(dirname \"$0\")/dorvask-ran\"\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return SandboxProgramDir() + "/dorvask-ran";
}

bool WaitForFile(const QString &path)
{
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (QFile::exists(path))
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

TEST(DataFolder, IniRules)
{
    struct Case
    {
        const char *ini;
        QString expected;
    };
    const QString prog = SandboxProgramDir();
    const Case cases[] = {
        {"pocketmode=true\r\ndatadir=/srv/dados\r\n", prog + "/tolmardata"},
        {"datadir=/srv/dados\r\npocketmode=true\r\n", prog + "/tolmardata"},
        {"pocketmode=false\r\ndatadir=/srv/dados\r\n", "/srv/dados"},
        {"PocketMode=true\n", prog + "/tolmardata"},         // names without regard to case
        {"pocketmode=TRUE\ndatadir=/srv/d\n", "/srv/d"},       // the value must be exactly "true"
        {"DATADIR=/srv/x\n", "/srv/x"},
    };
    for (const Case &c : cases) {
        WriteFile(prog + "/tolmar.ini", c.ini);
        Asked asked;
        EXPECT_EQ(GetDataFolder(prog, asked.fn()), c.expected) << c.ini;
        EXPECT_EQ(asked.count, 0) << c.ini;
    }
}

TEST(DataFolder, EmptyDatadirAsks)
{
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=false\r\ndatadir=\r\n");
    Asked asked;
    EXPECT_EQ(GetDataFolder(SandboxProgramDir(), asked.fn()), QString());
    EXPECT_EQ(asked.count, 1);
    EXPECT_EQ(asked.text, QString::fromUtf8("Não está definida a localização da base de dados.\rDeseja definir agora?"));
}

TEST(DataFolder, YesStartsDorvaskAndStillAnswersNoFolder)
{
    const QString marker = InstallDorvask();
    Asked asked;
    asked.answer = true;
    EXPECT_EQ(GetDataFolder(SandboxProgramDir(), asked.fn()), QString());
    EXPECT_EQ(asked.count, 1);
    EXPECT_TRUE(WaitForFile(marker));
}

TEST(DataFolder, CancelDoesNotStartDorvask)
{
    const QString marker = InstallDorvask();
    Asked asked;
    asked.answer = false;
    EXPECT_EQ(GetDataFolder(SandboxProgramDir(), asked.fn()), QString());
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(DataFolder, YesWithoutDorvaskStartsNothing)
{
    Asked asked;
    asked.answer = true;
    EXPECT_EQ(GetDataFolder(SandboxProgramDir(), asked.fn()), QString());
    EXPECT_EQ(asked.count, 1);
}
