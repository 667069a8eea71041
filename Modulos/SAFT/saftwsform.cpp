/*
 * Drives the dialog that sends one transport document through SaftWsSender and shows what came
 * back. The constructor builds the controls, enters the Default stage and fills the Java list; the
 * document and the stored settings are read when the window first shows. Send passes the typed
 * values to the sender, whose onSending callback switches to the Send stage, and the outcome then
 * selects Ok or Error. m_stage governs which tabs and buttons can be used, while m_running marks a
 * Java run in progress and blocks closing. Leaving the window goes through done, which stores the
 * settings.
 */
#include "saftwsform.h"

#include "empresa.h"
#include "ktconfig.h"
#include "ktdates.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "ktwin7.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "saftwssecret.h"
#include "saftwssender.h"
#include "saftxmlhighlighter.h"
#include "sqltable.h"
#include "td.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tolmar {

namespace {

const QString kUserKey = QStringLiteral("ws\\un");
const QString kPasswordKey = QStringLiteral("ws\\pw");
const QString kJavaKey = QStringLiteral("ws\\jvm");

QPlainTextEdit *ReadOnlyView(QWidget *parent, bool xml)
{
    auto *view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    if (xml) {
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
        new SaftXmlHighlighter(view->document());
    }
    return view;
}

// The texts keep the program's "\r" line breaks; the views break at "\n".
QString Shown(const QString &text)
{
    // Replaces one for one: "a\rb" shows as two lines, while a "\r\n" pair would give two breaks.
    QString out = text;
    return out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

TSAFTWSForm::TSAFTWSForm(TD &td, qint64 document, QWidget *parent, const JavaSearch &search)
    : QDialog(parent)
    , m_td(td)
    , m_document(document)
    , m_sender(std::make_unique<SaftWsSender>(td, document, [this](const QString &line) { Log(line); }))
{
    // The controls must exist first, because ShowStage and DetectJava below write to them without
    // checking for null.
    BuildControls();
    SetVistaFonts(this);
    // Called back from inside m_sender->Send. Storing the request here, and not just after Send
    // returns, leaves it available on its tab when the run later throws. Clearing the other two
    // views keeps their tabs hidden if there is nothing new to show.
    m_sender->onSending = [this](const QString &requestText) {
        ShowStage(SaftWsStage::Send);
        m_output->clear();
        m_response->clear();
        m_request->setPlainText(requestText);
    };
    ShowStage(SaftWsStage::Default);
    DetectJava(search);
}

// Defined here because the header merely forward-declares SaftWsSender, and unique_ptr needs the
// complete type to delete it.
TSAFTWSForm::~TSAFTWSForm() = default;

void TSAFTWSForm::BuildControls()
{
    setWindowTitle(QStringLiteral("Comunicação de Documento de Transporte"));
    auto *layout = new QVBoxLayout(this);
    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = m_label1->font();
    bold.setBold(true);
    m_label1->setFont(bold);
    layout->addWidget(m_label1);

    m_pages = new QTabWidget(this);
    layout->addWidget(m_pages, 1);

    m_paramsPage = new QWidget(m_pages);
    auto *form = new QFormLayout(m_paramsPage);
    m_username = new QLineEdit(m_paramsPage);
    m_username->setObjectName(QStringLiteral("xUsername"));
    form->addRow(QStringLiteral("Nome de Utilizador (ex: 999999999/1)"), m_username);
    m_password = new QLineEdit(m_paramsPage);
    m_password->setObjectName(QStringLiteral("xPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Palavra Passe"), m_password);
    m_remember = new QCheckBox(QStringLiteral("Guardar palavra-passe"), m_paramsPage);
    m_remember->setObjectName(QStringLiteral("xRemember"));
    form->addRow(QString(), m_remember);
    auto *javaRow = new QHBoxLayout;
    m_java = new QComboBox(m_paramsPage);
    m_java->setObjectName(QStringLiteral("xJAVA"));
    // Not editable, so the choice is limited to the folders DetectJava lists; currentText is empty
    // when it found none.
    m_java->setEditable(false);
    m_java->setMinimumContentsLength(30);
    javaRow->addWidget(m_java, 1);
    m_testButton = new QPushButton(QStringLiteral("Testar"), m_paramsPage);
    m_testButton->setObjectName(QStringLiteral("testJava"));
    javaRow->addWidget(m_testButton);
    form->addRow(QStringLiteral("Localização do JAVA"), javaRow);
    // Sends to the authority's test server; kept for the developers, never shown.
    m_testMode = new QCheckBox(QStringLiteral("Enviar para servidor de testes"), m_paramsPage);
    m_testMode->setObjectName(QStringLiteral("xTestMode"));
    m_testMode->setVisible(false);
    auto *bottom = new QHBoxLayout;
    m_clock = new QLabel(m_paramsPage);
    m_clock->setObjectName(QStringLiteral("clock"));
    bottom->addWidget(m_clock, 1);
    m_send2 = new QPushButton(QStringLiteral("Enviar"), m_paramsPage);
    m_send2->setObjectName(QStringLiteral("send2"));
    bottom->addWidget(m_send2);
    form->addRow(bottom);
    m_pages->addTab(m_paramsPage, QStringLiteral("Parâmetros"));

    m_sendingPage = new QWidget(m_pages);
    auto *sending = new QVBoxLayout(m_sendingPage);
    auto *sendingText = new QLabel(QStringLiteral("A enviar..."), m_sendingPage);
    QFont large = sendingText->font();
    large.setPointSizeF(large.pointSizeF() * 2.5);
    large.setBold(true);
    sendingText->setFont(large);
    sendingText->setAlignment(Qt::AlignCenter);
    sending->addWidget(sendingText);
    m_pages->addTab(m_sendingPage, QStringLiteral("A enviar..."));

    m_resultPage = new QWidget(m_pages);
    auto *result = new QVBoxLayout(m_resultPage);
    m_banner = new QLabel(m_resultPage);
    m_banner->setObjectName(QStringLiteral("banner"));
    m_banner->setAlignment(Qt::AlignCenter);
    // Without this the label would not paint the palette's Window colour, which ShowStage sets to
    // green or dark red.
    m_banner->setAutoFillBackground(true);
    QFont bannerFont = m_banner->font();
    bannerFont.setPointSizeF(bannerFont.pointSizeF() * 2);
    bannerFont.setBold(true);
    m_banner->setFont(bannerFont);
    result->addWidget(m_banner);
    m_result = new QLabel(m_resultPage);
    m_result->setObjectName(QStringLiteral("resultText"));
    m_result->setWordWrap(true);
    m_result->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result->addWidget(m_result, 1);
    m_pages->addTab(m_resultPage, QStringLiteral("Resultado"));

    m_output = ReadOnlyView(m_pages, false);
    m_pages->addTab(m_output, QStringLiteral("Detalhes do Erro"));
    m_request = ReadOnlyView(m_pages, true);
    m_pages->addTab(m_request, QStringLiteral("Pedido XML"));
    m_response = ReadOnlyView(m_pages, true);
    m_pages->addTab(m_response, QStringLiteral("Resposta XML"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_send = new QPushButton(QStringLiteral("Enviar"), this);
    m_send->setObjectName(QStringLiteral("send"));
    // Enter in the window triggers this button.
    m_send->setDefault(true);
    buttons->addWidget(m_send);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &TSAFTWSForm::RefreshClock);
    m_clockTimer->start();
    // The timer first fires after a second; this call keeps the clock from being blank until then.
    RefreshClock();

    // Send and TestJava throw on failure, and an exception must not escape from a Qt slot, so the
    // handlers go through RunGuarded.
    connect(m_send, &QPushButton::clicked, this, [this] { RunGuarded([this] { Send(); }); });
    connect(m_send2, &QPushButton::clicked, this, [this] { RunGuarded([this] { Send(); }); });
    connect(m_testButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { TestJava(); }); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 460);
}

void TSAFTWSForm::ShowForDocument(TD &td, qint64 document, QWidget *parent)
{
    // The type is checked before the posted state, so a draft of another type raises the error
    // too, while a draft GT or GR returns silently.
    const std::unique_ptr<TSqlTable> doc = td.OpenDocument(document);
    if (!TD::IsTransportDoc(doc->FieldByName(QStringLiteral("Tipo"))->AsString()))
        throw Exception(QStringLiteral("O documento actual não é um documento de transporte"));
    if (!doc->FieldByName(QStringLiteral("Lancado"))->AsBoolean())
        return;
    // The form lives on the stack: exec blocks until it closes, so td has to stay valid just for
    // this call.
    TSAFTWSForm form(td, document, parent ? parent : QApplication::activeWindow());
    form.SetMode(QStringLiteral("MOG"));
    form.exec();
}

void TSAFTWSForm::SetMode(const QString &mode)
{
    // Any other mode is stored but leaves the caption set by BuildControls.
    m_mode = mode;
    if (mode == QLatin1String("MOG"))
        setWindowTitle(QStringLiteral("Comunicação de Documento de Transporte via WebService"));
}

void TSAFTWSForm::Log(const QString &line) const
{
    LogObject(this, line);
}

void TSAFTWSForm::RefreshClock()
{
    m_clock->setText(DateTimeText(QDateTime::currentDateTime()));
}

void TSAFTWSForm::DetectJava(const JavaSearch &search)
{
    m_java->clear();
    m_java->addItems(DetectJavaFolders(search, [this](const QString &line) { Log(line); }));
    // The saved folder is selected when it is still among those detected; otherwise the first one
    // is used. With "/usr/lib/jvm/a" and "/opt/java/b" listed and "/opt/java/b" saved, index 1 is
    // chosen; if b has been removed, index 0 is.
    const QString chosen = m_td.CompanyConfig().ReadString(kJavaKey);
    const int index = chosen.isEmpty() ? -1 : m_java->findText(chosen);
    if (index >= 0)
        m_java->setCurrentIndex(index);
    else if (m_java->currentIndex() < 0 && m_java->count() > 0)
        m_java->setCurrentIndex(0);
}

void TSAFTWSForm::LoadSettings()
{
    // Set before anything is read, so a load that fails is not repeated by the next showEvent, and
    // an explicit call before showing is not repeated either, which would overwrite typed values.
    m_loaded = true;
    const std::unique_ptr<TSqlTable> doc = m_td.OpenDocument(m_document);
    const auto field = [&doc](const char *name) { return doc->FieldByName(QLatin1String(name)); };
    m_label1->setText(field("Tipo")->AsString() + QLatin1Char(' ') + field("Numero")->AsString() + QLatin1Char(' ')
                      + field("SUFIXO")->AsString() + QLatin1Char(' ') + FormatShortDate(field("Data")->AsDate()));
    const TKTConfig &settings = m_td.CompanyConfig();
    m_username->setText(settings.ReadString(kUserKey));
    m_password->setText(SaftWsSecret().Unprotect(settings.ReadString(kPasswordKey)));
    // There is no stored flag for the box: it is ticked exactly when a password came back from the
    // settings.
    m_remember->setChecked(!m_password->text().isEmpty());
}

void TSAFTWSForm::SaveSettings()
{
    TKTConfig &settings = m_td.CompanyConfig();
    settings.WriteString(kUserKey, m_username->text());
    // With the box unticked an empty text is written, which also erases a password saved earlier.
    settings.WriteString(kPasswordKey, m_remember->isChecked() ? SaftWsSecret().Protect(m_password->text()) : QString());
    settings.WriteString(kJavaKey, m_java->currentText());
    m_td.SaveCompanyConfig();
}

void TSAFTWSForm::showEvent(QShowEvent *event)
{
    // A window can be hidden and shown again; the later shows must keep what the user has typed.
    if (!m_loaded)
        LoadSettings();
    QDialog::showEvent(event);
}

void TSAFTWSForm::closeEvent(QCloseEvent *event)
{
    // Java is still working on the document: its answer must be read.
    if (m_running) {
        event->ignore();
        return;
    }
    // The base class turns the close into reject, which ends in done, so the title-bar button
    // saves the settings as Cancelar does.
    QDialog::closeEvent(event);
}

void TSAFTWSForm::done(int result)
{
    // Escape and Cancelar reach this method without a closeEvent, so the running check is needed
    // here as well.
    if (m_running)
        return;
    // A failed save is reported, but the window still closes; letting the exception out would
    // carry it through Qt's own code and keep the window open.
    try {
        SaveSettings();
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    }
    QDialog::done(result);
}

void TSAFTWSForm::SetPageVisible(QWidget *page, bool visible)
{
    m_pages->setTabVisible(m_pages->indexOf(page), visible);
}

void TSAFTWSForm::ShowStage(SaftWsStage stage)
{
    // m_stage is updated first, since Send and TestJava decide by it what may still be done.
    m_stage = stage;
    const bool result = stage == SaftWsStage::Error || stage == SaftWsStage::Ok;
    // The result tab is made visible and current before the others are hidden, so the tab widget
    // does not have to pick another current tab by itself.
    SetPageVisible(m_resultPage, result);
    if (result)
        m_pages->setCurrentWidget(m_resultPage);
    SetPageVisible(m_paramsPage, stage == SaftWsStage::Default);
    SetPageVisible(m_sendingPage, stage == SaftWsStage::Send);
    // The text tabs appear at a result stage and when they hold text, so callers must fill the
    // views before calling ShowStage.
    for (QPlainTextEdit *view : {m_output, m_request, m_response})
        SetPageVisible(view, result && !view->toPlainText().isEmpty());
    m_send->setEnabled(stage == SaftWsStage::Default);
    m_cancel->setEnabled(stage != SaftWsStage::Send);
    m_cancel->setText(stage == SaftWsStage::Ok ? QStringLiteral("Sair") : QStringLiteral("Cancelar"));
    if (result) {
        const bool ok = stage == SaftWsStage::Ok;
        m_banner->setText(ok ? QStringLiteral("OK") : QStringLiteral("ERRO"));
        QPalette palette = m_banner->palette();
        palette.setColor(QPalette::Window, ok ? QColor(Qt::green) : QColor(128, 0, 0));
        palette.setColor(QPalette::WindowText, ok ? QColor(Qt::black) : QColor(Qt::white));
        m_banner->setPalette(palette);
        Beep();
    }
    // The stage shows at once, even while Java runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSAFTWSForm::SetResultText(const QString &text)
{
    // The text is kept with its "\r" breaks for ResultText; the label alone gets the converted
    // copy, with an empty line on top.
    m_resultText = text;
    m_result->setText(QLatin1Char('\n') + Shown(text));
}

void TSAFTWSForm::Send()
{
    // A window that reached a result is closed and opened again before another send.
    if (m_stage != SaftWsStage::Default)
        return;
    m_sender->testMode = m_testMode->isChecked();
    // Set before the call because window messages are handled while Java runs, and a close request
    // could arrive then.
    m_running = true;
    SaftWsOutcome outcome;
    try {
        outcome = m_sender->Send(m_username->text(), m_password->text(), m_java->currentText());
    } catch (...) {
        m_running = false;
        // If the failure came before onSending, the stage is still Default: the parameters stay on
        // screen and the user can correct them and send again.
        if (m_stage == SaftWsStage::Send) {
            // Shown as the result so that the window can be closed; the handler tells the user.
            try {
                // Rethrown inside the handler to recover the exception as a std::exception and
                // read its message.
                throw;
            } catch (const std::exception &e) {
                SetResultText(ExceptionMessage(e));
                ShowStage(SaftWsStage::Error);
            }
        }
        // The inner handler has ended, so this rethrows the original exception to the caller.
        throw;
    }
    // Cleared before the result is shown, so that the window can be closed from then on.
    m_running = false;
    // The three views are filled before ShowStage, which tests them for text to decide on their
    // tabs.
    m_output->setPlainText(outcome.outputLines.join(QLatin1Char('\n')));
    m_request->setPlainText(outcome.requestText);
    m_response->setPlainText(outcome.responseText);
    SetResultText(outcome.resultText);
    ShowStage(outcome.stage);
}

void TSAFTWSForm::TestJava()
{
    // Override cursors stack, so this call must be matched by one restoreOverrideCursor; the
    // restore lambda does it on both the normal and the failing path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_running = true;
    // Disabling the page and the button stops a second run from being started while the first one
    // still handles window messages.
    m_paramsPage->setEnabled(false);
    m_send->setEnabled(false);
    const auto restore = [this] {
        m_running = false;
        m_paramsPage->setEnabled(true);
        m_send->setEnabled(m_stage == SaftWsStage::Default);
        QApplication::restoreOverrideCursor();
    };
    try {
        m_sender->TestJava(m_java->currentText());
    } catch (...) {
        restore();
        throw;
    }
    // Restored before the message, which would otherwise appear with the wait cursor and a
    // disabled page behind it.
    restore();
    ShowMessage(QStringLiteral("A instalação JAVA está a funcionar correctamente."));
}

} // namespace tolmar
