/*
 * Connects the documents module's windows to a company session. Two small adapters forward the
 * session's balance and posting calls to windows, and the editor registry receives factories for
 * entities, documents and the new-document chooser.
 */
#include "documentwindows.h"

#include "companysession.h"
#include "enteditform.h"
#include "faceditform.h"
#include "facemdividaform.h"
#include "facnewdocform.h"
#include "facsaldoform.h"
#include "facvalid.h"
#include "globals.h"
#include "okfactura.h"
#include "parenteditoradapter.h"
#include "postingdialogs.h"
#include "td.h"

namespace tolmar {

namespace {

// Keeps a reference to the data module, which must outlive this object.
class BalanceWindows : public TDBalanceServices
{
public:
    explicit BalanceWindows(TD &td) : m_td(td) {}
    void RecalcBalances(const QString &documents) override { TFACCalculaSaldo::RecalcBalances(m_td, documents); }
    int PickUnpaid(int entity) override { return TFACEmDivida::SelectUnpaidInvoice(m_td, entity); }

private:
    TD &m_td;
};

class PostingWindows : public TFACPostingDialogs
{
public:
    bool Validate(TD &td, const FacValidationDoc &doc, const QString &mode) override
    {
        return RunValidationWindow(td, doc, mode);
    }
    bool ConfirmPost(TD &td, const TDataSet &doc, int number, bool cashVat) override
    {
        return RunConfirmPostWindow(td, doc, number, cashVat);
    }
};

} // namespace

void RegisterDocumentWindows(CompanySession &session)
{
    session.SetBalanceServices(std::make_unique<BalanceWindows>(session.Data()));
    session.SetPostingDialogs(std::make_unique<PostingWindows>());
    // The factories run later, once per editor wanted, and capture references: the data module and
    // the session must still exist then.
    session.Editors().Register(QStringLiteral("ENT"), ParentEditorFactory([&td = session.Data()] {
        return std::make_unique<TENTEditForm>(td);
    }));
    // Invoicing() is asked for when an editor is created, not at registration.
    session.Editors().Register(QStringLiteral("FAC"), ParentEditorFactory([&session] {
        return std::make_unique<TFACEditForm>(session.Data(), session.Invoicing());
    }));
    // get() lends the configuration to the form; Globals() keeps owning it.
    session.Editors().SetNewDocChooser([&db = session.Data().DB()] {
        return std::make_unique<TFACNewDocForm>(db, Globals().ProgramConfig.get());
    });
}

} // namespace tolmar
