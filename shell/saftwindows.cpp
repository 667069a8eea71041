#include "saftwindows.h"

#include "companysession.h"
#include "faccommands.h"
#include "mainform.h"
#include "mogmultisaftform.h"
#include "mogresultform.h"
#include "openers.h"
#include "prompter.h"
#include "saft101form.h"
#include "saft2013form.h"
#include "saftexport.h"
#include "saftwsform.h"

namespace tolmar {

namespace {

// A modal window over the open company's data; nothing without a company. Its failures go to the
// application's error handler.
template <typename Form>
void RegisterCompanyDialog(const QString &name, void (*run)(Form &))
{
    Openers().RegisterOpener(name, [run] {
        TMainForm *main = TMainForm::Instance();
        CompanySession *session = main ? main->Session() : nullptr;
        if (!session)
            return;
        try {
            Form form(session->Data(), main);
            run(form);
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    });
}

} // namespace

void RegisterSaftWindows()
{
    RegisterCompanyDialog<Tsaft2013Form>(QStringLiteral("Tsaft2013Form"), [](Tsaft2013Form &f) { f.exec(); });
    RegisterCompanyDialog<TsaftForm>(QStringLiteral("TsaftForm"), [](TsaftForm &f) { f.exec(); });
    RegisterCompanyDialog<TMOGMultiSaftForm>(QStringLiteral("TMOGMultiSaftForm"),
                                             [](TMOGMultiSaftForm &f) { f.exec(); });
    // The result's file is chosen and imported before the form shows.
    RegisterCompanyDialog<TMOGResultForm>(QStringLiteral("TMOGResultForm"), [](TMOGResultForm &f) { f.Execute(); });
    // "Criar SAF-T" of the document editor: a file for the chosen posted documents of its company.
    SetSaftDocumentsExporter([](TD &td, const QList<qint64> &keys) { CreateSaftForDocuments(td, keys); });
    // "WebService" of the document editor: the transport-document service for its document.
    SetTransportWebService([](TD &td, qint64 document) { TSAFTWSForm::ShowForDocument(td, document); });
}

} // namespace tolmar
