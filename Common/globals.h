#pragma once

#include <QString>
#include <memory>

namespace tolmar {

class TEControl;
class TEmpresa;
class TKTConfig;
class TD;

// The program-wide variables every module reads. The control database and the open company join
// them when those objects exist.
struct GlobalsState
{
    GlobalsState();
    ~GlobalsState();

    std::unique_ptr<TEControl> ControlDB;     // the control database and the logged-in user
    std::unique_ptr<TEmpresa> Company;        // the open company; set by the start form
    std::unique_ptr<TKTConfig> ProgramConfig; // store "TOLMAR", loaded at start, saved at exit
    TKTConfig *CompanyConfig = nullptr;       // the open company's settings; owned by the company
    TD *MainData = nullptr;                   // the open company's main data module; set by its owner
    QString CompanyCode;
    QString CompanyName;
    QString LettersFolder;                    // the open company's folder, ending with "/"
    int CurrentEntity = 0;                    // entity last chosen in the lists; 0 when none
    int BusyLevel = 0;
    bool MainWindowExists = false;            // the busy mark counts only while the main window exists
};

GlobalsState &Globals();

// Unit start: the maker name for the stores, "TOLMAR" loaded, the current entity read from it.
void GlobalsInit();
// Unit end: the control database freed first, then the current entity written back and "TOLMAR"
// saved and freed; the open company goes last.
void GlobalsFinalize();

void BeginBusy();
void EndBusy();

// The busy cursor for the length of a scope: EndBusy for every BeginBusy, also when what runs inside
// raises. End() lets it go early.
class BusyScope
{
public:
    BusyScope() { BeginBusy(); }
    ~BusyScope() { End(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    void End()
    {
        if (m_active)
            EndBusy();
        m_active = false;
    }

private:
    bool m_active = true;
};

// Every module is present in this program.
bool ModuleEnabled(const QString &moduleName);

// Whether new documents may be priced with VAT included: the company setting "fac\calcpvp",
// never for the "RORN" profile. Reading the setting records "F" when it is missing.
bool CashVatPricingAllowed(TKTConfig &companyConfig, const QString &companyProfile);

} // namespace tolmar
