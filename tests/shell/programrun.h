#pragma once
// The real start-up of the program on a copy of the template company in its own data folder: the
// administrator logs in, the start form enters the company, failures are recorded.

#include "appstartup.h"
#include "companytemplate.h"
#include "econtrol.h"
#include "empresa.h"
#include "globals.h"
#include "installation.h"
#include "mainform.h"
#include "sandbox.h"

#include <QAction>
#include <QStringList>

#include <functional>

namespace tolmar::test {

// The program folder in pocket mode with a copy of the template company; answers its code.
inline QString PrepareProgramWithTemplateCompany()
{
    WriteFile(SandboxProgramDir() + "/tolmar.ini", "pocketmode=true\r\n");
    WriteFile(SandboxProgramDir() + "/installation.ini", "PasswordIterations=10\r\nInitialAdminPassword=Inicial9\r\n");
    Installation::Reload();
    return CopyTemplateCompany(SandboxProgramDir() + "/tolmardata", "Loja Teste", "COMERCIAL", "LOJA", "501234567");
}

// Start-up services that log the administrator in and enter the company; errors shown or reaching
// the main window's error dialog go to `errors`. The caller sets runEventLoop.
inline StartupServices ProgramRunServices(const QString &code, QStringList &errors)
{
    StartupServices s;
    s.askYesCancel = [](const QString &) { return false; };
    s.showError = [&errors](const QString &text) { errors << text; };
    s.runLogin = [](TEControl &control) { control.Login("admin", "inicial9"); };
    s.runStartForm = [code](TEControl &control) {
        GlobalsState &g = Globals();
        g.Company = control.OpenCompany(code, false);
        g.CompanyConfig = &g.Company->Config();
        g.CompanyCode = code;
    };
    s.mainForm.errorDialog = [&errors](const std::exception &e) { errors << QString::fromUtf8(e.what()); };
    s.mainForm.startUpdateCheck = [](QObject *, const std::function<void(const QString &)> &, const QString &) {};
    return s;
}

// Triggers the main window's entry once `whenShown` has armed what it opens; an entry that is
// missing or greyed is recorded in `errors` instead.
inline void OpenAvailableEntry(TMainForm &form, const char *name, const std::function<void()> &whenShown,
                               QStringList &errors)
{
    QAction *entry = form.Action(name);
    if (!entry || !entry->isEnabled()) {
        errors << QString("%1 is not available").arg(name);
        return;
    }
    whenShown();
    entry->trigger();
}

} // namespace tolmar::test
