/*
 * Keeps a dialog open while its work runs and hooks the maintenance windows into the shell. The
 * migration and hotfix functions look up the main window and its session when they run, not when
 * they are registered, so registration may come before a company is open; without a session they
 * do nothing.
 */
#include "maintenancewindows.h"

#include "companysession.h"
#include "dbmanutform.h"
#include "empresa.h"
#include "hotfixes.h"
#include "mainform.h"
#include "migrate2form.h"
#include "openers.h"
#include "startformlogic.h"

#include <QCloseEvent>

namespace tolmar {

void BusyDialog::reject()
{
    // Escape calls reject() without a close event, so this path needs its own check beside
    // closeEvent().
    if (!m_busy)
        QDialog::reject();
}

void BusyDialog::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void RegisterMaintenanceWindows()
{
    RegisterStartFormWindow(kMaintenanceWindow, [](TEControl &control, const QString &code, QWidget *parent) {
        TDBManutForm::Show(control, code, parent);
    });
    Openers().RegisterOpener(QStringLiteral("TMigrate2Form"), [] {
        TMainForm *main = TMainForm::Instance();
        if (!main || !main->Session())
            return;
        TMigrate2Form form(main->Session()->Data(), main);
        form.exec();
    });
    Openers().SetHotfixRunner([](const QString &id) {
        TMainForm *main = TMainForm::Instance();
        if (main && main->Session())
            THOTFIXES::Run(main->Session()->Company().Database(), id);
    });
}

} // namespace tolmar
