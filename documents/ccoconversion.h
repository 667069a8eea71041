#pragma once

#include <QString>

#include <functional>

namespace tolmar {

class TD;
class TDCCO;

// Why a conversion of the accounts of entities first..last from one account type to another
// cannot run, or "" when it can.
QString ConversionRefusal(int first, int last, const QString &origin, const QString &destination);

// Moves the movements of every entity numbered first..last from the origin account type to the
// destination, each entity in one transaction of its own (a failure undoes that entity alone and
// is raised; the entities before it stay converted): the destination role is added to the
// entity's roles, the origin movements are retyped and, with `swap`, get their debits and credits
// exchanged (only those, not movements that already were of the destination type), the
// destination accounts exist in every currency moved, the entity's accounts follow its roles, and
// its balances are rebuilt. `state` receives the texts the window shows.
void ConvertAccounts(TD &td, TDCCO &ledger, int first, int last, const QString &origin, const QString &destination,
                     bool swap, const std::function<void(const QString &)> &state);

// Makes every entity's accounts follow its roles and rebuilds their balances. `step` is told the
// entity about to be done (its name) and the count done so far; `stopRequested` is asked after each
// step and ends the walk when true. True when every entity was done.
bool RecalcAllBalances(TD &td, TDCCO &ledger, const std::function<void(const QString &name, int done, int total)> &step,
                       const std::function<void(const QString &)> &state,
                       const std::function<bool()> &stopRequested);

} // namespace tolmar
