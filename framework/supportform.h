#pragma once

#include "ktconfig.h"
#include "supportticket.h"

#include <QByteArray>
#include <QString>
#include <QWizard>

#include <exception>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QWizardPage;

namespace tolmar {

// The wizard a user asks the maker for technical support with: the request and contact data, a
// picture of the desktop, the diagnostic tabs, then sending it or saving it to a file. The contact
// data and the number of requests are kept in the per-user store "Support".
class TKTSupportForm : public QWizard
{
    Q_OBJECT
public:
    enum PageId { StartPage, ScreenshotPage, OtherInfoPage, EndPage };

    // The failure (or none) is copied: it need not outlive the wizard.
    explicit TKTSupportForm(const std::exception *e, QWidget *parent = nullptr);
    ~TKTSupportForm() override;

    void AddInfoTab(const QString &name, const QString &text);

    // What the pages hold now, as it would be sent.
    SupportRequest Request() const;
    // The ticket built by the last Finish ("" before).
    const QString &TicketFileName() const { return m_ticketFileName; }

    QLineEdit *edSubject() const { return m_subject; }
    QPlainTextEdit *memoMessage() const { return m_message; }
    QLineEdit *edName() const { return m_name; }
    QLineEdit *edCompany() const { return m_company; }
    QLineEdit *edEmail() const { return m_email; }
    QLineEdit *edPhone() const { return m_phone; }
    QButtonGroup *rgPriority() const { return m_priority; }
    QButtonGroup *rgSeverity() const { return m_severity; }
    QButtonGroup *rgReproducibility() const { return m_reproducibility; }
    QCheckBox *cbSendScreenshot() const { return m_sendScreenshot; }
    QTabWidget *InfoTabs() const { return m_tabs; }
    QRadioButton *rbSendInternet() const { return m_sendInternet; }
    QRadioButton *rbSaveFile() const { return m_saveFile; }

    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWizardPage *CreateStartPage();
    QWizardPage *CreateScreenshotPage();
    QWizardPage *CreateOtherInfoPage();
    QWizardPage *CreateEndPage();
    void TakeScreenshot();
    void ApplyFailure();
    bool ValidateStart();
    bool Finish();
    void SaveStore();

    std::optional<SupportFailure> m_failure;
    QString m_details;
    TKTConfig m_store{QStringLiteral("Support")};
    QByteArray m_screenshot;
    QString m_ticketFileName;
    bool m_shown = false;

    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_company = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_phone = nullptr;
    QButtonGroup *m_priority = nullptr;
    QButtonGroup *m_severity = nullptr;
    QButtonGroup *m_reproducibility = nullptr;
    QLabel *m_picture = nullptr;
    QCheckBox *m_sendScreenshot = nullptr;
    QTabWidget *m_tabs = nullptr;
    QRadioButton *m_sendInternet = nullptr;
    QRadioButton *m_saveFile = nullptr;
};

// Shows the wizard modally for the failure (or none), with a tab "Extra Msg" holding the extra text
// when one is given.
void KTShowSupportRequest(const std::exception *e, const QString &extraText = QString());

// Makes the error dialog's "Send technical support request" open the wizard.
void RegisterSupportWizard();

} // namespace tolmar
