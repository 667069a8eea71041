/*
 * Checks how GetDataFolder settles the data folder from the tolmar.ini in the sandbox's program
 * folder, where an empty answer means that no folder was settled. The simple form gets one
 * yes/cancel callback, supplied by Asked, which records the question; the full form gets
 * DataFolderQuestions, whose callbacks also choose a folder and tell the user why it failed. Tests
 * that need the configuration program install a small script, and its marker file shows that it
 * ran. Settings and script must be in place before GetDataFolder is called, since it looks at them
 * during the call.
 */
#include "datafolder.h"
#include "ktfiles.h"
#include "sandbox.h"
#include "textcodec.h"
#include "waitfor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::SandboxProgramDir;
using tolmar::test::WaitFor;
using tolmar::test::WriteFile;

namespace {

// Records the questions put to the user and gives a fixed answer. The callback from fn() points
// back at this object, so the object must outlive the callback and must not be moved while it is
// in use.
struct Asked
{
    int count = 0;
    QString text;
    bool answer = false;
    std::function<bool(const QString &)> fn()
    {
        // The answer is read when the question comes, so a test may set it before or after it
        // calls fn().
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
    // The script finds its folder through $0, so the marker lands beside it whatever working
    // directory the process is started in.
    const QString path = WriteFile(SandboxProgramDir() + "/dorvask",
                                   "#!/bin/sh\ntouch \"$(dirname \"$0\")/dorvask-ran\"\n");
    // A plain written file has no execute permission, and without it the script could not be
    // started.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return SandboxProgramDir() + "/dorvask-ran";
}

// The script runs as a separate process, so its marker may appear some time after GetDataFolder
// has returned.
bool WaitForFile(const QString &path)
{
    return WaitFor([&path] { return QFile::exists(path); });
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
    // A pocketmode of exactly "true" wins over datadir in either line order, and both CRLF and LF
    // line ends are read.
    const Case cases[] = {
        {"pocketmode=true\r\ndatadir=/srv/dados\r\n", prog + "/tolmardata"},
        {"datadir=/srv/dados\r\npocketmode=true\r\n", prog + "/tolmardata"},
        {"pocketmode=false\r\ndatadir=/srv/dados\r\n", "/srv/dados"},
        {"PocketMode=true\n", prog + "/tolmardata"},         // names without regard to case
        {"pocketmode=TRUE\ndatadir=/srv/d\n", "/srv/d"},       // the value must be exactly "true"
        {"DATADIR=/srv/x\n", "/srv/x"},
    };
    for (const Case &c : cases) {
        // Each round overwrites the same file, so a result kept from an earlier call would fail
        // the next case.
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
    // The two sentences of the question are parted by a lone carriage return, which is part of the
    // expected text.
    EXPECT_EQ(asked.text, QString::fromUtf8("Não está definida a localização da base de dados.\rDeseja definir agora?"));
}

TEST(DataFolder, YesStartsDorvaskAndStillAnswersNoFolder)
{
    const QString marker = InstallDorvask();
    Asked asked;
    asked.answer = true;
    // A Yes still gives no folder for this start: the configuration program runs on its own and
    // its result is not waited for.
    EXPECT_EQ(GetDataFolder(SandboxProgramDir(), asked.fn()), QString());
    EXPECT_EQ(asked.count, 1);
    EXPECT_TRUE(WaitForFile(marker));
}

TEST(DataFolder, CancelDoesNotStartDorvask)
{
    const QString marker = InstallDorvask();
    Asked asked;
    asked.answer = false;
    // Whatever would start it starts before GetDataFolder returns: nothing was asked to start.
    QStringList started;
    // Both ways of starting something are replaced by recorders that report success. Each setter
    // hands back the previous service, which is needed to restore it afterwards.
    const StartDetachedService oldStart = SetStartDetachedService([&](const QString &program, const QStringList &) {
        started << program;
        return true;
    });
    const OpenUrlService oldOpen = SetOpenUrlService([&](const QUrl &url) {
        started << url.toString();
        return true;
    });
    EXPECT_EQ(GetDataFolder(SandboxProgramDir(), asked.fn()), QString());
    // The services are shared by the whole process, so they go back before the remaining checks;
    // the check above is an EXPECT, which lets this run even when it fails.
    SetStartDetachedService(oldStart);
    SetOpenUrlService(oldOpen);
    EXPECT_EQ(asked.count, 1);
    EXPECT_TRUE(started.isEmpty()) << started.join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(marker));
}

// With just the yes/cancel callback there is no way to choose a folder, so a Yes without the
// script ends like a Cancel.
TEST(DataFolder, YesWithoutDorvaskStartsNothing)
{
    Asked asked;
    asked.answer = true;
    EXPECT_EQ(GetDataFolder(SandboxProgramDir(), asked.fn()), QString());
    EXPECT_EQ(asked.count, 1);
}

// Without the configuration program (it is no part of the program here) a Yes lets the user choose
// the folder: it is created owner-only, written into tolmar.ini, and the start goes on with it.
TEST(DataFolder, YesWithoutDorvaskSetsUpTheChosenFolder)
{
    const QString prog = SandboxProgramDir();
    WriteFile(prog + "/tolmar.ini", "pocketmode=false\r\ndatadir=\r\n");
    // Two levels that this test does not create, so the parent folder has to be made as well.
    const QString chosen = tolmar::test::SandboxDir() + "/dados/empresas";
    QStringList told;
    QString proposed;
    DataFolderQuestions q;
    q.askYesCancel = [](const QString &) { return true; };
    q.chooseFolder = [&](const QString &p) {
        proposed = p;
        return chosen;
    };
    q.tell = [&told](const QString &text) { told << text; };
    EXPECT_EQ(GetDataFolder(prog, q), chosen);
    EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
    EXPECT_EQ(proposed, ProposedDataFolder());
    // Masking keeps the group and other read bits, and the result must be empty.
    EXPECT_EQ(QFileInfo(chosen).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
    // The next start finds it without asking; the other lines stayed.
    Asked asked;
    // This callback would answer Cancel, so the folder can come back only from what was written
    // into tolmar.ini.
    EXPECT_EQ(GetDataFolder(prog, asked.fn()), chosen);
    EXPECT_EQ(asked.count, 0);
    QStringList lines;
    ASSERT_TRUE(ReadTextLines(prog + "/tolmar.ini", lines));
    // The empty datadir line is replaced in its place; a second datadir line added at the end
    // would fail here.
    EXPECT_EQ(lines, (QStringList{"pocketmode=false", "datadir=" + chosen}));
}

TEST(DataFolder, WhyTheProgramEndsIsSaidInPortuguese)
{
    const QString prog = SandboxProgramDir();
    // A regular file where a folder should go: no folder can be made under it.
    WriteFile(tolmar::test::SandboxDir() + "/ficheiro", "x");
    // One case for each way a choice fails: nothing chosen, a folder that cannot be created, and a
    // relative path.
    struct Case
    {
        QString chosen;
        const char *toldStart;
    } cases[] = {
        {QString(), "Não foi escolhida a pasta da base de dados."},
        {tolmar::test::SandboxDir() + "/ficheiro/dados", "Não foi possível criar a pasta da base de dados \""},
        {"dados", "A pasta da base de dados tem de ser indicada por inteiro"},
    };
    for (const Case &c : cases) {
        QStringList told;
        DataFolderQuestions q;
        q.askYesCancel = [](const QString &) { return true; };
        q.chooseFolder = [&c](const QString &) { return c.chosen; };
        q.tell = [&told](const QString &text) { told << text; };
        EXPECT_EQ(GetDataFolder(prog, q), QString()) << c.toldStart;
        // An ASSERT, because first() below needs an entry in the list.
        ASSERT_EQ(told.size(), 1) << c.toldStart;
        EXPECT_TRUE(told.first().startsWith(QString::fromUtf8(c.toldStart))) << told.first().toStdString();
        // A failed choice leaves no settings file behind, so the next start asks again.
        EXPECT_FALSE(QFile::exists(prog + "/tolmar.ini"));
    }
    // Cancelling the question itself needs no explanation.
    QStringList told;
    // No chooseFolder is given, as a Cancel has to end before any folder is asked for.
    DataFolderQuestions q;
    q.askYesCancel = [](const QString &) { return false; };
    q.tell = [&told](const QString &text) { told << text; };
    EXPECT_EQ(GetDataFolder(prog, q), QString());
    EXPECT_TRUE(told.isEmpty());
}
