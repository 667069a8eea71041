#pragma once

#include "mainformlogic.h"
#include "modulehost.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

namespace tolmar {

class CompanySession;
class TKTToolbarPainter;

// What the main window asks of its surroundings; tests replace them.
struct MainFormServices
{
    // The splash window's status line (processes pending events) and its release; empty when no
    // splash is shown.
    std::function<void(const QString &)> splashStatus;
    std::function<void()> freeSplash;
    // An input box; false when cancelled.
    std::function<bool(const QString &title, const QString &prompt, QString &text)> inputBox;
    // The error dialog of an error no one handled.
    std::function<void(const std::exception &)> errorDialog;
    // Starts one update check whose answer reaches the callback on the user-interface thread.
    std::function<void(QObject *context, const std::function<void(const QString &)> &callback, const QString &userText)>
        startUpdateCheck;
    // The support-request wizard without an error (the F8 key anywhere in the program).
    std::function<void()> supportRequest;

    static MainFormServices Desktop();
};

// Registers the main window's commands ("ENT", "HOM", "PRO", "FAC", "CLA") and record editors
// ("ENT", "FAC") with the command core; they reach the main window that exists when they run.
void RegisterMainFormHandlers();

// The program's one main window: the company's module pages one at a time under the title, the
// actions, menus and toolbar that open modules and dialogs. Its first show opens the company and
// finishes the start; while it exists it is the module host and the handler of every error that
// reaches the event loop. Entries whose window, page or command is not in the program yet are
// shown disabled.
class TMainForm : public QMainWindow, public IModuleHost
{
    Q_OBJECT
public:
    explicit TMainForm(MainFormServices services = MainFormServices::Desktop(), QWidget *parent = nullptr);
    ~TMainForm() override;

    static TMainForm *Instance();

    // IModuleHost
    void ShowModule(QWidget *module) override;
    void SetTitleText(const QString &text) override;

    // The steps that finish the start, run once (from the first show). A failing step goes to the
    // error handler and the steps after it do not run; when the company could not be opened the
    // window closes, which ends the program.
    void FormShow();
    bool FirstShowDone() const { return m_firstShowDone; }

    void CommandHandler(const QString &link);
    void EditHandler(const QString &link);
    void UpdateResult(const QString &answer);
    void RecalcFac();
    // The exception sink: log, error report, error dialog; the program goes on.
    void HandleException(const std::exception &e);

    // The entries' enabling after registrations changed (also done at the first show).
    void RefreshAvailability();
    // Hides and disables what a user who does not see values must not reach.
    void ApplyRestrictions();

    // Lets go of the module pages and then of the company, the first of the program's exit.
    void CloseModulesAndCompany();

    QAction *Action(const QString &name) const;
    QWidget *HostedModule() const { return m_hosted; }
    QWidget *Page(const QString &command) const { return m_pages.value(command); }
    CompanySession *Session() const { return m_session.get(); }
    QLabel *TitleLabel() const { return m_titleLabel; }
    QLabel *StatusPanel(int index) const;
    QTimer *wuTimer() const { return m_wuTimer; }

signals:
    // The window was closed: the program ends.
    void Closed();

protected:
    bool event(QEvent *event) override;
    // F8 anywhere in the program, modal windows included, opens the support-request wizard.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildCentre();
    void BuildStatusBar();
    QAction *MakeProxy(QAction *shared, const QString &objectName, const QString &caption);
    // Opens or links as the entry says; false when the entry runs code of its own.
    bool RunEffect(Effect effect, const QString &target);
    void RunAction(const QString &name);
    void RunMenuItem(const QString &objectName);
    void Guarded(const std::function<void()> &fn);
    void GoLink(const QString &link);
    void HostPage(const QString &command);
    void RunFirstShowSteps();
    void SplashStatus(const QString &text);
    void FreeSplash();
    void StartUpdateCheck();
    void AcertarRelogio();
    void AplicarHotfix();
    void GerarPDFs();
    void xIntegClick();
    bool SeesValues() const;

    MainFormServices m_services;
    QMap<QString, QAction *> m_actions;      // shared actions and menu entries, by object name
    QMap<QString, QMenu *> m_menus;
    QMap<QString, QPointer<QWidget>> m_pages; // module pages by command, made once
    QPointer<QWidget> m_hosted;
    std::unique_ptr<CompanySession> m_session;
    QToolBar *m_toolBar = nullptr;
    QLabel *m_datePanel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QWidget *m_xPanel = nullptr;
    QLabel *m_statusPanels[3] = {};
    QTimer *m_wuTimer = nullptr;
    TKTToolbarPainter *m_painter = nullptr;
    bool m_firstShowDone = false;
    bool m_inSupportRequest = false;
    bool m_splashFreed = false;
};

} // namespace tolmar
