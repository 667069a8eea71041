/*
 * Ties window names to the dialogs for statements, account listings and the monthly collections
 * map. Openers that need company data look up the session when they run, not when they are
 * registered, so registration can happen before a company is open. The map goes from a day chosen
 * in a parameter dialog, through the period worked out from it, to a report handed to a print
 * sink.
 */
#include "statementwindows.h"

#include "accountlistingforms.h"
#include "companysession.h"
#include "empresa.h"
#include "extractosform.h"
#include "ktconfig.h"
#include "ktparamsform.h"
#include "mainform.h"
#include "mainformlogic.h"
#include "mapacobrancas.h"
#include "openers.h"
#include "td.h"

#include <QApplication>

namespace tolmar {

namespace {

// Null when there is no main window or it has no session; callers test the result before using it.
CompanySession *OpenSession()
{
    TMainForm *main = TMainForm::Instance();
    return main ? main->Session() : nullptr;
}

} // namespace

void OpenStatementFor(int entity, const QString &type)
{
    if (CompanySession *session = OpenSession())
        RunExtractosForm(session->Data(), session->Accounts(), QApplication::activeWindow(), entity, type);
}

void RunMapaCobrancas(TD &td, QWidget *parent, const PrintSink &preview)
{
    TKTConfig values;
    const QString prefix = QStringLiteral("mapa\\");
    // The prefix and the field name "month" together must give this key. Today's date is stored
    // under it before the form is built, and the chosen day is read back from it afterwards.
    const QString key = prefix + QStringLiteral("month");
    values.WriteDate(key, td.Now().date());
    TKTParamsForm form(QStringLiteral("Mapa de Cobranças Por Mês"), values, prefix, parent);
    form.AddField(QStringLiteral("month"), QStringLiteral("Mês"), QStringLiteral("date"), QString(),
                  QStringLiteral("Indique um dia. A listagem será relativa ao mês do dia seleccionado."));
    // Any result other than 1 leaves without building a report.
    if (form.Execute() != 1)
        return;
    const CollectionsMapPeriod period = CollectionsMapFor(values.ReadDate(key));
    TMapaCobrancas report(td, period.first, period.last);
    report.companyName = td.Company().EmpresaStore().ReadString(QStringLiteral("nome"));
    report.title = period.title;
    (preview ? preview : PreviewSink(parent))(report);
}

void RegisterStatementWindows()
{
    Openers().RegisterOpener(QStringLiteral("TExtractosForm"), [] {
        if (CompanySession *session = OpenSession())
            RunExtractosForm(session->Data(), session->Accounts(), QApplication::activeWindow());
    });
    // These three runners take just the parent window, so no session is looked up here.
    Openers().RegisterOpener(QStringLiteral("TListSaldosForm"), [] { RunListSaldosForm(QApplication::activeWindow()); });
    Openers().RegisterOpener(QStringLiteral("TRecapForm"), [] { RunRecapForm(QApplication::activeWindow()); });
    Openers().RegisterOpener(QStringLiteral("TListMovsForm"), [] { RunListMovsForm(QApplication::activeWindow()); });
    Openers().RegisterOpener(QStringLiteral("TMapaCobrancas"), [] {
        if (CompanySession *session = OpenSession())
            RunMapaCobrancas(session->Data(), QApplication::activeWindow());
    });
}

} // namespace tolmar
