/*
 * Checks logins answered by the Qor service, with a local HTTP server playing the service and
 * returning canned JSON. One test goes through the whole start-up, the other drives the login
 * dialog directly. Both write the settings files first and then call Installation::Reload(), so
 * that the login works with the server's address, which is known only once the server runs.
 */
#include "appstartup.h"
#include "econtrol.h"
#include "installation.h"
#include "localhttpserver.h"
#include "loginform.h"
#include "prompter.h"
#include "qorlogin.h"
#include "sandbox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// The program in pocket mode with qor.ini naming the local server: the login the start-up hands the
// control database asks the Qor service.
TEST(QorStartup, TheStartupLoginAsksTheQorService)
{
    LocalHttpServer server;
    server.SetReply(HttpReply::Ok(R"({"d":{"loginOK":true,"fullUsername":"Rita Neves","isRoot":true,"Perms":""}})"));
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=true\r\n");
    WriteFile(SandboxProgramDir() + "/installation.ini", "PasswordIterations=10\r\nInitialAdminPassword=Inicial9\r\n"
              "QorServiceAddress=" + server.BaseUrl().toUtf8() + "/main/\r\n");
    WriteFile(SandboxProgramDir() + "/qor.ini", "SERVER=qor.invalid\r\n");
    Installation::Reload();

    StartupServices services;
    services.showError = [](const QString &text) { ADD_FAILURE() << text.toStdString(); };
    bool accepted = false;
    QString user;
    // Runs inside startup.Run() and writes to locals by reference, so the results are checked only
    // after Run returns.
    services.runLogin = [&](TEControl &control) {
        accepted = control.Login("rita", "Segredo");
        user = control.CurrentUser();
    };
    AppStartup startup(std::move(services));
    EXPECT_EQ(startup.Run(), 0);

    EXPECT_TRUE(accepted);
    EXPECT_EQ(user, "rita");
    // Stops the test here if the count differs, as the next lines index the first request. The
    // path joins the configured "/main/" with "Login".
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests()[0].path, "/main/Login");
    EXPECT_EQ(QJsonDocument::fromJson(server.Requests()[0].body).object().value("un").toString(), "rita");
    Installation::Reload();
}

TEST(QorStartup, ARefusalOfTheServiceKeepsTheLoginDialogOpenWithItsMessage)
{
    LocalHttpServer server;
    // isRoot is true although loginOK is false: the refusal has to win.
    server.SetReply(HttpReply::Ok(R"({"d":{"loginOK":false,"fullUsername":"Rita Neves","isRoot":true}})"));
    WriteFile(SandboxProgramDir() + "/installation.ini", "PasswordIterations=10\r\nInitialAdminPassword=Inicial9\r\n"
              "QorServiceAddress=" + server.BaseUrl().toUtf8() + "/main/\r\n");
    WriteFile(SandboxProgramDir() + "/qor.ini", "SERVER=qor.invalid\r\n");
    Installation::Reload();
    QStringList shown;
    Prompter ui;
    ui.message = [&](const QString &text) { shown << "message:" + text; };
    ui.error = [&](const QString &text) { shown << "error:" + text; };
    ui.beep = [&] { shown << "beep"; };
    SetPrompter(ui);
    {
        TEControl control(SandboxDir() + "/data");
        // No AppStartup runs here, so the test attaches the Qor login itself.
        control.OutsideLogin = LoginViaQor;
        TloginForm form(control);
        form.show();
        form.un()->setText("rita");
        form.pw()->setText("Segredo");
        form.EntrarButton()->click();

        // Comparing the whole list also proves that no beep or second box accompanied the error.
        EXPECT_EQ(shown, QStringList({"error:Ocorreu um erro ao iniciar a sessão via Qor: utilize o nome de utilizador "
                                      "e palavra-passe que utiliza no Qor.\r(Exception, Utilizador ou palavra-passe "
                                      "inválidos)"}));
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(control.CurrentUser().isEmpty());
    }
    // The recording prompter holds references to shown, so it is replaced before shown goes out of
    // scope.
    SetPrompter(Prompter::Desktop());
    Installation::Reload();
}

} // namespace
