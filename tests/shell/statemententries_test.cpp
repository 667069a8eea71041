// The statements and the account listings as the running program offers them: the main window's
// "Listagens" entries open their dialogs, the collections map asks its month first, and the
// current-account window's statement opens the statements dialog preset to its entity.
#include "accountlistingforms.h"
#include "programrun.h"
#include "companytemplate.h"
#include "econtrol.h"
#include "extractosform.h"
#include "globals.h"
#include "installation.h"
#include "ktparamsform.h"
#include "mainform.h"
#include "sandbox.h"
#include "statementwindows.h"

#include "../framework/modalwait.h"

#include <QAction>
#include <QComboBox>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

// The dialogs are modal, so the test works from inside them: a handler is armed, the entry is
// triggered, and the handler notes what it sees and closes the dialog so that the loop can go on.
TEST(StatementEntries, TheMainWindowOpensTheStatementsAndTheAccountListings)
{
    const QString code = PrepareProgramWithTemplateCompany();

    QStringList errors;
    QStringList opened;
    StartupServices s = ProgramRunServices(code, errors);
    // Stands in for the event loop. Its return value is the run's exit code, so a missing main
    // window ends with 1 and fails the check for 0 below.
    s.runEventLoop = [&] {
        TMainForm *form = TMainForm::Instance();
        if (!form)
            return 1;
        const auto open = [&](const char *name, const std::function<void()> &whenShown) {
            OpenAvailableEntry(*form, name, whenShown, errors);
        };
        // Rejecting is what lets the blocked call that opened the dialog return; without it the
        // run would hang at that entry.
        const auto title = [&opened](QDialog *dialog) {
            opened << dialog->windowTitle();
            dialog->reject();
        };
        open("mnuExtractos", [&] { WhenModalShows<TExtractosForm>(title); });
        open("Saldos", [&] { WhenModalShows<TListSaldosForm>(title); });
        open("mnuRecap", [&] { WhenModalShows<TRecapForm>(title); });
        open("mnuListMovs", [&] { WhenModalShows<TListMovsForm>(title); });
        // The map's own window is not reached: its parameters dialog comes first and is rejected
        // there.
        open("mnuMapaCobrancas", [&] { WhenModalShows<TKTParamsForm>(title); });
        // Armed before OpenStatementFor, which shows the dialog. Entity 7 of type "FO" must fill
        // both ends of the range, giving "7-7 FO".
        WhenModalShows<TExtractosForm>([&opened](TExtractosForm *statement) {
            opened << QString("%1-%2 %3").arg(statement->Ent1()->value()).arg(statement->Ent2()->value()).arg(
                statement->Tipo()->currentData().toString());
            statement->reject();
        });
        OpenStatementFor(7, "FO");
        form->close();
        return 0;
    };
    {
        // The inner block destroys the program before the results are checked and the installation
        // is reloaded.
        AppStartup startup(s);
        EXPECT_EQ(startup.Run(), 0);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    // The list compares order as well as content, so an entry that opened nothing shows up as a
    // missing title.
    EXPECT_EQ(opened, (QStringList{"Extractos", "Listagem de Saldos", "Saldos Recapitulativos",
                                   "Listagem de Movimentos de Conta Corrente", "Mapa de Cobranças Por Mês",
                                   "7-7 FO"}));
    Installation::Reload();
}
