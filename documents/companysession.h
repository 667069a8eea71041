#pragma once

#include <QString>

#include <memory>

namespace tolmar {

class TD;
class TDBalanceServices;
class TDCCO;
class TDEditorRegistry;
class TDFFO;
class TDSTK;
class TEmpresa;
class TFAC;
class TFACPostingDialogs;

// One open company and the data modules that work on it: the company object, the main data
// module (its tables opened), the current-account and stock ledgers and the invoicing module,
// with the hooks between them installed. The program makes one once a company is chosen, and so
// do the tests, the benchmark and the crash test; closing it (destroying it) removes every hook
// and registration in reverse order, so a process may open and close companies again and again.
//
// The services start headless: no editor, no chooser, balances recalculated in place, validation
// checked in place and confirmation asked through the prompter. The program registers its
// windows (RegisterDocumentWindows); unattended and test callers inject their own.
class CompanySession
{
public:
    explicit CompanySession(std::unique_ptr<TEmpresa> company);
    // The same on a company owned elsewhere (the program's open company), which must outlive it.
    explicit CompanySession(TEmpresa &company);
    ~CompanySession();

    CompanySession(const CompanySession &) = delete;
    CompanySession &operator=(const CompanySession &) = delete;

    TEmpresa &Company() const { return *m_company; }
    TD &Data() const { return *m_td; }
    TDCCO &Accounts() const { return *m_accounts; }
    TDSTK &Stock() const { return *m_stock; }
    TDFFO &SupplierDocuments() const { return *m_supplierDocs; }
    TFAC &Invoicing() const { return *m_fac; }
    // Record editors and the new-document chooser of the main data module.
    TDEditorRegistry &Editors() const;

    // Replaces a service; null restores the headless default.
    void SetBalanceServices(std::unique_ptr<TDBalanceServices> balances);
    void SetPostingDialogs(std::unique_ptr<TFACPostingDialogs> dialogs);

private:
    struct Hooks;

    void Open();

    // Declared in the order of creation: destroyed in reverse.
    std::unique_ptr<TEmpresa> m_ownedCompany;
    TEmpresa *m_company = nullptr;
    std::unique_ptr<TD> m_td;
    std::unique_ptr<TDCCO> m_accounts;
    std::unique_ptr<TDSTK> m_stock;
    std::unique_ptr<TDFFO> m_supplierDocs;
    std::unique_ptr<TFAC> m_fac;
    std::unique_ptr<Hooks> m_hooks;
};

} // namespace tolmar
