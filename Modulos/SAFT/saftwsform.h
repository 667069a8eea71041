#pragma once

#include "saftwsjava.h"
#include "saftwsresponse.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace tolmar {

class TD;
class SaftWsSender;

// "Comunicação de Documento de Transporte via WebService": sends a posted GR or GT to the
// authority through the outside Java program and stores the code it answers with. The window is a
// view over SaftWsSender; it cannot be closed while Java runs.
class TSAFTWSForm : public QDialog
{
    Q_OBJECT
public:
    // Detects the Java installations of `search` on creation.
    // The window of the document with this key.
    TSAFTWSForm(TD &td, qint64 document, QWidget *parent = nullptr,
                const JavaSearch &search = JavaSearch::FromEnvironment());
    ~TSAFTWSForm() override;

    // The editor's "WebService" on the document it shows: raises "O documento actual não é um
    // documento de transporte" for another type; opens the window for a posted document, nothing
    // for a draft.
    static void ShowForDocument(TD &td, qint64 document, QWidget *parent = nullptr);

    // "MOG" gives the caption.
    void SetMode(const QString &mode);
    // Fills the window from the document and the company settings (done when it first shows).
    void LoadSettings();
    // Writes ws\un, ws\pw (protected, or empty when not to be remembered) and ws\jvm.
    void SaveSettings();

    void Send();
    void TestJava();
    void ShowStage(SaftWsStage stage);
    void SetResultText(const QString &text);
    SaftWsStage Stage() const { return m_stage; }
    const QString &ResultText() const { return m_resultText; }
    bool JavaRunning() const { return m_running; }
    SaftWsSender &Sender() { return *m_sender; }

    void done(int result) override;

    // The controls, for the tests.
    QLabel *Label1() const { return m_label1; }
    QLineEdit *XUsername() const { return m_username; }
    QLineEdit *XPassword() const { return m_password; }
    QCheckBox *XRemember() const { return m_remember; }
    QCheckBox *XTestMode() const { return m_testMode; }
    QComboBox *XJava() const { return m_java; }
    QTabWidget *Pages() const { return m_pages; }
    QPushButton *SendButton() const { return m_send; }
    QPushButton *CancelButton() const { return m_cancel; }
    QPlainTextEdit *OutputView() const { return m_output; }
    QPlainTextEdit *RequestView() const { return m_request; }
    QPlainTextEdit *ResponseView() const { return m_response; }
    QLabel *Banner() const { return m_banner; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls();
    void DetectJava(const JavaSearch &search);
    void Log(const QString &line) const;
    void RefreshClock();
    void SetPageVisible(QWidget *page, bool visible);

    TD &m_td;
    qint64 m_document;
    std::unique_ptr<SaftWsSender> m_sender;
    QString m_mode;
    SaftWsStage m_stage = SaftWsStage::Default;
    QString m_resultText;
    bool m_running = false;
    bool m_loaded = false;

    QLabel *m_label1 = nullptr;
    QTabWidget *m_pages = nullptr;
    QWidget *m_paramsPage = nullptr;
    QWidget *m_sendingPage = nullptr;
    QWidget *m_resultPage = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_remember = nullptr;
    QCheckBox *m_testMode = nullptr;
    QComboBox *m_java = nullptr;
    QPushButton *m_testButton = nullptr;
    QPushButton *m_send2 = nullptr;
    QLabel *m_clock = nullptr;
    QTimer *m_clockTimer = nullptr;
    QLabel *m_banner = nullptr;
    QLabel *m_result = nullptr;
    QPlainTextEdit *m_output = nullptr;
    QPlainTextEdit *m_request = nullptr;
    QPlainTextEdit *m_response = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace tolmar
