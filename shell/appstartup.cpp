#include "appstartup.h"

#include "adminwindows.h"
#include "cabecalho.h"
#include "ccoform.h"
#include "companysession.h"
#include "companyswap.h"
#include "datafolder.h"
#include "econtrol.h"
#include "entform.h"
#include "entreportform.h"
#include "facform.h"
#include "faclist.h"
#include "entroleditform.h"
#include "ffoform.h"
#include "empresa.h"
#include "globals.h"
#include "ktappdata.h"
#include "ktdates.h"
#include "ktdblinkib.h"
#include "ktconfig.h"
#include "ktdialogs.h"
#include "ktcore.h"
#include "ktexception.h"
#include "ktflexclass.h"
#include "ktflexedit.h"
#include "ktglyphs.h"
#include "ktlang.h"
#include "ktlog2.h"
#include "ktwait.h"
#include "ktwin7.h"
#include "leftoverfiles.h"
#include "loginform.h"
#include "maintenancewindows.h"
#include "homeform.h"
#include "integbase.h"
#include "integerrors.h"
#include "integqor.h"
#include "installrecovery.h"
#include "integxnet.h"
#include "qorlogin.h"
#include "openers.h"
#include "oviewform.h"
#include "productwindows.h"
#include "profamform.h"
#include "programfolder.h"
#include "prompter.h"
#include "saftwindows.h"
#include "setupprogramform.h"
#include "splashform.h"
#include "startform.h"
#include "stkform.h"
#include "supportform.h"
#include "sprform.h"
#include "td.h"
#include "startdiag.h"
#include "statementwindows.h"
#include "tablewindows.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <sys/stat.h>

namespace tolmar {

std::unique_ptr<QMessageBox> YesCancelWarningBox(const QString &text)
{
    return std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("TOLMAR"), MessageBoxText(text),
                                         QMessageBox::Yes | QMessageBox::Cancel);
}

StartupServices StartupServices::Interactive()
{
    StartupServices s;
    s.askYesCancel = [](const QString &text) { return YesCancelWarningBox(text)->exec() == QMessageBox::Yes; };
    s.chooseDataFolder = [](const QString &proposed) {
        // The proposed folder may not exist yet: the dialog opens on its parent, named in the title.
        return QFileDialog::getExistingDirectory(
            nullptr, QStringLiteral("Escolha ou crie a pasta da base de dados (sugestão: ") + proposed + QLatin1Char(')'),
            QFileInfo::exists(proposed) ? proposed : QFileInfo(proposed).absolutePath());
    };
    s.showError = [](const QString &text) {
        QMessageBox::critical(nullptr, QStringLiteral("TOLMAR"), MessageBoxText(text));
    };
    s.ui = Prompter::Desktop();
    s.runLogin = [](TEControl &control) {
        TloginForm form(control);
        form.exec();
    };
    s.runStartForm = [](TEControl &control) {
        TStartForm form(control);
        form.exec();
    };
    s.runEventLoop = [] { return QApplication::exec(); };
    s.mainForm = MainFormServices::Desktop();
    return s;
}

AppStartup::AppStartup(StartupServices services)
    : m_services(std::move(services))
    , m_progress(std::make_unique<WaitPanelProgress>())
{
}

AppStartup::~AppStartup() = default;

int AppStartup::Run()
{
    InitUnits();
    int code = 0;
    try {
        code = Body();
    } catch (const std::exception &e) {
        // A failing start step ends the program; the exit sequence still runs.
        LogException(e, QStringLiteral("Program start"));
        FreeSplash();
        if (m_services.showError)
            m_services.showError(QString::fromUtf8(e.what()));
        code = kExitUnhandledError;
    }
    Finalize();
    return code;
}

void AppStartup::InitUnits()
{
    SetupLogPaths();
    InitAppInfo();
    StartupDiagnosticsBegin();
    InitKTDBLinkUnit();
    SetFontPolicy(DetectFontPolicy(ProgramFolder()));
    SetProgressService(m_progress.get());
    SetPrompter(m_services.ui);
    GlobalsInit();
    SetFileDialogFolderStore(Globals().ProgramConfig.get());
    // The pages before the main window's handlers, which offer only the commands that have one.
    Openers().RegisterPage(QStringLiteral("SPR"), [] {
        CompanySession *session = TMainForm::Instance() ? TMainForm::Instance()->Session() : nullptr;
        return MakeProductsPage(session ? &session->Stock() : nullptr);
    });
    Openers().RegisterPage(QStringLiteral("PROFAM"), [] { return MakeFamiliesPage(); });
    Openers().RegisterPage(QStringLiteral("STK"), [] {
        return MakeStockPage(TMainForm::Instance() ? TMainForm::Instance()->Session() : nullptr);
    });
    Openers().RegisterPage(QStringLiteral("FFO"), [] { return MakeSupplierDocumentsPage(); });
    RegisterProductEditors();
    Openers().RegisterPage(QStringLiteral("CCO"), [] {
        TMainForm *main = TMainForm::Instance();
        if (!main || !main->Session())
            return static_cast<QWidget *>(nullptr);
        QWidget *page = MakeAccountsPage(*main->Session());
        if (auto *accounts = qobject_cast<TCCOForm *>(page))
            accounts->SetStatementOpener(&OpenStatementFor);
        return page;
    });
    RegisterMainFormHandlers();
    RegisterStandardFlexClasses();
    RegisterSupportWizard();
    RegisterAdministrationWindows();
    RegisterMaintenanceWindows();
    Openers().RegisterPage(QStringLiteral("HOM"), [] { return new THomForm; });
    Openers().RegisterPage(QStringLiteral("oview"), [] { return new TOviewForm; });
    RegisterEntityClassHandler();
    Openers().RegisterPage(QStringLiteral("ENT"), [] { return MakeEntityPage(); });
    Openers().RegisterPage(QStringLiteral("FAC"), [] { return MakeDocumentsPage(); });
    Openers().RegisterOpener(QStringLiteral("TENTRolEditForm"), [] {
        TMainForm *main = TMainForm::Instance();
        RunEntityRoleEditor(main ? main->Session() : nullptr);
    });
    for (const QString &name : CompanyWindowNames())
        Openers().RegisterOpener(name, [name] {
            TMainForm *main = TMainForm::Instance();
            RunCompanyWindow(name, main ? main->Session() : nullptr, main);
        });
    RegisterSetupWindows();
    Openers().RegisterOpener(QStringLiteral("TFACList"), [] { RunFACList(QApplication::activeWindow()); });
    Openers().RegisterOpener(QStringLiteral("TEntReportForm"), [] { RunEntReportForm(QApplication::activeWindow()); });
    Openers().RegisterOpener(QStringLiteral("TCabecalhoForm"), [] {
        if (Globals().Company)
            ShowHeaderDesigner(*Globals().Company, QApplication::activeWindow());
    });
    RegisterSaftWindows();
    RegisterStatementWindows();
    SetIntegErrorsService(&TintegErrorsForm::ShowErrors);
    // The integrators a company's "integ\type" selects.
    TIntegBase::RegisterIntegrator(2, [](CompanySession &s) { return std::make_unique<TIntegQor>(s); });
    TIntegBase::RegisterIntegrator(3, [](CompanySession &s) { return std::make_unique<TIntegXnet>(s); });
}

int AppStartup::Body()
{
    SetLogTimestamps(true);
    SetKTDBLinkDefaultLogging(true);
    // Before the first question a new user can meet (no data folder yet): its buttons speak Portuguese.
    InstallQtTranslators();
    PrepareAppFolders();
    LogMain(QStringLiteral("STARTING..."));
    if (!FinishInterruptedUpdate())
        return kExitRestartAfterUpdate;
    if (!ReadDataFolder())
        return kExitNoDataFolder;
    SetIdentity();
    LogMain(QStringLiteral("--- NEW SESSION BEGIN ---"));
    SetLanguage();
    SetShortDate();
    ShowSplash();
    return RunApplication();
}

void AppStartup::PrepareAppFolders()
{
    TKTAppData::Init(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"), false);
}

bool AppStartup::FinishInterruptedUpdate()
{
    // An update cut short leaves the program's files half old, half new: they are put back before
    // anything of them runs on the data.
    const QString folder = ProgramFolder();
    if (!HasUnfinishedInstall(folder))
        return true;
    if (!InstallLock::IsFree(folder))
        throw Exception(QStringLiteral("Está a ser instalada uma actualização do programa.\r"
                                       "Inicie o programa de novo quando o actualizador terminar."));
    LogMain(QStringLiteral("unfinished update found in ") + folder + QStringLiteral(", rolling it back"));
    InstallRecoveryResult recovered;
    try {
        recovered = RecoverInterruptedInstall(folder);
    } catch (const Exception &e) {
        LogException(e, QStringLiteral("Rolling back the unfinished update"));
        throw Exception(QStringLiteral("A última actualização do programa não terminou e não foi possível desfazê-la (")
                        + e.message()
                        + QStringLiteral(").\rExecute o actualizador pelvane antes de voltar a utilizar o programa."));
    }
    if (recovered.what == InstallRecovery::SetAside) {
        // Its journal could not be read: nothing is guessed, the program runs as it is, and the
        // updater installs the update whole again.
        LogMain(QStringLiteral("unfinished update not rolled back: its journal is not readable; kept in ") + recovered.setAside);
        if (m_services.showError)
            m_services.showError(QStringLiteral("Uma actualização do programa foi interrompida e não foi possível desfazê-la: "
                                                "os seus ficheiros ficaram em ")
                                 + recovered.setAside
                                 + QStringLiteral(".\rExecute o actualizador pelvane de novo para terminar a actualização."));
        return true;
    }
    // When the roll-back took away the very file this process runs from, the program installed now
    // is another one: it is the one to start.
    struct stat running;
    struct stat installed;
    const bool same = ::stat("/proc/self/exe", &running) == 0
        && ::stat(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(), &installed) == 0
        && running.st_dev == installed.st_dev && running.st_ino == installed.st_ino;
    if (!same) {
        if (m_services.showError)
            m_services.showError(QStringLiteral("A última actualização do programa não terminou e foi desfeita.\r"
                                                "Inicie o programa de novo."));
        return false;
    }
    return true;
}

bool AppStartup::ReadDataFolder()
{
    DataFolderQuestions questions;
    questions.askYesCancel = m_services.askYesCancel;
    questions.chooseFolder = m_services.chooseDataFolder;
    questions.tell = m_services.showError;
    m_dataFolder = GetDataFolder(ProgramFolder(), questions);
    if (m_dataFolder.isEmpty())
        return false;
    LogMain(QStringLiteral("Datadir is:") + m_dataFolder);
    return true;
}

void AppStartup::SetIdentity()
{
    TKTAppInfo &info = AppInfo();
    info.appid = QStringLiteral("QX7");
    info.apprel.clear();
    info.ws1id = QStringLiteral("tolmar");
}

void AppStartup::SetLanguage()
{
    m_mainLanguage = QStringLiteral("PO");
    InitLocalisation(QStringLiteral("TOLMAR"), m_mainLanguage);
}

void AppStartup::InstallQtTranslators()
{
    // Qt's own dialogs and buttons speak the program's language: European Portuguese first, the
    // Brazilian catalogue for what the older European one lacks (the last installed is asked first).
    // Dates, calendars and decimal commas in the program's widgets follow Portugal, whatever the
    // desktop's language.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString &catalogue : {QStringLiteral("qtbase_pt_BR"), QStringLiteral("qt_pt_PT")}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(catalogue, folder)) {
            QCoreApplication::installTranslator(translator.get());
            m_qtTranslators.push_back(std::move(translator));
        }
    }
}

void AppStartup::SetShortDate()
{
    SetShortDateFormat(QStringLiteral("YYYY/MM/DD"));
}

void AppStartup::ShowSplash()
{
    m_splash = std::make_unique<TSplashForm>();
    m_splash->show();
    m_splash->repaint();
    LogMain(QStringLiteral("Splash form showing: OK"));
}

int AppStartup::RunApplication()
{
    GlobalsState &g = Globals();
    g.ControlDB = std::make_unique<TEControl>(m_dataFolder);
    g.ControlDB->OutsideLogin = m_services.outsideLogin ? m_services.outsideLogin : LoginViaQor;
    // A restore that a kill interrupted is finished before anyone chooses a company, and the
    // part files of killed backups go.
    const QStringList refused = RecoverInterruptedRestores(*g.ControlDB);
    LeftoverFile::RemoveAbandoned();
    // What was found in the data folder and not touched is the user's to look at.
    if (!refused.isEmpty())
        ShowMessage(refused.join(QStringLiteral("\r\r")));

    LogMain(QStringLiteral("Displaying loginform..."));
    if (m_services.runLogin)
        m_services.runLogin(*g.ControlDB);
    if (g.ControlDB->CurrentUser().isEmpty()) {
        LogMain(QStringLiteral("No login, exiting..."));
        FreeSplash();
        return 0;
    }

    SplashStatus(QStringLiteral(" "));
    if (m_services.runStartForm)
        m_services.runStartForm(*g.ControlDB);
    if (!g.Company) {
        FreeSplash();
        return 0;
    }
    g.LettersFolder = g.Company->Folder();
    return RunMainWindow();
}

// The windows and data modules the application owns, in the order of creation; they are destroyed
// in reverse at exit. The main data module, the invoicing module and the ledgers need the open
// company, so the main window creates them with the company session at its first show; its
// release is the first step of the exit.
int AppStartup::RunMainWindow()
{
    GlobalsState &g = Globals();
    SplashStatus(QStringLiteral("Iniciar aplicação"));
    LogMain(QStringLiteral("Application.initialize: OK"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("TOLMAR 2011"));

    SplashStatus(QStringLiteral("Testar sistema"));
    MainFormServices services = m_services.mainForm;
    services.splashStatus = [this](const QString &text) { SplashStatus(text); };
    services.freeSplash = [this] { FreeSplash(); };
    auto mainForm = std::make_unique<TMainForm>(std::move(services));
    m_mainForm = mainForm.get();
    m_appObjects.push_back(std::move(mainForm));
    m_appObjects.push_back(std::make_unique<TKTGlyphs>());
    LogMain(QStringLiteral("  Mainform created: OK"));
    m_appObjects.push_back(std::make_unique<TC>());
    LogMain(QStringLiteral("  KTCore created: OK"));
    m_appObjects.push_back(std::make_unique<TGlyphs>());
    LogMain(QStringLiteral("  Glyphs 2.0 created: OK"));
    LogMain(QStringLiteral("  config.per: OK"));

    g.CompanyName = g.Company->EmpresaStore().ReadString(QStringLiteral("nome"));
    LogMain(QStringLiteral("Empresa \"") + g.CompanyName + QLatin1Char('"'));

    SplashStatus(QStringLiteral("Iniciar recursos"));
    m_appObjects.push_back(std::make_unique<TGR>());
    LogMain(QStringLiteral("  TGR created: OK"));

    SplashStatus(QStringLiteral("Base de dados"));
    LogMain(QStringLiteral("  Creating main datamodule:..."));
    LogMain(QStringLiteral("  Creating main datamodule: OK"));
    LogMain(QStringLiteral("  Creating FAC datamodule:..."));
    LogMain(QStringLiteral("  Creating FAC datamodule: OK"));

    LogMain(QStringLiteral("  Application.Run:..."));
    QObject::connect(m_mainForm, &TMainForm::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    m_mainForm->showMaximized();
    const int code = m_services.runEventLoop ? m_services.runEventLoop() : 0;
    LogMain(QStringLiteral("--- END OF APPLICATION MAIN LOOP ---"));
    return code;
}

void AppStartup::SplashStatus(const QString &text)
{
    if (m_splash)
        m_splash->SetStatus(text);
}

void AppStartup::FreeSplash()
{
    m_splash.reset();
}

void AppStartup::Finalize()
{
    FreeSplash();
    // The open company outlives the data modules that work on it, which go after the logs end.
    std::unique_ptr<TEmpresa> company = std::move(Globals().Company);
    // The control database goes first, with the program-wide settings.
    SetFileDialogFolderStore(nullptr);
    GlobalsFinalize();
    SetPrompter(Prompter::Desktop());
    DoneLocalisation();
    DoneWaitPanels();
    SetProgressService(nullptr);
    ReportUnfreedFlexInstances();
    StartupDiagnosticsEnd();
    TKTAppData::Done();
    FinalizeKTDBLinkIBUnit();
    FinalizeKTDBLinkUnit();
    ShutdownLogs();
    // Module windows, then the company's data modules, then the rest, the last created first.
    if (m_mainForm)
        m_mainForm->CloseModulesAndCompany();
    while (!m_appObjects.empty())
        m_appObjects.pop_back();
    m_mainForm = nullptr;
    company.reset();
    for (const auto &translator : m_qtTranslators)
        QCoreApplication::removeTranslator(translator.get());
    m_qtTranslators.clear();
}

} // namespace tolmar
