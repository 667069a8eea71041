#include "saftwindows.h"

#include "companysession.h"
#include "faccommands.h"
#include "mainform.h"
#include "mogmultisaftform.h"
#include "mogresultform.h"
#include "openers.h"
#include "prompter.h"
#include "saft2013form.h"

namespace tolmar {

void RegisterSaftWindows()
{
    Openers().RegisterOpener(QStringLiteral("Tsaft2013Form"), [] {
        TMainForm *main = TMainForm::Instance();
        CompanySession *session = main ? main->Session() : nullptr;
        if (!session)
            return;
        Tsaft2013Form form(session->Data(), main);
        form.exec();
    });
    Openers().RegisterOpener(QStringLiteral("TMOGMultiSaftForm"), [] {
        TMainForm *main = TMainForm::Instance();
        CompanySession *session = main ? main->Session() : nullptr;
        if (!session)
            return;
        TMOGMultiSaftForm form(session->Data(), main);
        form.exec();
    });
    Openers().RegisterOpener(QStringLiteral("TMOGResultForm"), [] {
        TMainForm *main = TMainForm::Instance();
        CompanySession *session = main ? main->Session() : nullptr;
        if (!session)
            return;
        try {
            TMOGResultForm form(session->Data(), main);
            form.Execute();
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    });
    // "Criar SAF-T" of the document editor: a file for the chosen posted documents, without the form.
    SetSaftDocumentsExporter([](const QList<qint64> &keys) {
        TMainForm *main = TMainForm::Instance();
        CompanySession *session = main ? main->Session() : nullptr;
        if (!session)
            return;
        QStringList text;
        for (qint64 key : keys)
            text << QString::number(key);
        Tsaft2013Form form(session->Data(), main);
        form.CreateForDocuments(text.join(QLatin1Char(',')));
    });
}

} // namespace tolmar
