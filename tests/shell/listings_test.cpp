// The printed listings as the running program offers them: the main window's "Listagens" entries
// open the document listing and the entity list of the open company.
#include "programrun.h"
#include "companytemplate.h"
#include "econtrol.h"
#include "entreportform.h"
#include "faclist.h"
#include "globals.h"
#include "installation.h"
#include "mainform.h"
#include "sandbox.h"

#include "../framework/modalwait.h"

#include <QAction>
#include <QGroupBox>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

TEST(ListingEntries, TheMainWindowOpensTheDocumentListingAndTheEntityList)
{
    const QString code = PrepareProgramWithTemplateCompany();

    QStringList errors;
    QStringList opened;
    StartupServices s = ProgramRunServices(code, errors);
    // Takes the place of the event loop, so the entries are opened in a fully started program;
    // returning 1 without a form makes the check of Run() fail.
    s.runEventLoop = [&] {
        TMainForm *form = TMainForm::Instance();
        if (!form)
            return 1;
        const auto open = [&](const char *name, const std::function<void()> &whenShown) {
            OpenAvailableEntry(*form, name, whenShown, errors);
        };
        // The callback puts its handler in place for the modal window that the entry opens;
        // reject() then closes that window, or the entry would not return.
        open("ListFacturas", [&] {
            WhenModalShows<TFACList>([&](TFACList *list) {
                // The suffix would show up in the compared title if the entity group were visible,
                // so the plain title expected below also proves that the group is hidden here.
                opened << list->windowTitle() + (list->EntidadeGroup()->isHidden() ? "" : " (entity)");
                list->reject();
            });
        });
        open("mnuListEntidades", [&] {
            WhenModalShows<TEntReportForm>([&](TEntReportForm *report) {
                opened << report->windowTitle();
                report->reject();
            });
        });
        form->close();
        return 0;
    };
    {
        // The inner block ends the program's start-up object before the settings are reloaded.
        AppStartup startup(s);
        EXPECT_EQ(startup.Run(), 0);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_EQ(opened, (QStringList{"Listagem de Facturação", "Listagem de Entidades"}));
    Installation::Reload();
}
