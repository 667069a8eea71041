/*
 * Keeps the program-wide state in one object, created on first use, and carries the current entity
 * number from one run to the next through the program settings. GlobalsInit must run before
 * ProgramConfig is used, and GlobalsFinalize saves and frees what is held.
 */
#include "globals.h"

#include "econtrol.h"
#include "empresa.h"
#include "ktconfig.h"

namespace tolmar {

namespace {
const QString kCurrentEntityKey = QStringLiteral("globals\\current");
}

GlobalsState::GlobalsState() = default;
GlobalsState::~GlobalsState() = default;

GlobalsState &Globals()
{
    static GlobalsState state;
    return state;
}

void GlobalsInit()
{
    GlobalsState &g = Globals();
    g.CompanyConfig = nullptr;
    g.BusyLevel = 0;
    KTConfigCompany() = QStringLiteral("Brenquista");
    g.ProgramConfig = std::make_unique<TKTConfig>(QStringLiteral("TOLMAR"));
    g.ProgramConfig->Load();
    g.CurrentEntity = g.ProgramConfig->ReadInteger(kCurrentEntityKey);
}

void GlobalsFinalize()
{
    GlobalsState &g = Globals();
    g.ControlDB.reset();
    if (g.ProgramConfig) {
        // Goes into the settings before Save, or the number would not reach the next run.
        g.ProgramConfig->WriteInteger(kCurrentEntityKey, g.CurrentEntity);
        try {
            g.ProgramConfig->Save();
        } catch (...) {
            // Settings that cannot be written must not stop the program from ending cleanly.
        }
        g.ProgramConfig.reset();
    }
    g.CompanyConfig = nullptr;
    g.Company.reset();
}

// Pairs with EndBusy. MainWindowExists must be the same at both calls, or the level stays off
// balance.
void BeginBusy()
{
    if (Globals().MainWindowExists)
        ++Globals().BusyLevel;
}

void EndBusy()
{
    if (Globals().MainWindowExists)
        --Globals().BusyLevel;
}

bool ModuleEnabled(const QString &)
{
    return true;
}

// The setting alone is not enough: a RORN company gets false even with it on.
bool CashVatPricingAllowed(TKTConfig &companyConfig, const QString &companyProfile)
{
    const bool allowed = companyConfig.ReadBool(QStringLiteral("fac\\calcpvp"));
    return allowed && companyProfile != QLatin1String("RORN");
}

} // namespace tolmar
