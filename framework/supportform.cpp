/*
 * Runs a four-page wizard that collects a support request, writes it as a ticket file and then
 * uploads it or saves a copy. The constructor builds the pages first, because the widget pointers
 * they set are filled right after with defaults, stored contact data, the desktop picture and the
 * diagnostic tabs. A failure given to the wizard is copied at once but reaches the fields only at
 * the first show. Finishing goes from accept() to Finish(), which takes one snapshot through
 * Request() and works from that alone. Closing in any way passes through done(), which stores the
 * contact data.
 */
#include "supportform.h"

#include "errordialog.h"
#include "gettext.h"
#include "ktapplication.h"
#include "ktappdata.h"
#include "ktdialogs.h"
#include "ktlog2.h"
#include "ktstrings.h"
#include "ktwait.h"
#include "ktwin7.h"
#include "prompter.h"
#include "screengrab.h"
#include "waitcursor.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWizardPage>

#include <functional>

namespace tolmar {

namespace {

// A page whose "Next" asks first. Like every entry point of the wizard, a failure goes to the
// application's handler, never into Qt's event dispatch.
class CheckedPage : public QWizardPage
{
public:
    explicit CheckedPage(std::function<bool()> check) : m_check(std::move(check)) {}

    // The wizard moves on only when this returns true, so a check that returns false keeps the
    // user on the page with the input intact.
    bool validatePage() override { return DeliverGuarded(m_check); }

private:
    std::function<bool()> m_check;
};

// A radio group over a code list, the names in proper case and each button's id its code.
QGroupBox *CodeGroup(const QString &title, const QString &list, QButtonGroup *&group, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(1);
    // The group belongs to the box and dies with its buttons. `group` is a reference to the form's
    // own pointer, which is set here and stays null until the start page is built.
    group = new QButtonGroup(box);
    for (const SupportCode &item : ParseSupportCodes(list)) {
        auto *button = new QRadioButton(ProperCase(item.name), box);
        // With the code as id, Request() can take checkedId() as the code itself, with no table to
        // map a position back.
        group->addButton(button, item.code);
        layout->addWidget(button);
    }
    layout->addStretch();
    return box;
}

// A code without a button leaves the choice as it was. If nothing was ever chosen, checkedId()
// gives -1 and the request carries that.
void Select(QButtonGroup *group, int code)
{
    if (QAbstractButton *button = group->button(code))
        button->setChecked(true);
}

// A wait panel closed however the upload ends.
class WaitPanel
{
public:
    explicit WaitPanel(const QString &title) : m_id(KTWaitStart(title, 0, false)) {}
    ~WaitPanel() { KTWaitStop(m_id); }
    // A copy would stop the same panel a second time from its own destructor.
    WaitPanel(const WaitPanel &) = delete;
    WaitPanel &operator=(const WaitPanel &) = delete;
    void Update(const QString &message) const
    {
        KTWaitUpdate(m_id, message, 0);
        // The steps before the transfer run without an event loop, so the panel repaints only if
        // events are handled here. User input stays out, or a second click could start another
        // Finish inside this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    int m_id;
};

// Keys of the per-user store, read in the constructor and written by SaveStore(). Renaming one
// makes the value saved under the old key unreachable.
const QString kName = QStringLiteral("data\\name");
const QString kCompany = QStringLiteral("data\\company");
const QString kEmail = QStringLiteral("data\\email");
const QString kPhone = QStringLiteral("data\\phone");
const QString kRequests = QStringLiteral("counters\\requests");

} // namespace

TKTSupportForm::TKTSupportForm(const std::exception *e, QWidget *parent)
    : QWizard(parent)
    , m_failure(SupportFailure::Of(e))
{
    setObjectName(QStringLiteral("KTSupportForm"));
    setWindowTitle(QStringLiteral("Technical Support Request"));
    setOption(QWizard::NoBackButtonOnStartPage);
    setPage(StartPage, CreateStartPage());
    setPage(ScreenshotPage, CreateScreenshotPage());
    setPage(OtherInfoPage, CreateOtherInfoPage());
    setPage(EndPage, CreateEndPage());
    resize(620, 560);

    // These two need the finished pages, and they run before contact data and diagnostic tabs are
    // filled in, so the user's own texts are not there yet to be translated.
    SetVistaFonts(this);
    GettextTranslateForm(this);

    // The defaults for no failure apply first, even when there is one. ApplyFailure() later
    // replaces priority and severity, while reproducibility keeps the choice made here.
    const SupportDefaults defaults = SupportDefaultsFor(std::nullopt);
    Select(m_priority, defaults.priority);
    Select(m_severity, defaults.severity);
    Select(m_reproducibility, defaults.reproducibility);
    m_details = defaults.details;

    m_store.Load();
    m_name->setText(m_store.ReadString(kName));
    m_company->setText(m_store.ReadString(kCompany));
    m_email->setText(m_store.ReadString(kEmail));
    m_phone->setText(m_store.ReadString(kPhone));

    // The picture is taken while the wizard is still hidden, so it shows the desktop the user had
    // trouble with and not this window.
    TakeScreenshot();

    for (const SupportInfoTab &tab : SupportInfoTabs(AppInfo()))
        AddInfoTab(tab.name, tab.text);
}

TKTSupportForm::~TKTSupportForm() = default;

// Builds the page and sets the member pointers for its inputs. The parentless page gets its owner
// when the constructor hands it to setPage().
QWizardPage *TKTSupportForm::CreateStartPage()
{
    auto *page = new CheckedPage([this] { return ValidateStart(); });
    page->setObjectName(QStringLiteral("tsStart"));
    page->setTitle(QStringLiteral("Start"));
    m_subject = new QLineEdit(page);
    m_subject->setObjectName(QStringLiteral("edSubject"));
    m_message = new QPlainTextEdit(page);
    m_message->setObjectName(QStringLiteral("memoMessage"));
    m_name = new QLineEdit(page);
    m_name->setObjectName(QStringLiteral("edName"));
    m_company = new QLineEdit(page);
    m_company->setObjectName(QStringLiteral("edCompany"));
    m_email = new QLineEdit(page);
    m_email->setObjectName(QStringLiteral("edEmail"));
    m_phone = new QLineEdit(page);
    m_phone->setObjectName(QStringLiteral("edPhone"));

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Subject"), m_subject);
    fields->addRow(QStringLiteral("Message"), m_message);
    auto *contact = new QGridLayout;
    contact->addWidget(new QLabel(QStringLiteral("Name"), page), 0, 0);
    contact->addWidget(m_name, 0, 1);
    contact->addWidget(new QLabel(QStringLiteral("Company"), page), 0, 2);
    contact->addWidget(m_company, 0, 3);
    contact->addWidget(new QLabel(QStringLiteral("email"), page), 1, 0);
    contact->addWidget(m_email, 1, 1);
    contact->addWidget(new QLabel(QStringLiteral("Phone"), page), 1, 2);
    contact->addWidget(m_phone, 1, 3);
    auto *groups = new QHBoxLayout;
    groups->addWidget(CodeGroup(QStringLiteral("Priority"), kSupportPriorities, m_priority, page));
    groups->addWidget(CodeGroup(QStringLiteral("Severity"), kSupportSeverities, m_severity, page));
    groups->addWidget(CodeGroup(QStringLiteral("Reproducibility"), kSupportReproducibilities, m_reproducibility, page));

    auto *layout = new QVBoxLayout(page);
    // The stretch of 1 gives the spare height to subject and message, while the contact grid and
    // code groups keep their natural size.
    layout->addLayout(fields, 1);
    layout->addLayout(contact);
    layout->addLayout(groups);
    return page;
}

QWizardPage *TKTSupportForm::CreateScreenshotPage()
{
    auto *page = new QWizardPage;
    page->setObjectName(QStringLiteral("tsScreenshot"));
    page->setTitle(QStringLiteral("Screenshot"));
    auto *scroll = new QScrollArea(page);
    m_picture = new QLabel(scroll);
    m_picture->setObjectName(QStringLiteral("imgScreenshot"));
    m_picture->setAlignment(Qt::AlignCenter);
    scroll->setWidget(m_picture);
    // The label grows to the visible area, which centres a small picture, and a larger one
    // scrolls.
    scroll->setWidgetResizable(true);
    m_sendScreenshot = new QCheckBox(QStringLiteral("Send screenshot"), page);
    m_sendScreenshot->setObjectName(QStringLiteral("cbSendScreenshot"));
    m_sendScreenshot->setChecked(true);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_sendScreenshot);
    return page;
}

// The tab widget starts empty and gets its content through AddInfoTab(): the diagnostic tabs in
// the constructor, then any extra text, then the failure.
QWizardPage *TKTSupportForm::CreateOtherInfoPage()
{
    auto *page = new QWizardPage;
    page->setObjectName(QStringLiteral("tsOtherInfo"));
    page->setTitle(QStringLiteral("Other info"));
    m_tabs = new QTabWidget(page);
    m_tabs->setObjectName(QStringLiteral("pcInfo"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_tabs);
    return page;
}

QWizardPage *TKTSupportForm::CreateEndPage()
{
    auto *page = new QWizardPage;
    page->setObjectName(QStringLiteral("tsEnd"));
    page->setTitle(QStringLiteral("End"));
    // Both radio buttons share the page as parent, so Qt keeps them exclusive without a group, and
    // Finish() needs to test only this one.
    m_sendInternet = new QRadioButton(QStringLiteral("Send via internet"), page);
    m_sendInternet->setObjectName(QStringLiteral("rbSendInternet"));
    m_sendInternet->setChecked(true);
    m_saveFile = new QRadioButton(QStringLiteral("Save to file"), page);
    m_saveFile->setObjectName(QStringLiteral("rbSaveFile"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_sendInternet);
    layout->addWidget(m_saveFile);
    layout->addStretch();
    return page;
}

// Encodes the desktop straight into m_screenshot and previews the unencoded image, so the user
// does not see the loss that quality 40 causes. A failure costs only the picture: the wizard stays
// usable without it.
void TKTSupportForm::TakeScreenshot()
{
    try {
        const QImage desktop = GrabDesktop();
        QBuffer buffer(&m_screenshot);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(40);
        writer.setOptimizedWrite(false);
        if (!writer.write(desktop))
            throw EScreenGrab(writer.errorString());
        m_picture->setPixmap(QPixmap::fromImage(desktop));
    } catch (const std::exception &e) {
        // A write that broke off may have left part of a JPEG in the buffer. Emptying it and
        // clearing the check box both keep the picture out of the ticket.
        m_screenshot.clear();
        page(ScreenshotPage)->setEnabled(false);
        m_sendScreenshot->setChecked(false);
        ShowMessage(QStringLiteral("Can't take screenshot:\n") + ExceptionClassName(e) + QLatin1Char(':')
                    + ExceptionMessage(e));
    }
}

// The tab's widget must stay a QPlainTextEdit, since Request() casts it without a check. Object
// names count from 1: the first tab is "memoInfo1".
void TKTSupportForm::AddInfoTab(const QString &name, const QString &text)
{
    auto *editor = new QPlainTextEdit(m_tabs);
    editor->setObjectName(QStringLiteral("memoInfo%1").arg(m_tabs->count() + 1));
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    editor->setFont(font);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->setPlainText(text);
    m_tabs->addTab(editor, name);
}

void TKTSupportForm::showEvent(QShowEvent *event)
{
    QWizard::showEvent(event);
    // Qt sends a show event again when a hidden window returns. Filling in the failure twice would
    // overwrite what the user typed and add a second "Error info" tab.
    if (m_shown)
        return;
    m_shown = true;
    DeliverGuarded([this] {
        ApplyFailure();
        return true;
    });
}

// Replaces subject, message, priority and severity with values made from the failure. Its tab
// comes last, after an "Extra Msg" tab, which is added before the wizard is shown.
void TKTSupportForm::ApplyFailure()
{
    if (!m_failure)
        return;
    const SupportDefaults defaults = SupportDefaultsFor(m_failure);
    m_details = defaults.details;
    m_message->setPlainText(defaults.message);
    m_subject->setText(defaults.subject);
    Select(m_priority, defaults.priority);
    Select(m_severity, defaults.severity);
    AddInfoTab(QStringLiteral("Error info"), m_details);
}

bool TKTSupportForm::ValidateStart()
{
    // The check returns an untranslated sentence, or an empty string when the fields pass, so
    // translation happens here. Company and phone are not checked.
    const QString problem = CheckSupportStart(m_subject->text(), m_name->text(), m_email->text());
    if (problem.isEmpty())
        return true;
    ShowMessage(GettextString(problem));
    return false;
}

SupportRequest TKTSupportForm::Request() const
{
    SupportRequest request;
    request.subject = m_subject->text();
    request.message = m_message->toPlainText();
    request.name = m_name->text();
    request.company = m_company->text();
    request.email = m_email->text();
    request.phone = m_phone->text();
    request.priority = m_priority->checkedId();
    request.severity = m_severity->checkedId();
    request.reproducibility = m_reproducibility->checkedId();
    request.details = m_details;
    // The text is read back from the editors, so whatever the user cut or changed in a tab is what
    // goes out.
    for (int i = 0; i < m_tabs->count(); ++i) {
        const auto *editor = static_cast<const QPlainTextEdit *>(m_tabs->widget(i));
        request.tabs.append({m_tabs->tabText(i), editor->toPlainText()});
    }
    request.sendScreenshot = m_sendScreenshot->isChecked();
    // The bytes are passed on even when the box is unchecked. WriteSupportTicket() attaches them
    // only if sendScreenshot is set too.
    request.screenshotJpeg = m_screenshot;
    return request;
}

// Returns true when the wizard may close. False keeps it open with its content, after a failed
// ticket, a cancelled file dialog or a "no" to the closing question, so the user can send or save
// again.
bool TKTSupportForm::Finish()
{
    const SupportRequest request = Request();
    {
        const WaitCursor hourglass;
        // The name is chosen once, so a later attempt from the same wizard replaces this file and
        // does not leave another beside it.
        if (m_ticketFileName.isEmpty())
            m_ticketFileName = DefaultSupportTicketPath(QDateTime::currentDateTime());
        try {
            WriteSupportTicket(request, m_ticketFileName);
        } catch (const std::exception &e) {
            ShowError(QStringLiteral("An error ocurred while creating the support ticket request file:\n")
                      + ExceptionClassName(e) + QLatin1Char('\n') + ExceptionMessage(e));
            return false;
        }
    }

    if (m_sendInternet->isChecked()) {
        {
            // The inner block takes the panel down before the question appears. If the upload
            // raises, the destructor still closes it and the exception travels to the guard in
            // accept(), leaving the wizard open. The upload writes its own ticket from the same
            // request and does not read m_ticketFileName.
            const WaitPanel panel(GettextString(QStringLiteral("Sending via Internet")));
            UploadSupportRequest(request, [&panel](const QString &status) { panel.Update(GettextString(status)); });
        }
        return AskYesNo(QStringLiteral("Your support request was sent via internet. Do you want to close this window?"));
    }

    const QString path = KTSaveFileDialog(QStringLiteral("Save to file"), QStringLiteral("*.mht"),
                                          QStringLiteral("Internet Explorer MHTML file|*.mht"), false,
                                          QFileInfo(m_ticketFileName).fileName());
    if (path.isEmpty())
        return false;
    // The ticket is written anew at the chosen path, not copied. A failure here leaves through
    // accept()'s guard too.
    WriteSupportTicket(request, path);
    return AskYesNo(QStringLiteral("The file was saved in \"") + path + QStringLiteral("\".\nDo you want to exit?"));
}

void TKTSupportForm::accept()
{
    DeliverGuarded([this] {
        if (Finish())
            QWizard::accept();
        return true;
    });
}

// QDialog ends both accept and reject here, so contact data is kept after a cancel as well. The
// base call stands outside the guard, so a store that cannot be saved does not stop the window
// from closing.
void TKTSupportForm::done(int result)
{
    DeliverGuarded([this] {
        SaveStore();
        return true;
    });
    QWizard::done(result);
}

void TKTSupportForm::SaveStore()
{
    // The count goes up from the value loaded at construction, so a stored 4 becomes 5. Nothing
    // reaches the disk before Save().
    m_store.WriteInteger(kRequests, m_store.ReadInteger(kRequests) + 1);
    m_store.WriteString(kName, m_name->text());
    m_store.WriteString(kCompany, m_company->text());
    m_store.WriteString(kEmail, m_email->text());
    m_store.WriteString(kPhone, m_phone->text());
    m_store.Save();
}

void KTShowSupportRequest(const std::exception *e, const QString &extraText)
{
    // The form lives on the stack and exec() blocks until it closes, so it is destroyed on return.
    TKTSupportForm form(e, QApplication::activeWindow());
    if (!extraText.isEmpty())
        form.AddInfoTab(QStringLiteral("Extra Msg"), extraText);
    form.exec();
}

void RegisterSupportWizard()
{
    // The lambda is needed because a default argument is not part of a function's type, and the
    // opener is called with the failure alone.
    SetSupportWizardOpener([](const std::exception *e) { KTShowSupportRequest(e); });
}

} // namespace tolmar
