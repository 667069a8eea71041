#include "saftwindows.h"

#include "companysession.h"
#include "mainform.h"
#include "openers.h"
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
}

} // namespace tolmar
