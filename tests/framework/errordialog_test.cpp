/*
 * Drives the error dialog and the routing of application errors, with real widgets and replaced
 * callbacks. The tests build TKTErrorDialogForm from an exception, or go in through
 * KTShowErrorDialog and HandleApplicationError, and read the outcome from the form's actions and
 * memos or from strings the callbacks collect. The prompter, wizard opener, dialog runner and
 * error handler are set through free functions and so outlast a single test. The fixture's
 * TearDown resets the first three; a test that sets the application's error handler has to clear
 * it itself.
 */
#include "errordialog.h"

#include "artifacts.h"
#include "errorreporter.h"
#include "ktexception.h"
#include "prompter.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tolmar;

namespace {

TOLMAR_DECLARE_EXCEPTION(EDemoFailure, Exception)

// Counts the beeps; restores the desktop prompter and the dialog's registrations afterwards.
class ErrorDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Prompter p;
        p.beep = [this] { ++m_beeps; };
        SetPrompter(p);
    }

    void TearDown() override
    {
        SetPrompter(Prompter::Desktop());
        SetSupportWizardOpener({});
        SetErrorDialogRunner({});
    }

    int m_beeps = 0;
};

// The form hands out its actions, not its buttons, so the button is found by its default action.
// Gives nullptr when no tool button carries the action.
QToolButton *ButtonOf(const QWidget &form, QAction *action)
{
    for (QToolButton *button : form.findChildren<QToolButton *>())
        if (button->defaultAction() == action)
            return button;
    return nullptr;
}

} // namespace

TEST_F(ErrorDialog, ShowsTheMessageBelowTheCallersTextAndBeeps)
{
    const EDemoFailure failure(QStringLiteral("O documento FT 2026/17 já foi impresso."));
    TKTErrorDialogForm form(failure, QStringLiteral("Ao gravar o documento"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(form.Memo1()->toPlainText(), QStringLiteral("Ao gravar o documento\nO documento FT 2026/17 já foi impresso."));
    EXPECT_EQ(form.acExit()->text(), QStringLiteral("Close"));
    EXPECT_EQ(form.acDetails()->text(), QStringLiteral("Details"));
    EXPECT_EQ(form.acSupport()->text(), QStringLiteral("Send technical support request"));
    EXPECT_EQ(form.acSupport()->toolTip(), QStringLiteral("Sends a technical support request via internet"));
    // Building the form is silent; the beep belongs to showing it, as the count of 1 below
    // confirms.
    EXPECT_EQ(m_beeps, 0);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(m_beeps, 1);
    form.grab().save(test::ArtifactPath(QStringLiteral("errordialog-compact.png")));

    // Without a text the message stands alone.
    TKTErrorDialogForm plain(failure, QString());
    EXPECT_EQ(plain.Memo1()->toPlainText(), QStringLiteral("O documento FT 2026/17 já foi impresso."));
}

TEST_F(ErrorDialog, DetailsTogglesBetweenTheCompactAndTheDetailedHeight)
{
    const EDemoFailure failure(QStringLiteral("Falha de disco"));
    TKTErrorDialogForm form(failure, QString());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.height(), 144);
    EXPECT_FALSE(form.Memo2()->isVisible());

    // The click goes through the button and not through trigger(), so the link between button and
    // action is tested as well.
    QToolButton *details = ButtonOf(form, form.acDetails());
    ASSERT_NE(details, nullptr);
    QTest::mouseClick(details, Qt::LeftButton);
    EXPECT_EQ(form.height(), 270);
    EXPECT_TRUE(form.Memo2()->isVisible());
    EXPECT_TRUE(form.Memo2()->toPlainText().contains(QStringLiteral("EDemoFailure")));
    form.grab().save(test::ArtifactPath(QStringLiteral("errordialog-details.png")));

    QTest::mouseClick(details, Qt::LeftButton);
    EXPECT_EQ(form.height(), 144);
    EXPECT_FALSE(form.Memo2()->isVisible());

    QTest::mouseClick(ButtonOf(form, form.acExit()), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ErrorDialog, TheSupportRequestIsOfferedOnceAWizardIsRegistered)
{
    const EDemoFailure failure(QStringLiteral("x"));
    {
        TKTErrorDialogForm form(failure, QString());
        // This form is built while no opener is registered, the next one after the registration,
        // so each sees one state from its construction on.
        EXPECT_FALSE(form.acSupport()->isEnabled());
    }
    const std::exception *opened = nullptr;
    SetSupportWizardOpener([&](const std::exception *e) { opened = e; });
    TKTErrorDialogForm form(failure, QString());
    ASSERT_TRUE(form.acSupport()->isEnabled());
    form.acSupport()->trigger();
    // The addresses are compared: the opener gets the very exception the form was built from, so
    // that exception has to outlive the form.
    EXPECT_EQ(opened, &failure);

    // A failing wizard reaches the application's handler, not the event loop.
    QString handled;
    SetApplicationErrorHandler([&](const std::exception &e) { handled = QString::fromUtf8(e.what()); });
    // Replaced after the form was built: the trigger below has to use the opener registered now,
    // not the one known at construction.
    SetSupportWizardOpener([](const std::exception *) { throw std::runtime_error("no network"); });
    form.acSupport()->trigger();
    // The handler refers to a local of this test and TearDown doesn't clear it, so it must go
    // before the test returns.
    SetApplicationErrorHandler({});
    EXPECT_EQ(handled, QStringLiteral("no network"));
}

TEST_F(ErrorDialog, KTShowErrorDialogRunsTheDialogModally)
{
    const EDemoFailure failure(QStringLiteral("Sem ligação"));
    QString shown;
    // KTShowErrorDialog blocks until the dialog closes, so the timer that closes it has to run
    // beforehand; it fires inside the dialog's own event loop.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &shown] {
        // Until the dialog is up there is no active modal widget, the cast gives nullptr and the
        // tick does nothing.
        if (auto *form = qobject_cast<TKTErrorDialogForm *>(QApplication::activeModalWidget())) {
            // Deleted later, not at once, because this code runs inside the timer's own signal.
            poll->deleteLater();
            shown = form->Memo1()->toPlainText();
            form->acExit()->trigger();
        }
    });
    poll->start(5);
    KTShowErrorDialog(failure, QStringLiteral("Ao abrir"));
    EXPECT_EQ(shown, QStringLiteral("Ao abrir\nSem ligação"));
    EXPECT_EQ(m_beeps, 1);

    // Unattended work and tests put their own way of showing it.
    QString runnerText;
    // A runner gets the exception and the text separately, which is why the result is joined
    // without the line break the dialog puts between them.
    SetErrorDialogRunner([&](const std::exception &e, const QString &text) { runnerText = text + QString::fromUtf8(e.what()); });
    KTShowErrorDialog(failure, QStringLiteral("-> "));
    EXPECT_EQ(runnerText, QStringLiteral("-> Sem ligação"));
}

// A refusal (the user's mistake, a rule of the program) is told in a message box; only a fault
// reaches the application's error handler, which reports it and shows the error dialog.
TEST_F(ErrorDialog, ARefusalIsAMessageAndOnlyAFaultReachesTheErrorHandler)
{
    QStringList messages;
    QStringList handled;
    Prompter p;
    p.message = [&messages](const QString &text) { messages << text; };
    SetPrompter(p);
    SetApplicationErrorHandler([&handled](const std::exception &e) { handled << QString::fromUtf8(e.what()); });

    HandleApplicationError(EKTRefusal(QStringLiteral("Acesso negado")));
    // A type derived from EKTRefusal has to be told as a message too, not only EKTRefusal itself.
    TOLMAR_DECLARE_EXCEPTION(EDemoRefusal, EKTRefusal)
    HandleApplicationError(EDemoRefusal(QStringLiteral("Não pode imprimir documentos antes de lançar.")));
    // EAbort lands in neither list: it is no message and no fault.
    HandleApplicationError(EAbort(QStringLiteral("silent")));
    EXPECT_EQ(messages, (QStringList{"Acesso negado", "Não pode imprimir documentos antes de lançar."}));
    EXPECT_TRUE(handled.isEmpty());

    HandleApplicationError(EDemoFailure(QStringLiteral("disco cheio")));
    HandleApplicationError(std::runtime_error("bad_alloc"));
    EXPECT_EQ(handled, (QStringList{"disco cheio", "bad_alloc"}));
    EXPECT_EQ(messages.size(), 2);
    SetApplicationErrorHandler(nullptr);
}
