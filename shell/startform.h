#pragma once

#include "startformlogic.h"
#include "updatecheck.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QWidget;

namespace tolmar {

class TEControl;

// The window after the login: the installed companies, entering one, and the administration
// reached from there. It runs the first update check; a company can be entered only once the
// check answered. Accepted with a company entered (the globals Company, CompanyConfig and
// CompanyCode set); rejected otherwise, and the program ends.
class TStartForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kHeight = 375;
    static constexpr int kHeightWithUpdate = 436;
    static constexpr int kBlinkMs = 250;

    // Starts the update check with the form as its context.
    using UpdateCheckStarter = std::function<void(QObject *context, const TKTUpdateCallback &callback)>;

    explicit TStartForm(TEControl &control, QWidget *parent = nullptr);
    ~TStartForm() override;

    // Replaces the update check before the form is shown (tests answer it themselves).
    void SetUpdateCheckStarter(UpdateCheckStarter starter) { m_startUpdateCheck = std::move(starter); }

    void FillCompanies();
    void EnterCompany();
    void UpdateResult(const QString &answer);
    void NewCompanyPrompt();
    // The selected company's code, remembered as the last one; empty when none is selected.
    QString SelectedCode(bool showMessage);

    bool Answered() const { return m_answered; }
    int FrameClicks() const { return m_clicks.Clicks(); }

    QLabel *Label1() const { return m_label1; }
    QGroupBox *GroupBox1() const { return m_groupBox1; }
    QTreeWidget *LV() const { return m_lv; }
    QPushButton *Button1() const { return m_button1; }
    QPushButton *Button2() const { return m_button2; }
    QPushButton *Button4() const { return m_button4; }
    QPushButton *Button6() const { return m_button6; }
    QPushButton *Button7() const { return m_button7; }
    QPushButton *Button8() const { return m_button8; }
    QPushButton *Button9() const { return m_button9; }
    QPushButton *Button11() const { return m_button11; }
    QWidget *Panel1() const { return m_panel1; }
    QTimer *Timer1() const { return m_timer1; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void BuildControls();
    void ApplyAccess();
    // Runs a handler of the form: an error is shown and the form stays open.
    void Guarded(const QString &place, const std::function<void()> &handler);
    // Opens an administration window; afterwards the list is read again when asked for.
    void OpenWindow(const QString &name, const QString &code);
    void Maintenance();
    void Backups();
    void EditCompany();
    void InstallUpdate();
    void Sair();
    void FrameClicked();
    void Blink();

    TEControl &m_control;
    UpdateCheckStarter m_startUpdateCheck;
    bool m_answered = false;
    bool m_shownOnce = false;
    NewCompanyClickCounter m_clicks;

    QLabel *m_label1 = nullptr;
    QGroupBox *m_groupBox1 = nullptr;
    QTreeWidget *m_lv = nullptr;
    QPushButton *m_button1 = nullptr;
    QPushButton *m_button2 = nullptr;
    QPushButton *m_button4 = nullptr;
    QPushButton *m_button6 = nullptr;
    QPushButton *m_button7 = nullptr;
    QPushButton *m_button8 = nullptr;
    QPushButton *m_button9 = nullptr;
    QPushButton *m_button11 = nullptr;
    QWidget *m_panel1 = nullptr;
    QTimer *m_timer1 = nullptr;
};

} // namespace tolmar
