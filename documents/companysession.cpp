/*
 * Builds the modules of one company, wires them to each other and takes them apart again. Both
 * constructors end in Open, which opens the main data module first, because the ledgers' clocks
 * and the invoicing module refer to it, then installs the hooks and publishes the global pointers.
 * The modules receive plain pointers to services that Hooks owns, so the destructor first
 * withdraws those pointers and only then destroys the objects. The two setters swap a service
 * while the session is open.
 */
#include "companysession.h"

#include "dcco.h"
#include "dffo.h"
#include "dstk.h"
#include "empresa.h"
#include "fac.h"
#include "facsaldo.h"
#include "globals.h"
#include "ktlog2.h"
#include "td.h"
#include "tdpageservices.h"

namespace tolmar {

namespace {

// The invoicing module values every line before the main data module stores it.
class InvoicingLineValuation : public TDLineValuation
{
public:
    explicit InvoicingLineValuation(TFAC &fac) : m_fac(fac) {}
    void ValueLine(TDataSet &) override { m_fac.CalcLine(); }

private:
    TFAC &m_fac;
};

// The ledgers read the company's clock, so a clock set for the company moves them too.
LedgerClock CompanyLedgerClock(TD &td)
{
    // Both functions keep a reference to the main data module, so it must outlive each ledger
    // holding this clock.
    LedgerClock clock;
    clock.today = [&td] { return td.Now().date(); };
    clock.now = [&td] { return td.Now(); };
    return clock;
}

} // namespace

// The services installed between the modules; they outlive every use, since the hooks that point
// at them are removed before they go.
struct CompanySession::Hooks
{
    Hooks(TD &td, TDCCO &accounts, TFAC &fac)
        : valuation(fac), ledger(accounts), headlessBalances(td), pages(td)
    {
    }

    InvoicingLineValuation valuation;
    LedgerAccountServices ledger;
    HeadlessBalances headlessBalances;
    // Empty until a caller supplies one; meanwhile the main data module points at
    // headlessBalances.
    std::unique_ptr<TDBalanceServices> balances;
    std::unique_ptr<TFACPostingDialogs> dialogs;
    // The list pages read the company and open its record editors through these.
    TDPageServices pages;
};

CompanySession::CompanySession(std::unique_ptr<TEmpresa> company)
    : m_ownedCompany(std::move(company)), m_company(m_ownedCompany.get())
{
    Open();
}

CompanySession::CompanySession(TEmpresa &company) : m_company(&company)
{
    // Here m_ownedCompany stays empty, so the destructor leaves the caller's company alone.
    Open();
}

void CompanySession::Open()
{
    TEmpresa &c = *m_company;
    const QString code = c.Code();
    m_td = std::make_unique<TD>(c);
    LogMain(QStringLiteral("Opening company (") + code + QStringLiteral("):..."));
    m_td->OpenCompany(code);
    LogMain(QStringLiteral("Opening company (") + code + QStringLiteral("): OK"));
    LogMain(QStringLiteral("Opening DCCO:..."));
    m_accounts = std::make_unique<TDCCO>(c.Database(), CompanyLedgerClock(*m_td));
    LogMain(QStringLiteral("Opening DCCO: OK"));
    LogMain(QStringLiteral("Opening DSTK:..."));
    m_stock = std::make_unique<TDSTK>(c.Database(), CompanyLedgerClock(*m_td));
    LogMain(QStringLiteral("Opening DSTK: OK"));
    LogMain(QStringLiteral("Opening DFFO:..."));
    m_supplierDocs = std::make_unique<TDFFO>(c.Database());
    LogMain(QStringLiteral("Opening DFFO: OK"));
    m_fac = std::make_unique<TFAC>(*m_td);
    m_hooks = std::make_unique<Hooks>(*m_td, *m_accounts, *m_fac);

    m_fac->SetLedgers(m_accounts.get(), m_stock.get());
    m_td->SetLineValuation(&m_hooks->valuation);
    m_td->SetAccountServices(&m_hooks->ledger);
    m_td->SetBalanceServices(&m_hooks->headlessBalances);
    GlobalsState &g = Globals();
    // Published last: if an earlier step throws, the globals never point at a session that failed
    // to open.
    g.MainData = m_td.get();
    g.CompanyConfig = &c.Config();
}

CompanySession::~CompanySession()
{
    GlobalsState &g = Globals();
    // Each global is cleared only while it still points at this session's objects; if another
    // session has been opened since, its pointers stay.
    if (g.CompanyConfig == &m_company->Config())
        g.CompanyConfig = nullptr;
    if (g.MainData == m_td.get())
        g.MainData = nullptr;
    m_td->Editors().Clear();
    m_td->SetBalanceServices(nullptr);
    m_td->SetAccountServices(nullptr);
    m_td->SetLineValuation(nullptr);
    m_fac->SetPostingDialogs(nullptr);
    m_fac->SetLedgers(nullptr, nullptr);
    // The services hold references to the accounts, invoicing and main data modules, so they go
    // before them. The company goes last, as the ledgers use its database.
    m_hooks.reset();
    m_supplierDocs.reset();
    m_stock.reset();
    m_accounts.reset();
    m_fac.reset();
    m_td.reset();
    m_ownedCompany.reset();
}

TDEditorRegistry &CompanySession::Editors() const
{
    return m_td->Editors();
}

void CompanySession::SetBalanceServices(std::unique_ptr<TDBalanceServices> balances)
{
    m_hooks->balances = std::move(balances);
    // The module must always be given a usable service, so null selects the headless one, which
    // lives as long as Hooks.
    m_td->SetBalanceServices(m_hooks->balances ? m_hooks->balances.get() : &m_hooks->headlessBalances);
}

void CompanySession::SetPostingDialogs(std::unique_ptr<TFACPostingDialogs> dialogs)
{
    m_hooks->dialogs = std::move(dialogs);
    m_fac->SetPostingDialogs(m_hooks->dialogs.get());
}

} // namespace tolmar
