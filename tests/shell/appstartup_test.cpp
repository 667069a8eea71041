#include "appstartup.h"
#include "childtest.h"
#include "companytemplate.h"
#include "homeform.h"
#include "ktcore.h"
#include "modulehost.h"
#include "econtrol.h"
#include "globals.h"
#include "installrecovery.h"
#include "installation.h"
#include "ktappdata.h"
#include "ktconfig.h"
#include "sandbox.h"
#include "startform.h"

#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxDir;
using tolmar::test::SandboxProgramDir;
using tolmar::test::WriteFile;

namespace {

QString MainLog();

// The address an object line starts with, read from the first line holding the text.
QString LogAddress(const QString &text)
{
    static const QRegularExpression object(QStringLiteral("\\[\\w+ @(\\d+)\\] "));
    for (const QString &line : MainLog().split(QStringLiteral("\r\n"))) {
        if (line.contains(text)) {
            const QRegularExpressionMatch m = object.match(line);
            if (m.hasMatch())
                return m.captured(1);
        }
    }
    return QString();
}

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

// installation.ini of the sandboxed program: the first administrator's password, few rounds.
void WriteInstallation(const QString &folder, bool withAdminPassword = true)
{
    WriteFile(folder + "/installation.ini",
              QByteArray("PasswordIterations=10\r\n") + (withAdminPassword ? "InitialAdminPassword=Inicial9\r\n" : ""));
    Installation::Reload();
}

struct Scripted
{
    int asked = 0;
    bool answer = false;
    QStringList errors;
    // The login dialog's part: the credentials typed, or none (cancelled).
    QString user;
    QString password;
    int loginsShown = 0;
    bool controlOpenAtLogin = false;
    StartupServices services()
    {
        StartupServices s;
        s.askYesCancel = [this](const QString &) {
            ++asked;
            return answer;
        };
        s.showError = [this](const QString &text) { errors << text; };
        s.runLogin = [this](TEControl &control) {
            ++loginsShown;
            controlOpenAtLogin = Globals().ControlDB.get() == &control;
            if (!user.isEmpty())
                control.Login(user, password);
        };
        return s;
    }
};

} // namespace

TEST(AppStartup, PocketModeRunsEveryStageToTheLoginAndEndsCleanly)
{
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=true\r\n");
    WriteInstallation(SandboxProgramDir());
    // A file left in Temp by an earlier run is gone after the start.
    const QString leftover = SandboxDir() + "/home/.local/share/Brenquista/TOLMAR/Temp/old/left.tmp";
    WriteFile(leftover, "x");

    Scripted ui;
    ui.user = "admin";
    ui.password = "inicial9";
    AppStartup startup(ui.services());
    EXPECT_EQ(startup.Run(), 0);
    EXPECT_EQ(ui.asked, 0);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('|').toStdString();
    EXPECT_EQ(ui.loginsShown, 1);
    EXPECT_TRUE(ui.controlOpenAtLogin);
    EXPECT_EQ(Globals().ControlDB, nullptr); // freed at exit
    EXPECT_EQ(startup.DataFolder(), SandboxProgramDir() + "/tolmardata");
    EXPECT_TRUE(QFile::exists(SandboxProgramDir() + "/tolmardata/econtrol.db"));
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
                                     "[TEControl @" + LogAddress("init, folder=") + "] init, folder=" + SandboxProgramDir() + "/tolmardata/ OK",
                                     "Displaying loginform...",
                                     "END: Application loop.",
                                     "-------End Application--------",
                                 });
    // The header is written before time stamps are switched on, the body's lines after.
    EXPECT_TRUE(MainLog().startsWith("------Start Application-------\r\n"));
    EXPECT_TRUE(MainLog().contains(QRegularExpression("\\d\\.\\d{3}  STARTING\\.\\.\\.\r\n")));

    EXPECT_FALSE(LogMessages().contains("No login, exiting..."));
    // No start form chose a company: the program ends without a main window.
    EXPECT_FALSE(LogMessages().contains("Application.initialize: OK"));
    EXPECT_FALSE(MainLog().contains("nicial9"));

    // The program-wide settings were saved at exit.
    TKTConfig program(QStringLiteral("TOLMAR"));
    program.Load();
    EXPECT_EQ(program.ReadString(QStringLiteral("globals\\current")), QStringLiteral("0"));
    Installation::Reload();
}

TEST(AppStartup, AnUpdateCutShortIsUndoneBeforeTheProgramRuns)
{
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=true\r\n");
    WriteInstallation(SandboxProgramDir());
    // What a killed updater leaves: the new library moved in, the old one aside in the staging
    // folder, a new file that did not exist before.
    const QString staging = SandboxProgramDir() + "/" + kPackageStagingFolder;
    const auto leaveCutShortInstall = [&] {
        WriteFile(SandboxProgramDir() + "/libpeca.so", "new");
        WriteFile(SandboxProgramDir() + "/novo.txt", "new");
        WriteFile(staging + "/o0", "old");
        WriteFile(staging + "/" + kInstallJournalName, kInstallJournalHeader + "\n0\t1\tlibpeca.so\n1\t0\tnovo.txt\n");
    };

    leaveCutShortInstall();
    {
        Scripted ui;
        AppStartup startup(ui.services());
        EXPECT_EQ(startup.Run(), 0);
        EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('|').toStdString();
        EXPECT_EQ(ui.loginsShown, 1);
    }
    EXPECT_EQ(ReadFile(SandboxProgramDir() + "/libpeca.so"), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(SandboxProgramDir() + "/novo.txt"));
    EXPECT_FALSE(QFile::exists(staging));

    // While the updater holds the installation, the program does not take its work for a crash.
    leaveCutShortInstall();
    InstallLock updater;
    ASSERT_TRUE(updater.TryAcquire(SandboxProgramDir()));
    {
        Scripted ui;
        AppStartup startup(ui.services());
        EXPECT_EQ(startup.Run(), AppStartup::kExitUnhandledError);
        EXPECT_EQ(ui.loginsShown, 0);
        ASSERT_EQ(ui.errors.size(), 1);
        EXPECT_EQ(ui.errors[0], "Está a ser instalada uma actualização do programa.\r"
                                "Inicie o programa de novo quando o actualizador terminar.");
    }
    EXPECT_EQ(ReadFile(SandboxProgramDir() + "/libpeca.so"), QByteArray("new"));
    updater.Release();
    QDir(staging).removeRecursively();
    Installation::Reload();
}

// An update whose journal cannot be read (a full disk while it was written, a cut file) never
// leaves a program that cannot start: its files are kept aside, and the user is told to run the
// updater again.
TEST(AppStartup, AnUpdateWhoseJournalCannotBeReadIsKeptAsideAndTheProgramStarts)
{
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=true\r\n");
    WriteInstallation(SandboxProgramDir());
    const QString staging = SandboxProgramDir() + "/" + kPackageStagingFolder;
    for (const QByteArray &journal : {QByteArray(), kInstallJournalHeader + "\n0\t1\tlibpe"}) {
        WriteFile(SandboxProgramDir() + "/libpeca.so", "new");
        WriteFile(staging + "/o0", "old");
        WriteFile(staging + "/" + kInstallJournalName, journal);
        Scripted ui;
        AppStartup startup(ui.services());
        EXPECT_EQ(startup.Run(), 0);
        EXPECT_EQ(ui.loginsShown, 1);
        ASSERT_EQ(ui.errors.size(), 1);
        EXPECT_TRUE(ui.errors[0].startsWith("Uma actualização do programa foi interrompida e não foi possível desfazê-la: "
                                            "os seus ficheiros ficaram em " + SandboxProgramDir() + "/.pelvane-interrupted-"))
            << ui.errors[0].toStdString();
        EXPECT_TRUE(ui.errors[0].endsWith(".\rExecute o actualizador pelvane de novo para terminar a actualização."));
        // Nothing guessed: the files stay as the cut update left them.
        EXPECT_EQ(ReadFile(SandboxProgramDir() + "/libpeca.so"), QByteArray("new"));
        EXPECT_FALSE(QFileInfo::exists(staging));
        const QStringList aside = QDir(SandboxProgramDir()).entryList({".pelvane-interrupted-*"}, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(ReadFile(SandboxProgramDir() + "/" + aside[0] + "/o0"), QByteArray("old"));
        QDir(SandboxProgramDir() + "/" + aside[0]).removeRecursively();
    }
    Installation::Reload();
}

// The child: the program ended by exit() from inside its event loop, as the windowing system's
// library does when the display goes away, with the control database open.
TEST(AppStartupChild, DISABLED_EndsFromInsideTheLogin)
{
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=true\r\n");
    WriteInstallation(SandboxProgramDir());
    Scripted ui;
    StartupServices services = ui.services();
    services.runLogin = [](TEControl &control) {
        control.Login("admin", "inicial9");
        std::exit(7);
    };
    AppStartup(std::move(services)).Run();
    std::exit(3);
}

TEST(AppStartup, AProgramEndedFromInsideItsEventLoopClosesItsDatabasesCleanly)
{
    // What an exit() from inside leaves on the stack is never freed: no leak check in the child.
    auto child = tolmar::test::StartChildTest("AppStartupChild.DISABLED_EndsFromInsideTheLogin",
                                              {{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
    ASSERT_TRUE(child->waitForFinished(60000));
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child->exitCode(), 7);
}

TEST(AppStartup, NoLoginEndsTheProgramCleanly)
{
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=true\r\n");
    WriteInstallation(SandboxProgramDir());
    for (const char *password : {"", "errada"}) {
        Scripted ui;
        ui.user = *password ? "admin" : "";
        ui.password = password;
        AppStartup startup(ui.services());
        EXPECT_EQ(startup.Run(), 0) << password;
        EXPECT_EQ(ui.loginsShown, 1);
        const QStringList lines = LogMessages();
        ExpectInOrder(lines.mid(lines.lastIndexOf("STARTING...")),
                      {"Displaying loginform...", "No login, exiting...", "END: Application loop."});
        EXPECT_FALSE(lines.mid(lines.lastIndexOf("STARTING...")).contains("Application.initialize: OK"));
    }
    Installation::Reload();
}

// What killed restores and backups left is dealt with when the program starts, before the login.
TEST(AppStartup, LeftOversOfKilledRestoresAndBackupsGoAtTheStart)
{
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=true\r\n");
    WriteInstallation(SandboxProgramDir());
    const QString data = SandboxProgramDir() + "/tolmardata/";
    WriteFile(data + ".restore-abc123/empresa.db", "restored, never moved in");
    WriteFile(data + ".replaced-abc123/empresa.db", "put aside, never removed");
    const QString part = WriteFile(SandboxDir() + "/media/pen/ALFA.201305021407.tolmar.zip.part", "half");
    WriteFile(TKTAppData::SpecialFolder(false, false) + "/Brenquista/TOLMAR/Pending/killed", part.toUtf8());
    Scripted ui;
    AppStartup startup(ui.services());
    EXPECT_EQ(startup.Run(), 0);
    EXPECT_EQ(QDir(data).entryList({".*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(QFile::exists(part));
    Installation::Reload();
}

TEST(AppStartup, AControlDatabaseThatCannotBeCreatedEndsTheProgramWithTheError)
{
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=true\r\n");
    WriteInstallation(SandboxProgramDir(), false);
    Scripted ui;
    AppStartup startup(ui.services());
    EXPECT_EQ(startup.Run(), AppStartup::kExitUnhandledError);
    EXPECT_EQ(ui.loginsShown, 0);
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].contains("installation.ini")) << ui.errors[0].toStdString();
    const QStringList lines = LogMessages();
    ExpectInOrder(lines, {"Splash form showing: OK", "--- EXCEPTION ---", "END: Application loop."});
    EXPECT_FALSE(lines.contains("Displaying loginform..."));
    Installation::Reload();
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

// A new user without tolmar.ini answers Yes and chooses a folder: the start goes on to the login
// on a control database created there.
TEST(AppStartup, YesAndAChosenFolderGoOnToTheLogin)
{
    WriteInstallation(SandboxProgramDir());
    Scripted ui;
    ui.answer = true;
    StartupServices services = ui.services();
    const QString chosen = SandboxDir() + "/meus-dados";
    services.chooseDataFolder = [&chosen](const QString &) { return chosen; };
    AppStartup startup(services);
    EXPECT_EQ(startup.Run(), 0); // the login was cancelled
    EXPECT_EQ(ui.asked, 1);
    EXPECT_EQ(ui.loginsShown, 1);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('|').toStdString();
    EXPECT_TRUE(QFile::exists(chosen + "/econtrol.db"));
    EXPECT_TRUE(LogMessages().contains("Datadir is:" + chosen));
    Installation::Reload();
}

TEST(AppStartup, YesWithoutAChosenFolderSaysWhyItEnds)
{
    Scripted ui;
    ui.answer = true;
    StartupServices services = ui.services();
    services.chooseDataFolder = [](const QString &) { return QString(); };
    AppStartup startup(services);
    EXPECT_EQ(startup.Run(), AppStartup::kExitNoDataFolder);
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors.first().startsWith("Não foi escolhida a pasta da base de dados.")) << ui.errors.first().toStdString();
}

// Whatever the desktop's language, dialogs show dates and amounts the Portuguese way.
TEST(AppStartup, WidgetsShowDatesAndDecimalsInPortuguese)
{
    const QLocale before;
    Scripted ui;
    AppStartup startup(ui.services());
    EXPECT_EQ(startup.Run(), AppStartup::kExitNoDataFolder);
    QDateEdit date(QDate(2026, 12, 18));
    date.setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    EXPECT_TRUE(date.text().contains("dezembro")) << date.text().toStdString();
    QDoubleSpinBox amount;
    amount.setDecimals(2);
    amount.setMaximum(1000);
    amount.setValue(409.55);
    EXPECT_EQ(amount.text(), "409,55");
    QLocale::setDefault(before);
}

TEST(AppStartup, TheNoDataFolderQuestionHasPortugueseButtons)
{
    QStringList buttons;
    QString question;
    StartupServices services = Scripted().services();
    services.askYesCancel = [&](const QString &text) {
        question = text;
        // The very box the interactive start-up shows, built at the moment it would be shown.
        const auto box = YesCancelWarningBox(text);
        for (const QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::Cancel})
            buttons << box->button(b)->text().remove(QLatin1Char('&'));
        return false;
    };
    AppStartup startup(services);
    EXPECT_EQ(startup.Run(), AppStartup::kExitNoDataFolder);
    EXPECT_EQ(question, QStringLiteral("Não está definida a localização da base de dados.\rDeseja definir agora?"));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Sim"), QStringLiteral("Cancelar")}));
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

    // Starts the program and waits until its log holds the text; then stops it. Answers the log.
    QString RunUntilLogged(const QString &exe, const QString &logPath, const QString &text, int timeoutMs = 60000)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(exe, {});
        QElapsedTimer waited;
        waited.start();
        QString log;
        while (waited.elapsed() < timeoutMs) {
            log = QString::fromUtf8(ReadFile(logPath));
            if (log.contains(text) || process.waitForFinished(100))
                break;
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
        return QString::fromUtf8(ReadFile(logPath));
    }
};

TEST_F(TolmarExecutable, StartsInPocketModeAndWaitsAtTheLogin)
{
    const QString exe = Install();
    const QString folder = QFileInfo(exe).absolutePath();
    WriteFile(folder + "/tolmar.ini", "pocketmode=true\r\n");
    WriteFile(folder + "/installation.ini", "PasswordIterations=10\r\nInitialAdminPassword=Inicial9\r\n");

    // The login dialog cannot be answered from here: the program is stopped once it waits there.
    const QString log = RunUntilLogged(exe, folder + "/logs/tolmar.vlog", "Displaying loginform...");
    EXPECT_TRUE(log.contains("STARTING...")) << log.toStdString();
    EXPECT_TRUE(log.contains("Datadir is:" + folder + "/tolmardata"));
    EXPECT_TRUE(log.contains("Application: " + exe));
    EXPECT_TRUE(log.contains("] init, folder=" + folder + "/tolmardata/ OK"));
    EXPECT_TRUE(log.contains("Displaying loginform..."));
    EXPECT_FALSE(log.contains("Inicial9"));
    EXPECT_TRUE(QFile::exists(folder + "/tolmardata/econtrol.db"));
    EXPECT_EQ(ReadFile(folder + "/tolmardata/dbver.ini"), QByteArray("dbver=6\r\n"));
}

namespace {

// A program folder in pocket mode whose data folder holds one company; answers its code.
QString PocketProgramWithCompany()
{
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=true\r\n");
    WriteInstallation(SandboxProgramDir());
    return tolmar::test::CopyTemplateCompany(SandboxProgramDir() + "/tolmardata", "Loja Teste", "COMERCIAL", "LOJA",
                                             "501234567");
}

// The administrator logs in with the installation's first password.
Scripted AdminLogin()
{
    Scripted ui;
    ui.user = "admin";
    ui.password = "inicial9";
    return ui;
}

// What the event loop found in the main window before closing it.
struct MainWindowSeen
{
    QString hostedHome; // the caption of the home page when it is the hosted module
    QString title;
};

// The event loop of a run that reaches the main window: it looks, then closes the window. The
// window's errors are collected and no update check is sent.
void VisitMainWindow(StartupServices &s, Scripted &ui, MainWindowSeen &seen)
{
    s.runEventLoop = [&seen] {
        TMainForm *form = TMainForm::Instance();
        if (!form)
            return 1;
        if (auto *home = qobject_cast<THomForm *>(form->HostedModule()))
            seen.hostedHome = home->Caption();
        seen.title = form->windowTitle();
        form->close();
        return 0;
    };
    s.mainForm.errorDialog = [&ui](const std::exception &e) { ui.errors << QString::fromUtf8(e.what()); };
    s.mainForm.startUpdateCheck = [](QObject *, const std::function<void(const QString &)> &, const QString &) {};
}

} // namespace

TEST(AppStartup, AChosenCompanyRunsTheMainWindowAndEndsWhenItCloses)
{
    const QString code = PocketProgramWithCompany();
    Scripted ui = AdminLogin();
    StartupServices s = ui.services();
    s.runStartForm = [&](TEControl &control) {
        GlobalsState &g = Globals();
        g.Company = control.OpenCompany(code, false);
        g.CompanyConfig = &g.Company->Config();
        g.CompanyCode = code;
    };
    MainWindowSeen seen;
    VisitMainWindow(s, ui, seen);
    {
        AppStartup startup(s);
        EXPECT_EQ(startup.Run(), 0);
    }
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('|').toStdString();
    EXPECT_EQ(seen.hostedHome, "Início");
    EXPECT_EQ(seen.title, "Loja Teste");
    // Everything the run made is gone.
    EXPECT_EQ(TMainForm::Instance(), nullptr);
    EXPECT_EQ(ModuleHost(), nullptr);
    EXPECT_EQ(TC::Instance(), nullptr);
    EXPECT_EQ(Globals().MainData, nullptr);
    EXPECT_EQ(Globals().Company, nullptr);
    EXPECT_FALSE(Globals().MainWindowExists);

    ExpectInOrder(LogMessages(), {
                                     "_mainform Unit initializing",
                                     "Displaying loginform...",
                                     "Application.initialize: OK",
                                     "  Mainform created: OK",
                                     "  KTCore created: OK",
                                     "  Glyphs 2.0 created: OK",
                                     "  config.per: OK",
                                     "Empresa \"Loja Teste\"",
                                     "  TGR created: OK",
                                     "  Creating main datamodule:...",
                                     "  Creating FAC datamodule: OK",
                                     "  Application.Run:...",
                                     "Mainform.Formshow:...",
                                     "Opening company (" + code + "): OK",
                                     "Opening DFFO: OK",
                                     "Mainform.Formshow: OK",
                                     "--- END OF APPLICATION MAIN LOOP ---",
                                     "END: Application loop.",
                                 });
    Installation::Reload();
}

// The path a new user walks: log in, enter a company in the start form, reach the main window.
TEST(AppStartup, EnteringACompanyInTheStartFormOpensTheMainWindow)
{
    const QString code = PocketProgramWithCompany();
    WriteFile(SandboxProgramDir() + "/dontbackup.ini", ""); // no backup reminder in between
    Scripted ui = AdminLogin();
    StartupServices s = ui.services();
    int formsShown = 0;
    s.runStartForm = [&](TEControl &control) {
        TStartForm form(control);
        form.SetUpdateCheckStarter([](QObject *, const TKTUpdateCallback &callback) { callback("UNKNOWN"); });
        QTimer::singleShot(0, &form, [&form, &code, &formsShown] {
            ++formsShown;
            // Start-up registered the user, password and company windows.
            for (QPushButton *button : {form.Button7(), form.Button8(), form.Button9()})
                EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
            const QList<QTreeWidgetItem *> rows = form.LV()->findItems(code, Qt::MatchExactly, 0);
            ASSERT_EQ(rows.size(), 1);
            form.LV()->setCurrentItem(rows.first());
            QTest::mouseClick(form.Button1(), Qt::LeftButton);
        });
        form.exec();
    };
    MainWindowSeen seen;
    VisitMainWindow(s, ui, seen);
    {
        AppStartup startup(s);
        EXPECT_EQ(startup.Run(), 0);
    }
    EXPECT_EQ(formsShown, 1);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('|').toStdString();
    EXPECT_EQ(seen.hostedHome, "Início");
    // The company entered is remembered for the next start.
    TKTConfig program(QStringLiteral("TOLMAR"));
    program.Load();
    EXPECT_EQ(program.ReadString(QStringLiteral("geral\\lastempr")), code);
    ExpectInOrder(LogMessages(), {"Displaying loginform...", "Opening company (" + code + "): OK",
                                  "Mainform.Formshow: OK", "--- END OF APPLICATION MAIN LOOP ---"});
    Installation::Reload();
}
