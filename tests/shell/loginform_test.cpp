/*
 * Drives the login dialog through its own boxes and buttons, then checks what it showed, where the
 * focus went, how it closed and which user the control database holds. The fixture writes the
 * installation settings, opens the control database and builds the dialog on it. Prompter
 * callbacks append everything shown or beeped to one list, which the tests compare as a whole.
 */
#include "econtrol.h"
#include "installation.h"
#include "ktexception.h"
#include "loginform.h"
#include "prompter.h"
#include "sandbox.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// The dialog over a real control database, with the boxes and the beep recorded.
class LoginFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteFile(SandboxProgramDir() + "/installation.ini", "PasswordIterations=10\r\nInitialAdminPassword=Inicial9\r\n");
        // The reload must follow the write and precede the control database, so that the database
        // is opened under the initial password the tests type.
        Installation::Reload();
        control = std::make_unique<TEControl>(SandboxDir() + "/data");
        Prompter ui;
        // Messages, errors and beeps share one list, each with its own mark, so a single
        // comparison checks kind, text and order.
        ui.message = [this](const QString &text) { shown << "message:" + text; };
        ui.error = [this](const QString &text) { shown << "error:" + text; };
        ui.beep = [this] { shown << "beep"; };
        SetPrompter(ui);
        form = std::make_unique<TloginForm>(*control);
        form->show();
    }
    void TearDown() override
    {
        // The dialog works on the control database and therefore goes first. The desktop prompter
        // then replaces callbacks that capture this test object.
        form.reset();
        control.reset();
        SetPrompter(Prompter::Desktop());
        Installation::Reload();
    }

    void Type(const QString &user, const QString &password)
    {
        form->un()->setText(user);
        form->pw()->setText(password);
        form->EntrarButton()->click();
    }

    std::unique_ptr<TEControl> control;
    std::unique_ptr<TloginForm> form;
    QStringList shown;
};

TEST_F(LoginFormTest, CaptionButtonsAndHiddenPassword)
{
    EXPECT_EQ(form->windowTitle(), "Entrar");
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form->EntrarButton()->text(), "Entrar");
    EXPECT_TRUE(form->EntrarButton()->isDefault());
    EXPECT_EQ(form->CancelarButton()->text(), "Cancelar");
    EXPECT_EQ(form->pw()->echoMode(), QLineEdit::Password);
}

TEST_F(LoginFormTest, EmptyFieldsOnlyMoveTheFocus)
{
    Type("  ", "Inicial9");
    // Blanks count as empty: two spaces as the name send the focus there, three as the password
    // send it to the second box, without any text or beep.
    EXPECT_EQ(form->focusWidget(), form->un());
    Type("admin", "   ");
    EXPECT_EQ(form->focusWidget(), form->pw());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(control->CurrentUser().isEmpty());
}

TEST_F(LoginFormTest, WrongCredentialsBeepAndSayIt)
{
    const QString expected = "message:O seu nome de utilizador ou palavra-passe estão incorrectos.";
    Type("admin", "errada");
    Type("Admin", "Inicial9"); // another letter case is another user
    Type(" admin", "Inicial9");
    EXPECT_EQ(shown, QStringList({"beep", expected, "beep", expected, "beep", expected}));
    EXPECT_EQ(form->Failures(), 3);
    EXPECT_TRUE(form->isVisible()); // no limit on attempts

    // Three failures do not block the fourth try. The password passes in capitals and with blanks
    // around it, while above a single capital or leading blank in the name was refused.
    Type("admin", " INICIAL9 ");
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(control->CurrentUser(), "admin");
}

TEST_F(LoginFormTest, AnOutsideRefusalIsShownAndTheDialogStays)
{
    // The refusal reaches the dialog through the control database's outside-login hook.
    WriteFile(SandboxProgramDir() + "/qor.ini", "SERVER=127.0.0.1\r\n");
    // Both are rebuilt once qor.ini exists, dialog first, and the hook is set before the new
    // dialog can use the database.
    form.reset();
    control.reset();
    control = std::make_unique<TEControl>(SandboxDir() + "/data");
    control->OutsideLogin = [](const QString &, const QString &) -> QString { throw Exception("Acesso recusado"); };
    form = std::make_unique<TloginForm>(*control);
    form->show();
    Type("admin", "Inicial9");
    EXPECT_EQ(shown, QStringList({"error:Acesso recusado"}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(control->CurrentUser().isEmpty());
}

TEST_F(LoginFormTest, CancelarLeavesNobodyLoggedIn)
{
    form->un()->setText("admin");
    form->pw()->setText("Inicial9");
    form->CancelarButton()->click();
    // Both boxes hold valid credentials, so only the button pressed explains that nobody is logged
    // in.
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(control->CurrentUser().isEmpty());
}

} // namespace
