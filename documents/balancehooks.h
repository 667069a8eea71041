#pragma once

namespace tolmar {

class TD;

// Gives the main data module its balance recalculation (the progress window over
// RecalcDocumentBalances) and its unpaid-invoices picker.
void ConnectBalanceHooks(TD &td);

} // namespace tolmar
