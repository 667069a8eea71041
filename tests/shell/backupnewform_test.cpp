/*
 * Drives the backup window through its real widgets, with the volume list and file dialogs
 * replaced by lambdas of the fixture. A test prepares a company and an archive where it needs
 * them, shows the form, clicks, and then compares the recorded dialogs in shown with the files,
 * the configuration and the state of the buttons. A click runs the whole operation before it
 * returns, so chosen and answers must be set beforehand, and volumes before the form is built.
 */
#include "adminwindows.h"
#include "backupfixture.h"
#include "backupnewform.h"
#include "startform.h"
#include "startformlogic.h"

#include "../framework/artifacts.h"
#include "ktdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tolmar;
using namespace tolmar::test;

namespace {

class BackupFormTest : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        fixed = SandboxDir() + "/fixed";
        QDir().mkpath(fixed);
        // One fixed and one removable volume, so that the filter of the drive list has something
        // to leave out. The lambda reads both paths when it is called, not here.
        volumes = [this] {
            return QList<MountedVolume>{{fixed, "ext4", false, false, true}, {target, "vfat", true, false, true}};
        };
        FileDialogServices dialogs;
        // Notes the title and filter, then answers with chosen at once, so a click on Repor opens
        // no real dialog that would wait for a user. The start folder is ignored.
        dialogs.chooseOpen = [this](const QString &title, const QString &filter, const QString &, const QString &) {
            shown << "open:" + title + "|" + filter;
            return chosen;
        };
        SetFileDialogServices(dialogs);
    }

    // The dialog lambda captures this fixture, so it must be replaced before the fixture is
    // destroyed; the window registered by a test is cleared for the same reason of not reaching
    // the next one.
    void TearDown() override
    {
        RegisterStartFormWindow(kBackupWindow, {});
        SetFileDialogServices(FileDialogServices::Desktop());
        BackupTest::TearDown();
    }

    // Builds the form on the volumes as they are now and waits until it is on screen, since the
    // tests send it mouse clicks. EXPECT is used because ASSERT cannot return from a function with
    // a result.
    std::unique_ptr<TBackupNewForm> ShowForm(const QString &code)
    {
        auto form = std::make_unique<TBackupNewForm>(*control, nullptr, env, volumes);
        form->SetCompany(code);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    QString fixed;
    VolumeSource volumes;
    QString chosen;
};

QStringList Items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

TEST_F(BackupFormTest, TheStartFormOpensItOnTheSelectedCompany)
{
    MakeCompany();
    Globals().ProgramConfig->WriteString(kLastCompanyKey, "ALFA");
    RegisterBackupWindow();
    TStartForm start(*control);
    // An empty starter keeps the start form from beginning an update check during the test.
    start.SetUpdateCheckStarter([](QObject *, const TKTUpdateCallback &) {});
    start.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&start));
    ASSERT_TRUE(start.Button2()->isEnabled());

    QString company;
    // The click below does not return while the modal window is open, so this timer is queued
    // first and runs inside the window's own event loop. It has to click Sair, or the test would
    // hang.
    QTimer::singleShot(0, &start, [&] {
        auto *form = qobject_cast<TBackupNewForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        company = form->CompanyLabel()->text();
        form->grab().save(ArtifactPath("backupnewform.png"));
        form->Sair()->click();
    });
    QTest::mouseClick(start.Button2(), Qt::LeftButton);
    EXPECT_EQ(company, "ALFA");
}

TEST_F(BackupFormTest, WithoutACompanyNothingCanBeBackedUp)
{
    // No company is needed to restore, as the archive names its own; only the backup half of the
    // window is disabled.
    auto form = ShowForm(QString());
    EXPECT_EQ(form->CompanyLabel()->text(), "- nenhuma seleccionada -");
    EXPECT_FALSE(form->Criar()->isEnabled());
    EXPECT_FALSE(form->Drives()->isEnabled());
    EXPECT_TRUE(form->Repor()->isEnabled());
}

TEST_F(BackupFormTest, CriarWritesTheArchiveRemembersTheChoicesAndCannotBeClosedMeanwhile)
{
    MakeCompany();
    Globals().ProgramConfig->WriteString("backup\\drive", target);
    auto form = ShowForm("ALFA");
    // Removable volumes only, the last one used chosen; all of them on request.
    EXPECT_EQ(Items(form->Drives()), QStringList({target}));
    EXPECT_EQ(form->Drives()->currentText(), target);
    form->ShowAllDrives()->click();
    EXPECT_EQ(Items(form->Drives()), QStringList({fixed, target}));
    EXPECT_EQ(form->Drives()->currentText(), target);

    // Index -1 means no destination. The single message in shown proves that the click stopped
    // there and no backup began.
    form->Drives()->setCurrentIndex(-1);
    QTest::mouseClick(form->Criar(), Qt::LeftButton);
    EXPECT_EQ(shown, QStringList({"message:Seleccione o destino da cópia de segurança"}));

    shown.clear();
    // With all drives listed the order is fixed, target, so index 1 is the removable one.
    form->Drives()->setCurrentIndex(1);
    form->AltFormat()->click();
    EXPECT_EQ(form->BackupFileExt(), "jar");
    bool busyMeanwhile = false;
    bool openMeanwhile = false;
    // Runs while the click on Criar is still working, because the backup lets events through. Both
    // ways of leaving, close and reject, must be ignored then, so the window is still visible
    // afterwards.
    QTimer::singleShot(0, form.get(), [&] {
        busyMeanwhile = form->Busy() && !form->Sair()->isEnabled() && !form->Repor()->isEnabled();
        form->close();
        form->reject();
        openMeanwhile = form->isVisible();
    });
    QTest::mouseClick(form->Criar(), Qt::LeftButton);
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_TRUE(openMeanwhile);

    // The fixture's moment, 2013-05-02 14:07:31, gives 201305021407; the alternative format
    // changes only the ending, from zip to jar.
    const QString file = target + "/ALFA.201305021407.tolmar.jar";
    EXPECT_EQ(shown, QStringList({"beep", "message:Cópia de segurança terminada.\r" + file}));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    TKTConfig &config = *Globals().ProgramConfig;
    EXPECT_EQ(config.ReadString("backup\\drive"), target);
    EXPECT_TRUE(config.ReadBool("backup\\showalldrives"));
    EXPECT_TRUE(config.ReadBool("backup\\altformat"));
}

// A tmp folder stands for /media/<user>: the user's pen is offered, another user's is not; a folder
// of the user's choice is offered too, takes the backup and is offered again the next time.
TEST_F(BackupFormTest, TheUsersMediaAndAChosenFolderAreTheDestinations)
{
    MakeCompany();
    const QString media = SandboxDir() + "/media";
    for (const char *folder : {"/ana/PEN", "/outro/PEN"})
        QDir().mkpath(media + folder);
    // VolumesFrom decides what is removable from the roots given last: only /ana is this user's,
    // so /outro/PEN and the fixed disk stay out of the short list.
    volumes = [&] {
        return VolumesFrom({{fixed, "ext4", "", false, true}, {media + "/outro/PEN", "vfat", "", false, true},
                            {media + "/ana/PEN", "vfat", "", false, true}},
                           {media + "/ana"});
    };
    const QString copies = SandboxDir() + "/home/Cópias";
    QDir().mkpath(copies);
    QStringList starts;
    FileDialogServices dialogs;
    dialogs.chooseFolder = [&](const QString &title, const QString &start) {
        starts << title + "|" + start;
        return copies;
    };
    SetFileDialogServices(dialogs);

    auto form = ShowForm("ALFA");
    EXPECT_EQ(Items(form->Drives()), QStringList({media + "/ana/PEN"}));
    QTest::mouseClick(form->EscolherPasta(), Qt::LeftButton);
    EXPECT_EQ(starts, QStringList({"Destino da cópia de segurança|" + QDir::homePath()}));
    EXPECT_EQ(Items(form->Drives()), QStringList({media + "/ana/PEN", copies}));
    EXPECT_EQ(form->Drives()->currentText(), copies);
    QTest::mouseClick(form->Criar(), Qt::LeftButton);
    const QString file = copies + "/ALFA.201305021407.tolmar.zip";
    EXPECT_EQ(shown, QStringList({"beep", "message:Cópia de segurança terminada.\r" + file}));
    EXPECT_TRUE(QFile::exists(file));

    // The second form shares no widgets with the first, so the chosen folder can only reach it
    // through what was stored outside the form.
    auto again = ShowForm("ALFA");
    EXPECT_EQ(Items(again->Drives()), QStringList({media + "/ana/PEN", copies}));
    EXPECT_EQ(again->Drives()->currentText(), copies);
}

// The bar follows the archive as it is unpacked instead of jumping from 0 to 100.
TEST_F(BackupFormTest, TheRestoresProgressBarMovesAsTheArchiveIsRead)
{
    const QString folder = MakeCompany();
    // Random bytes hardly deflate, so the archive stays large enough for several progress steps
    // between 0 and 100.
    WriteFile(folder + "docs/grande.bin", RandomBytes(600000));
    const QString file = Backup();
    auto form = ShowForm(QString());
    QList<int> values;
    // Values set while the form is idle are skipped; a reset outside the run would break the
    // rising order checked below.
    QObject::connect(form->Progress(), &QProgressBar::valueChanged, [&](int value) {
        if (form->Busy())
            values << value;
    });
    chosen = file;
    answers = {true, true};
    QTest::mouseClick(form->Repor(), Qt::LeftButton);
    ASSERT_EQ(shown.last(), "message:Reposição terminada.");
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.last(), 100);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << values.size();
    EXPECT_GE(std::count_if(values.begin(), values.end(), [](int v) { return v > 0 && v < 100; }), 3) << values.size();
}

TEST_F(BackupFormTest, AFailedBackupKeepsTheWindowOpenWithCriarDisabled)
{
    MakeCompany();
    auto form = ShowForm("ALFA");
    // Holds the company as another running program would, until the end of the test, so the backup
    // finds it in use.
    OtherProgram other(control->CompanyFolder("ALFA"));
    form->Drives()->setCurrentIndex(0);
    QTest::mouseClick(form->Criar(), Qt::LeftButton);
    EXPECT_EQ(shown, QStringList({"error:Foram encontrados ficheiros abertos na empresa - certifique-se que não tem a "
                                  "empresa aberta."}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Busy());
    EXPECT_FALSE(form->Criar()->isEnabled());
    EXPECT_TRUE(form->Sair()->isEnabled());
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(BackupFormTest, ReporAsksForTheArchiveAndRestoresIt)
{
    const QString folder = MakeCompany();
    const QString file = Backup();
    WriteFile(folder + "docs/orçamento.txt", "alterado");
    auto form = ShowForm(QString());
    shown.clear();

    chosen = file;
    answers = {true, true};
    QTest::mouseClick(form->Repor(), Qt::LeftButton);
    // The file dialog, the warning about the current data, the confirmation and the final message
    // make four.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown.at(0).startsWith("open:Repor segurança|Cópias de segurança (*.tolmar.zip")) << shown.at(0).toStdString();
    EXPECT_EQ(shown.at(3), "message:Reposição terminada.");
    EXPECT_EQ(ReadFile(folder + "docs/orçamento.txt"), "texto\r\n");
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->Sair()->isEnabled());

    // A refusal is shown and leaves the window usable.
    shown.clear();
    chosen = WriteFile(SandboxDir() + "/notes.tolmar.zip", "not an archive");
    QTest::mouseClick(form->Repor(), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown.at(1).startsWith("message:O arquivo " + chosen + " não é uma cópia de segurança TOLMAR (")) << shown.at(1).toStdString();
    EXPECT_TRUE(form->Repor()->isEnabled());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(BackupFormTest, AUserWhoIsNotAnAdministratorMakesBackupsButIsOfferedNoRestore)
{
    MakeCompany();
    LogInAsClerk();
    auto form = ShowForm("ALFA");
    EXPECT_FALSE(form->Repor()->isVisible());
    EXPECT_FALSE(form->Repor()->isEnabled());
    EXPECT_TRUE(form->Criar()->isEnabled());
    // Leaving the busy state enables the buttons again; the round trip checks that Repor is not
    // switched on along with them.
    form->SetBusy(true);
    form->SetBusy(false);
    EXPECT_FALSE(form->Repor()->isEnabled());
}
