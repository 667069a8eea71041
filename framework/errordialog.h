#pragma once

#include <QDialog>
#include <QString>

#include <exception>
#include <functional>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tolmar {

// The dialog a failure is shown in: the message on top, a details area below it that "Details"
// reveals, and the way to the technical support request.
class TKTErrorDialogForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 460;
    static constexpr int kCompactHeight = 144;
    static constexpr int kDetailsHeight = 270;

    // The exception must outlive the dialog (it is shown modally while the failure is handled).
    TKTErrorDialogForm(const std::exception &e, const QString &text, QWidget *parent = nullptr);

    bool DetailsShown() const { return m_detailsShown; }
    void ToggleDetails();

    QPlainTextEdit *Memo1() const { return m_memo1; }
    QPlainTextEdit *Memo2() const { return m_memo2; }
    QAction *acExit() const { return m_acExit; }
    QAction *acDetails() const { return m_acDetails; }
    QAction *acSupport() const { return m_acSupport; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OpenSupport();

    const std::exception &m_exception;
    QPlainTextEdit *m_memo1 = nullptr;
    QPlainTextEdit *m_memo2 = nullptr;
    QAction *m_acExit = nullptr;
    QAction *m_acDetails = nullptr;
    QAction *m_acSupport = nullptr;
    bool m_detailsShown = false;
};

// Memo1's text: the optional text and a line break before the message.
QString ErrorDialogMessage(const std::exception &e, const QString &text);

// The technical support request comes with its own window later; until a program registers how
// to open it, the dialog offers it disabled. An empty function unregisters it.
using SupportWizardOpener = std::function<void(const std::exception *e)>;
void SetSupportWizardOpener(SupportWizardOpener opener);
bool HasSupportWizardOpener();

// How KTShowErrorDialog shows a failure: by default TKTErrorDialogForm, modally. Tests and
// unattended work put their own; an empty function restores the default.
using ErrorDialogRunner = std::function<void(const std::exception &e, const QString &text)>;
void SetErrorDialogRunner(ErrorDialogRunner runner);
void RunErrorDialog(const std::exception &e, const QString &text);

} // namespace tolmar
