#pragma once

#include "mainform.h"
#include "prompter.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QMessageBox;
class QObject;
class QTranslator;

namespace tolmar {

class TEControl;
class TSplashForm;
class WaitPanelProgress;

// The warning box with the buttons Yes and Cancel that the start-up asks its questions in.
std::unique_ptr<QMessageBox> YesCancelWarningBox(const QString &text);

// What the start-up needs from the user; tests replace it with scripted answers.
struct StartupServices
{
    // A warning with the buttons Yes and Cancel; true for Yes.
    std::function<bool(const QString &)> askYesCancel;
    // The folder a new user chooses for the data, starting at the proposed one; empty: cancelled.
    std::function<QString(const QString &proposed)> chooseDataFolder;
    // The box that shows an error no step handled, before the program ends.
    std::function<void(const QString &)> showError;
    // Runs the login dialog on the control database; a successful login leaves its CurrentUser set.
    std::function<void(TEControl &)> runLogin;
    // The start form: a company entered leaves Globals().Company, CompanyConfig and CompanyCode set.
    // Empty: no company is chosen and the program ends.
    std::function<void(TEControl &)> runStartForm;
    // The event loop while the main window lives; answers its exit code.
    std::function<int()> runEventLoop;
    // What the main window asks of the desktop (the splash is the start-up's own).
    MainFormServices mainForm;
    // The outside system's login the control database asks when qor.ini names a server; empty:
    // the Qor service's own (the program's), so a test of the start-up runs what the program runs.
    std::function<QString(const QString &user, const QString &lowerPassword)> outsideLogin;
    // The boxes and beep the company logic uses, registered for the program's whole run.
    Prompter ui;

    static StartupServices Interactive();
};

// The main program from its first log line to its end, as named stages in a fixed order: later
// steps use what earlier ones created. Exit always runs the whole exit sequence.
class AppStartup
{
public:
    static constexpr int kExitNoDataFolder = 1;
    static constexpr int kExitUnhandledError = 2;
    // An update cut short was undone and this process is not the program now installed.
    static constexpr int kExitRestartAfterUpdate = 3;

    explicit AppStartup(StartupServices services = StartupServices::Interactive());
    ~AppStartup();

    // Runs every stage and the exit sequence; answers the process exit code.
    int Run();

    QString DataFolder() const { return m_dataFolder; }

private:
    void InitUnits();
    int Body();
    void Finalize();

    void InstallQtTranslators();
    void PrepareAppFolders();
    bool FinishInterruptedUpdate();
    bool ReadDataFolder();
    void SetIdentity();
    void SetLanguage();
    void SetShortDate();
    void ShowSplash();
    int RunApplication();
    int RunMainWindow();
    void SplashStatus(const QString &text);
    void FreeSplash();

    StartupServices m_services;
    QString m_dataFolder;
    QString m_mainLanguage;
    std::unique_ptr<WaitPanelProgress> m_progress;
    std::vector<std::unique_ptr<QTranslator>> m_qtTranslators;
    std::unique_ptr<TSplashForm> m_splash;
    // Windows and data modules owned by the application: destroyed last-created-first, after
    // logging has ended.
    std::vector<std::unique_ptr<QObject>> m_appObjects;
    TMainForm *m_mainForm = nullptr; // the first of m_appObjects, once created
};

} // namespace tolmar
