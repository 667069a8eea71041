/*
 * Drives the support request wizard through its own widgets and checks what it shows, stores,
 * saves and uploads. The fixture swaps the screen grabber, the prompts, the save dialog and the
 * application error handler for closures that record their arguments in lists, which the tests
 * then compare. A test sets m_answer and m_savePath before the click that leads to the question or
 * the dialog. Where a call blocks in a modal loop, a zero timer queued beforehand does the work
 * from inside that loop and closes the wizard. TearDown puts the replaced services back, because
 * the closures point into the fixture.
 */
#include "supportform.h"

#include "artifacts.h"
#include "errordialog.h"
#include "ktconfig.h"
#include "ktdialogs.h"
#include "ktexception.h"
#include "ktwait.h"
#include "localhttpserver.h"
#include "programfixture.h"
#include "prompter.h"
#include "sandbox.h"
#include "screengrab.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Subject, message and details are built from the exception's class name, so the tests need a
// class whose name they know.
TOLMAR_DECLARE_EXCEPTION(EDemoFailure, Exception)

// A desktop picture of the test's own, the prompter and file dialogs scripted.
class SupportForm : public ProgramFixture
{
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        AppInfo().version = QStringLiteral("1.2.3.4");
        // A fixed picture keeps the screenshot tests independent of the machine's display.
        SetScreenGrabber([] {
            QImage desktop(320, 200, QImage::Format_RGB32);
            desktop.fill(Qt::white);
            // The painter is a temporary that ends with this statement, so painting is finished
            // before the image is returned.
            QPainter(&desktop).fillRect(20, 20, 120, 60, Qt::darkBlue);
            return desktop;
        });
        Prompter p;
        p.message = [this](const QString &text) { m_messages << text; };
        // Warnings and errors share the closure for plain messages, so an unexpected one of any
        // kind makes the checks on m_messages fail.
        p.warning = p.message;
        p.error = p.message;
        p.askYesNo = [this](const QString &text) {
            m_questions << text;
            // Read when the question is asked, not when the prompter is installed, so a test can
            // change its answer between two clicks.
            return m_answer;
        };
        p.beep = [] {};
        SetPrompter(p);
        // An exception that reaches the application handler ends up here as text, so a test can
        // tell a reported failure from one shown as a message.
        SetApplicationErrorHandler([this](const std::exception &e) { m_handled << QString::fromUtf8(e.what()); });
        FileDialogServices dialogs;
        // Title, filter and suffix are joined with '|' so that one string comparison covers all
        // three; the last argument is ignored.
        dialogs.chooseSave = [this](const QString &title, const QString &filter, const QString &suffix, const QString &) {
            m_dialogs << (title + QLatin1Char('|') + filter + QLatin1Char('|') + suffix);
            return m_savePath;
        };
        SetFileDialogServices(dialogs);
    }

    void TearDown() override
    {
        // The prompter, dialog and error closures capture this, so they must be gone before the
        // fixture is destroyed.
        SetScreenGrabber({});
        SetPrompter(Prompter::Desktop());
        SetApplicationErrorHandler({});
        SetFileDialogServices(FileDialogServices::Desktop());
        // Undoes RegisterSupportWizard(), which one of the tests calls; otherwise the opener would
        // stay registered for the tests that follow.
        SetSupportWizardOpener({});
        ProgramFixture::TearDown();
    }

    // Fills the three fields the start page insists on. Without them next() does not leave that
    // page; company and phone are optional and stay as they are.
    static void FillStart(TKTSupportForm &form)
    {
        form.edSubject()->setText(QStringLiteral("Não imprime"));
        form.edName()->setText(QStringLiteral("Ana Sá"));
        form.edEmail()->setText(QStringLiteral("ana@exemplo.pt"));
    }

    static QStringList TabNames(const TKTSupportForm &form)
    {
        QStringList names;
        for (int i = 0; i < form.InfoTabs()->count(); ++i)
            names << form.InfoTabs()->tabText(i);
        return names;
    }

    static void ShowAndWait(TKTSupportForm &form)
    {
        form.show();
        // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not
        // the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    static void Finish(TKTSupportForm &form)
    {
        // Steps through the pages instead of jumping, so the page checks run. A page that refuses
        // next() would keep this loop going, so call FillStart() first.
        while (form.currentId() != TKTSupportForm::EndPage)
            form.next();
        QTest::mouseClick(form.button(QWizard::FinishButton), Qt::LeftButton);
    }

    QStringList m_messages;
    QStringList m_questions;
    QStringList m_handled;
    QStringList m_dialogs;
    // Reply to the yes/no questions; yes unless the test says otherwise.
    bool m_answer = true;
    QString m_savePath;
};

} // namespace

TEST_F(SupportForm, OpensWithTheDefaultsTheStoredContactAndTheScreenshot)
{
    // The contact has to be saved before the wizard is built, which is when it is expected to pick
    // it up. No company is stored, so that field must come up empty.
    TKTConfig stored(QStringLiteral("Support"));
    stored.WriteString(QStringLiteral("data\\name"), QStringLiteral("Ana Sá"));
    stored.WriteString(QStringLiteral("data\\email"), QStringLiteral("ana@exemplo.pt"));
    stored.WriteString(QStringLiteral("data\\phone"), QStringLiteral("210000000"));
    stored.Save();

    TKTSupportForm form(nullptr);
    ShowAndWait(form);
    EXPECT_EQ(form.edSubject()->text(), QString());
    EXPECT_EQ(form.memoMessage()->toPlainText(), QString());
    // The button ids in these groups are the request codes themselves, so checkedId() can be
    // compared with the numbers that go into the ticket.
    EXPECT_EQ(form.rgPriority()->checkedId(), 30);
    EXPECT_EQ(form.rgSeverity()->checkedId(), 50);
    EXPECT_EQ(form.rgReproducibility()->checkedId(), 100);
    EXPECT_EQ(form.rgReproducibility()->button(70)->text(), QStringLiteral("Have Not Tried"));
    EXPECT_EQ(form.edName()->text(), QStringLiteral("Ana Sá"));
    EXPECT_EQ(form.edCompany()->text(), QString());
    EXPECT_EQ(form.edEmail()->text(), QStringLiteral("ana@exemplo.pt"));
    EXPECT_EQ(form.edPhone()->text(), QStringLiteral("210000000"));
    EXPECT_TRUE(form.cbSendScreenshot()->isChecked());
    EXPECT_TRUE(form.page(TKTSupportForm::ScreenshotPage)->isEnabled());
    EXPECT_TRUE(form.Request().screenshotJpeg.startsWith("\xFF\xD8")); // a JPEG
    // Only the first four tabs are compared, because entries in AppInfo().buildFacts add further
    // tabs after the log.
    EXPECT_EQ(TabNames(form).mid(0, 4), (QStringList{"System", "Display", "Environment", "Log file (tail)"}));
    EXPECT_FALSE(TabNames(form).contains(QStringLiteral("Error info")));
    EXPECT_EQ(form.Request().details, QStringLiteral("(no exception details)"));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    form.grab().save(ArtifactPath(QStringLiteral("supportform-start.png")));
    form.reject();
}

TEST_F(SupportForm, OpenedForAFailureItFillsTheRequestFromIt)
{
    const EDemoFailure failure(QStringLiteral("Disco cheio"));
    QStringList tabs;
    QString subject;
    int priority = 0;
    int severity = 0;
    // The wizard as the error dialog opens it: modal, with an extra text.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TKTSupportForm *>(QApplication::activeModalWidget());
        // If no wizard is active the locals keep their empty and zero values, and the checks after
        // the call fail.
        if (!form)
            return;
        tabs = TabNames(*form);
        subject = form->edSubject()->text();
        priority = form->rgPriority()->checkedId();
        severity = form->rgSeverity()->checkedId();
        EXPECT_EQ(form->memoMessage()->toPlainText(), QStringLiteral("ERROR: Disco cheio (EDemoFailure)"));
        // Counts the class line instead of just looking for it, so details added twice would be
        // noticed.
        EXPECT_EQ(form->Request().details.count(QStringLiteral("Class: EDemoFailure")), 1);
        FillStart(*form);
        form->next();
        EXPECT_EQ(form->currentId(), TKTSupportForm::ScreenshotPage);
        form->grab().save(ArtifactPath(QStringLiteral("supportform-screenshot.png")));
        form->next();
        // The failure's own tab comes last, so this picks it for the picture.
        form->InfoTabs()->setCurrentIndex(form->InfoTabs()->count() - 1);
        form->grab().save(ArtifactPath(QStringLiteral("supportform-otherinfo.png")));
        // Ends the modal loop; without it KTShowSupportRequest() would go on waiting for a user.
        form->reject();
    });
    KTShowSupportRequest(&failure, QStringLiteral("Ao imprimir"));
    EXPECT_EQ(subject, QStringLiteral("EDemoFailure: Disco cheio"));
    // A failure raises the defaults: priority from 30 to 40 and severity from 50 to 70.
    EXPECT_EQ(priority, 40);
    EXPECT_EQ(severity, 70);
    ASSERT_GE(tabs.size(), 2);
    // The caller's text and the failure follow the general tabs, in this order.
    EXPECT_EQ(tabs.mid(tabs.size() - 2), (QStringList{"Extra Msg", "Error info"}));
}

TEST_F(SupportForm, TheErrorDialogOpensItOnceRegistered)
{
    RegisterSupportWizard();
    ASSERT_TRUE(HasSupportWizardOpener());
    bool opened = false;
    // The action opens the wizard modally, so it has to be closed from a timer queued before
    // trigger().
    QTimer::singleShot(0, [&] {
        if (auto *form = qobject_cast<TKTSupportForm *>(QApplication::activeModalWidget())) {
            opened = true;
            form->reject();
        }
    });
    const EDemoFailure failure(QStringLiteral("x"));
    TKTErrorDialogForm dialog(failure, QString());
    dialog.acSupport()->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(m_handled.isEmpty());
}

TEST_F(SupportForm, WithoutAScreenshotThePageIsOffAndTheUserIsTold)
{
    // Installed before the wizard is built, because the picture is taken during construction. The
    // return type is spelled out since a lambda that only throws would otherwise be deduced as
    // void.
    SetScreenGrabber([]() -> QImage { throw EScreenGrab(QStringLiteral("no display to read")); });
    TKTSupportForm form(nullptr);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Can't take screenshot:\nEScreenGrab:no display to read")});
    EXPECT_FALSE(form.cbSendScreenshot()->isChecked());
    EXPECT_FALSE(form.page(TKTSupportForm::ScreenshotPage)->isEnabled());
    EXPECT_FALSE(form.Request().sendScreenshot);
}

TEST_F(SupportForm, NextStaysOnTheFirstPageUntilItsChecksPass)
{
    TKTSupportForm form(nullptr);
    ShowAndWait(form);
    // Removes whatever contact the wizard loaded, so that the name is the first field to fail once
    // the subject is set.
    form.edName()->clear();
    form.edEmail()->clear();
    form.edSubject()->setText(QStringLiteral("Assunto"));
    form.next();
    EXPECT_EQ(form.currentId(), TKTSupportForm::StartPage);
    form.edName()->setText(QStringLiteral("Ana"));
    // No dot after the @, so the field is filled but the address is still refused.
    form.edEmail()->setText(QStringLiteral("ana@exemplo"));
    form.next();
    EXPECT_EQ(form.currentId(), TKTSupportForm::StartPage);
    // One message per refused step: the empty email is not reported along with the empty name,
    // because the check stops at the first problem.
    EXPECT_EQ(m_messages, (QStringList{"The field \"name\" cannot be empty", "Invalid email address"}));
    form.edEmail()->setText(QStringLiteral("ana@exemplo.pt"));
    form.next();
    EXPECT_EQ(form.currentId(), TKTSupportForm::ScreenshotPage);
    form.reject();
}

TEST_F(SupportForm, ClosingCountsTheRequestAndKeepsTheContact)
{
    TKTConfig stored(QStringLiteral("Support"));
    stored.WriteInteger(QStringLiteral("counters\\requests"), 2);
    stored.Save();
    {
        // The inner block destroys the wizard before the settings are read again, so anything it
        // writes on closing or on destruction is already stored.
        TKTSupportForm form(nullptr);
        ShowAndWait(form);
        form.edName()->setText(QStringLiteral("Rui"));
        form.edCompany()->setText(QStringLiteral("Rui & Cª"));
        form.edEmail()->setText(QStringLiteral("rui@exemplo.pt"));
        form.edPhone()->setText(QStringLiteral("220000000"));
        // Cancelling is enough: the request is counted, 2 becoming 3, and the contact is kept
        // although nothing was sent.
        form.reject();
    }
    // A second object that loads from the store; the first one still holds the values from before
    // the wizard ran.
    TKTConfig reread(QStringLiteral("Support"));
    reread.Load();
    EXPECT_EQ(reread.ReadInteger(QStringLiteral("counters\\requests")), 3);
    EXPECT_EQ(reread.ReadString(QStringLiteral("data\\name")), QStringLiteral("Rui"));
    EXPECT_EQ(reread.ReadString(QStringLiteral("data\\company")), QStringLiteral("Rui & Cª"));
    EXPECT_EQ(reread.ReadString(QStringLiteral("data\\email")), QStringLiteral("rui@exemplo.pt"));
    EXPECT_EQ(reread.ReadString(QStringLiteral("data\\phone")), QStringLiteral("220000000"));
}

TEST_F(SupportForm, SaveToFileWritesTheTicketWhereTheUserChose)
{
    TKTSupportForm form(nullptr);
    ShowAndWait(form);
    FillStart(form);
    // Chooses the file route, so that Finish asks for a path instead of uploading.
    form.rbSaveFile()->setChecked(true);
    m_savePath = SandboxDir() + QStringLiteral("/pedido.mht");

    m_answer = false; // "Do you want to exit?" No: the wizard stays
    Finish(form);
    EXPECT_EQ(m_dialogs, QStringList{QStringLiteral("Save to file|Internet Explorer MHTML file (*.mht *.MHT)|mht")});
    EXPECT_TRUE(ReadFile(m_savePath).contains("multipart/related"));
    // Checked before the second click, which asks again and would add another entry.
    EXPECT_EQ(m_questions, QStringList{QStringLiteral("The file was saved in \"") + m_savePath + QStringLiteral("\".\nDo you want to exit?")});
    EXPECT_TRUE(form.isVisible());
    // The ticket lives in the program folder under its own name, apart from the file the user
    // chose, and both must exist.
    const QString ticket = form.TicketFileName();
    EXPECT_TRUE(ticket.startsWith(SandboxProgramDir() + QStringLiteral("/Support_"))) << ticket.toStdString();
    EXPECT_TRUE(QFile::exists(ticket));

    // Again, and Yes: the same ticket name is reused and the wizard closes.
    m_answer = true;
    // The wizard stayed on its last page, so clicking the button is enough; there are no pages
    // left to step through.
    QTest::mouseClick(form.button(QWizard::FinishButton), Qt::LeftButton);
    EXPECT_EQ(form.TicketFileName(), ticket);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(m_handled.isEmpty()) << m_handled.join(QLatin1Char('|')).toStdString();
}

TEST_F(SupportForm, SendViaInternetUploadsOrHandsTheRefusalToTheErrorHandler)
{
    LocalHttpServer server;
    // Points the upload at the local server, so no request leaves the machine.
    SetInstallationValue(QStringLiteral("SupportServer"), server.BaseUrl());
    TKTSupportForm form(nullptr);
    ShowAndWait(form);
    FillStart(form);

    server.SetReply(HttpReply::Ok("RESULT=FAIL\nERR=conta suspensa"));
    Finish(form);
    // The refusal is raised while the click is being handled and goes to the application handler.
    // The wizard stays open for another try, and the closing question is not asked.
    EXPECT_EQ(m_handled, QStringList{QStringLiteral("Error while sending: conta suspensa - the server did not accept this support request.")});
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(m_questions.isEmpty());
    // The ticket file is built before the upload, so it is still there after the refusal.
    EXPECT_FALSE(QDir(SandboxProgramDir()).entryList({QStringLiteral("Support_*.mht")}).isEmpty());
    // WaitForm() may be null, which counts as no panel. The upload's wait panel must be gone even
    // though the upload ended in an exception.
    EXPECT_EQ(WaitForm() ? WaitForm()->PanelCount() : 0, 0);

    server.SetReply(HttpReply::Ok("RESULT=OK"));
    QTest::mouseClick(form.button(QWizard::FinishButton), Qt::LeftButton);
    EXPECT_EQ(m_questions, QStringList{QStringLiteral("Your support request was sent via internet. Do you want to close this window?")});
    EXPECT_FALSE(form.isVisible());
    // One refused attempt and one accepted attempt; the retry sends a new request.
    EXPECT_EQ(server.Requests().size(), 2);
    EXPECT_EQ(server.Requests().last().Header("User-Agent"), "QX7./1.2.3.4 (compatible; KTSupport; brenquista)");
}

TEST_F(SupportForm, TheDesktopsOwnCaptureGivesAPictureOrTakesTheFailurePath)
{
    // Takes away the fixture's picture so that the real capture runs. Whether that works depends
    // on the machine, so either outcome is accepted as long as it is consistent.
    SetScreenGrabber({});
    TKTSupportForm form(nullptr);
    const SupportRequest request = form.Request();
    if (request.sendScreenshot) {
        EXPECT_TRUE(request.screenshotJpeg.startsWith("\xFF\xD8"));
        EXPECT_TRUE(m_messages.isEmpty());
    } else {
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_TRUE(m_messages.first().startsWith(QStringLiteral("Can't take screenshot:\nEScreenGrab:")));
    }
    // The capture logs its size on both paths, which shows that it was attempted even where it
    // failed.
    EXPECT_TRUE(ReadFile(MainLogPath()).contains("[captureScreenRect] width="));
}
